#include "pdfxmp/util/StringHelpers.h"

#include <locale.h>

#include <cerrno>
#include <cwchar>
#include <locale>
#include <sstream>
#include <utility>

#include "pdfxmp/host/platform/qpal.h"
#include "pdfxmp/util/StringTokenize_internal.h"

// ---------------------------------------------------------------------------
// StringTokenizer

std::string StringTokenizer::Tokenize(const std::string& text, const std::string& delimiters) {
  const int delimiter =
      pdfxmp::TokenizeViews(text, delimiters, [this](std::string_view token) { m_tokens.emplace_back(token); });
  return delimiter < 0 ? std::string() : std::string(1, static_cast<char>(delimiter));
}

// ---------------------------------------------------------------------------
// CStringTokenizer

namespace {

bool IsTokenSpace(wchar_t c) { return c == L'\t' || c == L'\n' || c == L'\r' || c == L' '; }

// Splits `text` at every character for which `isSeparator` holds, dropping
// empty tokens.
template <class Pred>
std::vector<std::wstring> SplitNonEmpty(const std::wstring& text, Pred isSeparator) {
  std::vector<std::wstring> tokens(1);
  for (wchar_t c : text) {
    if (isSeparator(c)) {
      if (!tokens.back().empty()) tokens.emplace_back();
    } else {
      tokens.back().push_back(c);
    }
  }
  if (tokens.back().empty()) tokens.pop_back();
  return tokens;
}

}  // namespace

CStringTokenizer::CStringTokenizer(const std::wstring& text)
    : m_tokens(SplitNonEmpty(text, IsTokenSpace)), m_current(0) {}

CStringTokenizer::CStringTokenizer(const std::wstring& text, const std::wstring& delimiters)
    : m_tokens(SplitNonEmpty(text, [&delimiters](wchar_t c) { return delimiters.find(c) != std::wstring::npos; })),
      m_current(0) {}

std::wstring CStringTokenizer::NextToken() {
  if (!HasMoreTokens()) return std::wstring();
  return m_tokens[m_current++];
}

// ---------------------------------------------------------------------------
// Replace

std::wstring& Replace(std::wstring& text, const std::wstring& search, const std::wstring& replacement) {
  if (search.empty() || text.size() < search.size()) return text;
  size_t pos = text.find(search);
  while (pos != std::wstring::npos) {
    text.replace(pos, search.size(), replacement);
    pos += replacement.size();
    if (text.size() - pos < search.size()) break;
    pos = text.find(search, pos);
  }
  return text;
}

// ---------------------------------------------------------------------------
// ToDouble

namespace {

// The "C" locale for number parsing, independent of the process locale that
// the host may have set. Created on first use, never freed (other static
// objects may still convert numbers during exit). Null if unavailable.
locale_t CNumericLocale() {
  static const locale_t loc = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

// The standard wide string-to-double conversion in the "C" locale, with the
// outcomes of std::stod: false when nothing was read or the value is out of
// range, otherwise the value and the number of characters used.
bool ReadDoubleC(const std::wstring& text, double& value, size_t& used) {
  const wchar_t* begin = text.c_str();
  wchar_t* end = nullptr;
  const int savedErrno = errno;
  errno = 0;
  const locale_t loc = CNumericLocale();
  const double v = loc != static_cast<locale_t>(0) ? wcstod_l(begin, &end, loc) : std::wcstod(begin, &end);
  const bool outOfRange = errno == ERANGE;
  errno = savedErrno;
  if (end == begin || outOfRange) return false;
  value = v;
  used = static_cast<size_t>(end - begin);
  return true;
}

bool IsStrictNumberChar(wchar_t c) { return (c >= L'0' && c <= L'9') || c == L'-' || c == L'.'; }

}  // namespace

bool ToDouble(const std::wstring& text, double& number, bool strict) {
  if (text.empty()) {
    number = 0;
    return false;
  }
  if (!strict) {
    double value = 0;
    size_t used = 0;
    if (!ReadDoubleC(text, value, used)) {
      number = 0;
      return false;
    }
    number = value;
    return used == text.size();
  }
  for (wchar_t c : text) {
    if (!IsStrictNumberChar(c)) return false;
  }
  std::wistringstream in(text);
  in.imbue(std::locale::classic());
  double value = 0;
  if (!(in >> value)) {
    number = 0;
    return false;
  }
  number = value;
  return true;
}

// ---------------------------------------------------------------------------
// ConvertMultiBytesToWC

// The same UTF-8 decoding as the XML model's shared converter, taken from the
// platform layer below both so that util does not reach up into the model.
std::wstring ConvertMultiBytesToWC(const std::string& text) { return quelt::pal::ToUCS2(text, 65001); }
