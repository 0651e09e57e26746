/*
 * Checks the conversion between PDF string bytes and wide text in both directions, mostly from
 * tables of literal bytes and code points. Decoding looks at the leading bytes: FE FF selects
 * big-endian UTF-16, EF BB BF selects UTF-8, and anything else is read one byte per character as
 * PDFDocEncoding. Two encoders are covered: one emits a single byte per character with "?" as
 * fallback, the other switches to UTF-16 when bytes alone would lose or misstate the text. The
 * round-trip tests at the end feed the second encoder's output back to the decoder. Comparisons
 * mostly go through hex dumps, so a failure shows exact codes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "pdfxmp/host/pdf/UnicodeHelper.h"

namespace {

// Stores one wchar_t per code point, so values such as 0x1F600 need a 32-bit wchar_t; a 16-bit one
// would truncate them instead of forming a surrogate pair.
std::wstring W(std::initializer_list<unsigned int> codes) {
  std::wstring s;
  for (unsigned int c : codes) s += static_cast<wchar_t>(c);
  return s;
}

// Reading the bytes as unsigned char matters: a negative char would be sign-extended and print as
// FFFFFFE9 rather than E9. Two digits, a space and the terminator fill the four-byte buffer
// exactly.
std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", b);
    out += buf;
  }
  return out;
}

// The buffer holds the longest possible output: "U+", eight hex digits, a space and the terminator
// make twelve.
std::string HexW(const std::wstring& text) {
  std::string out;
  char buf[12];
  for (wchar_t c : text) {
    std::snprintf(buf, sizeof buf, "U+%04X ", static_cast<unsigned int>(c));
    out += buf;
  }
  return out;
}

}  // namespace

// A single byte can't hold a complete mark, so each row reaches the 8-bit table, even 0xFE, 0xFF
// and 0xEF.
TEST(UnicodeHelperDecode, PdfDocEncodingCodes) {
  struct Row {
    unsigned char byte;
    unsigned int expected;
  } rows[] = {
      {0x41, 0x0041}, {0x09, 0x0009}, {0x0A, 0x000A}, {0x0D, 0x000D},  // ASCII and the three controls
      {0x00, 0xFFFD}, {0x08, 0xFFFD}, {0x0B, 0xFFFD}, {0x17, 0xFFFD},  // undefined controls
      {0x18, 0x02D8}, {0x19, 0x02C7}, {0x1A, 0x02C6}, {0x1B, 0x02D9},
      {0x1C, 0x02DD}, {0x1D, 0x02DB}, {0x1E, 0x02DA}, {0x1F, 0x02DC},
      {0x20, 0x0020}, {0x7E, 0x007E}, {0x7F, 0xFFFD},
      {0x80, 0x2022}, {0x81, 0x2020}, {0x84, 0x2014}, {0x85, 0x2013}, {0x86, 0x0192},
      {0x87, 0x2044}, {0x8A, 0x2212}, {0x8B, 0x2030}, {0x8D, 0x201C}, {0x8E, 0x201D},
      {0x92, 0x2122}, {0x93, 0xFB01}, {0x94, 0xFB02}, {0x95, 0x0141}, {0x96, 0x0152},
      {0x98, 0x0178}, {0x99, 0x017D}, {0x9A, 0x0131}, {0x9E, 0x017E}, {0x9F, 0xFFFD},
      {0xA0, 0x20AC}, {0xA1, 0x00A1}, {0xAC, 0x00AC}, {0xAD, 0xFFFD}, {0xAE, 0x00AE},
      {0xE9, 0x00E9}, {0xFE, 0x00FE}, {0xFF, 0x00FF},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Hex(std::string(1, static_cast<char>(row.byte))));
    EXPECT_EQ(UnicodeHelper::pdfStringToUnicode(std::string(1, static_cast<char>(row.byte))), W({row.expected}));
  }
}

TEST(UnicodeHelperDecode, PdfDocEncodingIsOneToOneOnItsDefinedCodes) {
  std::set<wchar_t> seen;
  int undefined = 0;
  // The counter is wider than a byte because an unsigned char would wrap from 255 to 0 and the
  // loop would not end.
  for (unsigned int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    SCOPED_TRACE(Hex(byte));
    const std::wstring text = UnicodeHelper::pdfStringToUnicode(byte);
    ASSERT_EQ(text.size(), 1u);
    // Undefined codes all decode to U+FFFD, so they are counted and skipped before the uniqueness
    // check, which would see them as duplicates. They don't round-trip either: 0x7F becomes U+FFFD
    // and then "?".
    if (text[0] == 0xFFFD) {
      ++undefined;
      EXPECT_EQ(UnicodeHelper::unicodeStringToAnsiString(text), "?");
      continue;
    }
    EXPECT_TRUE(seen.insert(text[0]).second) << "two codes decode to " << HexW(text);
    EXPECT_EQ(UnicodeHelper::unicodeStringToAnsiString(text), byte);
    EXPECT_EQ(UnicodeHelper::unicodeStringToPdfUnicodeString(text), byte);
  }
  // 0x00-0x17 less tab, LF and CR, then 0x7F, 0x9F and 0xAD.
  EXPECT_EQ(undefined, 21 + 3);
}

// The byte strings carry NULs, so each is built with an explicit length; without it the text would
// end at the first one. Literals are split, as in "\x00" "A", because a hex escape would otherwise
// absorb the following letter. For a pair, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600. A high surrogate followed by another one yields U+FFFD for the first only, and the
// second can still pair.
TEST(UnicodeHelperDecode, Utf16BigEndian) {
  struct Row {
    const char* label;
    std::string bytes;
    std::wstring expected;
  } rows[] = {
      {"mark only", std::string("\xFE\xFF", 2), L""},
      {"basic", std::string("\xFE\xFF\x00" "A\x03\xA9", 6), W({'A', 0x3A9})},
      {"NUL unit", std::string("\xFE\xFF\x00\x00", 4), W({0})},
      {"surrogate pair", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), W({0x1F600})},
      {"highest pair", std::string("\xFE\xFF\xDB\xFF\xDF\xFF", 6), W({0x10FFFF})},
      {"high at end", std::string("\xFE\xFF\x00" "A\xD8\x3D", 6), W({'A', 0xFFFD})},
      {"high then letter", std::string("\xFE\xFF\xD8\x3D\x00" "B", 6), W({0xFFFD, 'B'})},
      {"high then high+low", std::string("\xFE\xFF\xD8\x3D\xD8\x3D\xDE\x00", 8), W({0xFFFD, 0x1F600})},
      {"lone low", std::string("\xFE\xFF\xDE\x00\x00" "C", 6), W({0xFFFD, 'C'})},
      {"odd byte at end", std::string("\xFE\xFF\x00" "A\x00", 5), W({'A', 0xFFFD})},
      {"mark and one byte", std::string("\xFE\xFF\x41", 3), W({0xFFFD})},
      {"half a mark is PDFDocEncoding", std::string("\xFE", 1), W({0xFE})},
      {"reversed mark is PDFDocEncoding", std::string("\xFF\xFE", 2), W({0xFF, 0xFE})},
      {"language escape kept", std::string("\xFE\xFF\x00\x1B\x00" "e\x00" "n\x00\x1B\x00" "x", 12),
       W({0x1B, 'e', 'n', 0x1B, 'x'})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(HexW(UnicodeHelper::pdfStringToUnicode(row.bytes)), HexW(row.expected));
  }
}

// The number of U+FFFD is part of the contract. E2 82 is a valid start cut short and counts once,
// while in ED A0 80 the second byte can't follow ED, so all three bytes are replaced separately.
TEST(UnicodeHelperDecode, Utf8WithByteOrderMark) {
  struct Row {
    const char* label;
    std::string bytes;
    std::wstring expected;
  } rows[] = {
      {"mark only", "\xEF\xBB\xBF", L""},
      {"two- and four-byte forms", "\xEF\xBB\xBF\xC3\xA9\xF0\x9F\x98\x80", W({0xE9, 0x1F600})},
      {"truncated two-byte form", "\xEF\xBB\xBF" "a\xC3", W({'a', 0xFFFD})},
      {"truncated three-byte form is one error", "\xEF\xBB\xBF\xE2\x82" "b", W({0xFFFD, 'b'})},
      {"overlong form", "\xEF\xBB\xBF\xC0\x80", W({0xFFFD, 0xFFFD})},
      {"encoded surrogate", "\xEF\xBB\xBF\xED\xA0\x80", W({0xFFFD, 0xFFFD, 0xFFFD})},
      {"past U+10FFFF", "\xEF\xBB\xBF\xF4\x90\x80\x80", W({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
      {"stray continuation", "\xEF\xBB\xBF\x80z", W({0xFFFD, 'z'})},
      {"half a mark is PDFDocEncoding", "\xEF\xBB", W({0xEF, 0xBB})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(HexW(UnicodeHelper::pdfStringToUnicode(row.bytes)), HexW(row.expected));
  }
}

// Replacement is per character, so the output has as many bytes as the input has wchar_t elements.
// Character and byte values must not be confused: U+02D8 is written as byte 0x18, whereas U+0018
// has no code and becomes "?".
TEST(UnicodeHelperEncode, AnsiReplacesUnmappableCharacters) {
  struct Row {
    std::wstring text;
    std::string expected;
  } rows[] = {
      {L"", ""},
      {L"D:20110503102030Z", "D:20110503102030Z"},
      {W({0x20AC, 0xE9, 0x2013, 0x2122, 0x02D8}), "\xA0\xE9\x85\x92\x18"},
      {W({'a', 0x3A9, 'b'}), "a?b"},    // Greek: no code
      {W({0x1F600}), "?"},              // outside the BMP
      {W({0xFFFD}), "?"},               // the replacement character itself
      {W({0xA0, 0xAD}), "??"},          // NBSP and soft hyphen: 0xA0 is the euro sign, 0xAD undefined
      {W({0x01, 0x7F, 0x18}), "???"},   // controls without a code
      {W({0xD800, 0x110000}), "??"},    // not characters
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(HexW(row.text));
    EXPECT_EQ(Hex(UnicodeHelper::unicodeStringToAnsiString(row.text)), Hex(row.expected));
  }
}

// The 8-bit form is kept only if every character has a code and the resulting bytes don't begin
// with a mark. U+00FE U+00FF would encode as FE FF and be read back as UTF-16, so that text is
// written in UTF-16 instead. Values that aren't characters are written as FF FD.
TEST(UnicodeHelperEncode, PdfTextStringChoosesEncoding) {
  struct Row {
    const char* label;
    std::wstring text;
    std::string expected;
  } rows[] = {
      {"empty", L"", ""},
      {"ASCII", L"Title", "Title"},
      {"PDFDocEncoding specials", W({0x20AC, ' ', 0xE9, 0x2022}), "\xA0 \xE9\x80"},
      {"one unmappable character", W({'a', 0x3A9}), std::string("\xFE\xFF\x00" "a\x03\xA9", 6)},
      {"non-BMP", W({0x1F600}), std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6)},
      {"would read as UTF-16 mark", W({0xFE, 0xFF, 'x'}), std::string("\xFE\xFF\x00\xFE\x00\xFF\x00x", 8)},
      {"would read as UTF-8 mark", W({0xEF, 0xBB, 0xBF}), std::string("\xFE\xFF\x00\xEF\x00\xBB\x00\xBF", 8)},
      {"thorn alone stays 8-bit", W({0xFE}), "\xFE"},
      {"lone surrogate", W({'a', 0xD800}), std::string("\xFE\xFF\x00" "a\xFF\xFD", 6)},
      {"past U+10FFFF", W({0x110000}), std::string("\xFE\xFF\xFF\xFD", 4)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Hex(UnicodeHelper::unicodeStringToPdfUnicodeString(row.text)), Hex(row.expected));
  }
}

// Surrogates and values past U+10FFFF are left out, since encoding turns them into U+FFFD. The
// last row needs UTF-16: passing U+0018 through as byte 0x18 would bring it back as U+02D8.
TEST(UnicodeHelperRoundTrip, TextStringsReadBackUnchanged) {
  const std::wstring rows[] = {
      L"",
      L"Hello, World",
      L"  ",
      W({0xE9, 0x20AC, 0x2026, 0xFB01, 0x02DC}),
      W({0x3A9, 0x4E2D, 0x6587}),
      W({'x', 0x1F600, 'y', 0x10000, 0x10FFFF}),
      W({0xFE, 0xFF}),
      W({0xFE, 0xFF, 0xD8}),
      W({0xEF, 0xBB, 0xBF, 'a'}),
      W({0x00, 0x01, 0x1B, 0x7F, 0x9F}),
      W({0xA0, 0xAD, 0xFFFD, 0xFFFE, 0xFFFF, 0xE000}),
      W({0x18, 0x02D8}),
  };
  for (const std::wstring& text : rows) {
    SCOPED_TRACE(HexW(text));
    EXPECT_EQ(HexW(UnicodeHelper::pdfStringToUnicode(UnicodeHelper::unicodeStringToPdfUnicodeString(text))),
              HexW(text));
  }
}

TEST(UnicodeHelperRoundTrip, EveryCharacterAlone) {
  int failures = 0;
  // Stopping after ten failures keeps a broken table from flooding the log with over a million
  // messages.
  for (unsigned int c = 0; c <= 0x10FFFF && failures < 10; ++c) {
    // A lone surrogate is replaced on encoding and can't come back unchanged.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::wstring text(1, static_cast<wchar_t>(c));
    const std::wstring back = UnicodeHelper::pdfStringToUnicode(UnicodeHelper::unicodeStringToPdfUnicodeString(text));
    if (back != text) {
      ++failures;
      ADD_FAILURE() << HexW(text) << " came back as " << HexW(back);
    }
  }
}
