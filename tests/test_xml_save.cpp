// Serialisation of documents, and loading and saving by file path.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/QueltXmlLib/QueltXml_internal.h"
#include "folder_test_support.h"

namespace {

using namespace std::string_literals;

// Builds small node trees in code or parses them from strings, writes them out through the
// document's Save, and compares the bytes exactly, the declaration line included. Many tests then
// load the output into a second document and compare the values, so that the writer and the reader
// are held to the same rules. The stream tests go through two helpers that turn a document, or XML
// text, into the saved string. The file tests run in a fixture that gives each of them a fresh
// temporary directory, and they check what is left on disk as well as the result returned. A tree
// must have its root set before it is saved, since a document without a root element writes
// nothing.
const char kDecl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// An element's own text argument stays empty: its content is held by child nodes. The node is a
// bare pointer that nothing here deletes; the tests hand it on to AddChild or SetRoot.
CQueltXmlNode* Element(const wchar_t* name) { return new CQueltXmlNode(eElementNode, name, L"", -1); }
// Takes a wide string rather than a pointer, so that a text with L'\0' in the middle arrives here
// at its full length.
CQueltXmlNode* Text(const std::wstring& text) { return new CQueltXmlNode(eTextNode, L"text", text, -1); }

// r[a[T't'] b]
void BuildSample(CQueltXmlDocument& doc) {
  // The sample has a parent of elements, an element holding only text and an empty element.
  // Indentation treats the three differently: the first is spread over lines, the second stays on
  // one line and the third is self-closed.
  CQueltXmlNode* r = Element(L"r");
  CQueltXmlNode* a = Element(L"a");
  a->AddChild(Text(L"t"));
  r->AddChild(a);
  r->AddChild(Element(L"b"));
  doc.SetRoot(r);
}

// Without `ok`, a failed save gives the word "failed", which cannot match an expected document.
// With `ok`, the result goes there and the string holds whatever reached the stream, so that a
// test can look at the partial output of a failed save.
std::string Saved(const CQueltXmlDocument& doc, int step, bool* ok = nullptr) {
  std::ostringstream out;
  const bool written = doc.Save(out, step);
  if (ok != nullptr) *ok = written;
  // The condition is the whole of `written || ok != nullptr`, as `||` binds tighter than `?:`.
  return written || ok != nullptr ? out.str() : "failed";
}

// Failures of the two stages read differently, "load failed" from Load and "failed" from Saved, so
// a mismatch shows which one went wrong.
std::string Reserialised(const std::string& xml, int step, int flags = 0) {
  std::istringstream in(xml);
  CQueltXmlDocument doc;
  if (!doc.Load(in, flags)) return "load failed";
  return Saved(doc, step);
}

// A negative step, whatever its size, writes the root element on one line. Zero breaks the lines
// but adds no blanks, and a positive step adds that many blanks for each level. The line feeds
// after the declaration and after the root element are there for every step.
TEST(XmlSave, IndentationFollowsTheStep) {
  const struct {
    int step;
    std::string expected;
  } rows[] = {
      {2, std::string(kDecl) + "<r>\n  <a>t</a>\n  <b/>\n</r>\n"},
      {-1, std::string(kDecl) + "<r><a>t</a><b/></r>\n"},
      {-7, std::string(kDecl) + "<r><a>t</a><b/></r>\n"},
      {0, std::string(kDecl) + "<r>\n<a>t</a>\n<b/>\n</r>\n"},
      {3, std::string(kDecl) + "<r>\n   <a>t</a>\n   <b/>\n</r>\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.step);
    CQueltXmlDocument doc;
    BuildSample(doc);
    EXPECT_EQ(Saved(doc, row.step), row.expected);
  }
}

// Each row is parsed and written again. Indentation goes in front of a node, by level times step:
// <c/> is three levels down, so step 2 gives it six blanks. In <a>x<b/>y</a> only <b/> gets a line
// of its own; a break before y or before the end tag after it would become part of the text.
TEST(XmlSave, NestedLevelsAndMixedContent) {
  const struct {
    const char* label;
    const char* xml;
    int step;
    std::string expected;
  } rows[] = {
      {"levels add up", "<r><a><b><c/></b></a></r>", 2,
       std::string(kDecl) + "<r>\n  <a>\n    <b>\n      <c/>\n    </b>\n  </a>\n</r>\n"},
      {"text is never indented, end tag follows the last text", "<a>x<b/>y</a>", 2,
       std::string(kDecl) + "<a>x\n  <b/>y</a>\n"},
      {"cdata, comments and instructions are indented", "<a><![CDATA[<&>]]><!--c--><?p d?></a>", 2,
       std::string(kDecl) + "<a>\n  <![CDATA[<&>]]>\n  <!--c-->\n  <?p d?>\n</a>\n"},
      {"instruction without data keeps the blank", "<a><?p?></a>", -1, std::string(kDecl) + "<a><?p ?></a>\n"},
      {"empty element always self-closed", "<a></a>", 2, std::string(kDecl) + "<a/>\n"},
      {"attributes in order, double-quoted", "<a z='1' b=\"2\" xmlns:x='u'/>", 2,
       std::string(kDecl) + "<a z=\"1\" b=\"2\" xmlns:x=\"u\"/>\n"},
      {"prolog and epilog on their own lines", "<!--c1--><?p1 d?><r><x/></r><!--c2-->", 2,
       std::string(kDecl) + "<!--c1-->\n<?p1 d?>\n<r>\n  <x/>\n</r>\n<!--c2-->\n"},
      {"prolog without indentation", "<!--c1--><r><x/></r>", -1, std::string(kDecl) + "<!--c1-->\n<r><x/></r>\n"},
      {"non-ASCII text as UTF-8", "<r a='\xE2\x82\xAC'>\xC3\xA9\xF0\x9F\x98\x80</r>", 2,
       std::string(kDecl) + "<r a=\"\xE2\x82\xAC\">\xC3\xA9\xF0\x9F\x98\x80</r>\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Reserialised(row.xml, row.step), row.expected);
  }
}

// One value goes to both places. The quotation mark, tab and line feed are references only in the
// attribute: the mark would end the value, and a parser turns a literal tab or line feed there
// into a blank. The carriage return is a reference in both, since a parser reads a literal one as
// a line feed. The apostrophe needs no escape because values are written in double quotes.
TEST(XmlSave, SpecialCharactersAreEscapedPerContext) {
  const std::wstring value = L"&<>\r\t\n\"'x";
  CQueltXmlDocument doc;
  CQueltXmlNode* r = Element(L"r");
  r->AddAttribute(L"v", value);
  r->AddChild(Text(value.c_str()));
  doc.SetRoot(r);
  EXPECT_EQ(Saved(doc, -1), std::string(kDecl) +
                                "<r v=\"&amp;&lt;&gt;&#xD;&#x9;&#xA;&quot;'x\">&amp;&lt;&gt;&#xD;\t\n\"'x</r>\n");
}

// The carriage return shows most here: written literally it would load back as a line feed, and
// the comparison would fail. Saving with step 2 adds nothing inside the element, because its only
// child is text.
TEST(XmlSave, EscapedOutputLoadsBackToTheSameValues) {
  const std::wstring value = L"a&b<c>d\re\tf\ng\"h'i";
  CQueltXmlDocument doc;
  CQueltXmlNode* r = Element(L"r");
  r->AddAttribute(L"v", value);
  r->AddChild(Text(value.c_str()));
  doc.SetRoot(r);
  std::istringstream in(Saved(doc, 2));
  CQueltXmlDocument back;
  ASSERT_TRUE(back.Load(in, 0));
  EXPECT_EQ(back.GetRoot()->GetAttribute(L"v", L""), value);
  EXPECT_EQ(back.GetRoot()->GetNodeContent(), value);
}

// Characters outside XML's character set cannot be written in any form (a
// character reference to them is not well-formed either): they are dropped
// from text, attribute values and every other piece, and what is written
// loads back holding the rest.
TEST(XmlSave, CharactersOutsideXmlAreDroppedAndTheOutputLoadsBack) {
  // The rows take control characters, both ends of the two surrogate ranges, the two values after
  // U+FFFD, the first value past U+10FFFF and a negative one. The last two need a wchar_t wider
  // than 16 bits to stay what they are.
  const struct {
    const char* label;
    wchar_t c;
  } dropped[] = {
      {"U+0000", L'\0'},
      {"U+0001", static_cast<wchar_t>(0x01)},
      {"U+0008", static_cast<wchar_t>(0x08)},
      {"U+000B", static_cast<wchar_t>(0x0B)},
      {"U+000C", static_cast<wchar_t>(0x0C)},
      {"U+001F", static_cast<wchar_t>(0x1F)},
      {"U+D800", static_cast<wchar_t>(0xD800)},
      {"U+DBFF", static_cast<wchar_t>(0xDBFF)},
      {"U+DC00", static_cast<wchar_t>(0xDC00)},
      {"U+DFFF", static_cast<wchar_t>(0xDFFF)},
      {"U+FFFE", static_cast<wchar_t>(0xFFFE)},
      {"U+FFFF", static_cast<wchar_t>(0xFFFF)},
      {"U+110000", static_cast<wchar_t>(0x110000)},
      {"negative", static_cast<wchar_t>(-1)},
  };
  for (const auto& row : dropped) {
    SCOPED_TRACE(row.label);
    // The count-and-character constructor makes a string of length one even for L'\0', which a
    // string built from a pointer would lose.
    const std::wstring bad(1, row.c);
    CQueltXmlDocument doc;
    CQueltXmlNode* r = Element(L"r");
    r->AddAttribute(L"v", L"a" + bad + L"b");
    r->AddChild(Text(L"c" + bad + L"d"));
    r->AddChild(new CQueltXmlNode(eCommentNode, L"", L"e" + bad, -1));
    r->AddChild(new CQueltXmlNode(eCDataNode, L"", bad + L"f", -1));
    r->AddChild(new CQueltXmlNode(eProcessingInstructionNode, L"p", L"g" + bad + L"h", -1));
    // This text loses its only character when written. Its parent still has a child, so it comes
    // out as <s></s> and not as <s/>.
    CQueltXmlNode* only = Text(bad);
    CQueltXmlNode* s = Element(L"s");
    s->AddChild(only);
    r->AddChild(s);
    // Raw text skips the escaping but not the dropping, so the bad character goes from here too.
    CQueltXmlNode* raw = Text(L"i" + bad);
    raw->m_bRawText = true;
    r->AddChild(raw);
    doc.SetRoot(r);

    const std::string saved = Saved(doc, -1);
    EXPECT_EQ(saved, std::string(kDecl) + "<r v=\"ab\">cd<!--e--><![CDATA[f]]><?p gh?><s></s>i</r>\n");
    std::istringstream in(saved);
    CQueltXmlDocument back;
    ASSERT_TRUE(back.Load(in, 0));
    EXPECT_EQ(back.GetRoot()->GetAttribute(L"v", L""), L"ab");
  }
}

TEST(XmlSave, CharactersAtTheEdgesOfTheXmlSetAreKept) {
  // These are the neighbours of the dropped values: U+D7FF and U+E000 enclose the surrogates,
  // U+FFFD comes just before U+FFFE, and U+10FFFF is the last code point. The tab and line feed
  // survive in the attribute because they are written there as references.
  const std::wstring kept = {L'\t',
                             L'\n',
                             L' ',
                             static_cast<wchar_t>(0xD7FF),
                             static_cast<wchar_t>(0xE000),
                             static_cast<wchar_t>(0xFFFD),
                             static_cast<wchar_t>(0x10000),
                             static_cast<wchar_t>(0x10FFFF)};
  CQueltXmlDocument doc;
  CQueltXmlNode* r = Element(L"r");
  r->AddAttribute(L"v", kept);
  r->AddChild(Text(kept));
  doc.SetRoot(r);
  std::istringstream in(Saved(doc, -1));
  CQueltXmlDocument back;
  ASSERT_TRUE(back.Load(in, 1));
  EXPECT_EQ(back.GetRoot()->GetAttribute(L"v", L""), kept);
  EXPECT_EQ(back.GetRoot()->GetNodeContent(), kept);
}

// Text is written a run of characters at a time: a character that is
// escaped, dropped or encoded comes out the same wherever it falls in a
// text, from the first character to the last, in short and long texts, in
// an attribute, in text and in a comment (written unescaped). White space
// that starts a text node is the exception: where a load would drop it as
// written, it is written as a reference (first in a text, alone in one).
TEST(XmlSave, EachCharacterIsWrittenTheSameAtEveryPlaceInAText) {
  const struct {
    const char* label;
    // Some rows hold values whose low 16 bits spell an ordinary character: 0x10026 ends in 0x0026,
    // the ampersand, while 0x110041 and -0xFFBF (0xFFFF0041 in 32 bits) end in 0x0041, the letter
    // A. A writer that looked at 16 bits only would escape the first and print an A for the other
    // two.
    wchar_t c;
    const char* inAttribute;
    const char* inText;
    const char* inComment;
    const char* firstInText = nullptr;  // when it differs from inText
    const char* aloneInText = nullptr;  // the same
  } rows[] = {
      {"letter", L'q', "q", "q", "q"},
      {"blank", L' ', " ", " ", " ", nullptr, "&#x20;"},
      {"ampersand", L'&', "&amp;", "&amp;", "&"},
      {"less-than", L'<', "&lt;", "&lt;", "<"},
      {"greater-than", L'>', "&gt;", "&gt;", ">"},
      {"quotation mark", L'"', "&quot;", "\"", "\""},
      {"apostrophe", L'\'', "'", "'", "'"},
      {"carriage return", L'\r', "&#xD;", "&#xD;", "\r"},
      {"tab", L'\t', "&#x9;", "\t", "\t", nullptr, "&#x9;"},
      {"line feed", L'\n', "&#xA;", "\n", "\n", "&#xA;", "&#xA;"},
      {"U+007F", static_cast<wchar_t>(0x7F), "\x7F", "\x7F", "\x7F"},
      {"U+0000", L'\0', "", "", ""},
      {"U+001F", static_cast<wchar_t>(0x1F), "", "", ""},
      {"U+0080", static_cast<wchar_t>(0x80), "\xC2\x80", "\xC2\x80", "\xC2\x80"},
      {"U+07FF", static_cast<wchar_t>(0x7FF), "\xDF\xBF", "\xDF\xBF", "\xDF\xBF"},
      {"U+0800", static_cast<wchar_t>(0x800), "\xE0\xA0\x80", "\xE0\xA0\x80", "\xE0\xA0\x80"},
      {"U+D800", static_cast<wchar_t>(0xD800), "", "", ""},
      {"U+FFFD", static_cast<wchar_t>(0xFFFD), "\xEF\xBF\xBD", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"U+FFFF", static_cast<wchar_t>(0xFFFF), "", "", ""},
      // Beyond 16 bits, whatever the low bits spell.
      {"U+10026", static_cast<wchar_t>(0x10026), "\xF0\x90\x80\xA6", "\xF0\x90\x80\xA6", "\xF0\x90\x80\xA6"},
      {"U+10FFFF", static_cast<wchar_t>(0x10FFFF), "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"U+110041", static_cast<wchar_t>(0x110041), "", "", ""},
      {"negative", static_cast<wchar_t>(-0xFFBF), "", "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // The lengths lie on both sides of 4, 8 and 16. A writer that takes characters in groups of
    // such sizes thus meets the special one at the start and end of a group and in the remainder
    // after it.
    for (size_t length : {1, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 25}) {
      for (size_t at = 0; at < length; ++at) {
        SCOPED_TRACE(testing::Message() << length << " characters, at " << at);
        std::wstring value(length, L'x');
        value[at] = row.c;
        CQueltXmlDocument doc;
        CQueltXmlNode* r = Element(L"r");
        r->AddAttribute(L"v", value);
        r->AddChild(Text(value));
        r->AddChild(new CQueltXmlNode(eCommentNode, L"", value, -1));
        doc.SetRoot(r);
        // Gives the expected spelling of the whole value: with length 5, at 2 and "&amp;" it is
        // xx&amp;xx. An empty `c`, for a dropped character, leaves just the x's around it. `at` is
        // below `length`, so the last count cannot wrap below zero.
        const auto spelled = [&](const char* c) {
          return std::string(at, 'x') + c + std::string(length - at - 1, 'x');
        };
        const char* inText = row.inText;
        // The lone character is tested first because it is also the first one. A blank alone
        // becomes &#x20;, but a blank followed by x has no special first form and stays as it is;
        // a line feed is &#xA; in both cases.
        if (at == 0 && length == 1 && row.aloneInText != nullptr) {
          inText = row.aloneInText;
        } else if (at == 0 && row.firstInText != nullptr) {
          inText = row.firstInText;
        }
        EXPECT_EQ(Saved(doc, -1), std::string(kDecl) + "<r v=\"" + spelled(row.inAttribute) + "\">" +
                                      spelled(inText) + "<!--" + spelled(row.inComment) + "--></r>\n");
      }
    }
  }
}

// A text node is written so that it loads again to its value also where
// literal white space is dropped: white space in front of its first other
// character that would be dropped as written (up to the last line break,
// all of it in a white-only text or in front of a reference) is written as
// references; blanks and tabs straight before text stay as they are.
TEST(XmlSave, LeadingWhiteSpaceOfATextIsWrittenSoThatItLoadsAgain) {
  const struct {
    const char* label;
    // In L" \n\t  x\n" the last line break before the x is the second character, so the blank and
    // the line feed become &#x20;&#xA;. The tab and two blanks after them stay literal, and so
    // does the line feed after the x, which is no longer leading.
    std::wstring value;
    const char* written;
  } rows[] = {
      {"line feeds before text", L"\n\nCopyright 2016", "&#xA;&#xA;Copyright 2016"},
      {"line feed alone", L"\n", "&#xA;"},
      {"tab alone", L"\t", "&#x9;"},
      {"blank alone", L" ", "&#x20;"},
      {"carriage return alone", L"\r", "&#xD;"},
      {"white only", L" \t\n\r ", "&#x20;&#x9;&#xA;&#xD;&#x20;"},
      {"blanks and tabs before text kept", L" \t x", " \t x"},
      {"blanks after the last line feed kept", L" \n\t  x\n", "&#x20;&#xA;\t  x\n"},
      {"blanks after a carriage return kept", L"\r  x", "&#xD;  x"},
      {"blanks before a carriage return", L"  \rx", "&#x20;&#x20;&#xD;x"},
      {"blanks before a reference", L"  &x", "&#x20;&#x20;&amp;x"},
      {"blanks before text beyond ASCII kept", L"  \u00E9", "  \xC3\xA9"},
      {"character outside XML passed over", std::wstring(L"\n\x01 x", 4), "&#xA; x"},
      {"white space after text as it is", L"x \n\t", "x \n\t"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    CQueltXmlDocument doc;
    CQueltXmlNode* r = Element(L"r");
    CQueltXmlNode* a = Element(L"a");
    a->AddChild(Text(row.value));
    r->AddChild(a);
    r->AddChild(Element(L"b"));
    doc.SetRoot(r);
    const std::string flat = Saved(doc, -1);
    EXPECT_EQ(flat, std::string(kDecl) + "<r><a>" + row.written + "</a><b/></r>\n");
    std::wstring loaded = row.value;
    // The writer drops U+0001, so it cannot come back; taking it out of the expected value leaves
    // the other rows unchanged.
    loaded.erase(std::remove(loaded.begin(), loaded.end(), L'\x01'), loaded.end());
    // The value must come back the same for both steps and both flag values: neither the layout
    // around the element nor the way white space is loaded may alter the text.
    for (int step : {-1, 2}) {
      for (int flags : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "step " << step << ", flags " << flags);
        std::istringstream in(Saved(doc, step));
        CQueltXmlDocument back;
        ASSERT_TRUE(back.Load(in, flags));
        // With step 2 there is a line feed and indentation in front of <a>, which may load as a
        // text node. The loop therefore goes on to the first element instead of relying on the
        // first child.
        const CQueltXmlNode* backA = back.GetRoot()->m_pFirstChild;
        while (backA != nullptr && backA->m_type != eElementNode) backA = backA->m_pNext;
        ASSERT_NE(backA, nullptr);
        EXPECT_EQ(backA->GetNodeContent(), loaded);
      }
    }
  }
}

// Output larger than the serialiser's buffers, to a stream and to a
// string, with escapes and multi-byte characters across every boundary.
TEST(XmlSave, LongTextsAreWrittenWhole) {
  // Eleven characters a unit, so that the escape and the two-byte
  // character fall at every place of a run in turn.
  const std::wstring unit = L"ab&c\u00e9defgh";
  const std::string unitSpelled = std::string("ab&amp;c\xC3\xA9") + "defgh";
  std::wstring value;
  std::string spelled;
  // A unit is 15 bytes when written, so 900 of them make 13,500 bytes. That text is written five
  // times, once as the attribute and once in each of the four children.
  for (int i = 0; i < 900; ++i) {
    value += unit;
    spelled += unitSpelled;
  }
  CQueltXmlDocument doc;
  CQueltXmlNode* r = Element(L"r");
  r->AddAttribute(L"v", value);
  for (int i = 0; i < 4; ++i) {
    CQueltXmlNode* child = Element(L"c");
    child->AddChild(Text(value));
    r->AddChild(child);
  }
  doc.SetRoot(r);
  std::string expected = std::string(kDecl) + "<r v=\"" + spelled + "\">";
  // Step 300 makes the indentation itself a long run: a line feed and 300 blanks before each
  // child. The end tag of the root is at level zero and gets the line feed alone.
  for (int i = 0; i < 4; ++i) expected += "\n" + std::string(300, ' ') + "<c>" + spelled + "</c>";
  expected += "\n</r>\n";
  EXPECT_EQ(Saved(doc, 300), expected);
  std::string out = "before";
  EXPECT_TRUE(pdfxmp::SaveXmlToString(doc, 300, out));
  EXPECT_EQ(out, "before" + expected);
}

// The flag belongs to one node: its sibling's "<" is still escaped. Raw content goes out as it
// stands, so it has to be well-formed itself if the output is to load again. As a text node it
// gets no indentation either.
TEST(XmlSave, RawTextIsWrittenUnescaped) {
  CQueltXmlDocument doc;
  CQueltXmlNode* r = Element(L"r");
  CQueltXmlNode* raw = Text(L"<b>&amp;</b>");
  raw->m_bRawText = true;
  r->AddChild(raw);
  r->AddChild(Text(L"<"));
  doc.SetRoot(r);
  EXPECT_EQ(Saved(doc, 2), std::string(kDecl) + "<r><b>&amp;</b>&lt;</r>\n");
}

// The declaration carries the document's version when it has XML's form
// (else 1.0, so that the output always loads again), and always names
// UTF-8: that is what the bytes are, whatever the loaded text declared.
TEST(XmlSave, DeclarationCarriesTheVersionAndNamesUtf8) {
  {
    SCOPED_TRACE("declared Latin-1, written and declared as UTF-8");
    std::istringstream in("<?xml version='1.0' encoding='ISO-8859-1'?><r>caf\xE9</r>");
    CQueltXmlDocument doc(in);
    EXPECT_EQ(Saved(doc, 2), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>caf\xC3\xA9</r>\n");
  }
  {
    SCOPED_TRACE("loaded without a declaration by the stream constructor");
    std::istringstream in("<r/>");
    CQueltXmlDocument doc(in);
    EXPECT_EQ(Saved(doc, 2), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r/>\n");
  }
  {
    SCOPED_TRACE("names set in code, format characters included");
    CQueltXmlDocument doc;
    // This does not have the form of an XML version, so 1.0 is written in its place. The encoding
    // set below is left out of the output in the same way.
    doc.m_version = "%s%1%";
    doc.m_encoding = "x\xC3\xA9";
    doc.SetRoot(Element(L"r"));
    EXPECT_EQ(Saved(doc, 2), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r/>\n");
  }
  {
    SCOPED_TRACE("a later XML version is kept, and the output loads again");
    CQueltXmlDocument doc;
    doc.m_version = "1.1";
    doc.SetRoot(Element(L"r"));
    const std::string saved = Saved(doc, 2);
    EXPECT_EQ(saved, "<?xml version=\"1.1\" encoding=\"UTF-8\"?>\n<r/>\n");
    std::istringstream in(saved);
    CQueltXmlDocument reloaded;
    EXPECT_TRUE(reloaded.Load(in, 0));
    EXPECT_EQ(reloaded.m_version, "1.1");
  }
}

// A document read in another declared encoding is saved and read again with
// the same text.
TEST(XmlSave, DocumentLoadedInAnotherEncodingReloadsWithTheSameText) {
  const struct {
    const char* label;
    // The UTF-16LE row has no declaration; the byte order mark FF FE tells its encoding. Its
    // literal carries the `s` suffix, which keeps the length, whereas a string made from a pointer
    // would end at the first zero byte. The US-ASCII row has to use references, as its encoding
    // has no byte for these letters.
    std::string xml;
  } rows[] = {
      {"ISO-8859-1", "<?xml version='1.0' encoding='ISO-8859-1'?><r a='\xE0'>caf\xE9</r>"},
      {"US-ASCII", "<?xml version='1.0' encoding='US-ASCII'?><r a='&#xE0;'>caf&#xE9;</r>"},
      {"UTF-16LE", "\xFF\xFE<\0r\0 \0a\0=\0'\0\xE0\0'\0>\0c\0a\0f\0\xE9\0<\0/\0r\0>\0"s},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    std::istringstream in(row.xml);
    CQueltXmlDocument doc;
    ASSERT_TRUE(doc.Load(in, 0));
    ASSERT_EQ(doc.GetRoot()->GetNodeContent(), L"caf\u00E9");
    std::istringstream again(Saved(doc, 2));
    CQueltXmlDocument back;
    ASSERT_TRUE(back.Load(again, 0));
    EXPECT_EQ(back.m_encoding, "UTF-8");
    EXPECT_EQ(back.GetRoot()->GetNodeContent(), L"caf\u00E9");
    EXPECT_EQ(back.GetRoot()->GetAttribute(L"a", L""), L"\u00E0");
  }
}

TEST(XmlSave, NothingIsWrittenWithoutARootElement) {
  {
    CQueltXmlDocument empty;
    // Starts as true so that the false expected below can only have come from Save.
    bool ok = true;
    EXPECT_EQ(Saved(empty, 2, &ok), "");
    EXPECT_FALSE(ok);
  }
  {
    CQueltXmlDocument prologOnly;
    // A prolog node does not stand in for a root element: neither the comment nor even the
    // declaration is written.
    prologOnly.AppendToProlog(new CQueltXmlNode(eCommentNode, L"comment", L"c", -1));
    bool ok = true;
    EXPECT_EQ(Saved(prologOnly, 2, &ok), "");
    EXPECT_FALSE(ok);
  }
}

// The writer stops at the first node whose kind it cannot write. By then the line feed and the
// indentation for that node are already out, which is why the expected text ends in two blanks;
// the next sibling and the end tag of the root never follow.
TEST(XmlSave, UnsupportedNodeKindsFailTheSave) {
  for (int kind : {0, 2, 5, 6, 9, 12, -1}) {
    SCOPED_TRACE(kind);
    CQueltXmlDocument doc;
    CQueltXmlNode* r = Element(L"r");
    r->AddChild(Element(L"a"));
    r->AddChild(new CQueltXmlNode(static_cast<CQueltXmlNodeType>(kind), L"odd", L"", -1));
    r->AddChild(Element(L"never"));
    doc.SetRoot(r);
    bool ok = true;
    // What came before the odd node stays in the stream.
    EXPECT_EQ(Saved(doc, 2, &ok), std::string(kDecl) + "<r>\n  <a/>\n  ");
    EXPECT_FALSE(ok);
  }
}

// An output buffer that accepts `capacity` bytes and then fails.
class LimitedBuf : public std::streambuf {
 public:
  explicit LimitedBuf(size_t capacity) : capacity_(capacity) {}
  std::string text;

 protected:
  // The class sets up no buffer area, so every byte written to the stream arrives here one at a
  // time and the limit is exact. Returning end-of-file makes the stream fail. A call with
  // end-of-file as its argument carries no byte, so it succeeds and stores nothing.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (text.size() >= capacity_) return traits_type::eof();
    text += traits_type::to_char_type(c);
    return c;
  }

 private:
  size_t capacity_;
};

TEST(XmlSave, AFailingStreamFailsTheSave) {
  CQueltXmlDocument doc;
  BuildSample(doc);
  const std::string full = Saved(doc, 2);
  // Every cut, from inside the declaration to the very last line feed.
  for (size_t capacity = 0; capacity < full.size(); ++capacity) {
    SCOPED_TRACE(capacity);
    LimitedBuf buffer(capacity);
    std::ostream out(&buffer);
    EXPECT_FALSE(doc.Save(out, 2));
    // The bytes before the cut must all have arrived, in order, and nothing after it. With a
    // capacity one below the full size only the final line feed is missing, and the save must
    // still report failure.
    EXPECT_EQ(buffer.text, full.substr(0, capacity));
  }
  LimitedBuf roomy(full.size());
  std::ostream out(&roomy);
  EXPECT_TRUE(doc.Save(out, 2));
  EXPECT_EQ(roomy.text, full);

  std::ostringstream failed;
  // A stream that has failed before the call gets no bytes at all, and Save reports the failure.
  failed.setstate(std::ios::failbit);
  EXPECT_FALSE(doc.Save(failed, 2));
  EXPECT_EQ(failed.str(), "");
}

// The tree has exactly as many levels as the limit. With a limit of 3 the expected root would be
// <e><e><e/></e></e>: two start tags, the empty element and two end tags. Step -1 keeps
// indentation out, which would otherwise grow with every level.
TEST(XmlSave, DeepestLoadableTreeIsWrittenCompletely) {
  std::string xml;
  for (int i = 0; i < kMaxXmlNestingDepth; ++i) xml += "<e>";
  for (int i = 0; i < kMaxXmlNestingDepth; ++i) xml += "</e>";
  // The innermost element is empty: written as <e/>.
  std::string expected = kDecl;
  for (int i = 0; i < kMaxXmlNestingDepth - 1; ++i) expected += "<e>";
  expected += "<e/>";
  for (int i = 0; i < kMaxXmlNestingDepth - 1; ++i) expected += "</e>";
  expected += "\n";
  EXPECT_EQ(Reserialised(xml, -1), expected);
}

// Instruction data is copied as it is, so it keeps its single quotes, while attributes come out in
// double quotes. The bytes EF BB BF inside the first instruction are the character U+FEFF, which
// XML allows and the writer keeps.
TEST(XmlSave, RealPacketIsWrittenInFull) {
  std::ifstream in(std::string(PDFXMP_TEST_DATA_DIR) + "/xmp/vp-2b-6-6-2-3-1-t05-pass-l.xmp", std::ios::binary);
  CQueltXmlDocument doc;
  ASSERT_TRUE(doc.Load(in, 0));
  EXPECT_EQ(Saved(doc, 2),
            std::string(kDecl) +
                "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                "  <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                "    <rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\" rdf:about=\"\">\n"
                "      <dc:creator>\n"
                "        <rdf:Seq>\n"
                "          <rdf:li>veraPDF Consortium</rdf:li>\n"
                "        </rdf:Seq>\n"
                "      </dc:creator>\n"
                "    </rdf:Description>\n"
                "    <rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" rdf:about=\"\" "
                "xmp:CreatorTool=\"veraPDF Test Builder\" xmp:CreateDate=\"2016-02-01T13:19:21+01:00\" "
                "xmp:ModifyDate=\"2016-02-01T13:19:21+01:00\"/>\n"
                "    <rdf:Description xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" rdf:about=\"\" "
                "pdf:Producer=\"veraPDF Test Builder 1.0 \"/>\n"
                "    <rdf:Description xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" rdf:about=\"\" "
                "pdfaid:part=\"2\" pdfaid:conformance=\"B\"/>\n"
                "    <rdf:Description xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\" rdf:about=\"\">\n"
                "      <crs:Version>3.0</crs:Version>\n"
                "    </rdf:Description>\n"
                "  </rdf:RDF>\n"
                "</x:xmpmeta>\n"
                "<?xpacket end='w'?>\n");
}

// A document class of a host's own that writes something else.
class OwnSaveDocument : public CQueltXmlDocument {
 public:
  using CQueltXmlDocument::Save;
  // Writes something and still returns false, so that the test can tell that both the bytes and
  // the result come from this override. The using declaration above keeps the other Save overloads
  // visible, which this one would otherwise hide.
  bool Save(std::ostream& stream, int /*step*/) const override {
    stream << "own";
    return false;
  }
};

// The result of the stream Save is the reference, so the rows need no expected text of their own.
// Each document is saved twice and must give the same bytes both times.
TEST(XmlSave, SavingToAStringGivesTheBytesAndResultOfSave) {
  CQueltXmlDocument sample;
  BuildSample(sample);
  std::ifstream in(std::string(PDFXMP_TEST_DATA_DIR) + "/xmp/vp-2b-6-6-2-3-1-t05-pass-l.xmp", std::ios::binary);
  CQueltXmlDocument packet;
  ASSERT_TRUE(packet.Load(in, 0));
  CQueltXmlDocument escaped;
  CQueltXmlNode* e = Element(L"e");
  e->AddAttribute(L"a", L"&<>\r\t\n\"'");
  e->AddChild(Text(L"&<>\r\t\n\"' \u00e9\U0001F600"));
  escaped.SetRoot(e);
  CQueltXmlDocument empty;
  CQueltXmlDocument odd;
  CQueltXmlNode* r = Element(L"r");
  r->AddChild(Element(L"a"));
  r->AddChild(new CQueltXmlNode(static_cast<CQueltXmlNodeType>(9), L"odd", L"", -1));
  odd.SetRoot(r);
  OwnSaveDocument own;
  BuildSample(own);
  struct Row {
    const char* label;
    // A reference, so the documents have to outlive the table. It also keeps the dynamic type,
    // without which the row with its own Save would be written as a plain document.
    const CQueltXmlDocument& doc;
    int step;
  } rows[] = {
      {"sample, step 2", sample, 2},   {"sample, step 0", sample, 0}, {"sample, step -1", sample, -1},
      {"real packet", packet, 2},      {"escapes", escaped, 2},       {"no root element", empty, 2},
      {"unsupported node", odd, 2},    {"own Save", own, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    bool expectedOk = false;
    // Passing the flag makes Saved return the partial output of a failed save. The row with the
    // unsupported node relies on that, as SaveXmlToString must append the same partial bytes.
    const std::string expected = Saved(row.doc, row.step, &expectedOk);
    // What is made is appended to what the string holds.
    std::string out = "before";
    const bool ok = pdfxmp::SaveXmlToString(row.doc, row.step, out);
    EXPECT_EQ(ok, expectedOk);
    EXPECT_EQ(out, "before" + expected);
  }
}

// ---------------------------------------------------------------------------
// File streams

class XmlFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "xmlfileXXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs the string's own writable
    // characters. The directory is recorded only once it exists; on failure the assertion ends
    // SetUp and the test body does not run.
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (const std::string& f : created_) std::remove(f.c_str());
    // rmdir removes only an empty directory. A file made under a name that did not come from
    // PathOf would stay behind and keep the directory with it.
    rmdir(dir_.c_str());
  }
  // UTF-8 path of `name` inside the temporary directory; removed afterwards.
  std::string PathOf(const std::string& name) {
    // Only notes the name and creates nothing, so a test may ask for a path that is never written.
    // The caller gets a copy, which stays valid when the list grows.
    created_.push_back(dir_ + "/" + name);
    return created_.back();
  }
  static std::wstring Wide(const std::string& utf8) { return CQueltMBConv().ToWC(utf8); }
  static bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }
  // A file that cannot be opened gives an empty string, the same as an empty file; use Exists to
  // tell the two apart.
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }

  std::string dir_;
  std::vector<std::string> created_;
};

// The rows sit on both sides of each change in length: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF and
// 0x10000. Unlike the XML writer, this conversion drops nothing: U+FFFF and surrogates are
// encoded, and values past U+10FFFF or below zero become a question mark.
TEST_F(XmlFile, WideTextIsEncodedAsUtf8) {
  const struct {
    std::wstring text;
    std::string bytes;
  } rows[] = {
      {L"", ""},
      {L"abc/x.xml", "abc/x.xml"},
      {std::wstring(1, 0x7F), "\x7F"},
      {std::wstring(1, 0x80), "\xC2\x80"},
      {std::wstring(1, 0x7FF), "\xDF\xBF"},
      {std::wstring(1, 0x800), "\xE0\xA0\x80"},
      {std::wstring(1, 0xFFFF), "\xEF\xBF\xBF"},
      {std::wstring(1, 0xD800), "\xED\xA0\x80"},  // surrogates encoded like any value
      {std::wstring(1, 0x10000), "\xF0\x90\x80\x80"},
      {std::wstring(1, 0x10FFFF), "\xF4\x8F\xBF\xBF"},
      {std::wstring(1, 0x110000), "?"},
      {std::wstring(1, static_cast<wchar_t>(-1)), "?"},
      {L"t\u00EBst-\u20AC", "t\xC3\xABst-\xE2\x82\xAC"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bytes);
    // The old content must be gone afterwards: this function replaces its output string, where
    // SaveXmlToString appends to it.
    std::string out = "stale";
    QueltFilebuf::wstrToUtf8(out, row.text);
    EXPECT_EQ(out, row.bytes);
  }
}

// One buffer is used throughout, so the last line also shows that failed opens do not stop a later
// one. Success is reported by returning the buffer itself.
TEST_F(XmlFile, OpenRejectsMissingPaths) {
  CReadFilebuf buffer;
  EXPECT_EQ(buffer.open(nullptr, std::ios::in), nullptr);
  EXPECT_EQ(buffer.open(L"", std::ios::in), nullptr);
  EXPECT_EQ(buffer.open(Wide(dir_ + "/absent.xml").c_str(), std::ios::in), nullptr);
  const std::string path = PathOf("present.xml");
  Write(path, "<r/>");
  EXPECT_EQ(buffer.open(Wide(path).c_str(), std::ios::in | std::ios::binary), &buffer);
}

// The document is saved through the wide path and read back through the byte path, which works
// only if the name on disk is the UTF-8 form of the wide one.
TEST_F(XmlFile, NonAsciiPathIsUsedByItsUtf8Bytes) {
  const std::string path = PathOf("t\xC3\xABst-\xE2\x82\xAC.xml");
  CQueltXmlDocument doc;
  BuildSample(doc);
  ASSERT_TRUE(doc.Save(Wide(path), 2));
  EXPECT_EQ(Contents(path), std::string(kDecl) + "<r>\n  <a>t</a>\n  <b/>\n</r>\n");

  CQueltXmlDocument byLoad;
  ASSERT_TRUE(byLoad.Load(Wide(path), 0));
  EXPECT_EQ(Saved(byLoad, 2), Contents(path));
  CQueltXmlDocument byConstructor(Wide(path));
  ASSERT_NE(byConstructor.GetRoot(), nullptr);
  EXPECT_EQ(byConstructor.m_version, "1.0");
  EXPECT_EQ(Saved(byConstructor, 2), Contents(path));
}

TEST_F(XmlFile, LoadFailsForPathsThatCannotBeRead) {
  const std::string bad = PathOf("bad.xml");
  Write(bad, "<r>");
  // The paths are an empty one, a file that does not exist, a directory, and a file whose root
  // element is never closed. The last can be opened and fails only in parsing.
  const std::wstring paths[] = {L"", Wide(dir_ + "/absent.xml"), Wide(dir_), Wide(bad)};
  for (const std::wstring& path : paths) {
    SCOPED_TRACE(CQueltMBConv().ToMB(path));
    CQueltXmlDocument doc;
    BuildSample(doc);
    EXPECT_FALSE(doc.Load(path, 0));
    // A failed load must leave the tree the document already had, so the sample is still written
    // in full.
    EXPECT_EQ(Saved(doc, -1), std::string(kDecl) + "<r><a>t</a><b/></r>\n");
    // A constructor has no result to return: a failed load shows in the missing document node,
    // with the version and encoding left empty.
    CQueltXmlDocument constructed(path);
    EXPECT_EQ(constructed.m_pDocNode, nullptr);
    EXPECT_EQ(constructed.m_version, "");
    EXPECT_EQ(constructed.m_encoding, "");
  }
}

TEST_F(XmlFile, SaveReplacesAnExistingFile) {
  const std::string path = PathOf("replace.xml");
  // The old file is much longer than the new content, so any part of it left over would show in
  // the comparison.
  Write(path, std::string(10000, 'x'));
  CQueltXmlDocument doc;
  BuildSample(doc);
  ASSERT_TRUE(doc.Save(Wide(path), -1));
  EXPECT_EQ(Contents(path), std::string(kDecl) + "<r><a>t</a><b/></r>\n");
}

TEST_F(XmlFile, SaveFailuresAreReported) {
  CQueltXmlDocument doc;
  BuildSample(doc);
  {
    SCOPED_TRACE("directory does not exist");
    const std::string path = dir_ + "/missing/out.xml";
    EXPECT_FALSE(doc.Save(Wide(path), 2));
    // The save must not create the missing directory either, which the next check covers.
    EXPECT_FALSE(Exists(path));
    EXPECT_FALSE(Exists(dir_ + "/missing"));
  }
  {
    SCOPED_TRACE("empty path");
    EXPECT_FALSE(doc.Save(std::wstring(), 2));
  }
  {
    SCOPED_TRACE("the path is a directory");
    EXPECT_FALSE(doc.Save(Wide(dir_), 2));
  }
  if (Exists("/dev/full")) {
    // The device accepts the open and fails the buffered data when it is
    // flushed at the end.
    SCOPED_TRACE("device full");
    EXPECT_FALSE(doc.Save(L"/dev/full", 2));
  }
}


TEST_F(XmlFile, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
  const std::string path = PathOf("old.xml");
  Write(path, "<old/>");
  // Serialisation fails at the odd node, after the first bytes were made.
  CQueltXmlDocument doc;
  CQueltXmlNode* r = Element(L"r");
  r->AddChild(Element(L"a"));
  r->AddChild(new CQueltXmlNode(static_cast<CQueltXmlNodeType>(12), L"odd", L"", -1));
  doc.SetRoot(r);
  EXPECT_FALSE(doc.Save(Wide(path), 2));
  EXPECT_EQ(Contents(path), "<old/>");
  // The old file must be the only entry. A temporary file left behind would be a second one, and
  // would also keep TearDown from removing the directory.
  EXPECT_EQ(pdfxmp_test::FolderEntries(dir_), std::vector<std::string>{"old.xml"});
}

TEST_F(XmlFile, SaveGoesThroughATemporaryFileRenamedIntoPlace) {
  const std::string path = PathOf("target.xml");
  Write(path, "<old/>");
  // The mode is set outright, so it does not depend on the umask. 0640 differs from the usual 0644
  // of a new file and from the 0600 that mkstemp gives, so finding it on the new file means the
  // bits were carried over.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  CQueltXmlDocument doc;
  BuildSample(doc);
  ASSERT_TRUE(doc.Save(Wide(path), -1));
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  // A new file took the old one's place (a rewrite in place would keep the
  // inode), with the old permission bits.
  EXPECT_NE(after.st_ino, before.st_ino);
  // The mask takes off the file type and leaves the permission, set-id and sticky bits.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(Contents(path), std::string(kDecl) + "<r><a>t</a><b/></r>\n");
  EXPECT_EQ(pdfxmp_test::FolderEntries(dir_), std::vector<std::string>{"target.xml"});
}

// The failure has to come before the target is changed; opening the file for writing first would
// already have emptied it.
TEST_F(XmlFile, SavingADocumentWithoutRootLeavesTheFileAlone) {
  const std::string path = PathOf("keep.xml");
  Write(path, "<keep/>");
  CQueltXmlDocument empty;
  EXPECT_FALSE(empty.Save(Wide(path), 2));
  EXPECT_EQ(Contents(path), "<keep/>");
}

}  // namespace
