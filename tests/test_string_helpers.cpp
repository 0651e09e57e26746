/*
 * Pins down the exact results of the string helpers: two tokenizers, in-place replacement, number
 * conversion, bounded formatting and UTF-8 decoding. Most tests walk a table of inputs and
 * expected results, with a trace naming the row so that a failure can be traced to its input.
 * Token lists are flattened to one bracketed string before comparison. The helpers' side effects,
 * such as appended tokens, cursor positions and output arguments after a failure, are checked as
 * well as their return values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pdfxmp/util/StringHelpers.h"
#include "pdfxmp/util/StringFormat_internal.h"

namespace {

// Brackets keep token boundaries visible: {"a", "", "b"} becomes "[a][][b]", and a list holding
// one empty token gives "[]" where an empty list gives "".
std::string Join(const std::vector<std::string>& tokens) {
  std::string out;
  for (const std::string& t : tokens) out += "[" + t + "]";
  return out;
}

// The first character of the text that belongs to the set becomes the only separator for that
// call. In "10:20:30+01:00" with "-+Z" the colons are not in the set, so "+" is met first and
// gives "10:20:30" and "01:00".
TEST(StringHelpersTokenize, LocksOntoTheFirstDelimiter) {
  struct Row {
    std::string text;
    std::string delimiters;
    std::vector<std::string> tokens;
    // The delimiter that was locked onto, as a string; empty when the text holds none from the
    // set.
    std::string result;
  };
  const Row rows[] = {
      {"2010-05-06", "-", {"2010", "05", "06"}, "-"},
      {"10:20:30+01:00", "-+Z", {"10:20:30", "01:00"}, "+"},
      {"10:20:30Z", "-+Z", {"10:20:30"}, "Z"},
      {"a+b-c", "-+Z", {"a", "b-c"}, "+"},  // only the first delimiter met splits
      {"a-b+c", "-+Z", {"a", "b+c"}, "-"},
      {"2010-05-06T10:20:30Z", "T", {"2010-05-06", "10:20:30Z"}, "T"},
      {"a==b", "=", {"a", "", "b"}, "="},   // empty token between delimiters
      {"=a=", "=", {"a"}, "="},             // leading and trailing give none
      {"==b", "=", {"", "b"}, "="},         // only position 0 is ignored
      {"a==", "=", {"a", ""}, "="},
      {"=", "=", {}, "="},
      {"", "=", {}, ""},
      {"abc", "=", {"abc"}, ""},
      {"abc", "", {"abc"}, ""},
      {"'1.0'", "'\"", {"1.0"}, "'"},
      {"\"x'y\"", "'\"", {"x'y"}, "\""},
      {"id=\"W5M0\"", "=", {"id", "\"W5M0\""}, "="},
      {"begin  id", " ", {"begin", "", "id"}, " "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("text \"" + row.text + "\", delimiters \"" + row.delimiters + "\"");
    // Built anew for each row, because Tokenize adds to m_tokens without clearing it.
    StringTokenizer tokenizer;
    EXPECT_EQ(tokenizer.Tokenize(row.text, row.delimiters), row.result);
    EXPECT_EQ(Join(tokenizer.m_tokens), Join(row.tokens));
  }
}

// The lock on a delimiter lasts for one call, while the tokens accumulate: the second call splits
// on ":" and adds c and d after a and b.
TEST(StringHelpersTokenize, AppendsAcrossCalls) {
  StringTokenizer tokenizer;
  EXPECT_EQ(tokenizer.Tokenize("a-b", "-"), "-");
  EXPECT_EQ(tokenizer.Tokenize("c:d", ":"), ":");
  EXPECT_EQ(Join(tokenizer.m_tokens), "[a][b][c][d]");
  // Embedded zero bytes are ordinary bytes unless they are in the set.
  StringTokenizer zero;
  // The explicit length 3 matters: built from the bare literal, the string would end at the zero
  // byte and hold only "a".
  EXPECT_EQ(zero.Tokenize(std::string("a\0b", 3), "-"), "");
  // Must stop the test on failure, since the next line indexes element 0.
  ASSERT_EQ(zero.m_tokens.size(), 1u);
  EXPECT_EQ(zero.m_tokens[0], std::string("a\0b", 3));
  // A zero byte in the set is a delimiter like any other and is returned.
  StringTokenizer zeroSet;
  // The count of 1 makes a set holding one zero byte; without it the set would be empty and
  // nothing would split.
  EXPECT_EQ(zeroSet.Tokenize(std::string("a\0b", 3), std::string("\0", 1)), std::string("\0", 1));
  EXPECT_EQ(Join(zeroSet.m_tokens), "[a][b]");
}

std::wstring JoinW(const std::vector<std::wstring>& tokens) {
  std::wstring out;
  for (const std::wstring& t : tokens) out += L"[" + t + L"]";
  return out;
}

// Runs of white space act as one separator and produce no empty tokens, unlike StringTokenizer: "a
// \r\n b" gives just a and b.
TEST(StringHelpersCStringTokenizer, WhiteSpaceForm) {
  struct Row {
    std::wstring text;
    std::vector<std::wstring> tokens;
  };
  const Row rows[] = {
      {L"  x\ty\n", {L"x", L"y"}},
      {L"", {}},
      {L" \t\r\n", {}},
      {L"a", {L"a"}},
      {L"a \r\n b", {L"a", L"b"}},
      {L"seq Text", {L"seq", L"Text"}},
      // Only tab, line feed, carriage return and space separate.
      {L"a\u00A0b\vc\fd", {L"a\u00A0b\vc\fd"}},
      {L"\U0001F600 \U0001F601", {L"\U0001F600", L"\U0001F601"}},
  };
  for (const Row& row : rows) {
    // The subtraction yields the row's index only because row is a reference into the array; a
    // copy would have an unrelated address.
    SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
    CStringTokenizer tokenizer(row.text);
    EXPECT_EQ(JoinW(tokenizer.m_tokens), JoinW(row.tokens));
    EXPECT_EQ(tokenizer.m_current, 0u);
  }
}

// Each character of the set separates, with no locking: "a-b+c" with "-+" gives three tokens,
// where StringTokenizer gives "a" and "b+c".
TEST(StringHelpersCStringTokenizer, DelimiterSetForm) {
  struct Row {
    std::wstring text;
    std::wstring delimiters;
    std::vector<std::wstring> tokens;
  };
  const Row rows[] = {
      {L"12--34-", L"-", {L"12", L"34"}},
      {L"-12", L"-", {L"12"}},
      {L"", L"-", {}},
      {L"---", L"-", {}},
      {L"a b", L"", {L"a b"}},  // empty set: the whole text
      {L"", L"", {}},
      {L"a|b||c|", L"|", {L"a", L"b", L"c"}},
      {L"a-b+c", L"-+", {L"a", L"b", L"c"}},
      {L"a b", L"-", {L"a b"}},  // white space is not special here
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
    CStringTokenizer tokenizer(row.text, row.delimiters);
    EXPECT_EQ(JoinW(tokenizer.m_tokens), JoinW(row.tokens));
    EXPECT_EQ(tokenizer.m_current, 0u);
  }
}

TEST(StringHelpersCStringTokenizer, CursorWalksTheTokens) {
  CStringTokenizer tokenizer(L" one two ");
  ASSERT_TRUE(tokenizer.HasMoreTokens());
  EXPECT_EQ(tokenizer.NextToken(), L"one");
  EXPECT_EQ(tokenizer.m_current, 1u);
  EXPECT_EQ(tokenizer.NextToken(), L"two");
  EXPECT_FALSE(tokenizer.HasMoreTokens());
  // Past the end NextToken returns an empty string and leaves the cursor at the token count, 2.
  EXPECT_EQ(tokenizer.NextToken(), L"");
  EXPECT_EQ(tokenizer.m_current, 2u);
}

// The search resumes behind the inserted text. "aaaa" has matches at 0 and 2, each turned into
// "a", and the resulting "aa" is not matched again; rescanning would never finish for X replaced
// by XX.
TEST(StringHelpersReplace, ReplacesEveryOccurrenceOnce) {
  struct Row {
    std::wstring text;
    std::wstring search;
    std::wstring replacement;
    std::wstring result;
  };
  const Row rows[] = {
      {L"aaaa", L"aa", L"a", L"aa"},        // replaced text is not searched again
      {L"aaa", L"aa", L"a", L"aa"},
      {L"abc", L"abcd", L"x", L"abc"},      // text shorter than the search string
      {L"abc", L"x", L"y", L"abc"},
      {L"a\\.b\\.c", L"\\.", L".", L"a.b.c"},
      {L"aXbXc", L"X", L"XX", L"aXXbXXc"},  // replacement holding the search string
      {L"xx", L"x", L"", L""},
      {L"abab", L"ab", L"ba", L"baba"},
      {L"abc", L"", L"x", L"abc"},          // empty search string: unchanged
      {L"", L"", L"x", L""},
      {L"abc", L"abc", L"", L""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
    std::wstring text = row.text;
    std::wstring& result = Replace(text, row.search, row.replacement);
    // Compares addresses, since equal contents would not show that the caller's own string was
    // edited and returned.
    EXPECT_EQ(&result, &text);
    EXPECT_EQ(text, row.result);
  }
}

// A false result does not mean the number was left alone. Without strict, "2.5x" fails yet stores
// the parsed 2.5. With strict, a forbidden character fails before anything is stored, but "-"
// passes the character check, finds no number and stores 0.
TEST(StringHelpersToDouble, Conversions) {
  struct Row {
    std::wstring text;
    bool strict;
    bool result;
    double number;  // the number afterwards; it starts at 7
  };
  // No row converts to 7, so finding it afterwards proves that nothing was stored.
  const double untouched = 7;
  const Row rows[] = {
      // Not strict: the standard conversion, whole text required.
      {L" 2.5", false, true, 2.5},
      {L"2.5x", false, false, 2.5},
      {L"2.5 ", false, false, 2.5},
      {L"abc", false, false, 0},
      {L" ", false, false, 0},
      {L"", false, false, 0},
      {L"-1e3", false, true, -1000},
      {L"+4", false, true, 4},
      {L"0x10", false, true, 16},
      {L".5", false, true, 0.5},
      {L"1e999", false, false, 0},   // out of range
      {L"-1e999", false, false, 0},
      {L"1e-400", false, false, 0},  // underflow counts as out of range too
      {std::wstring(L"1\0" L"2", 3), false, false, 1},
      // Strict: digits, "-" and "." only.
      {L"+1.5", true, false, untouched},
      {L"-0.5", true, true, -0.5},
      {L"1e5", true, false, untouched},
      {L" 1", true, false, untouched},
      {L"1,5", true, false, untouched},
      {L"\u0661", true, false, untouched},  // a non-ASCII digit
      {L"12", true, true, 12},
      {L"007.25", true, true, 7.25},
      {L"1-2", true, true, 1},     // trailing characters are not examined
      {L"1.2.3", true, true, 1.2},
      {L"-", true, false, 0},      // allowed characters, but no number
      {L".", true, false, 0},
      {L"--1", true, false, 0},
      {L"", true, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "row " << (&row - rows) << (row.strict ? " strict" : " not strict"));
    double number = untouched;
    EXPECT_EQ(ToDouble(row.text, number, row.strict), row.result);
    EXPECT_DOUBLE_EQ(number, row.number);
  }
}

// The return value counts characters without the terminator, or is -1 when the text was cut; even
// then the array holds a terminated prefix.
TEST(StringHelpersSprintf, BoundedToTheArray) {
  char buffer[32];
  EXPECT_EQ(sprintf_s<32>(buffer, "%.4u-%.2u-%.2u", 2010u, 5u, 6u), 10);
  EXPECT_STREQ(buffer, "2010-05-06");
  EXPECT_EQ(sprintf_s(buffer, "%.2u:%.2u:%.2u", 1u, 2u, 3u), 8);
  EXPECT_STREQ(buffer, "01:02:03");
  // 31 characters fit with the terminator, 32 do not.
  const std::string fits(31, 'x');
  EXPECT_EQ(sprintf_s<32>(buffer, "%s", fits.c_str()), 31);
  EXPECT_EQ(buffer, fits);
  char canary[8];
  std::memset(canary, 'C', sizeof canary);
  // Thirty-two characters and the terminator need 33 bytes, so the "!" is dropped and the 31
  // before it stay.
  EXPECT_EQ(sprintf_s<32>(buffer, "%s!", fits.c_str()), -1);
  EXPECT_EQ(std::strlen(buffer), 31u);
  EXPECT_EQ(std::string(canary, sizeof canary), std::string(8, 'C'));
  char small[4];
  // The size 4 is deduced from the array, leaving room for three digits and the terminator.
  EXPECT_EQ(sprintf_s(small, "%d", 12345), -1);
  EXPECT_STREQ(small, "123");
}

TEST(StringHelpersConvertMultiBytesToWC, Utf8ToWide) {
  struct Row {
    std::string text;
    std::wstring wide;
  };
  // An invalid byte becomes U+FFFD and decoding goes on after it. The literal "a\xFF" "b" is split
  // because b is a hex digit and would otherwise join the escape.
  const Row rows[] = {
      {"", L""},
      {"abc", L"abc"},
      {"\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},
      {"\xF0\x9F\x98\x80", L"\U0001F600"},
      {"a\xFF" "b", L"a\uFFFDb"},
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
    EXPECT_EQ(ConvertMultiBytesToWC(row.text), row.wide);
  }
}

}  // namespace
