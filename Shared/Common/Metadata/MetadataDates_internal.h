// Date helpers shared by the date conversion and the Info/XMP
// synchronisation. Not installed.
#ifndef PDFXMP_METADATA_DATES_INTERNAL_H
#define PDFXMP_METADATA_DATES_INTERNAL_H

#include <string>

#include "pdfxmp/host/platform/qpal.h"

// Calendar check of year/month/day and hour/minute/second: month 1-12, day
// within the month (Gregorian leap years), hour < 24, minute < 60,
// second < 60. The year, day of week and milliseconds are not checked.
bool IsCorrectDate(_SYSTEMTIME& st);

// A date text read into its fields. Parts the text does not have keep the
// start of the period (month and day 1, clock 0).
struct DateFields {
  int year = 0;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool hasTime = false;   // the text has a clock time
  bool hasZone = false;   // the text has "Z" or an offset
  int offsetSeconds = 0;  // local time minus UTC; 0 without a zone
};

// IsCorrectDate of the calendar and clock fields.
bool IsCorrectDate(const DateFields& fields);

// Reads all of `text` as an XMP date: YYYY, YYYY-MM, YYYY-MM-DD, or
// YYYY-MM-DD followed by "T" and hh:mm, hh:mm:ss or hh:mm:ss.s+ (fractions
// of a second are dropped) and then an optional zone "Z" or "+hh:mm" /
// "-hh:mm", every group exactly that many ASCII digits. Nothing is trimmed.
// Returns false for any other text and for an offset of 24 hours or 60
// minutes or more; the calendar and clock values are not range-checked
// (IsCorrectDate does that). `fields` is unspecified after false.
bool ReadXmpDateFields(const std::wstring& text, DateFields& fields);

// Second chance for an Info date that FormatASNtoST rejected: accepts the
// conventional time text "Www Mmm dd hh:mm:ss yyyy" (fields split at spaces
// and ':', exactly seven of them, the seventh four decimal digits). Only the
// year is taken from the text; every other field of `st` keeps the value the
// caller passed in. Returns IsCorrectDate(st) after storing the year, false
// (with `st` untouched) when the text does not have that layout.
bool TryOtherDateFormat(std::wstring& text, _SYSTEMTIME& st);

// The PDF date the date getters give for `text`, the raw text of an XMP
// date property: FormatMetaDateToASN of its UTF-8 form, when FormatASNtoST
// reads a valid date from the result. False, `pdfDate` unchanged, otherwise.
bool PropertyDateToPdfDate(const std::wstring& text, std::wstring& pdfDate);

// Reads a PDF date "D:YYYY[MM[DD[HH[mm[SS]]]]][Z|+hh'mm'|-hh'mm']" (the "D:"
// prefix is optional) and gives the instant it names as seconds since
// 1970-01-01T00:00:00Z, the zone offset applied. Missing parts are the start
// of the period (D:20150310 is midnight); no zone means UTC. The minutes of
// the offset and the apostrophes around them are optional ("+02", "+02'",
// "+02'00", "+02'00'"); "Z" may be followed by a zero offset ("Z00'00'").
// Blanks (bytes up to 0x20) around the text are ignored. Returns false, and
// leaves `utcSeconds` unchanged, when the text is not a PDF date: other
// syntax (e.g. "2011-05-03T10:20:30Z"), trailing text, a digit group cut
// short, a calendar value out of range, an offset of 24 hours or 60 minutes
// or more, or a non-zero offset after "Z". "Z" followed by one apostrophe
// ("Z'", as some producers write it) is UTC too.
bool PdfDateToInstant(const std::string& pdfDate, long long& utcSeconds);
// The same, also giving the fields read: `hasTime` is set (a PDF date always
// names a time of day, missing parts being midnight) and `hasZone` tells
// whether the text has a zone. `fields` is left unchanged on false.
bool PdfDateToInstant(const std::string& pdfDate, long long& utcSeconds, DateFields& fields);

// The XMP date "YYYY-MM-DDThh:mm:ss" with the zone of the PDF date
// `pdfDate`: "Z" for UTC and for a date without zone, else the same offset
// as "+hh:mm" / "-hh:mm", so that the wall clock and the offset the text was
// written with are kept. False, `xmpDate` unchanged, when it is no PDF date
// (PdfDateToInstant).
bool PdfDateToXmpDate(const std::string& pdfDate, std::string& xmpDate);

// Reads an XMP date (the grammar of ReadXmpDateFields) and gives its instant
// as seconds since 1970-01-01T00:00:00Z, the zone offset applied. No zone
// means UTC, missing parts are the start of the period, fractional seconds
// are truncated. Blanks (bytes up to 0x20) around the text are ignored. Returns false, and
// leaves `utcSeconds` unchanged, for any other text or an out-of-range
// calendar, clock or offset value.
bool XmpDateToInstant(const std::string& xmpDate, long long& utcSeconds);
// The same, also giving the fields read (as ReadXmpDateFields reads them
// from the text without its blanks); `fields` is unspecified on false.
bool XmpDateToInstant(const std::string& xmpDate, long long& utcSeconds, DateFields& fields);

#endif
