#include "pdfxmp/Shared/Common/Metadata/MetadataDates.h"

#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "pdfxmp/Shared/Common/Metadata/MetadataDates_internal.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"
#include "pdfxmp/util/StringHelpers.h"

namespace {

// Default date used when an XMP date has no date part at all.
const char kDefaultDate[] = "20110101";

// A token of the clock time or the offset longer than this is cut to it.
constexpr size_t kClockFieldWidth = 2;

// Largest offset values a PDF date can carry; larger XMP offsets are clamped.
constexpr int kMaxOffsetHours = 23;
constexpr int kMaxOffsetMinutes = 59;

// FormatASNtoST: the shortest accepted text, "D:" included (D:YYYYMMDDHHmm).
constexpr size_t kMinAsnLength = 14;

// ---------------------------------------------------------------------------
// XMP to PDF date, by the steps of the conversion.

// Appends the date part (YYYY-MM-DD) as YYYYMMDD, defaults for missing parts.
void AppendAsnDate(const std::string& datePart, std::string& result, bool& exact) {
  StringTokenizer tokenizer;
  tokenizer.Tokenize(datePart, "-");
  const std::vector<std::string>& tokens = tokenizer.m_tokens;
  if (tokens.empty()) {
    result += kDefaultDate;
    exact = false;
    return;
  }
  result += tokens[0];
  if (tokens.size() < 2) {
    result += "0101";
    exact = false;
    return;
  }
  result += tokens[1];
  if (tokens.size() < 3) {
    result += "01";
    exact = false;
    return;
  }
  result += tokens[2];
}

// Appends one clock token, cut to two characters (fractional seconds).
void AppendClockField(std::string token, std::string& result, bool& exact) {
  if (token.size() > kClockFieldWidth) {
    token.resize(kClockFieldWidth);
    exact = false;
  }
  result += token;
}

// Appends hhmmss from the clock time hh[:mm[:ss]].
void AppendAsnClock(const std::string& clock, std::string& result, bool& exact) {
  StringTokenizer tokenizer;
  tokenizer.Tokenize(clock, ":");
  const std::vector<std::string>& tokens = tokenizer.m_tokens;
  if (tokens.empty()) {
    result += "000000";
    return;
  }
  AppendClockField(tokens[0], result, exact);
  if (tokens.size() < 2) {
    result += "0000";
    return;
  }
  AppendClockField(tokens[1], result, exact);
  if (tokens.size() < 3) {
    result += "00";
    return;
  }
  AppendClockField(tokens[2], result, exact);
}

// Appends the zone: "Z", or the sign followed by hh'mm' (copied, clamped).
void AppendAsnZone(const std::string& mark, const std::vector<std::string>& timeTokens, std::string& result,
                   bool& exact) {
  if (mark.empty() || mark == "Z" || timeTokens.size() < 2) {
    result += "Z";
    return;
  }
  StringTokenizer tokenizer;
  tokenizer.Tokenize(timeTokens[1], ":");
  std::vector<std::string>& tokens = tokenizer.m_tokens;
  if (tokens.empty()) {
    result += "Z";
    return;
  }
  result += mark;
  if (std::atoi(tokens[0].c_str()) > kMaxOffsetHours) {
    tokens[0] = "23";
    exact = false;
  }
  result += tokens[0];
  if (tokens.size() < 2) {
    result += "'00'";
    return;
  }
  if (std::atoi(tokens[1].c_str()) > kMaxOffsetMinutes) {
    tokens[1] = "59";
    exact = false;
  }
  result += "'" + tokens[1] + "'";
}

// Appends the time part hh:mm:ss plus zone.
void AppendAsnTime(const std::string& timePart, std::string& result, bool& exact) {
  StringTokenizer tokenizer;
  const std::string mark = tokenizer.Tokenize(timePart, "-+Z");
  const std::vector<std::string>& tokens = tokenizer.m_tokens;
  if (mark == "Z" && tokens.size() != 1) exact = false;
  AppendAsnClock(tokens.empty() ? std::string() : tokens[0], result, exact);
  AppendAsnZone(mark, tokens, result, exact);
}

// Whether `text[pos]` and `text[pos + 1]` are decimal digits.
template <typename CharT>
bool TwoDigitsAt(const std::basic_string<CharT>& text, size_t pos) {
  return text[pos] >= '0' && text[pos] <= '9' && text[pos + 1] >= '0' && text[pos + 1] <= '9';
}

template <typename CharT>
int DigitsValue(const std::basic_string<CharT>& text, size_t pos, size_t count) {
  int value = 0;
  for (size_t i = 0; i < count; ++i) value = value * 10 + (text[pos + i] - '0');
  return value;
}

// The shapes nearly every date has, YYYY-MM-DDThh:mm:ss followed by nothing,
// "Z" or an offset +hh:mm / -hh:mm within 23:59, converted without the
// tokenizers: the same text the general conversion gives, which is then
// exact. False (and `result` untouched) for every other text.
template <typename CharT>
bool FormatCommonMetaDate(const std::basic_string<CharT>& date, std::basic_string<CharT>& result) {
  static const char kShape[] = "dddd-dd-ddTdd:dd:dd";
  constexpr size_t kClockEnd = sizeof kShape - 1;  // 19
  constexpr size_t kWithZ = kClockEnd + 1;
  constexpr size_t kWithOffset = kClockEnd + 6;
  if (date.size() != kClockEnd && date.size() != kWithZ && date.size() != kWithOffset) return false;
  for (size_t i = 0; i < kClockEnd; ++i) {
    const CharT c = date[i];
    if (kShape[i] == 'd' ? (c < '0' || c > '9') : c != static_cast<CharT>(kShape[i])) return false;
  }
  if (date.size() == kWithZ && date[kClockEnd] != 'Z') return false;
  if (date.size() == kWithOffset) {
    const CharT sign = date[kClockEnd];
    if ((sign != '+' && sign != '-') || date[kClockEnd + 3] != ':' || !TwoDigitsAt(date, kClockEnd + 1) ||
        !TwoDigitsAt(date, kClockEnd + 4) || DigitsValue(date, kClockEnd + 1, 2) > kMaxOffsetHours ||
        DigitsValue(date, kClockEnd + 4, 2) > kMaxOffsetMinutes) {
      return false;
    }
  }
  std::basic_string<CharT> out;
  out.reserve(2 + 14 + 7);
  out += 'D';
  out += ':';
  static const size_t kFieldStarts[] = {0, 2, 5, 8, 11, 14, 17};  // YY YY MM DD hh mm ss
  for (size_t start : kFieldStarts) out.append(date, start, 2);
  if (date.size() == kWithOffset) {
    out += date[kClockEnd];
    out.append(date, kClockEnd + 1, 2);
    out += '\'';
    out.append(date, kClockEnd + 4, 2);
    out += '\'';
  } else {
    out += 'Z';
  }
  result = std::move(out);
  return true;
}

// Appends `value` in decimal with at least `width` digits (as "%.<width>u").
void AppendPaddedNumber(std::string& out, unsigned value, size_t width) {
  char digits[16];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (size_t i = n; i < width; ++i) out += '0';
  while (n > 0) out += digits[--n];
}

// Reads characters [pos, pos+len) of `text` with atoi, the range shortened
// at the end of the text. False when `pos` lies beyond the end.
bool ReadAsnField(const std::string& text, size_t pos, size_t len, uint16_t& field) {
  if (pos > text.size()) return false;
  // At most four characters: atoi cannot overflow. A negative value (a sign
  // in the field) is no date: the calendar check does not look at the year,
  // which would wrap to five digits that no XMP date can hold.
  const int value = std::atoi(text.substr(pos, len).c_str());
  if (value < 0) return false;
  field = static_cast<uint16_t>(value);
  return true;
}

// ---------------------------------------------------------------------------
// Instants of PDF and XMP dates.

// Reads a date text (bytes or wide characters) left to right; positions
// never pass `end`.
template <typename CharT>
class DateCursor {
 public:
  explicit DateCursor(const std::basic_string<CharT>& text) : m_text(text), m_pos(0), m_end(text.size()) {}

  // Drops blanks (characters up to 0x20) at both ends of the text.
  void TrimBlanks() {
    auto blank = [](CharT c) { return static_cast<std::make_unsigned_t<CharT>>(c) <= 0x20; };
    while (m_pos < m_end && blank(m_text[m_pos])) ++m_pos;
    while (m_end > m_pos && blank(m_text[m_end - 1])) --m_end;
  }

  bool AtEnd() const { return m_pos == m_end; }
  bool Peek(char c) const { return m_pos < m_end && m_text[m_pos] == c; }
  bool PeekDigit() const { return m_pos < m_end && m_text[m_pos] >= '0' && m_text[m_pos] <= '9'; }

  bool Eat(char c) {
    if (!Peek(c)) return false;
    ++m_pos;
    return true;
  }

  // Used on byte texts only.
  bool EatPrefix(const char* prefix) {
    size_t n = 0;
    while (prefix[n] != '\0') ++n;
    if (m_end - m_pos < n || m_text.compare(m_pos, n, prefix) != 0) return false;
    m_pos += n;
    return true;
  }

  // Exactly `count` decimal digits into `value`; false (nothing consumed)
  // when fewer digits follow.
  bool Digits(size_t count, int& value) {
    if (m_end - m_pos < count) return false;
    int v = 0;
    for (size_t i = 0; i < count; ++i) {
      const CharT c = m_text[m_pos + i];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    m_pos += count;
    value = v;
    return true;
  }

  void SkipDigits() {
    while (PeekDigit()) ++m_pos;
  }

 private:
  const std::basic_string<CharT>& m_text;
  size_t m_pos;
  size_t m_end;
};

constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 3600;
constexpr long long kSecondsPerDay = 86400;
// Zone offsets must stay below a day: hours < 24, minutes < 60.
constexpr int kOffsetHourLimit = 24;
constexpr int kOffsetMinuteLimit = 60;

// Days from 1970-01-01 to the given proleptic Gregorian date.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2 ? 1 : 0;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Checks the calendar and clock values and gives the UTC instant.
bool FieldsToInstant(const DateFields& p, long long& utcSeconds) {
  if (!IsCorrectDate(p)) return false;
  const long long days = DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day));
  utcSeconds = days * kSecondsPerDay + p.hour * kSecondsPerHour + p.minute * kSecondsPerMinute + p.second -
               p.offsetSeconds;
  return true;
}

// Offset "hh['[mm[']]]" after the sign of a PDF date; `sign` is +1 or -1.
bool ReadPdfOffset(DateCursor<char>& cur, int sign, int& offsetSeconds) {
  int hours = 0;
  int minutes = 0;
  if (!cur.Digits(2, hours)) return false;
  cur.Eat('\'');
  if (cur.PeekDigit()) {
    if (!cur.Digits(2, minutes)) return false;
    cur.Eat('\'');
  }
  if (hours >= kOffsetHourLimit || minutes >= kOffsetMinuteLimit) return false;
  offsetSeconds = sign * (hours * kSecondsPerHour + minutes * kSecondsPerMinute);
  return true;
}

// Zone of a PDF date: nothing, "Z" (optionally with a zero offset, or with
// the lone apostrophe some producers write after it, "Z'") or a sign with
// an offset.
bool ReadPdfZone(DateCursor<char>& cur, int& offsetSeconds) {
  offsetSeconds = 0;
  if (cur.Eat('Z')) {
    if (cur.AtEnd()) return true;
    if (cur.Eat('\'')) return cur.AtEnd();
    int trailing = 0;
    return ReadPdfOffset(cur, 1, trailing) && trailing == 0;
  }
  if (cur.Eat('+')) return ReadPdfOffset(cur, 1, offsetSeconds);
  if (cur.Eat('-')) return ReadPdfOffset(cur, -1, offsetSeconds);
  return true;
}

// Zone of an XMP date: nothing, "Z" or a sign with hh:mm.
template <typename CharT>
bool ReadXmpZone(DateCursor<CharT>& cur, DateFields& p) {
  p.offsetSeconds = 0;
  p.hasZone = true;
  if (cur.Eat('Z')) return true;
  int sign = 0;
  if (cur.Eat('+')) {
    sign = 1;
  } else if (cur.Eat('-')) {
    sign = -1;
  } else {
    p.hasZone = false;
    return true;
  }
  int hours = 0;
  int minutes = 0;
  if (!cur.Digits(2, hours) || !cur.Eat(':') || !cur.Digits(2, minutes)) return false;
  if (hours >= kOffsetHourLimit || minutes >= kOffsetMinuteLimit) return false;
  p.offsetSeconds = sign * (hours * kSecondsPerHour + minutes * kSecondsPerMinute);
  return true;
}

// Time of an XMP date after the "T": hh:mm[:ss[.s+]] and the zone.
template <typename CharT>
bool ReadXmpTime(DateCursor<CharT>& cur, DateFields& p) {
  p.hasTime = true;
  if (!cur.Digits(2, p.hour) || !cur.Eat(':') || !cur.Digits(2, p.minute)) return false;
  if (cur.Eat(':')) {
    if (!cur.Digits(2, p.second)) return false;
    if (cur.Eat('.')) {
      if (!cur.PeekDigit()) return false;
      cur.SkipDigits();  // fractions of a second are truncated
    }
  }
  return ReadXmpZone(cur, p);
}

// The rest of the cursor's text as an XMP date, up to its end.
template <typename CharT>
bool ReadXmpDate(DateCursor<CharT>& cur, DateFields& p) {
  if (!cur.Digits(4, p.year)) return false;
  if (cur.Eat('-')) {
    if (!cur.Digits(2, p.month)) return false;
    if (cur.Eat('-')) {
      if (!cur.Digits(2, p.day)) return false;
      if (cur.Eat('T') && !ReadXmpTime(cur, p)) return false;
    }
  }
  return cur.AtEnd();
}

}  // namespace

// ---------------------------------------------------------------------------

void TrancateString(std::string& s) {
  // Bytes read as signed 8-bit values: below 33 covers the control
  // characters, the space and every byte from 128 up.
  auto blank = [](char c) { return static_cast<signed char>(c) < 33; };
  if (s.empty() || (!blank(s.front()) && !blank(s.back()))) return;
  size_t first = 0;
  while (first < s.size() && blank(s[first])) ++first;
  if (first == s.size()) {
    s.clear();
    return;
  }
  size_t last = s.size();
  while (blank(s[last - 1])) --last;
  s = s.substr(first, last - first);
}

std::string FormatMetaDateToASN(std::string metaDate, bool& exact) {
  exact = true;
  std::string result;
  TrancateString(metaDate);
  // "YYYY-MM-DD" is the shortest date converted.
  constexpr size_t kDateOnlyLength = 10;
  if (metaDate.size() < kDateOnlyLength) {
    exact = false;
    return result;
  }
  if (metaDate.size() == kDateOnlyLength) metaDate += "T00:00:00";
  if (FormatCommonMetaDate(metaDate, result)) return result;
  result = "D:";

  StringTokenizer parts;
  parts.Tokenize(metaDate, "T");
  const std::vector<std::string>& tokens = parts.m_tokens;
  AppendAsnDate(tokens.empty() ? std::string() : tokens[0], result, exact);
  if (tokens.size() < 2) {
    result += "000000Z";
    exact = false;
    return result;
  }
  AppendAsnTime(tokens[1], result, exact);
  return result;
}

bool FormatASNtoST(std::string asnDate, _SYSTEMTIME& st) {
  if (asnDate.size() < kMinAsnLength) return false;
  if (asnDate.compare(0, 2, "D:") == 0) asnDate.erase(0, 2);
  // Fixed positions: YYYY MM DD HH mm SS.
  static const size_t kPos[6] = {0, 4, 6, 8, 10, 12};
  static const size_t kLen[6] = {4, 2, 2, 2, 2, 2};
  uint16_t* fields[6] = {&st.wYear, &st.wMonth, &st.wDay, &st.wHour, &st.wMinute, &st.wSecond};
  for (int i = 0; i < 6; ++i) {
    if (!ReadAsnField(asnDate, kPos[i], kLen[i], *fields[i])) return false;
  }
  st.wDayOfWeek = 0;
  st.wMilliseconds = 0;
  return IsCorrectDate(st);
}

std::string CMetadataHelperBase::FormatSystemToMetaDate(_SYSTEMTIME& st) {
  // YYYY-MM-DDThh:mm:ssZ; a field wider than its width keeps all its digits.
  const struct {
    uint16_t value;
    size_t width;
    char after;
  } fields[] = {{st.wYear, 4, '-'},   {st.wMonth, 2, '-'},  {st.wDay, 2, 'T'},
                {st.wHour, 2, ':'},   {st.wMinute, 2, ':'}, {st.wSecond, 2, 'Z'}};
  std::string out;
  out.reserve(20);
  for (const auto& field : fields) {
    AppendPaddedNumber(out, field.value, field.width);
    out += field.after;
  }
  return out;
}

std::string FormatASNtoMetaDate(std::string asnDate) {
  _SYSTEMTIME st{};
  if (!FormatASNtoST(asnDate, st)) return std::string();
  return CMetadataHelperBase::FormatSystemToMetaDate(st);
}

bool IsCorrectDate(const DateFields& fields) {
  _SYSTEMTIME st{};
  st.wYear = static_cast<uint16_t>(fields.year);
  st.wMonth = static_cast<uint16_t>(fields.month);
  st.wDay = static_cast<uint16_t>(fields.day);
  st.wHour = static_cast<uint16_t>(fields.hour);
  st.wMinute = static_cast<uint16_t>(fields.minute);
  st.wSecond = static_cast<uint16_t>(fields.second);
  return IsCorrectDate(st);
}

bool IsCorrectDate(_SYSTEMTIME& st) {
  if (st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 || st.wDay > 31) return false;
  if ((st.wMonth == 4 || st.wMonth == 6 || st.wMonth == 9 || st.wMonth == 11) && st.wDay > 30) return false;
  if (st.wMonth == 2) {
    const unsigned y = st.wYear;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (st.wDay > (leap ? 29 : 28)) return false;
  }
  return st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60;
}

bool PropertyDateToPdfDate(const std::wstring& text, std::wstring& pdfDate) {
  std::wstring common;
  if (FormatCommonMetaDate(text, common)) {
    // "D:YYYYMMDDhhmmss" and the zone: the fields FormatASNtoST reads.
    _SYSTEMTIME st{};
    uint16_t* fields[6] = {&st.wYear, &st.wMonth, &st.wDay, &st.wHour, &st.wMinute, &st.wSecond};
    for (size_t i = 0; i < 6; ++i) {
      const size_t width = i == 0 ? 4 : 2;
      const size_t pos = i == 0 ? 2 : 4 + 2 * i;
      *fields[i] = static_cast<uint16_t>(DigitsValue(common, pos, width));
    }
    if (!IsCorrectDate(st)) return false;
    pdfDate = std::move(common);
    return true;
  }
  CQueltMBConv* conv = CQueltMBConv::Ut8Converter();
  bool exact = true;
  const std::string asn = FormatMetaDateToASN(conv->ToMB(text), exact);
  _SYSTEMTIME st{};
  if (!FormatASNtoST(asn, st)) return false;
  pdfDate = conv->ToWC(asn);
  return true;
}

bool TryOtherDateFormat(std::wstring& text, _SYSTEMTIME& st) {
  // "Www Mmm dd hh:mm:ss yyyy": seven fields, the last the year.
  constexpr size_t kFieldCount = 7;
  constexpr size_t kYearWidth = 4;
  CStringTokenizer tokenizer(text, L" :");
  if (tokenizer.m_tokens.size() != kFieldCount) return false;
  const std::wstring& year = tokenizer.m_tokens[kFieldCount - 1];
  if (year.size() != kYearWidth) return false;
  unsigned value = 0;
  for (wchar_t c : year) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + static_cast<unsigned>(c - L'0');
  }
  st.wYear = static_cast<uint16_t>(value);
  return IsCorrectDate(st);
}

bool PdfDateToInstant(const std::string& pdfDate, long long& utcSeconds) {
  DateFields fields;
  return PdfDateToInstant(pdfDate, utcSeconds, fields);
}

bool PdfDateToInstant(const std::string& pdfDate, long long& utcSeconds, DateFields& fields) {
  DateCursor<char> cur(pdfDate);
  cur.TrimBlanks();
  cur.EatPrefix("D:");
  DateFields p;
  if (!cur.Digits(4, p.year)) return false;
  // Month, day, hour, minute, second: each present only when the one
  // before it is; a lone digit is a cut group and makes the text invalid.
  int* const groups[5] = {&p.month, &p.day, &p.hour, &p.minute, &p.second};
  for (int* group : groups) {
    if (!cur.PeekDigit()) break;
    if (!cur.Digits(2, *group)) return false;
  }
  const bool zoned = cur.Peek('Z') || cur.Peek('+') || cur.Peek('-');
  if (!ReadPdfZone(cur, p.offsetSeconds) || !cur.AtEnd()) return false;
  p.hasTime = true;
  p.hasZone = zoned;
  if (!FieldsToInstant(p, utcSeconds)) return false;
  fields = p;
  return true;
}

bool PdfDateToXmpDate(const std::string& pdfDate, std::string& xmpDate) {
  long long seconds = 0;
  DateFields p;
  if (!PdfDateToInstant(pdfDate, seconds, p)) return false;
  std::string out;
  out.reserve(25);
  const struct {
    int value;
    char after;
  } parts[] = {{p.month, '-'}, {p.day, 'T'}, {p.hour, ':'}, {p.minute, ':'}, {p.second, '\0'}};
  AppendPaddedNumber(out, static_cast<unsigned>(p.year), 4);
  out += '-';
  for (const auto& part : parts) {
    AppendPaddedNumber(out, static_cast<unsigned>(part.value), 2);
    if (part.after != '\0') out += part.after;
  }
  if (p.offsetSeconds == 0) {
    out += 'Z';
  } else {
    const int offset = p.offsetSeconds < 0 ? -p.offsetSeconds : p.offsetSeconds;
    out += p.offsetSeconds < 0 ? '-' : '+';
    AppendPaddedNumber(out, static_cast<unsigned>(offset / kSecondsPerHour), 2);
    out += ':';
    AppendPaddedNumber(out, static_cast<unsigned>(offset % kSecondsPerHour / kSecondsPerMinute), 2);
  }
  xmpDate = std::move(out);
  return true;
}

bool ReadXmpDateFields(const std::wstring& text, DateFields& fields) {
  DateCursor<wchar_t> cur(text);
  return ReadXmpDate(cur, fields);
}

bool XmpDateToInstant(const std::string& xmpDate, long long& utcSeconds) {
  DateFields fields;
  return XmpDateToInstant(xmpDate, utcSeconds, fields);
}

bool XmpDateToInstant(const std::string& xmpDate, long long& utcSeconds, DateFields& fields) {
  DateCursor<char> cur(xmpDate);
  cur.TrimBlanks();
  fields = DateFields();
  return ReadXmpDate(cur, fields) && FieldsToInstant(fields, utcSeconds);
}
