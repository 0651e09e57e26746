// Date conversion between the PDF date form D:YYYYMMDDHHmmSSOHH'mm' and the
// XMP (ISO 8601) form YYYY-MM-DDThh:mm:ssTZD, through a broken-down
// _SYSTEMTIME record. All texts are narrow (8-bit) strings.
#ifndef PDFXMP_METADATA_DATES_H
#define PDFXMP_METADATA_DATES_H

#include <string>

#include "pdfxmp/host/platform/SystemTime.h"
#include "pdfxmp/pdfxmp_export.h"

// XMP date to PDF date ("D:YYYYMMDDHHmmSS" plus "Z" or the sign and hh'mm').
// The input is trimmed first (TrancateString). Empty (and exact false) when
// the trimmed input has 9 characters or fewer. Missing parts get defaults
// (month and day 01, time 000000, zone Z); the zone offset is copied, not
// applied, and clamped to 23'59'. `exact` is true only when no default was
// substituted and nothing was cut or clamped. Never fails otherwise: the
// date tokens are not checked for digits.
PDFXMP_API std::string FormatMetaDateToASN(std::string metaDate, bool& exact);
// Reads a PDF date (with or without "D:") at fixed positions into `st`; the
// zone is ignored, a missing second reads as 0. True when the fields form a
// valid calendar date and time. `st` is untouched when the text is shorter
// than 14 characters; otherwise its fields are overwritten even when the
// result is false (day of week and milliseconds become 0).
PDFXMP_API bool FormatASNtoST(std::string asnDate, _SYSTEMTIME& st);
// PDF date to XMP date in UTC notation ("YYYY-MM-DDThh:mm:ssZ", the PDF zone
// dropped); empty when FormatASNtoST rejects it.
PDFXMP_API std::string FormatASNtoMetaDate(std::string asnDate);
// Trims, in place, the blank bytes at both ends: bytes below 33 and bytes
// from 128 up. A string of blank bytes only becomes empty.
PDFXMP_API void TrancateString(std::string& s);

#endif
