// Conversion between the byte forms of PDF text strings and wide text
// (std::wstring of Unicode code points).
//
// PDF text strings come in three forms, told apart by their first bytes:
// UTF-16BE after the byte-order mark FE FF, UTF-8 after EF BB BF (PDF 2.0),
// and otherwise PDFDocEncoding, a single-byte encoding close to Latin-1.
#ifndef PDFXMP_HOST_UNICODEHELPER_H
#define PDFXMP_HOST_UNICODEHELPER_H

#include <string>

#include "pdfxmp/pdfxmp_export.h"

class PDFXMP_API UnicodeHelper {
 public:
  UnicodeHelper() = delete;

  // The text of a PDF string's bytes. Never fails; bad input is replaced
  // character by character with U+FFFD:
  // - UTF-16BE (FE FF ...): a surrogate pair makes one character; a lone
  //   surrogate, and an odd byte left at the end, each give U+FFFD.
  // - UTF-8 (EF BB BF ...): each ill-formed sequence (maximal subpart) gives
  //   one U+FFFD.
  // - PDFDocEncoding: bytes without a character in it (0x00-0x08, 0x0B, 0x0C,
  //   0x0E-0x17, 0x7F, 0x9F, 0xAD) give U+FFFD.
  // The byte-order mark itself is not part of the text. Language escapes
  // (U+001B ... U+001B) are kept as they are.
  static std::wstring pdfStringToUnicode(const std::string& bytes);

  // `text` in PDFDocEncoding, one byte per character. A character without
  // a PDFDocEncoding code (including lone surrogates, values past U+10FFFF
  // and U+FFFD itself) is written as '?' (0x3F). The result is not marked
  // in any way, so it is read back as PDFDocEncoding only when it does not
  // start with FE FF or EF BB BF.
  static std::string unicodeStringToAnsiString(const std::wstring& text);

  // `text` as a PDF text string: PDFDocEncoding when every character has a
  // code there and the bytes do not start like a byte-order mark (FE FF or
  // EF BB BF); otherwise UTF-16BE after FE FF, characters past U+FFFF as
  // surrogate pairs. Lone surrogates and values past U+10FFFF, which are not
  // characters, are written as U+FFFD. For every text of valid characters,
  // pdfStringToUnicode gives `text` back.
  static std::string unicodeStringToPdfUnicodeString(const std::wstring& text);
};

#endif
