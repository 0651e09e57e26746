// Value-type grammar, base value types and rule references of XMP
// validation: the free functions around the CXMPSchemas members
// ParsePropertyType, IsMatchToBaseType, VerifyValue, CheckByRules and
// IsMatchToConstraint.
//
// All functions work on caller-owned strings only; none keeps a reference,
// reports an issue or throws. Values come from untrusted packets: any text,
// however long or malformed, gives a false/zero result, never a failure.
#ifndef PDFXMP_XMP_VALUE_TYPES_H
#define PDFXMP_XMP_VALUE_TYPES_H

#include <cstddef>
#include <string>

#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"
#include "pdfxmp/pdfxmp_export.h"

// Most tokens a value-type declaration may have ("bag closed Choice of
// Text" has five). Longer texts are not a type expression of the grammar;
// refusing them keeps the repair working on a fixed set of word slots.
constexpr size_t kMaxValueTypeTokens = 6;

// --- Value-type grammar ------------------------------------------------------------------

// Lenient reading of a value-type text: keywords in any letter case are
// recognised and their forms repaired in place ("Bag X" -> "bag X", "Lang
// Text" -> "Lang Alt", "Choice of X" -> "open Choice of X", "closed X" ->
// "closed Choice"). When a repair was made, `changed` is set true and
// `valueType` is rebuilt with single spaces between the tokens; `changed` is
// never set false (callers pass false). `baseType` receives the last type
// name of the text, or "Text" when there is none (empty text included).
// Returns false, changing nothing, when the text has more than
// kMaxValueTypeTokens tokens.
PDFXMP_API bool CheckSchemaValueType(std::wstring& valueType, std::wstring& baseType, bool& changed);

// "rdf:Bag", "rdf:Seq" or "rdf:Alt" for eBag, eSeq, eAlt; "simple" for
// eSimple and for any value outside the enumeration.
PDFXMP_API std::wstring GetArrayName(const CXMPSchemas::EArrayType& arrayType);

// eBag, eSeq or eAlt for exactly "rdf:Bag", "rdf:Seq", "rdf:Alt"
// (case-sensitive); eSimple for any other text, the empty text included.
PDFXMP_API CXMPSchemas::EArrayType GetArrayType(const std::wstring& elementName);

// --- Base value types --------------------------------------------------------------------

// True when `value` is an XMP date, accepted unchanged: YYYY, YYYY-MM,
// YYYY-MM-DD, or YYYY-MM-DD "T" hh:mm, hh:mm:ss or hh:mm:ss.s+ followed by a
// zone "Z" or +hh:mm / -hh:mm, with every field in its calendar or clock
// range (zone hours 0-23, minutes 0-59). Any other text that the PDF date
// conversion can still read as a valid date (a time without zone, fractional
// or missing clock parts, an out-of-range zone, ...) is rewritten to
// YYYY-MM-DDThh:mm:ssZ of the wall-clock time read, `changed` is set true,
// and the result is false. Unreadable text gives false and stays unchanged.
// Never sets `changed` false.
PDFXMP_API bool CheckDateFormat(std::wstring& value, bool& changed);

// True when the part after the scheme (text before the first ':' that is not
// the first character; no scheme without one) is a '-'-separated list of
// hexadecimal groups, each read completely as a 64-bit unsigned number (an
// empty rest has no group and passes). When it passes and the scheme is not
// exactly "uuid", `value` becomes "uuid:" + rest and `changed` is set true.
// A failing value stays unchanged. Never sets `changed` false.
PDFXMP_API bool CheckUUID(std::wstring& value, bool& changed);

// Runs CheckUUID (which may rewrite `value` and set `changed`), then returns
// true whatever it found: any text is a URI.
PDFXMP_API bool CheckURI(std::wstring& value, bool& changed);

// True when `value` is a GPS coordinate in XMP form: degrees, ',', then
// either minutes ',' seconds ("DDD,MM,SS") or decimal minutes ("DDD,MM.mm"),
// then one of N, S, E, W. Degrees have 1-3 ASCII digits, minutes and seconds
// 1-2, the decimal part of the minutes at least one. Minutes and seconds
// must be below 60; degrees may be at most 90 for N/S and 180 for E/W, and
// at that maximum the minutes and seconds must be zero. Whole minutes
// without seconds ("51,30N"), signs, blanks and lower-case directions are
// refused.
PDFXMP_API bool CheckGPSCoordinate(const std::wstring& value);

// Always true: every text is accepted for these base types.
PDFXMP_API bool CheckURL(const std::wstring& value);
PDFXMP_API bool CheckXPath(const std::wstring& value);
PDFXMP_API bool CheckLocale(const std::wstring& value);
PDFXMP_API bool CheckMIMEType(const std::wstring& value);
PDFXMP_API bool CheckRendition(const std::wstring& value);

// The number a constraint compares: a fraction "n/d" (a '/' that is not the
// first character) gives n / d when both are decimal integers read
// completely and d is not 0, else 0; any other text gives the value the
// strict decimal reader reads from its start (digits, '-' and '.' only), or
// 0 when it reads nothing.
PDFXMP_API double ConvertToNumber(const std::wstring& value);

// Replaces every backslash-full-stop pair by a single full stop, in place.
PDFXMP_API void RemoveEscaping(std::wstring& value);

// --- Rule references ---------------------------------------------------------------------

// `clause` and `standard` receive the texts of the rules "clause" and
// "standard", each empty when the rule is absent.
PDFXMP_API void SetRuleReference(const CXMPSchemas::CValidationRules& rules, std::wstring& clause,
                                 std::wstring& standard);

#endif
