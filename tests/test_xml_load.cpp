// Loading documents from bytes through the parser.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/QueltXmlLib/QueltXml_internal.h"
#include "xml_test_support.h"

namespace {

using pdfxmp_test::Dump;

// The round trip lets wide node content be compared with plain byte literals: a node holding
// U+00E9 is compared as the two bytes C3 A9.
std::string Utf8(const std::wstring& text) { return CQueltMBConv().ToMB(text); }

// The bytes travel as a std::string with its own length, so input with embedded zero bytes reaches
// the parser whole. Flags 0 drops pieces of pure whitespace that do not follow text, and 1 keeps
// them.
bool Load(CQueltXmlDocument& doc, const std::string& bytes, int flags = 0) {
  std::istringstream in(bytes);
  return doc.Load(in, flags);
}

// Loads into a fresh default document and dumps its root ("failed" when
// loading fails).
std::string RootOf(const std::string& bytes, int flags = 0) {
  // A new document for each call keeps names and nodes of an earlier row from showing up in the
  // dump. A load that fails gives "failed", which no dumped element can equal because those begin
  // with "<".
  CQueltXmlDocument doc;
  if (!Load(doc, bytes, flags)) return "failed";
  return Dump(doc.GetRoot());
}

// Binary mode matters because some packets end their lines in CR LF or a lone CR, and the line
// number tests count on those bytes arriving unchanged. A file that cannot be opened gives an
// empty string, which then fails to load.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string PacketPath(const char* name) { return std::string(PDFXMP_TEST_DATA_DIR) + "/xmp/" + name; }

// Nested(2) gives "<e><e></e></e>". Each start tag is three bytes long, and the sibling test
// relies on that to find the innermost position.
std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<e>";
  for (int i = 0; i < depth; ++i) text += "</e>";
  return text;
}

TEST(XmlLoad, CharacterDataIsMergedIntoTextNodes) {
  const struct {
    const char* label;
    const char* xml;
    int flags;
    const char* root;
  } rows[] = {
      {"whitespace around an element, dropped", "<a>\n  <b/>\n</a>", 0, "<a>[<b>]"},
      {"whitespace around an element, kept", "<a>\n  <b/>\n</a>", 1, "<a>[T'\n  ' <b> T'\n']"},
      {"leading line break dropped before text", "<a>\n  x</a>", 0, "<a>[T'  x']"},
      {"leading line break kept", "<a>\n  x</a>", 1, "<a>[T'\n  x']"},
      {"blanks in one piece with the text", "<a>  x</a>", 0, "<a>[T'  x']"},
      {"whitespace after text appended", "<a>x\n  \n</a>", 0, "<a>[T'x\n  \n']"},
      {"markup splits text", "<a>x<!--c-->y</a>", 0, "<a>[T'x' !'c' T'y']"},
      {"pi splits text", "<a>x<?p d?>y</a>", 0, "<a>[T'x' ?p'd' T'y']"},
      {"cdata then text", "<a><![CDATA[p]]>q</a>", 0, "<a>[D'p' T'q']"},
      {"text then cdata then text", "<a>x<![CDATA[p]]>q</a>", 0, "<a>[T'x' D'p' T'q']"},
      {"whitespace-only cdata kept", "<a><![CDATA[ \n ]]></a>", 0, "<a>[D' \n ']"},
      {"empty cdata", "<a><![CDATA[]]></a>", 0, "<a>[D'']"},
      {"cdata keeps markup characters", "<a><![CDATA[<&>]]></a>", 0, "<a>[D'<&>']"},
      {"references merged", "<a>&lt;&#65;</a>", 0, "<a>[T'<A']"},
      {"reference in the middle", "<a>x&amp;y&#x42;z</a>", 0, "<a>[T'x&yBz']"},
      {"blank reference starts the text", "<a>&#32;x</a>", 0, "<a>[T' x']"},
      {"CR LF and lone CR become line feeds", "<a>x\r\ny\rz</a>", 0, "<a>[T'x\ny\nz']"},
      {"carriage return reference kept", "<a>x&#13;</a>", 0, "<a>[T'x\r']"},
      {"end tag closes the text", "<a>x<b>y</b>z</a>", 0, "<a>[T'x' <b>[T'y'] T'z']"},
      {"declared entity expanded, text around it merged",
       "<!DOCTYPE a [<!ENTITY e \"zzz\">]><a>x&e;y</a>", 0, "<a>[T'xzzzy']"},
      {"square brackets in text", "<a>]]x]</a>", 0, "<a>[T']]x]']"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(RootOf(row.xml, row.flags), row.root);
  }
}

// Prefixes are not resolved: "x:a" stays the whole name, and xmlns:x is stored like the other
// attributes. A literal line break in a value becomes one blank, with CR LF counting as one break,
// while a tab written as &#x9; stays a tab.
TEST(XmlLoad, AttributesAndNamesAreStoredAsWritten) {
  const struct {
    const char* label;
    const char* xml;
    const char* root;
  } rows[] = {
      {"namespace declaration is an attribute", "<x:a xmlns:x=\"u\" x:b='1'/>", "<x:a xmlns:x='u' x:b='1'>"},
      {"document order kept", "<a z='1' b='2' m='3'/>", "<a z='1' b='2' m='3'>"},
      {"references replaced", "<a v='&lt;&amp;&#x9;&quot;&apos;'/>", "<a v='<&\t\"''>"},
      {"line breaks in values normalised", "<a v='x\ny\r\nz'/>", "<a v='x y z'>"},
      {"empty value", "<a v=''/>", "<a v=''>"},
      {"non-ASCII names and values", "<\xC3\xA9l \xC3\xA0='\xE2\x82\xAC'/>", "<\xC3\xA9l \xC3\xA0='\xE2\x82\xAC'>"},
      {"declared entity expanded in a value", "<!DOCTYPE a [<!ENTITY e 'zz'>]><a v='x&e;y'/>", "<a v='xzzy'>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(RootOf(row.xml), row.root);
  }
}

TEST(XmlLoad, NamesValuesAndTextOfEveryLengthLoadWhole) {
  // ASCII is widened several bytes at a time, the last block overlapping
  // the one before it; one character beyond ASCII anywhere in a name, value
  // or text sends it to the decoder instead.
  for (size_t length = 1; length <= 20; ++length) {
    for (size_t wide = 0; wide <= length; ++wide) {  // == length: none
      SCOPED_TRACE(std::to_string(length) + " characters, U+00E9 at " + std::to_string(wide));
      std::string text;
      std::wstring expected;
      for (size_t i = 0; i < length; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        text += i == wide ? std::string("\xC3\xA9") : std::string(1, c);
        expected += i == wide ? L'\u00e9' : static_cast<wchar_t>(c);
      }
      const std::string xml = "<" + text + " " + text + "='" + text + "'>" + text + "</" + text + ">";
      CQueltXmlDocument doc;
      ASSERT_TRUE(LoadXmlBytes(doc, xml.data(), xml.size(), 0));
      const CQueltXmlNode* root = doc.GetRoot();
      ASSERT_NE(root, nullptr);
      ASSERT_NE(root->m_pFirstAttr, nullptr);
      ASSERT_NE(root->m_pFirstChild, nullptr);
      EXPECT_EQ(root->m_name, expected);
      EXPECT_EQ(root->m_pFirstAttr->m_name, expected);
      EXPECT_EQ(root->m_pFirstAttr->m_value, expected);
      EXPECT_EQ(root->m_pFirstChild->m_value, expected);
    }
  }
}

TEST(XmlLoad, PrologAndEpilogSurroundTheRoot) {
  CQueltXmlDocument doc;
  ASSERT_TRUE(Load(doc,
                   "<?xml version=\"1.0\"?>\n<!--c1-->\n<?p1 d1?>\n<!DOCTYPE r>\n<r/>\n<!--c2-->\n<?p2?>\n"));
  EXPECT_EQ(Dump(doc.m_pDocNode, true), "#@-1[!'c1'@2 ?p1'd1'@3 <r>@5 !'c2'@6 ?p2''@7]");
  // The document node is the top of the parent chain. Code that climbs from a node ends there, one
  // step above the root element, and not at the root itself.
  EXPECT_EQ(doc.m_pDocNode->m_pParent, nullptr);
  EXPECT_EQ(doc.GetRoot()->m_pParent, doc.m_pDocNode);
}

TEST(XmlLoad, NodesCarryTheirLineNumbers) {
  CQueltXmlDocument doc;
  ASSERT_TRUE(Load(doc, "<r\n a='1'>\n  <b>t\nu</b><!--\nc-->\r\n<![CDATA[x]]>\rtext</r>", 1));
  EXPECT_EQ(Dump(doc.GetRoot(), true),
            "<r a='1'>@1[T'\n  '@2 <b>@3[T't\nu'@3] !'\nc'@4 T'\n'@5 D'x'@6 T'\ntext'@6]");
}

TEST(XmlLoad, XmlDeclarationSetsVersionAndEncoding) {
  const struct {
    const char* label;
    const char* xml;
    // A version that the declaration does not supply leaves the default "1.0" in place. The row
    // with blanks around the equals signs shows this: its "1.1" is not picked up, and neither is
    // its encoding.
    const char* version;   // after loading into a default document
    const char* encoding;
    const char* text;      // content of the root, UTF-8
  } rows[] = {
      {"double quotes", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>x</r>", "1.0", "UTF-8", "x"},
      {"single quotes, Latin-1 decoded by the parser",
       "<?xml version='1.0' encoding='ISO-8859-1'?><r>caf\xE9</r>", "1.0", "ISO-8859-1", "caf\xC3\xA9"},
      {"version only", "<?xml version=\"1.1\"?><r>x</r>", "1.1", "UTF-8", "x"},
      {"standalone", "<?xml version='1.0' standalone='yes'?><r>x</r>", "1.0", "UTF-8", "x"},
      {"blanks around the equals signs are not matched",
       "<?xml version = \"1.1\" encoding = \"ISO-8859-1\"?><r>x</r>", "1.0", "UTF-8", "x"},
      {"encoding name case kept", "<?xml version=\"1.0\" encoding=\"utf-8\"?><r>x</r>", "1.0", "utf-8", "x"},
      {"no declaration", "<r>x</r>", "1.0", "UTF-8", "x"},
      {"byte-order mark before the declaration", "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?><r>x</r>",
       "1.0", "UTF-8", "x"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    CQueltXmlDocument doc;
    // The encoding is given a value that no row expects, so a row ending in "UTF-8" proves that
    // Load wrote it. With the default left in place, an untouched field would look the same.
    doc.m_encoding = "previous";
    ASSERT_TRUE(Load(doc, row.xml));
    EXPECT_EQ(doc.m_version, row.version);
    EXPECT_EQ(doc.m_encoding, row.encoding);
    // The content is converted back to UTF-8 before comparing, so the Latin-1 byte E9 has to come
    // out as C3 A9. A byte that was merely copied through would not match.
    EXPECT_EQ(Utf8(doc.GetRoot()->GetNodeContent()), row.text);
  }
}

TEST(XmlLoad, StreamConstructorStartsFromEmptyNames) {
  {
    std::istringstream in("<r/>");
    CQueltXmlDocument doc(in);
    ASSERT_NE(doc.GetRoot(), nullptr);
    // The stream constructor does not begin with "1.0" as a default document does. Without a
    // declaration the version therefore stays empty, while the load still sets the encoding to
    // "UTF-8".
    EXPECT_EQ(doc.m_version, "");
    EXPECT_EQ(doc.m_encoding, "UTF-8");
  }
  {
    std::istringstream in("<?xml version='1.0' encoding='ISO-8859-1'?><r/>");
    CQueltXmlDocument doc(in);
    EXPECT_EQ(doc.m_version, "1.0");
    EXPECT_EQ(doc.m_encoding, "ISO-8859-1");
  }
  {
    // The root is never closed, so the load inside the constructor fails. The only signs are the
    // null document node and the two names still being empty, which callers of this constructor
    // have to check themselves.
    std::istringstream in("<r>");
    CQueltXmlDocument doc(in);
    EXPECT_EQ(doc.m_pDocNode, nullptr);
    EXPECT_EQ(doc.GetRoot(), nullptr);
    EXPECT_EQ(doc.m_version, "");
    EXPECT_EQ(doc.m_encoding, "");
  }
}

// The literal contains zero bytes, so its length is passed explicitly: 2 bytes of mark plus 8
// characters of 2 bytes make 18. Without the length the string would end at the first zero byte.
TEST(XmlLoad, Utf16InputIsDecodedByTheParser) {
  // "<r>é</r>" in UTF-16LE with a byte-order mark.
  const std::string xml("\xFF\xFE<\0r\0>\0\xE9\0<\0/\0r\0>\0", 18);
  CQueltXmlDocument doc;
  ASSERT_TRUE(Load(doc, xml));
  EXPECT_EQ(doc.GetRoot()->GetNodeContent(), L"\u00E9");
}

TEST(XmlLoad, UnknownEncodingMapsBytesOneByOne) {
  {
    SCOPED_TRACE("pure ASCII loads");
    CQueltXmlDocument doc;
    // The parser has no built-in table for this name and needs a map from each byte to a
    // character. ASCII bytes map to themselves, so the document loads, and the declared name is
    // stored as it was written.
    ASSERT_TRUE(Load(doc, "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"b\">text</r>"));
    EXPECT_EQ(doc.m_encoding, "windows-1252");
    EXPECT_EQ(Dump(doc.GetRoot()), "<r a='b'>[T'text']");
  }
  {
    // A lone byte above 0x7F is not UTF-8; the platform conversion turns it
    // into U+FFFD, which the byte map then carries.
    SCOPED_TRACE("other bytes as the platform decodes them alone");
    CQueltXmlDocument doc;
    // The map is built from single bytes, so E9 is converted with nothing after it. In UTF-8 that
    // byte opens a three-byte sequence, which is incomplete on its own. The load still succeeds,
    // with the replacement character in the text.
    ASSERT_TRUE(Load(doc, "<?xml version='1.0' encoding='x-unknown'?><r>caf\xE9</r>"));
    EXPECT_EQ(doc.GetRoot()->GetNodeContent(), L"caf\uFFFD");
  }
}

TEST(XmlLoad, BadInputFailsAndLeavesTheDocumentAlone) {
  const struct {
    const char* label;
    // A std::string and not a char pointer, because two rows carry zero bytes and state their
    // length: "<r>", one zero byte and "</r>" make 8.
    std::string xml;
  } rows[] = {
      {"empty", ""},
      {"declaration only", "<?xml version=\"1.0\"?>"},
      {"whitespace only", " \n "},
      {"comment only", "<!--c-->"},
      {"unclosed root", "<r>"},
      {"truncated inside a tag", "<r><a b='1"},
      {"mismatched end tag", "<a></b>"},
      {"text outside the root", "x<r/>"},
      {"two roots", "<a/><b/>"},
      {"undefined entity", "<r>&foo;</r>"},
      {"invalid UTF-8", "<r>\xFF</r>"},
      {"embedded zero byte", std::string("<r>\0</r>", 8)},
      {"duplicate attribute", "<r a='1' a='2'/>"},
      {"unbound ampersand", "<r>a & b</r>"},
      {"declaration not at the start", "<r/><?xml version='1.0'?>"},
      {"truncated UTF-16", std::string("\xFF\xFE<\0", 4)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    CQueltXmlDocument doc;
    // The document first gets a real tree, so that the failing loads have something to damage. A
    // failing load has to leave nodes and names as they were.
    ASSERT_TRUE(Load(doc, "<?xml version='1.1' encoding='ISO-8859-1'?><old k='v'>t</old>"));
    // Both names are overwritten with values that come from no input. If a failing load reset them
    // to a default, or took them from a declaration such as the one in the "declaration only" row,
    // the checks below would show it.
    doc.m_version = "kept-version";
    doc.m_encoding = "kept-encoding";
    // The address is compared as well as the dump, because a tree that had been freed and rebuilt
    // with equal content would dump the same.
    const CQueltXmlNode* docNode = doc.m_pDocNode;
    EXPECT_FALSE(Load(doc, row.xml));
    // The second attempt runs on the same document with whitespace kept, so failure has to leave
    // it intact in both modes and also twice in a row.
    EXPECT_FALSE(Load(doc, row.xml, 1));
    EXPECT_EQ(doc.m_pDocNode, docNode);
    EXPECT_EQ(Dump(doc.m_pDocNode), "#[<old k='v'>[T't']]");
    EXPECT_EQ(doc.m_version, "kept-version");
    EXPECT_EQ(doc.m_encoding, "kept-encoding");

    // A document that was never loaded must stay without nodes and keep its default names, so a
    // failed load leaves no half-built tree behind.
    CQueltXmlDocument fresh;
    EXPECT_FALSE(Load(fresh, row.xml));
    EXPECT_EQ(fresh.m_pDocNode, nullptr);
    EXPECT_EQ(fresh.m_version, "1.0");
    EXPECT_EQ(fresh.m_encoding, "UTF-8");
  }
}

// The parser's tables for UTF-16 and single-byte input take name characters
// that its UTF-8 table refuses (U+00AA); such a document could be loaded but
// not loaded again once saved, so it is refused in every encoding.
TEST(XmlLoad, NamesMustAlsoBeNamesInUtf8) {
  // Writes the low byte first and then the high byte, so U+00AA becomes AA 00. Surrogate pairs are
  // not produced, which limits the helper to characters up to U+FFFF, as all the rows below are.
  auto utf16le = [](const std::wstring& text) {
    std::string out = "\xFF\xFE";
    for (wchar_t c : text) {
      out += static_cast<char>(c & 0xFF);
      out += static_cast<char>((c >> 8) & 0xFF);
    }
    return out;
  };
  const struct {
    const char* label;
    std::string xml;
    // The two accepted rows use characters outside ASCII that the UTF-8 table takes as well. They
    // show that the check refuses particular characters and not every non-ASCII name.
    bool ok;
  } rows[] = {
      {"utf-8 element", "<a\xC2\xAA/>", false},
      {"utf-16 element", utf16le(L"<a\u00AA/>"), false},
      {"utf-16 attribute", utf16le(L"<a b\u00AA='1'/>"), false},
      {"utf-16 instruction", utf16le(L"<?pm\u6100\u0190\uC421\u00AA?><r/>"), false},
      {"latin-1 element", "<?xml version='1.0' encoding='ISO-8859-1'?><a\xAA/>", false},
      {"utf-16 names of both tables", utf16le(L"<a\u00E9 b\u0190='1'><?p\u6100?></a\u00E9>"), true},
      {"latin-1 letter of both tables", "<?xml version='1.0' encoding='ISO-8859-1'?><a\xE9/>", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    CQueltXmlDocument doc;
    std::istringstream in(row.xml);
    EXPECT_EQ(doc.Load(in, 0), row.ok);
    // A refused name must leave no root behind, so a tree built before the bad name was met may
    // not remain in the document.
    EXPECT_EQ(doc.GetRoot() != nullptr, row.ok);
    if (!row.ok) continue;
    // What loaded saves and loads again.
    std::ostringstream out;
    ASSERT_TRUE(doc.Save(out, -1));
    CQueltXmlDocument again;
    std::istringstream back(out.str());
    EXPECT_TRUE(again.Load(back, 0)) << out.str();
  }
}

TEST(XmlLoad, SuccessfulLoadReplacesTheWholeTree) {
  CQueltXmlDocument doc;
  // This load leaves a comment before the root and two names that are not the defaults. The next
  // load can then show what it replaces: the comment disappears together with the old root.
  ASSERT_TRUE(Load(doc, "<?xml version='1.1' encoding='ISO-8859-1'?><!--a--><first/>"));
  ASSERT_TRUE(Load(doc, "<second/>"));
  EXPECT_EQ(Dump(doc.m_pDocNode), "#[<second>]");
  EXPECT_EQ(doc.m_version, "1.1");      // no declaration: the version stays
  EXPECT_EQ(doc.m_encoding, "UTF-8");  // but the encoding is reset
}

TEST(XmlLoad, StreamsThatCannotBeReadFail) {
  {
    SCOPED_TRACE("stream already failed");
    std::istringstream in("<r/>");
    // The buffer still holds a valid document, so only the state of the stream can make this load
    // fail.
    in.setstate(std::ios::failbit);
    CQueltXmlDocument doc;
    EXPECT_FALSE(doc.Load(in, 0));
  }
  {
    SCOPED_TRACE("stream that throws on end of input");
    std::istringstream in("<r/>");
    // A block read longer than the four bytes of input sets eofbit and failbit, and this mask
    // turns either into an exception inside Load. The document is complete at that point, and
    // still the result is false with no tree.
    in.exceptions(std::ios::failbit | std::ios::eofbit);
    CQueltXmlDocument doc;
    EXPECT_FALSE(doc.Load(in, 0));  // and does not throw
    EXPECT_EQ(doc.m_pDocNode, nullptr);
  }
}

// A length of SIZE_MAX means "up to the terminating zero", which gives "ab" here. Any other length
// counts bytes and takes zeros along, so 5 gives five characters with a zero in the middle, and 3
// bytes of UTF-8 give a single character. A null converter and null text are both accepted.
TEST(XmlLoad, CharToStringHonoursTheLength) {
  CQueltMBConv conv;
  const char text[] = "ab\0cd";
  EXPECT_EQ(CharToString(nullptr, text, SIZE_MAX), L"ab");
  EXPECT_EQ(CharToString(&conv, text, SIZE_MAX), L"ab");
  EXPECT_EQ(CharToString(nullptr, text, 5), std::wstring(L"ab\0cd", 5));
  EXPECT_EQ(CharToString(nullptr, text, 1), L"a");
  EXPECT_EQ(CharToString(nullptr, text, 0), L"");
  EXPECT_EQ(CharToString(nullptr, nullptr, SIZE_MAX), L"");
  EXPECT_EQ(CharToString(nullptr, "\xE2\x82\xAC", 3), L"\u20AC");
}

// ---------------------------------------------------------------------------
// Limits

TEST(XmlLoad, NestingDepthIsBounded) {
  static_assert(kMaxXmlNestingDepth == 256, "the limit XMP packets are sized for");
  {
    SCOPED_TRACE("at the limit");
    CQueltXmlDocument doc;
    ASSERT_TRUE(Load(doc, Nested(kMaxXmlNestingDepth)));
    const CQueltXmlNode* deepest = doc.GetRoot();
    while (deepest->m_pFirstChild != nullptr) deepest = deepest->m_pFirstChild;
    // GetDepth counts the ancestors below the node it is given. The deepest of 256 elements has
    // 255 elements above it; leaving out the root gives 254, and passing null adds the root and
    // the document node for 256.
    EXPECT_EQ(deepest->GetDepth(doc.GetRoot()), kMaxXmlNestingDepth - 2);
    EXPECT_EQ(deepest->GetDepth(nullptr), kMaxXmlNestingDepth);  // the document node included
  }
  {
    SCOPED_TRACE("one past the limit");
    CQueltXmlDocument doc;
    ASSERT_TRUE(Load(doc, "<old/>"));
    // 257 nested elements are one too many. The refusal comes from within the parse, after 256
    // elements have been opened, and the earlier tree still has to survive it.
    EXPECT_FALSE(Load(doc, Nested(kMaxXmlNestingDepth + 1)));
    EXPECT_EQ(Dump(doc.m_pDocNode), "#[<old>]");
  }
  {
    SCOPED_TRACE("siblings at the limit do not add up");
    std::string xml = Nested(kMaxXmlNestingDepth - 1);
    // With 255 elements of three bytes per start tag, offset 765 lies just inside the innermost
    // one. Each inserted element is then at depth 256. If depth were not lowered again at each end
    // tag, the second sibling would already exceed the limit.
    xml.insert(3 * (kMaxXmlNestingDepth - 1), "<a/><b>t</b><!--c--><d/>");
    CQueltXmlDocument doc;
    EXPECT_TRUE(Load(doc, xml));
  }
  {
    SCOPED_TRACE("hostile depth is refused early");
    CQueltXmlDocument doc;
    EXPECT_FALSE(Load(doc, Nested(1000000)));
    EXPECT_EQ(doc.m_pDocNode, nullptr);
  }
}

// Loads, copies, saves and destroys the deepest loadable document.
void* WalkDeepestDocument(void* result) {
  std::istringstream in(Nested(kMaxXmlNestingDepth));
  // Both documents live on the heap so that each can be destroyed at a chosen point, and so that
  // the recursion depth of every step counts against this thread's stack.
  auto* doc = new CQueltXmlDocument;
  bool ok = doc->Load(in, 0);
  auto* copy = new CQueltXmlDocument(*doc);
  // The original goes before the copy is used. The copy must therefore own all its nodes; a shared
  // one would be read after being freed in the save below.
  delete doc;
  std::ostringstream out;
  ok = ok && copy->Save(out, 2);
  delete copy;
  *static_cast<bool*>(result) = ok;
  return nullptr;
}

TEST(XmlLoad, DeepestDocumentFitsInA1MBThreadStack) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  // The stack size takes effect only through the attributes given to pthread_create, so it has to
  // be set before the thread starts. Any per-level work added to copying, saving or destroying has
  // to fit 256 levels into this 1 MB.
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 1024 * 1024), 0);
  bool ok = false;
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, WalkDeepestDocument, &ok), 0);
  // The join is what makes ok readable here: the thread writes to it through the pointer just
  // before it returns, and the variable must stay alive until then.
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attr);
  EXPECT_TRUE(ok);
}

TEST(XmlLoad, MillionSiblingsLoadCopySaveAndDestroy) {
  constexpr int kCount = 1000000;
  std::string xml = "<r>";
  // The expected output is built next to the input. It starts with the default names, since the
  // input has no declaration, and an indent of 2 puts each element on its own line behind two
  // blanks.
  std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>";
  for (int i = 0; i < kCount; ++i) {
    xml += "<a/>";
    expected += "\n  <a/>";
  }
  xml += "</r>";
  expected += "\n</r>\n";

  auto* doc = new CQueltXmlDocument;
  ASSERT_TRUE(Load(*doc, xml));
  int count = 0;
  const CQueltXmlNode* last = nullptr;
  // The siblings are walked in a loop along m_pNext. Copying, saving and destroying must also loop
  // over siblings, because one stack frame for each of a million would exhaust the stack.
  for (const CQueltXmlNode* c = doc->GetRoot()->m_pFirstChild; c != nullptr; c = c->m_pNext) {
    ++count;
    last = c;
  }
  EXPECT_EQ(count, kCount);
  EXPECT_EQ(last->m_pNext, nullptr);

  auto* copy = new CQueltXmlDocument(*doc);
  delete doc;
  std::ostringstream out;
  ASSERT_TRUE(copy->Save(out, 2));
  // The comparison sits inside EXPECT_TRUE because EXPECT_EQ would print both strings on a
  // mismatch, and each is about 7 MB long.
  EXPECT_TRUE(out.str() == expected);
  delete copy;
}

// Expat expands declared internal entities in attribute values and in
// content; its amplification guard is tightened. External entities are
// never read.
std::string EntityDocument(const std::string& entityValue, const std::string& body) {
  // The value is placed between double quotes, so it must not contain one itself.
  // EntityDocument("zz", "<r/>") gives a DOCTYPE that declares e as zz, followed by "<r/>".
  return "<!DOCTYPE r [<!ENTITY e \"" + entityValue + "\">]>" + body;
}

std::string Repeat(const std::string& piece, size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (size_t i = 0; i < count; ++i) out += piece;
  return out;
}

TEST(XmlLoad, HugeEntityExpansionInContentIsRefused) {
  const std::string big(200000, 'A');
  CQueltXmlDocument doc;
  EXPECT_FALSE(Load(doc, EntityDocument(big, "<r>x" + Repeat("&e;", 10000) + "y</r>")));
  EXPECT_EQ(doc.m_pDocNode, nullptr);
}

// The document tells what its type declaration did: none, one whose
// internal entities were read, or one with an external entity that was
// referenced and not read. A copy tells the same; the next load of the
// same object starts afresh.
TEST(XmlLoad, DocumentTypeDeclarationIsRecorded) {
  const struct {
    const char* xml;
    bool doctype;
    const wchar_t* unread;
    const char* root;
  } rows[] = {
      {"<r>x</r>", false, L"", "<r>[T'x']"},
      {"<!DOCTYPE r><r>x</r>", true, L"", "<r>[T'x']"},
      {"<!DOCTYPE r [<!ENTITY e 'in'>]><r>x&e;</r>", true, L"", "<r>[T'xin']"},
      {"<!DOCTYPE r [<!ENTITY e SYSTEM 'none.ent'><!ENTITY f SYSTEM 'other.ent'>]><r>x&e;&f;y</r>", true, L"e",
       "<r>[T'xy']"},
  };
  CQueltXmlDocument doc;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.xml);
    ASSERT_TRUE(Load(doc, row.xml));
    EXPECT_EQ(doc.m_hasDoctype, row.doctype);
    EXPECT_EQ(doc.m_unreadEntity, row.unread);
    EXPECT_EQ(Dump(doc.GetRoot()), row.root);
    const CQueltXmlDocument copy(doc);
    EXPECT_EQ(copy.m_hasDoctype, row.doctype);
    EXPECT_EQ(copy.m_unreadEntity, row.unread);
  }
}

TEST(XmlLoad, BillionLaughsIsRefused) {
  std::string xml = "<!DOCTYPE r [<!ENTITY l0 \"lol\">";
  // Each level refers ten times to the one below it, so l9 stands for a billion copies of "lol",
  // about 3 GB, from a small input.
  for (int i = 1; i <= 9; ++i) {
    xml += "<!ENTITY l" + std::to_string(i) + " \"" + Repeat("&l" + std::to_string(i - 1) + ";", 10) + "\">";
  }
  // The reference in the attribute is the one that makes the parser expand. The one in the content
  // would be dropped.
  xml += "]><r a=\"&l9;\">&l9;</r>";
  CQueltXmlDocument doc;
  EXPECT_FALSE(Load(doc, xml));
  EXPECT_EQ(doc.m_pDocNode, nullptr);
}

TEST(XmlLoad, EntityExpansionInAttributesIsBounded) {
  // Small documents may expand a lot until the parser's output reaches the
  // threshold; beyond it, output may be at most the amplification factor
  // times the input.
  const std::string value(1000, 'v');
  // The counts are 90 and 110 percent of the threshold, divided by 1000 bytes per reference. With
  // a threshold of 1,000,000 they would be 900 and 1100. The ten percent margin leaves room for
  // the bytes of the document itself, which count as output too.
  const size_t underThreshold = static_cast<size_t>(kXmlEntityExpansionThreshold * 9 / 10 / value.size());
  const size_t overThreshold = static_cast<size_t>(kXmlEntityExpansionThreshold * 11 / 10 / value.size());
  {
    SCOPED_TRACE("just under the threshold, ratio far above the factor");
    CQueltXmlDocument doc;
    ASSERT_TRUE(Load(doc, EntityDocument(value, "<r a=\"" + Repeat("&e;", underThreshold) + "\"/>")));
    // The value is plain ASCII, so its length in characters equals the expanded bytes. The check
    // proves that the references were expanded in full and not cut short.
    EXPECT_EQ(doc.GetRoot()->m_pFirstAttr->m_value.size(), underThreshold * value.size());
  }
  {
    SCOPED_TRACE("just over the threshold, ratio far above the factor");
    CQueltXmlDocument doc;
    EXPECT_FALSE(Load(doc, EntityDocument(value, "<r a=\"" + Repeat("&e;", overThreshold) + "\"/>")));
  }
  // Large documents: the ratio decides. A comment ahead of the references
  // pads the input to twice the threshold; each reference expands to 1000
  // bytes.
  const size_t padding = static_cast<size_t>(2 * kXmlEntityExpansionThreshold);
  // Output is roughly the padding plus the expansion, so a wanted ratio needs an expansion of
  // padding times (ratio - 1): for a ratio of 3, twice the padding. Tags and the three bytes of
  // each reference are left out, which makes the result approximate. The comment must come first
  // because the ratio is checked while parsing; without the padding already read, the first
  // expansions would look far too large.
  const auto amplified = [&](double ratio) {
    const double expansion = static_cast<double>(padding) * (ratio - 1.0);
    const size_t refs = static_cast<size_t>(expansion / static_cast<double>(value.size()));
    return EntityDocument(value,
                          "<r><!--" + std::string(padding, 'p') + "--><a v=\"" + Repeat("&e;", refs) + "\"/></r>");
  };
  {
    SCOPED_TRACE("ratio just under the factor");
    CQueltXmlDocument doc;
    EXPECT_TRUE(Load(doc, amplified(kXmlMaxEntityAmplification * 0.95)));
  }
  {
    SCOPED_TRACE("ratio just over the factor");
    CQueltXmlDocument doc;
    EXPECT_FALSE(Load(doc, amplified(kXmlMaxEntityAmplification * 1.05)));
  }
}

// ---------------------------------------------------------------------------
// Block boundaries

// A document of exactly `size` bytes: a comment pads it out.
std::string DocumentOfSize(size_t size) {
  // Head and tail take 7 and 15 bytes, the 22 that the dump check subtracts again. The size must
  // be at least 22, because the unsigned subtraction would otherwise wrap around to a huge count.
  const std::string head = "<r><!--";
  const std::string tail = "--><x>t</x></r>";
  return head + std::string(size - head.size() - tail.size(), 'p') + tail;
}

TEST(XmlLoad, InputsOfWholeBlocksEndWithAnEmptyFinalBlock) {
  // The sizes lie one below, on and one above a block end. When the input is a whole number of
  // blocks, the last data block arrives full and only the empty read after it shows that the input
  // is over.
  for (size_t size : {kXmlLoadBlockSize - 1, kXmlLoadBlockSize, kXmlLoadBlockSize + 1, 2 * kXmlLoadBlockSize,
                      2 * kXmlLoadBlockSize + 1, 3 * kXmlLoadBlockSize}) {
    SCOPED_TRACE(size);
    const std::string xml = DocumentOfSize(size);
    ASSERT_EQ(xml.size(), size);
    CQueltXmlDocument doc;
    ASSERT_TRUE(Load(doc, xml));
    EXPECT_EQ(Dump(doc.GetRoot()), "<r>[!'" + std::string(size - 22, 'p') + "' <x>[T't']]");
    // Cut by one byte, the same input is truncated.
    EXPECT_FALSE(Load(doc, xml.substr(0, size - 1)));
  }
}

TEST(XmlLoad, MultiByteCharactersStraddlingABlockBoundaryStayWhole) {
  // Letters allowed in names, except the last: the parser takes no
  // character outside the Basic Multilingual Plane into a name.
  const std::string chars[] = {"\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};
  const std::wstring wide[] = {L"\u00E9", L"\u4E2D", L"\U0001F600"};
  for (size_t k = 0; k < 3; ++k) {
    // Every split: the character starts 1, 2 or 3 bytes before the boundary.
    for (size_t before = 1; before < chars[k].size(); ++before) {
      for (int where = 0; where < (k < 2 ? 3 : 2); ++where) {
        SCOPED_TRACE(std::to_string(chars[k].size()) + "-byte character, " + std::to_string(before) +
                     " byte(s) before the boundary, in " + (where == 0 ? "text" : where == 1 ? "attribute" : "name"));
        const std::string lead = where == 0 ? "<r>" : where == 1 ? "<r a='" : "<r><n";
        // The 7 is the length of "<!--" and "-->" together. With the lead "<r>" and one byte
        // before the boundary, the padding is 1013 bytes, the text before the character is 1023
        // bytes long, and the character's first byte is the last one in the block.
        const std::string pad(kXmlLoadBlockSize - before - lead.size() - 7, 'p');
        std::string xml = "<!--" + pad + "-->" + lead;
        ASSERT_EQ(xml.size() + before, kXmlLoadBlockSize);
        // The "x" behind the character shows that decoding resumes at the right byte once the
        // second block has supplied the rest.
        xml += chars[k] + "x";
        xml += where == 0 ? "</r>" : where == 1 ? "'/>" : "/></r>";
        CQueltXmlDocument doc;
        ASSERT_TRUE(Load(doc, xml));
        const CQueltXmlNode* root = doc.GetRoot();
        const std::wstring got = where == 0   ? root->GetNodeContent()
                                 : where == 1 ? root->GetAttribute(L"a", L"")
                                              : root->m_pFirstChild->m_name;
        // Only the element name has a letter before the character, the "n" that ends the lead, so
        // that part is added just for that case.
        EXPECT_EQ(got, (where == 2 ? L"n" : L"") + wide[k] + L"x");
      }
    }
  }
}

TEST(XmlLoad, TextIsTheSameWhereverTheBlocksCutIt) {
  // The boundary is moved through every byte of each body; the tree must
  // match the one loaded when the body lies well inside a block.
  const char* bodies[] = {"  x",     "    y z",      "\n   a",           " \t b\n c",     "  ]]q",
                          "  \xC3\xA9", " &amp; k",     " \r\n m",         " &#xA;&#xA;c", "\r\n &#9; n",
                          " &#x20;",  "\n&#10;\n  "};
  for (const char* body : bodies) {
    const std::string content = body;
    for (int flags = 0; flags <= 1; ++flags) {
      const std::string reference = RootOf("<r>" + content + "</r>", flags);
      for (size_t offset = 0; offset <= content.size(); ++offset) {
        SCOPED_TRACE("body '" + content + "', boundary after " + std::to_string(offset) +
                     " byte(s), flags " + std::to_string(flags));
        // The padding comment sits in the prolog, not under the root.
        const size_t padLength = kXmlLoadBlockSize - offset - 10;
        const std::string xml = "<!--" + std::string(padLength, 'p') + "--><r>" + content + "</r>";
        ASSERT_EQ(xml.find(content) + offset, kXmlLoadBlockSize);
        EXPECT_EQ(RootOf(xml, flags), reference);
      }
    }
  }
}

// UTF-16LE with a byte-order mark, from ASCII text.
std::string Utf16Le(const std::string& ascii) {
  std::string out("\xFF\xFE", 2);
  // Each input byte becomes one character with a zero high byte. That is correct for ASCII only;
  // the bytes of a longer UTF-8 sequence would each turn into a separate character.
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// White space written as a character reference is text, also where literal
// white space is dropped: it starts the text, or is all of it. Literal
// white space in front of it is dropped as in front of any reference. In
// UTF-8 and UTF-16 input alike (where a literal CR LF takes 4 bytes, as
// many as the shortest reference), and what loads saves, flat and
// indented, and loads again to the same tree.
TEST(XmlLoad, WhiteSpaceWrittenAsReferencesIsText) {
  const struct {
    const char* label;
    const char* body;  // the content of the root element
    const char* root;
  } rows[] = {
      {"line feeds before text", "&#xA;&#xA;Copyright 2016", "<r>[T'\n\nCopyright 2016']"},
      {"decimal line feed alone", "&#10;", "<r>[T'\n']"},
      {"line feed with leading zeros", "&#x000a;", "<r>[T'\n']"},
      {"tab alone", "&#x9;", "<r>[T'\t']"},
      {"decimal tab before text", "&#9;x", "<r>[T'\tx']"},
      {"blank alone", "&#x20;", "<r>[T' ']"},
      {"decimal blank before text", "&#32;x", "<r>[T' x']"},
      {"carriage return alone", "&#xD;", "<r>[T'\r']"},
      {"decimal carriage return before text", "&#13;x", "<r>[T'\rx']"},
      {"the four of them", "&#x20;&#x9;&#xA;&#xD;", "<r>[T' \t\n\r']"},
      {"literal white space after a reference kept", "&#xA;  \r\n x \n", "<r>[T'\n  \n x \n']"},
      {"literal indentation before a reference dropped", "\r\n  &#xA;x", "<r>[T'\nx']"},
      {"literal blanks before a reference dropped", " \t&#x9;", "<r>[T'\t']"},
      {"literal CR LF alone dropped", "\r\n\r\n", "<r>"},
      {"literal CR LF before text dropped", "\r\n\tx", "<r>[T'\tx']"},
      {"literal blanks and line feeds dropped", " \t \n", "<r>"},
      {"reference after an element", "\n <e/>&#xA;", "<r>[<e> T'\n']"},
  };
  // White text of a declared entity is literal white space of its
  // replacement text, dropped whatever the length of the entity's name.
  const char* const doctype =
      "<!DOCTYPE r [<!ENTITY n \"&#10;\"><!ENTITY sp \" \"><!ENTITY longname \"&#x9;\">]>";
  {
    SCOPED_TRACE("white entity text");
    for (const char* body : {"&n;x", "&sp;x", "&longname;x", "&sp;&longname;&n;x"}) {
      SCOPED_TRACE(body);
      const std::string utf8 = std::string(doctype) + "<r>" + body + "</r>";
      EXPECT_EQ(RootOf(utf8), "<r>[T'x']");
      EXPECT_EQ(RootOf(Utf16Le(utf8)), "<r>[T'x']");
    }
  }
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const std::string utf8 = std::string("<r>") + row.body + "</r>";
    for (const std::string& xml : {utf8, Utf16Le(utf8)}) {
      SCOPED_TRACE(xml.size() > utf8.size() ? "UTF-16" : "UTF-8");
      CQueltXmlDocument doc;
      ASSERT_TRUE(Load(doc, xml));
      EXPECT_EQ(Dump(doc.GetRoot()), row.root);
      for (int step : {-1, 2}) {
        SCOPED_TRACE(step);
        std::ostringstream saved;
        ASSERT_TRUE(doc.Save(saved, step));
        EXPECT_EQ(RootOf(saved.str()), row.root) << saved.str();
      }
    }
  }
}

TEST(XmlLoad, Utf16TextIsTheSameWhereverTheBlocksCutIt) {
  // The same as above for input the parser converts to UTF-8 itself.
  const char* bodies[] = {"  x", "    y z", "\n   a", " &amp; k", " &#32;q", " \r\n m", "\r\n&#xA;\r\n", " &#x9;"};
  for (const char* body : bodies) {
    const std::string content = body;
    for (int flags = 0; flags <= 1; ++flags) {
      const std::string reference = RootOf(Utf16Le("<r>" + content + "</r>"), flags);
      ASSERT_NE(reference, "failed");
      for (size_t offset = 0; offset <= 2 * content.size(); offset += 2) {
        SCOPED_TRACE("body '" + content + "', boundary after " + std::to_string(offset) +
                     " byte(s), flags " + std::to_string(flags));
        const size_t padChars = (kXmlLoadBlockSize - 2 - offset) / 2 - 10;
        const std::string xml = Utf16Le("<!--" + std::string(padChars, 'p') + "--><r>" + content + "</r>");
        ASSERT_EQ(xml.find(Utf16Le(content).substr(2)) + offset, kXmlLoadBlockSize);
        EXPECT_EQ(RootOf(xml, flags), reference);
      }
    }
  }
}

// A string buffer that records the size of every block read from it.
class RecordingBuf : public std::stringbuf {
 public:
  explicit RecordingBuf(const std::string& text) : std::stringbuf(text, std::ios::in) {}
  std::vector<std::streamsize> reads;

 protected:
  // istream::read fetches its data through this call. The requested size is recorded, not the
  // delivered one, so a short or empty last block appears as a full block in the list.
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    reads.push_back(n);
    return std::stringbuf::xsgetn(s, n);
  }
};

std::vector<std::streamsize> BlockSizes(const std::string& xml, bool* loaded) {
  // The buffer is declared before the stream because the stream only points to it and must be
  // destroyed first. Its list of reads is still there once the load has finished.
  RecordingBuf buffer(xml);
  std::istream in(&buffer);
  CQueltXmlDocument doc;
  *loaded = doc.Load(in, 0);
  return buffer.reads;
}

TEST(XmlLoad, InputIsReadInBlocksOf1024Bytes) {
  // One read per whole block, and one more that comes back short (empty
  // when the input is a whole number of blocks).
  const struct {
    const char* label;
    std::string xml;
  } rows[] = {
      {"shorter than a block", "<r/>"},
      {"exactly one block", DocumentOfSize(kXmlLoadBlockSize)},
      {"exactly two blocks", DocumentOfSize(2 * kXmlLoadBlockSize)},
      {"real packet", ReadFile(PacketPath("bfo-pdfa2-6-8-t03-fail.xmp"))},
      {"long tokens just below the stall size",
       "<r a='" + std::string(kXmlStalledTokenBytes - kXmlLoadBlockSize, 'a') + "'><!--" +
           std::string(kXmlStalledTokenBytes - kXmlLoadBlockSize, 'c') + "--></r>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    bool loaded = false;
    const std::vector<std::streamsize> reads = BlockSizes(row.xml, &loaded);
    EXPECT_TRUE(loaded);
    // The division counts whole blocks and the 1 adds the final short or empty read: 4 bytes give
    // one read, 1024 give two and 2048 give three. The row with long tokens must follow the same
    // formula, since neither token keeps the parser silent long enough for the blocks to grow.
    EXPECT_EQ(reads, std::vector<std::streamsize>(row.xml.size() / kXmlLoadBlockSize + 1,
                                                  static_cast<std::streamsize>(kXmlLoadBlockSize)));
  }
}

TEST(XmlLoad, OneHugeTokenIsFedInGrowingBlocks) {
  // "<r>" is reported in the first block, then the comment keeps the parser
  // silent: after kXmlStalledTokenBytes of silence each block is as large as
  // the pending data, and back to normal once the parser reports again.
  const std::streamsize block = static_cast<std::streamsize>(kXmlLoadBlockSize);
  const std::streamsize stall = static_cast<std::streamsize>(kXmlStalledTokenBytes);
  // The comment has to end within the third grown block for the expected list to hold: past one
  // block plus four stall sizes, and before one block plus eight. The elements behind it give the
  // parser something to report, so that the return to normal blocks can be seen.
  std::string xml = "<r><!--" + std::string(300000, 'c') + "-->";
  while (xml.size() < 600000) xml += "<a/>";
  xml += "</r>";
  bool loaded = false;
  const std::vector<std::streamsize> reads = BlockSizes(xml, &loaded);
  EXPECT_TRUE(loaded);
  // One block for the "<r>", then as many silent ones as add up to the stall size.
  std::vector<std::streamsize> expected(1 + stall / block, block);
  // Each grown block equals the data already pending, so every read doubles it: stall pending
  // reads stall, 2 * stall pending reads 2 * stall, and 4 * stall pending reads 4 * stall.
  expected.insert(expected.end(), {stall, 2 * stall, 4 * stall});
  size_t total = static_cast<size_t>(block + stall + stall + 2 * stall + 4 * stall);
  // The comparison includes equality because an input that ends exactly on a block still causes
  // one more read, which comes back empty.
  while (total <= xml.size()) {
    expected.push_back(block);
    total += kXmlLoadBlockSize;
  }
  EXPECT_EQ(reads, expected);
}

// Serves "<r><!--", `length` bytes of comment text and "--></r>" without
// holding them, recording the size of every block read.
class GeneratedCommentBuf : public std::streambuf {
 public:
  // The total is computed from the two strings, which works only because they are declared ahead
  // of total_ and members are initialised in declaration order.
  explicit GeneratedCommentBuf(size_t length) : total_(kHead.size() + length + kTail.size()) {}
  std::vector<std::streamsize> reads;

 protected:
  // The position carries over between calls, so a block may end anywhere, even inside the head or
  // tail. For a length of 5 the total is 19: bytes 0 to 6 are the head, 7 to 11 are comment text
  // and 12 to 18 the tail. Returning less than requested tells the stream that the input is over.
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    reads.push_back(n);
    std::streamsize done = 0;
    for (; done < n && pos_ < total_; ++done, ++pos_) {
      if (pos_ < kHead.size()) {
        s[done] = kHead[pos_];
      } else if (pos_ >= total_ - kTail.size()) {
        s[done] = kTail[pos_ - (total_ - kTail.size())];
      } else {
        s[done] = 'c';
      }
    }
    return done;
  }

 private:
  const std::string kHead = "<r><!--";
  const std::string kTail = "--></r>";
  size_t total_;
  size_t pos_ = 0;
};

TEST(XmlLoad, GrownBlocksAreCapped) {
  const std::streamsize cap = static_cast<std::streamsize>(kXmlMaxLoadBlockSize);
  // Half the cap ends before any block needs to reach it, and two and a half times the cap goes
  // well past it. The generated buffer avoids holding the larger input in memory a second time.
  for (size_t length : {kXmlMaxLoadBlockSize / 2, 5 * kXmlMaxLoadBlockSize / 2}) {
    SCOPED_TRACE(length);
    GeneratedCommentBuf buffer(length);
    std::istream in(&buffer);
    CQueltXmlDocument doc;
    ASSERT_TRUE(doc.Load(in, 0));
    EXPECT_EQ(doc.GetRoot()->m_pFirstChild->m_value.size(), length);
    std::streamsize largest = 0;
    for (std::streamsize n : buffer.reads) largest = std::max(largest, n);
    if (length < kXmlMaxLoadBlockSize) {
      EXPECT_LT(largest, cap);
    } else {
      EXPECT_EQ(largest, cap);
      // Blocks keep doubling until the pending data reaches the cap. One block of that size brings
      // the pending data to twice the cap, and the second passes the end of the comment at two and
      // a half.
      EXPECT_EQ(std::count(buffer.reads.begin(), buffer.reads.end(), cap), 2);
    }
  }
}

TEST(XmlLoad, HugeSingleTokensLoad) {
  // A parser that rescanned an unfinished token on each feed would, with 1024-byte blocks, go over
  // a 4 MB token about 4096 times and read some 8 GB. Growing blocks keep the number of feeds
  // small.
  const size_t size = 4 * 1024 * 1024;
  CQueltXmlDocument doc;
  ASSERT_TRUE(Load(doc, "<r a='" + std::string(size, 'a') + "'><!--" + std::string(size, 'c') + "--></r>"));
  EXPECT_EQ(doc.GetRoot()->m_pFirstAttr->m_value.size(), size);
  EXPECT_EQ(doc.GetRoot()->m_pFirstChild->m_value.size(), size);
}

// ---------------------------------------------------------------------------
// Real packets

const char* const kPackets[] = {
    "bfo-pdfa2-6-8-t03-fail.xmp",    "vp-1b-6-7-2-t07-pass-c.xmp",       "vp-1b-6-7-2-t07-pass-j.xmp",
    "vp-1b-6-7-3-t05-pass-a.xmp",    "vp-1b-6-7-8-t05-fail-a.xmp",       "vp-2b-6-6-2-3-1-t05-pass-l.xmp",
};

TEST(XmlLoad, RealPacketsSurviveASaveAndReload) {
  for (const char* name : kPackets) {
    SCOPED_TRACE(name);
    const std::string bytes = ReadFile(PacketPath(name));
    // Stops a missing or unreadable test file here with a clear failure, before it shows up as a
    // parse error.
    ASSERT_FALSE(bytes.empty());
    CQueltXmlDocument first;
    ASSERT_TRUE(Load(first, bytes));
    std::ostringstream saved;
    ASSERT_TRUE(first.Save(saved, 2));

    CQueltXmlDocument second;
    ASSERT_TRUE(Load(second, saved.str()));
    // The dumps leave out line numbers, because saving with an indent moves nodes to other lines.
    // The whitespace added by the indent is dropped again on loading, so the trees have to be
    // equal.
    EXPECT_EQ(Dump(second.m_pDocNode), Dump(first.m_pDocNode));
    std::ostringstream resaved;
    ASSERT_TRUE(second.Save(resaved, 2));
    // Saving must be stable: once a packet has been through one save, further loads and saves
    // change no byte.
    EXPECT_EQ(resaved.str(), saved.str());
  }
}

TEST(XmlLoad, RealPacketTreeIsComplete) {
  // Lines end in CR LF; the padding after the root is whitespace in the
  // epilog and leaves no node.
  CQueltXmlDocument doc;
  ASSERT_TRUE(Load(doc, ReadFile(PacketPath("vp-1b-6-7-3-t05-pass-a.xmp"))));
  EXPECT_EQ(doc.m_version, "1.0");
  EXPECT_EQ(doc.m_encoding, "UTF-8");
  EXPECT_EQ(Dump(doc.m_pDocNode, true),
            "#@-1["
            "?xpacket'begin='\xC3\xAF\xC2\xBB\xC2\xBF' id='W5M0MpCehiHzreSzNTczkc9d''@1 "
            "<x:xmpmeta xmlns:x='adobe:ns:meta/'>@2["
            "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>@3["
            "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/' rdf:about=''>@4["
            "<dc:creator>@5[<rdf:Seq>@6[<rdf:li>@7[T'veraPDF Consortium'@7]]] "
            "<dc:description>@10[<rdf:Alt>@11[<rdf:li xml:lang='x-default'>@12[T'Test description'@12]]] "
            "<dc:title>@15[<rdf:Alt>@16[<rdf:li xml:lang='x-default'>@17[T'Test title'@17]]]] "
            "<rdf:Description xmlns:xmp='http://ns.adobe.com/xap/1.0/' rdf:about='' "
            "xmp:CreatorTool='veraPDF Test Builder' xmp:CreateDate='2015-03-10T17:19:21+01:00' "
            "xmp:ModifyDate='2015-03-10T17:19:21+01:00'>@21 "
            "<rdf:Description xmlns:pdf='http://ns.adobe.com/pdf/1.3/' rdf:about='' "
            "pdf:Producer='veraPDF Test Builder 1.0 ' pdf:Keywords='Test keywords'>@22 "
            "<rdf:Description xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/' rdf:about='' pdfaid:part='1' "
            "pdfaid:conformance='B'>@23]] "
            "?xpacket'end='w''@26]");
}

TEST(XmlLoad, RealPacketWithCarriageReturnLinesCountsLines) {
  // Lines end in a lone CR.
  CQueltXmlDocument doc;
  ASSERT_TRUE(Load(doc, ReadFile(PacketPath("vp-2b-6-6-2-3-1-t05-pass-l.xmp"))));
  const CQueltXmlNode* rdf = doc.GetRoot()->m_pFirstChild;
  ASSERT_NE(rdf, nullptr);
  std::vector<int> lines;
  std::vector<std::wstring> names;
  for (const CQueltXmlNode* d = rdf->m_pFirstChild; d != nullptr; d = d->m_pNext) {
    lines.push_back(d->m_line);
    // The first attribute is read without a null check, so every child of this element must have
    // one. In this packet it is the namespace declaration that tells the children apart.
    names.push_back(d->m_pFirstAttr->m_name);
  }
  EXPECT_EQ(lines, (std::vector<int>{4, 11, 12, 13, 14}));
  EXPECT_EQ(names, (std::vector<std::wstring>{L"xmlns:dc", L"xmlns:xmp", L"xmlns:pdf", L"xmlns:pdfaid", L"xmlns:crs"}));
  const CQueltXmlNode* version = rdf->m_pFirstChild->m_pNext->m_pNext->m_pNext->m_pNext->m_pFirstChild;
  EXPECT_EQ(Dump(version, true), "<crs:Version>@15[T'3.0'@15]");
}

// Searches depth first, testing the node itself before its children, so the first match in
// document order wins. The name is compared with its prefix as stored. The result belongs to the
// document and is null when nothing matches; the starting node must not be null.
const CQueltXmlNode* FindElement(const CQueltXmlNode* node, const std::wstring& name) {
  if (node->m_type == eElementNode && node->m_name == name) return node;
  for (const CQueltXmlNode* c = node->m_pFirstChild; c != nullptr; c = c->m_pNext) {
    if (const CQueltXmlNode* found = FindElement(c, name)) return found;
  }
  return nullptr;
}

TEST(XmlLoad, RealPacketWhitespaceRunsAreDroppedOrKeptWhole) {
  // Runs of tabs, blanks and line breaks between elements leave no text
  // nodes; with flags 1 each run is kept as one node.
  const std::string bytes = ReadFile(PacketPath("vp-1b-6-7-3-t05-pass-a.xmp"));
  const struct {
    int flags;
    const char* creator;
  } rows[] = {
      {0, "<dc:creator>[<rdf:Seq>[<rdf:li>[T'veraPDF Consortium']]]"},
      {1, "<dc:creator>[T'\n        ' <rdf:Seq>[T'\n          ' <rdf:li>[T'veraPDF Consortium'] "
          "T'\t\t  \n        '] T'\n      ']"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.flags);
    CQueltXmlDocument doc;
    ASSERT_TRUE(Load(doc, bytes, row.flags));
    // The search starts at the document node, which is not an element itself and therefore leads
    // straight on to its children.
    const CQueltXmlNode* creator = FindElement(doc.m_pDocNode, L"dc:creator");
    ASSERT_NE(creator, nullptr);
    EXPECT_EQ(Dump(creator), row.creator);
  }
}

// ---------------------------------------------------------------------------
// Bytes in memory

// One input of a table: its label, its bytes, the flags it is loaded with.
struct XmlCase {
  const char* label;
  std::string xml;
  int flags;
};

// The parser a thread keeps between loads is reset for each document:
// nothing of an earlier one (declared entities, an error, the line count,
// the encoding) reaches the next.
TEST(XmlLoad, AKeptParserStartsEachDocumentAfresh) {
  auto load = [](const std::string& xml, CQueltXmlDocument& doc) {
    return LoadXmlBytes(doc, xml.data(), xml.size(), 0);
  };
  CQueltXmlDocument doc;
  ASSERT_TRUE(load("<!DOCTYPE r [<!ENTITY e 'x'>]><r>&e;</r>", doc));
  EXPECT_FALSE(load("<r>&e;</r>", doc));  // undeclared in this document

  EXPECT_FALSE(load("<r><a></r>", doc));
  ASSERT_TRUE(load("<r>\n\n<a/></r>", doc));
  ASSERT_NE(doc.GetRoot()->m_pFirstChild, nullptr);
  EXPECT_EQ(doc.GetRoot()->m_pFirstChild->m_line, 3);

  ASSERT_TRUE(load(Utf16Le("<r>\xE9</r>"), doc));
  ASSERT_TRUE(load("<?xml version='1.0' encoding='ISO-8859-1'?><r>\xE9</r>", doc));
  EXPECT_EQ(doc.GetRoot()->GetNodeContent(), L"\u00e9");
  EXPECT_EQ(doc.m_encoding, "ISO-8859-1");
  ASSERT_TRUE(load("<r>\xC3\xA9</r>", doc));
  EXPECT_EQ(doc.GetRoot()->GetNodeContent(), L"\u00e9");

  // A parser that took a large document is not kept; the next one loads.
  ASSERT_TRUE(load("<r a='" + std::string(200 * 1024, 'a') + "'/>", doc));
  ASSERT_TRUE(load("<r>t</r>", doc));
  EXPECT_EQ(doc.GetRoot()->GetNodeContent(), L"t");
}

// The columns of every node under `node`, in document order.
std::string Columns(const CQueltXmlNode* node) {
  std::string out;
  for (; node != nullptr; node = node->m_pNext) {
    out += std::to_string(node->m_column) + (node->m_pFirstChild ? "[" + Columns(node->m_pFirstChild) + "] " : " ");
  }
  return out;
}

TEST(XmlLoad, BytesInMemoryLoadAsTheirStreamDoes) {
  // Whole tree with line numbers and columns, names and failures of
  // LoadXmlBytes (which counts lines and columns itself) against
  // Load(stream) (where the parser counts them), both into documents with
  // empty names as the stream constructor makes.
  const XmlCase rows[] = {
      {"real packet with an extension schema", ReadFile(PacketPath("bfo-pdfa2-6-1-5-t01-pass.xmp")), 0},
      {"real indented packet, whitespace kept", ReadFile(PacketPath("vp-1b-6-7-3-t05-pass-a.xmp")), 1},
      {"real packet of several blocks", ReadFile(PacketPath("bfo-pdfa2-6-8-t03-fail.xmp")), 0},
      {"declaration", "<?xml version=\"1.1\" encoding=\"ISO-8859-1\"?><r>\xE9</r>", 0},
      {"UTF-16", Utf16Le("<r a='v'> x &amp; y </r>"), 0},
      {"one token longer than the stall size", "<r a='" + std::string(3 * kXmlStalledTokenBytes, 'a') + "'/>", 0},
      {"whitespace pieces across 1024-byte offsets", "<!--" + std::string(kXmlLoadBlockSize - 8, 'p') +
                                                         "--><r>      x\n   <b/>  \n</r>", 0},
      {"whitespace pieces across the memory block boundary", "<!--" + std::string(kXmlMemoryBlockSize - 10, 'p') +
                                                                "--><r>      x\n   <b/>  \n</r>", 0},
      {"blank run cut by several block boundaries before its text",
       "<r>" + std::string(3 * kXmlLoadBlockSize, ' ') + "x</r>", 0},
      {"many memory blocks", "<r>" + std::string(5 * kXmlMemoryBlockSize / 2, ' ') + "<a>t &amp; u</a>" +
                                 std::string(kXmlMemoryBlockSize, '\n') + "</r>", 1},
      {"line breaks of every kind", "\r\n<!--a\rb\r\nc\nd-->\r<?p x\r\ny?>\n\r\n<r\r\na='1\r2'\n\r>t\r\nu\rv\nw"
                                    "<![CDATA[x\r\ny\r]]>\r\n<e/>\r\r\n\n<f>\r</f></r>\r\n<!--z-->", 1},
      {"carriage returns across 1024-byte offsets", std::string(kXmlLoadBlockSize - 1, ' ') + "<r>\r\n<a>\r\r\n</a>" +
                                                          std::string(kXmlLoadBlockSize - 3, '\r') + "<b/>\r\n</r>", 0},
      {"UTF-16 lines", Utf16Le("<r>\r\n<a/>\r<b/>\n<c/></r>"), 0},
      {"UTF-8 mark and lines", "\xEF\xBB\xBF<r>\n<a/>\r\n<b>\xC3\xA9\r</b></r>", 0},
      {"single-byte encoding", "<?xml version='1.0' encoding='ISO-8859-1'?>\r\n<r>\xE9\r\n<a/></r>", 0},
      {"empty", "", 0},
      {"malformed", "<r><a></r>", 0},
      {"truncated", DocumentOfSize(2 * kXmlLoadBlockSize).substr(0, 2 * kXmlLoadBlockSize - 1), 0},
      {"too deep", Nested(kMaxXmlNestingDepth + 1), 0},
      {"deepest allowed", Nested(kMaxXmlNestingDepth), 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    CQueltXmlDocument fromStream;
    fromStream.m_version = fromStream.m_encoding = "unset";
    CQueltXmlDocument fromBytes;
    fromBytes.m_version = fromBytes.m_encoding = "unset";
    const bool streamLoaded = Load(fromStream, row.xml, row.flags);
    EXPECT_EQ(LoadXmlBytes(fromBytes, row.xml.data(), row.xml.size(), row.flags), streamLoaded);
    EXPECT_EQ(Dump(fromBytes.m_pDocNode, true), Dump(fromStream.m_pDocNode, true));
    if (fromStream.m_pDocNode) {
      EXPECT_EQ(Columns(fromBytes.m_pDocNode->m_pFirstChild), Columns(fromStream.m_pDocNode->m_pFirstChild));
    }
    EXPECT_EQ(fromBytes.m_loadError, fromStream.m_loadError);
    EXPECT_EQ(fromBytes.m_loadErrorAt.line, fromStream.m_loadErrorAt.line);
    EXPECT_EQ(fromBytes.m_loadErrorAt.column, fromStream.m_loadErrorAt.column);
    EXPECT_EQ(fromBytes.m_version, fromStream.m_version);
    EXPECT_EQ(fromBytes.m_encoding, fromStream.m_encoding);
    if (!streamLoaded) {
      EXPECT_EQ(fromBytes.GetRoot(), nullptr);
    }
    // The same bytes given as a prefix and the rest, cut inside the
    // declaration, after it, between CR and LF, and in the middle.
    const size_t crlf = row.xml.find("\r\n");
    for (const size_t cut : {size_t{1}, size_t{5}, size_t{40}, row.xml.size() / 2,
                             crlf == std::string::npos ? row.xml.size() : crlf + 1}) {
      if (cut > row.xml.size()) continue;
      SCOPED_TRACE(cut);
      CQueltXmlDocument fromParts;
      fromParts.m_version = fromParts.m_encoding = "unset";
      const std::string_view whole = row.xml;
      EXPECT_EQ(LoadXmlBytes(fromParts, whole.substr(0, cut), whole.substr(cut), row.flags), streamLoaded);
      EXPECT_EQ(Dump(fromParts.m_pDocNode, true), Dump(fromStream.m_pDocNode, true));
      if (fromStream.m_pDocNode) {
        EXPECT_EQ(Columns(fromParts.m_pDocNode->m_pFirstChild), Columns(fromStream.m_pDocNode->m_pFirstChild));
      }
      EXPECT_EQ(fromParts.m_version, fromStream.m_version);
      EXPECT_EQ(fromParts.m_encoding, fromStream.m_encoding);
    }
  }
}

// Every name and value of the subtree at `node` (attributes included) that
// holds a buffer longer than its text, as "text (size/capacity)".
void CollectSpareCapacity(const CQueltXmlNode* node, std::vector<std::string>& out) {
  // Wide strings of up to 3 characters sit inside the string object.
  const auto check = [&out](const std::wstring& text) {
    if (text.size() > 3 && text.capacity() != text.size()) {
      out.push_back(Utf8(text) + " (" + std::to_string(text.size()) + "/" + std::to_string(text.capacity()) + ")");
    }
  };
  for (; node != nullptr; node = node->m_pNext) {
    check(node->m_name);
    check(node->m_value);
    for (const CQueltXmlAttribute* attr = node->m_pFirstAttr; attr != nullptr; attr = attr->m_pNext) {
      check(attr->m_name);
      check(attr->m_value);
    }
    CollectSpareCapacity(node->m_pFirstChild, out);
  }
}

TEST(XmlLoad, LoadedStringsHoldNoSpareCapacity) {
  // A tree lives as long as its document, so no string of a loaded tree or
  // of its copy keeps a buffer longer than its text: not the growth of
  // appending several pieces, not one wide character per byte of multi-byte
  // UTF-8, not the doubling from the in-object buffer to 4 or 5 characters.
  const XmlCase rows[] = {
      {"short names and values", "<abcd efgh='ijklm'><nopq>rstu</nopq><?pqrs tuvw?><!--wxyz--></abcd>", 0},
      {"text of several pieces", "<r>line one\nline two &amp; three &#x263A; four\n\nfive</r>", 0},
      {"multi-byte text and names", "<r\xC3\xA9t\xC3\xA9 a\xC3\xA9='\xE2\x98\xBA\xE2\x98\xBA\xE2\x98\xBA\xE2\x98\xBAx'>"
                                    "\xE2\x98\xBA\xE2\x98\xBA\xE2\x98\xBA\xE2\x98\xBA</r\xC3\xA9t\xC3\xA9>", 0},
      {"CDATA of several pieces", "<r><![CDATA[one\ntwo\nthree\nfour]]></r>", 0},
      {"whitespace kept", "<r>\n   <a/>\n  \n</r>", 1},
      {"text across input blocks", "<r>" + std::string(3 * kXmlLoadBlockSize, 'x') + "</r>", 0},
      {"real packet", ReadFile(PacketPath("bfo-pdfa2-6-1-5-t01-pass.xmp")), 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    for (const bool inMemory : {false, true}) {
      SCOPED_TRACE(inMemory ? "bytes in memory" : "stream");
      CQueltXmlDocument doc;
      ASSERT_TRUE(inMemory ? LoadXmlBytes(doc, row.xml.data(), row.xml.size(), row.flags)
                           : Load(doc, row.xml, row.flags));
      std::vector<std::string> spare;
      CollectSpareCapacity(doc.m_pDocNode, spare);
      EXPECT_EQ(spare, std::vector<std::string>());
      // A copy (as of the cached template in every helper) is as tight.
      const CQueltXmlDocument copy(doc);
      CollectSpareCapacity(copy.m_pDocNode, spare);
      EXPECT_EQ(spare, std::vector<std::string>());
    }
  }
}

}  // namespace
