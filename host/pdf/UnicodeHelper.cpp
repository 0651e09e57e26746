/*
 * Turns the bytes of PDF text strings into wide text and back. Reading picks one of three decoders
 * by the leading bytes; writing tries the single-byte encoding first and falls back to UTF-16BE.
 * Both directions of the single-byte encoding rest on one list of exceptions to Latin-1: decoding
 * looks bytes up in a 256-entry table built from it, while encoding also searches the list itself.
 * That table is the one piece of shared state and stays constant once built.
 */
#include "pdfxmp/host/pdf/UnicodeHelper.h"

#include <array>
#include <cstdint>

#include <unicode/utf8.h>

#include "pdfxmp/host/platform/qpal_internal.h"

namespace {

constexpr uint32_t kReplacementChar = 0xFFFD;
constexpr uint32_t kMaxCodePoint = 0x10FFFF;
constexpr char kUnmappableByte = '?';

// PDFDocEncoding codes whose character differs from the Latin-1 character of
// the same number.
struct SpecialCode {
  unsigned char byte;
  uint16_t character;
};
// No byte and no character occurs twice here, so encoding a decoded byte gives the same byte back.
// A repeated entry would break that round trip.
constexpr SpecialCode kSpecialCodes[] = {
    {0x18, 0x02D8}, {0x19, 0x02C7}, {0x1A, 0x02C6}, {0x1B, 0x02D9},  // breve caron circumflex dotaccent
    {0x1C, 0x02DD}, {0x1D, 0x02DB}, {0x1E, 0x02DA}, {0x1F, 0x02DC},  // hungarumlaut ogonek ring tilde
    {0x80, 0x2022}, {0x81, 0x2020}, {0x82, 0x2021}, {0x83, 0x2026},  // bullet dagger daggerdbl ellipsis
    {0x84, 0x2014}, {0x85, 0x2013}, {0x86, 0x0192}, {0x87, 0x2044},  // emdash endash florin fraction
    {0x88, 0x2039}, {0x89, 0x203A}, {0x8A, 0x2212}, {0x8B, 0x2030},  // guilsinglleft/right minus perthousand
    {0x8C, 0x201E}, {0x8D, 0x201C}, {0x8E, 0x201D}, {0x8F, 0x2018},  // quotedblbase/left/right quoteleft
    {0x90, 0x2019}, {0x91, 0x201A}, {0x92, 0x2122}, {0x93, 0xFB01},  // quoteright quotesinglbase trademark fi
    {0x94, 0xFB02}, {0x95, 0x0141}, {0x96, 0x0152}, {0x97, 0x0160},  // fl Lslash OE Scaron
    {0x98, 0x0178}, {0x99, 0x017D}, {0x9A, 0x0131}, {0x9B, 0x0142},  // Ydieresis Zcaron dotlessi lslash
    {0x9C, 0x0153}, {0x9D, 0x0161}, {0x9E, 0x017E}, {0xA0, 0x20AC},  // oe scaron zcaron Euro
};

// Whether `byte` has no character in PDFDocEncoding.
bool IsUndefinedCode(unsigned char byte) {
  if (byte < 0x18) return byte != 0x09 && byte != 0x0A && byte != 0x0D;
  return byte == 0x7F || byte == 0x9F || byte == 0xAD;
}

std::array<uint32_t, 256> MakeDecodeTable() {
  std::array<uint32_t, 256> table{};
  for (unsigned int b = 0; b < 256; ++b) {
    table[b] = IsUndefinedCode(static_cast<unsigned char>(b)) ? kReplacementChar : b;
  }
  // The exceptions go in last, over the values the loop has just set: table[0x80] is first 0x80
  // and then becomes 0x2022.
  for (const SpecialCode& s : kSpecialCodes) table[s.byte] = s.character;
  return table;
}

const std::array<uint32_t, 256>& DecodeTable() {
  // Built on the first call; C++ guarantees that this happens once even when several threads
  // arrive together.
  static const std::array<uint32_t, 256> table = MakeDecodeTable();
  return table;
}

// The PDFDocEncoding byte of character `c`, or -1 when it has none.
int EncodePdfDoc(uint32_t c) {
  // The range test comes first because it bounds both the cast and the table index. The last test
  // rejects numbers whose byte means another character: for U+0080 the table holds 0x2022, so it
  // goes on to the list, is not found there and gives -1 instead of turning into a bullet.
  if (c < 0x100 && !IsUndefinedCode(static_cast<unsigned char>(c)) && DecodeTable()[c] == c) {
    return static_cast<int>(c);
  }
  for (const SpecialCode& s : kSpecialCodes) {
    if (s.character == c) return s.byte;
  }
  return -1;
}

bool IsCharacter(uint32_t c) { return c <= kMaxCodePoint && (c < 0xD800 || c > 0xDFFF); }

bool StartsWith(const std::string& bytes, const char* prefix, size_t length) {
  return bytes.size() >= length && bytes.compare(0, length, prefix, length) == 0;
}

// Must test for the same marks as pdfStringToUnicode; otherwise a string written as PDFDocEncoding
// could be read back in another form.
bool StartsLikeByteOrderMark(const std::string& bytes) {
  return StartsWith(bytes, "\xFE\xFF", 2) || StartsWith(bytes, "\xEF\xBB\xBF", 3);
}

std::wstring DecodeUtf16Be(const std::string& bytes, size_t start) {
  std::wstring out;
  // `start` must not exceed the size, or the unsigned subtraction wraps; the caller has already
  // matched the two bytes it skips.
  out.reserve((bytes.size() - start) / 2);
  pdfxmp::DecodeUtf16(std::string_view(bytes).substr(start), true,
                      [&out](uint32_t c) { out += static_cast<wchar_t>(c); });
  return out;
}

std::wstring DecodeUtf8(const std::string& bytes, size_t start) {
  std::wstring out;
  out.reserve(bytes.size() - start);
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t length = bytes.size();
  size_t i = start;
  while (i < length) {
    UChar32 c;
    // The macro moves `i` past whatever it consumed, ill-formed sequences included, so the loop
    // ends.
    U8_NEXT_OR_FFFD(s, i, length, c);
    out += static_cast<wchar_t>(c);
  }
  return out;
}

std::wstring DecodePdfDoc(const std::string& bytes) {
  const std::array<uint32_t, 256>& table = DecodeTable();
  std::wstring out;
  out.reserve(bytes.size());
  // Where char is signed, byte 0x80 is negative and would index far outside the table without the
  // cast.
  for (const char b : bytes) out += static_cast<wchar_t>(table[static_cast<unsigned char>(b)]);
  return out;
}

// `text` in PDFDocEncoding; false (out incomplete) at the first character
// without a code.
bool TryEncodePdfDoc(const std::wstring& text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (const wchar_t ch : text) {
    const int b = EncodePdfDoc(static_cast<uint32_t>(ch));
    if (b < 0) return false;
    out += static_cast<char>(b);
  }
  return true;
}

void AppendUtf16Unit(std::string& out, uint32_t unit) {
  out += static_cast<char>((unit >> 8) & 0xFF);
  out += static_cast<char>(unit & 0xFF);
}

std::string EncodeUtf16Be(const std::wstring& text) {
  std::string out("\xFE\xFF", 2);
  out.reserve(2 + text.size() * 2);
  for (const wchar_t ch : text) {
    uint32_t c = static_cast<uint32_t>(ch);
    // Replaced before the split below, whose arithmetic holds up to U+10FFFF.
    if (!IsCharacter(c)) c = kReplacementChar;
    if (c >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten,
      // 0x200, give DE00.
      AppendUtf16Unit(out, 0xD800 + ((c - 0x10000) >> 10));
      AppendUtf16Unit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      AppendUtf16Unit(out, c);
    }
  }
  return out;
}

}  // namespace

std::wstring UnicodeHelper::pdfStringToUnicode(const std::string& bytes) {
  if (StartsWith(bytes, "\xFE\xFF", 2)) return DecodeUtf16Be(bytes, 2);
  if (StartsWith(bytes, "\xEF\xBB\xBF", 3)) return DecodeUtf8(bytes, 3);
  return DecodePdfDoc(bytes);
}

std::string UnicodeHelper::unicodeStringToAnsiString(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (const wchar_t ch : text) {
    const int b = EncodePdfDoc(static_cast<uint32_t>(ch));
    out += b < 0 ? kUnmappableByte : static_cast<char>(b);
  }
  return out;
}

std::string UnicodeHelper::unicodeStringToPdfUnicodeString(const std::wstring& text) {
  std::string out;
  // The text U+00FE U+00FF shows why the second test is needed: it encodes to FE FF, which would
  // be read back as an empty UTF-16 text. It is written as FE FF 00 FE 00 FF instead.
  if (TryEncodePdfDoc(text, out) && !StartsLikeByteOrderMark(out)) return out;
  return EncodeUtf16Be(text);
}
