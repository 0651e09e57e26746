// Base value types: CXMPSchemas::IsMatchToBaseType and the checks and
// conversions around it (dates, identifiers, GPS coordinates, numbers).
#include "pdfxmp/Shared/Common/Metadata/XMPValueTypes.h"

#include <stdexcept>
#include <string>

#include "pdfxmp/QueltXmlLib/QueltXmlEncoding.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataDates.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataDates_internal.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_internal.h"
#include "pdfxmp/util/StringHelpers.h"

using pdfxmp::xmp::Is;

namespace {

using pdfxmp::xmp::LowerCase;

bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// An optional '+' or '-', then ASCII digits only. The digit run may be
// empty: the empty text and a lone sign qualify.
bool IsSignedDigitString(const std::wstring& text) {
  size_t i = 0;
  if (!text.empty() && (text[0] == L'+' || text[0] == L'-')) i = 1;
  for (; i < text.size(); ++i) {
    if (!IsAsciiDigit(text[i])) return false;
  }
  return true;
}

bool HasDigit(const std::wstring& text) {
  for (wchar_t c : text) {
    if (IsAsciiDigit(c)) return true;
  }
  return false;
}

// Number rule of Real (separator '.') and Rational (separator '/'): split at
// the first separator that is not the first character; each side must be a
// signed digit string (the side after it may be empty). Without such a
// separator the whole value must be a signed digit string.
bool MatchesNumberRule(const std::wstring& value, wchar_t separator) {
  const size_t pos = value.find(separator, 1);
  if (pos == std::wstring::npos) return IsSignedDigitString(value);
  return IsSignedDigitString(value.substr(0, pos)) && IsSignedDigitString(value.substr(pos + 1));
}

// XMP Booleans are exactly "True" and "False". A case variant or a digit
// string is not a Boolean, but its meaning is clear: it is rewritten to the
// canonical text (digits: "True" unless every digit is 0, so no number is
// parsed and any length is fine) and still reported as not matching.
bool MatchBoolean(std::wstring& value, bool& changed) {
  if (Is(value, L"True") || Is(value, L"False")) return true;
  const std::wstring lower = LowerCase(value);
  std::wstring canonical;
  if (Is(lower, L"true")) {
    canonical = L"True";
  } else if (Is(lower, L"false")) {
    canonical = L"False";
  } else if (IsSignedDigitString(value) && HasDigit(value)) {
    canonical = value.find_first_of(L"123456789") != std::wstring::npos ? L"True" : L"False";
  } else {
    return false;
  }
  value = canonical;
  changed = true;
  return false;
}

// Cursor over a wide text for the fixed-layout readers below.
class CTextCursor {
 public:
  explicit CTextCursor(const std::wstring& text) : m_text(text), m_pos(0) {}

  bool AtEnd() const { return m_pos == m_text.size(); }
  // Consumes `c` when it is the next character.
  bool Take(wchar_t c) {
    if (m_pos < m_text.size() && m_text[m_pos] == c) {
      ++m_pos;
      return true;
    }
    return false;
  }
  // Consumes between `minCount` and `maxCount` ASCII digits (as many as
  // there are, up to the maximum) into `number`; false when fewer than
  // `minCount` follow. `maxCount` is at most 4, so `number` cannot overflow.
  bool Digits(size_t minCount, size_t maxCount, unsigned& number) {
    size_t count = 0;
    number = 0;
    while (count < maxCount && m_pos < m_text.size() && IsAsciiDigit(m_text[m_pos])) {
      number = number * 10 + static_cast<unsigned>(m_text[m_pos] - L'0');
      ++m_pos;
      ++count;
    }
    return count >= minCount;
  }
  // Consumes a run of one or more digits of any length; true when all of
  // them are '0' (`allZero`), false when no digit follows.
  bool DigitRun(bool& allZero) {
    const size_t start = m_pos;
    allZero = true;
    while (m_pos < m_text.size() && IsAsciiDigit(m_text[m_pos])) {
      if (m_text[m_pos] != L'0') allZero = false;
      ++m_pos;
    }
    return m_pos > start;
  }

 private:
  const std::wstring& m_text;
  size_t m_pos;
};

// True when `value` is one of the XMP date forms, each field in range. A
// time must carry its zone; a date without a time has none.
bool IsXmpDateForm(const std::wstring& value) {
  DateFields fields;
  return ReadXmpDateFields(value, fields) && (!fields.hasTime || fields.hasZone) && IsCorrectDate(fields);
}

// True when `piece` reads completely as an unsigned hexadecimal 64-bit
// number.
bool ReadsAsHex(const std::wstring& piece) {
  try {
    size_t pos = 0;
    std::stoull(piece, &pos, 16);
    return pos == piece.size();
  } catch (const std::exception&) {  // no digits, or out of range
    return false;
  }
}

// Reads `text` completely as a decimal long into `number`; false (number 0)
// when it cannot be read or has trailing characters.
bool ReadsAsLong(const std::wstring& text, long& number) {
  number = 0;
  try {
    size_t pos = 0;
    number = std::stol(text, &pos, 10);
    return pos == text.size();
  } catch (const std::exception&) {
    number = 0;
    return false;
  }
}

// Most degrees of a latitude (N, S) and of a longitude (E, W).
constexpr unsigned kMaxLatitudeDegrees = 90;
constexpr unsigned kMaxLongitudeDegrees = 180;

}  // namespace

// --- Base type match ---------------------------------------------------------------------

bool pdfxmp::xmp::MatchesBaseType(std::wstring& value, std::wstring_view t, bool& changed) {
  changed = false;
  if (Is(t, L"Text")) return true;
  if (Is(t, L"Boolean")) return MatchBoolean(value, changed);
  if (Is(t, L"Date")) return CheckDateFormat(value, changed);
  if (Is(t, L"Integer")) return IsSignedDigitString(value);
  if (Is(t, L"Real")) return MatchesNumberRule(value, L'.');
  if (Is(t, L"ProperName") || Is(t, L"AgentName") || Is(t, L"RenditionClass")) return true;
  if (Is(t, L"URI")) return CheckURI(value, changed);
  if (Is(t, L"URL")) return CheckURL(value);
  if (Is(t, L"XPath")) return CheckXPath(value);
  if (Is(t, L"Locale")) return CheckLocale(value);
  if (Is(t, L"MIMEType")) return CheckMIMEType(value);
  if (Is(t, L"Rational")) return MatchesNumberRule(value, L'/');
  if (Is(t, L"GPSCoordinate")) return CheckGPSCoordinate(value);
  return false;  // not a base type: nothing matches
}

bool CXMPSchemas::IsMatchToBaseType(std::wstring& value, std::wstring& baseType, bool& changed) {
  return pdfxmp::xmp::MatchesBaseType(value, baseType, changed);
}

// --- Dates ---------------------------------------------------------------------------------

namespace {

// The offset written after the time of a date that is not in an XMP form,
// as "+hh:mm" / "-hh:mm": a sign after the "T", then hours, and minutes
// with or without a colon ("+02", "+02:00", "+0200"), within a day. "Z"
// for any other zone, none included (a time without zone is read as UTC).
std::string WrittenOffset(const std::wstring& value) {
  const size_t t = value.find(L'T');
  if (t == std::wstring::npos) return "Z";
  const size_t sign = value.find_first_of(L"+-", t);
  if (sign == std::wstring::npos) return "Z";
  std::wstring digits = value.substr(sign + 1);
  if (digits.size() == 5 && digits[2] == L':') digits.erase(2, 1);
  if ((digits.size() != 2 && digits.size() != 4) || !IsSignedDigitString(digits) || !HasDigit(digits) ||
      digits[0] == L'+' || digits[0] == L'-') {
    return "Z";
  }
  const int hours = (digits[0] - L'0') * 10 + (digits[1] - L'0');
  const int minutes = digits.size() == 4 ? (digits[2] - L'0') * 10 + (digits[3] - L'0') : 0;
  if (hours >= 24 || minutes >= 60) return "Z";
  std::string offset(1, static_cast<char>(value[sign]));
  offset += static_cast<char>(digits[0]);
  offset += static_cast<char>(digits[1]);
  offset += ':';
  offset += digits.size() == 4 ? static_cast<char>(digits[2]) : '0';
  offset += digits.size() == 4 ? static_cast<char>(digits[3]) : '0';
  return offset;
}

}  // namespace

bool CheckDateFormat(std::wstring& value, bool& changed) {
  if (IsXmpDateForm(value)) return true;

  // Not an XMP date form: rewrite it when the PDF date conversion can still
  // read a valid date from it. The wall clock is kept, and with it the
  // offset it was written with, when that is readable.
  CQueltMBConv* conv = CQueltMBConv::Ut8Converter();
  bool exact = true;
  const std::string asn = FormatMetaDateToASN(conv->ToMB(value), exact);
  _SYSTEMTIME st{};
  if (!FormatASNtoST(asn, st)) return false;
  std::string repaired = CMetadataHelperBase::FormatSystemToMetaDate(st);
  repaired.pop_back();  // its "Z"
  value = conv->ToWC(repaired + WrittenOffset(value));
  changed = true;
  return false;
}

// --- Identifiers ---------------------------------------------------------------------------

bool CheckUUID(std::wstring& value, bool& changed) {
  std::wstring scheme;
  std::wstring rest;
  SplitName(value, scheme, rest, L':');
  const CStringTokenizer pieces(rest, L"-");
  for (const std::wstring& piece : pieces.m_tokens) {
    if (!ReadsAsHex(piece)) return false;
  }
  if (!Is(scheme, L"uuid")) {
    value = L"uuid:" + rest;
    changed = true;
  }
  return true;
}

bool CheckURI(std::wstring& value, bool& changed) {
  CheckUUID(value, changed);
  return true;
}

bool CheckURL(const std::wstring&) { return true; }
bool CheckXPath(const std::wstring&) { return true; }
bool CheckLocale(const std::wstring&) { return true; }
bool CheckMIMEType(const std::wstring&) { return true; }
bool CheckRendition(const std::wstring&) { return true; }

// --- GPS coordinates -----------------------------------------------------------------------

bool CheckGPSCoordinate(const std::wstring& value) {
  if (value.empty()) return false;
  const wchar_t direction = value.back();
  unsigned maxDegrees = 0;
  if (direction == L'N' || direction == L'S') {
    maxDegrees = kMaxLatitudeDegrees;
  } else if (direction == L'E' || direction == L'W') {
    maxDegrees = kMaxLongitudeDegrees;
  } else {
    return false;
  }
  const std::wstring body = value.substr(0, value.size() - 1);
  CTextCursor in(body);
  unsigned degrees = 0, minutes = 0, seconds = 0;
  bool fractionZero = true;
  if (!in.Digits(1, 3, degrees) || !in.Take(L',') || !in.Digits(1, 2, minutes)) return false;
  if (in.Take(L',')) {
    if (!in.Digits(1, 2, seconds)) return false;
  } else if (!in.Take(L'.') || !in.DigitRun(fractionZero)) {
    return false;  // whole minutes need seconds after them
  }
  if (!in.AtEnd() || minutes >= 60 || seconds >= 60 || degrees > maxDegrees) return false;
  return degrees < maxDegrees || (minutes == 0 && seconds == 0 && fractionZero);
}

// --- Numbers -------------------------------------------------------------------------------

double ConvertToNumber(const std::wstring& value) {
  std::wstring numerator;
  std::wstring denominator;
  if (SplitName(value, numerator, denominator, L'/')) {
    long n = 0, d = 0;
    const bool numeratorRead = ReadsAsLong(numerator, n);
    const bool denominatorRead = ReadsAsLong(denominator, d);
    if (numeratorRead && denominatorRead && d != 0) return static_cast<double>(n) / static_cast<double>(d);
    return 0;
  }
  double result = 0;
  ToDouble(value, result, true);  // leaves 0 when nothing is read
  return result;
}

void RemoveEscaping(std::wstring& value) { Replace(value, L"\\.", L"."); }
