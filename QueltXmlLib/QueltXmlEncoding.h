// Text conversion between wide text and UTF-8, and the Base64 codec.
#ifndef PDFXMP_QUELTXMLENCODING_H
#define PDFXMP_QUELTXMLENCODING_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "pdfxmp/pdfxmp_export.h"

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

// ---------------------------------------------------------------------------
// Base64 (standard alphabet A-Z a-z 0-9 + /, "=" padding)

// How Base64Decode treats bytes outside the alphabet. Whitespace is NUL, tab,
// line feed, form feed, carriage return and space; every other byte outside
// the alphabet and "=" (vertical tab and bytes 0x80-0xFF included) is
// invalid. A value outside this list behaves like eBase64Strict.
enum EBase64DecodeMode : int32_t {
  eBase64Strict = 0,          // whitespace and invalid bytes are errors
  eBase64SkipWhitespace = 1,  // whitespace skipped, invalid bytes are errors
  eBase64SkipInvalid = 2,     // whitespace and invalid bytes skipped
};

// The error result of Base64Encode and Base64Decode: all bits set.
constexpr size_t kBase64Error = static_cast<size_t>(-1);

// Encodes `length` bytes of `input` into `output` (no terminating zero) and
// returns the number of characters of the encoding, 4 * ceil(length / 3).
// With a null `output` nothing is written and the size needed is returned.
// Returns kBase64Error when the encoding does not fit in `capacity` (the
// groups before stay written), when its size would not fit in size_t, or
// when `input` is null with a non-zero length. Never writes past `capacity`.
PDFXMP_API size_t Base64Encode(char* output, size_t capacity, const void* input, size_t length);

// Decodes `length` bytes of Base64 text into `output` (no terminating zero)
// and returns the number of bytes decoded; an empty input returns 0. With a
// null `output` nothing is written and the size needed is returned.
// Returns kBase64Error when the text is not valid in `mode`: then, when
// `errorPos` is not null, the index of the offending byte is stored in it
// (for an incomplete final group the index of the last byte). Also returns
// kBase64Error, without touching `errorPos`, when the decoded bytes do not
// fit in `capacity` (bytes of the groups before stay written) or `input` is
// null with a non-zero length. Never writes past `capacity`.
PDFXMP_API size_t Base64Decode(void* output, size_t capacity, const char* input, size_t length,
                               EBase64DecodeMode mode, size_t* errorPos);

#endif
