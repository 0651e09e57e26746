// The characters an XML 1.0 document may hold, shared by the serialiser and
// by the code that copies text from a PDF into a packet. Not installed.
#ifndef PDFXMP_QUELTXMLCHARS_INTERNAL_H
#define PDFXMP_QUELTXMLCHARS_INTERNAL_H

#include <algorithm>
#include <cstdint>
#include <string>

namespace pdfxmp {

// True for a character of XML 1.0's Char production: tab, line feed,
// carriage return, U+0020-U+D7FF, U+E000-U+FFFD and U+10000-U+10FFFF. The
// other C0 controls (U+0000 included), the surrogates, U+FFFE, U+FFFF and
// values above U+10FFFF (negative wchar_t values included) are not.
constexpr bool IsXmlChar(wchar_t c) {
  const auto v = static_cast<uint32_t>(c);
  if (v < 0x20) return v == 0x09 || v == 0x0A || v == 0x0D;
  return v <= 0xD7FF || (v >= 0xE000 && v <= 0xFFFD) || (v >= 0x10000 && v <= 0x10FFFF);
}

// True when every character of `text` is an XML character.
inline bool IsXmlText(const std::wstring& text) { return std::all_of(text.begin(), text.end(), IsXmlChar); }

// `text` without the characters an XML document cannot hold; the others
// keep their order.
inline std::wstring RemoveNonXmlChars(std::wstring text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](wchar_t c) { return !IsXmlChar(c); }), text.end());
  return text;
}

}  // namespace pdfxmp

#endif
