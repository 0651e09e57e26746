// Text conversion between wide text and UTF-8, and the Base64 codec.
#ifndef PDFXMP_QUELTXMLENCODING_H
#define PDFXMP_QUELTXMLENCODING_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "pdfxmp_export.h"

// Converter between wide text (one code point per wchar_t) and multibyte
// text. Always converts UTF-8 (code page 65001): the encoding name given to
// the second constructor is accepted and not examined. Invalid input is
// handled as quelt::pal::ToMBCS / ToUCS2 document it.
class PDFXMP_API CQueltMBConv {
 public:
  CQueltMBConv();
  explicit CQueltMBConv(const std::string& encodingName);

  // Empty result when nothing could be converted (empty or null input).
  std::string ToMB(const wchar_t* text) const;
  std::string ToMB(const std::wstring& text) const;
  // The array form stops at the first zero byte, the string form converts
  // the whole string.
  std::wstring ToWC(const char* text) const;
  std::wstring ToWC(const std::string& text) const;

  // The shared UTF-8 converter, created on first use; never null. Lives
  // until the process ends.
  static CQueltMBConv* Ut8Converter();

  uint32_t m_codePage;
};

#endif
