// The packet walk (standard property record, RDF description checks) and the
// name and node helpers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "metadata_test_support.h"

namespace {

using pdfxmp_test::ParseXml;
using pdfxmp_test::XmpMeta;
using N = MetadataNodesToSet;

// Parses `xml` and walks it into `nodes`; the document stays alive in `doc`.
int Walk(const std::string& xml, std::unique_ptr<CQueltXmlDocument>& doc, MetadataNodesToSet& nodes) {
  // The tree is handed to the caller's pointer before the walk because `nodes` only gets raw
  // pointers into it. Letting `doc` go while `nodes` is still read would leave those pointers
  // dangling.
  doc = ParseXml(xml);
  // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and so do not
  // compile in a function returning int.
  EXPECT_NE(doc->GetRoot(), nullptr) << "test packet is not well-formed";
  return CMetadataHelperBase::ParseMetadata(doc.get(), &nodes);
}

// The n-th rdf:Description child of rdf:RDF (0-based).
CQueltXmlNode* Description(const MetadataNodesToSet& nodes, int n) {
  // Counts siblings of whatever node type, so a comment or text child takes up an index too. With
  // n = 2 on the kAllElements packet it steps twice and returns the pdf description; past the last
  // child, or without a recorded pRDF, it returns null.
  CQueltXmlNode* d = nodes.pRDF ? nodes.pRDF->m_pFirstChild : nullptr;
  while (d && n-- > 0) d = d->m_pNext;
  return d;
}

// Gives the whole document as one string, so comparing two results shows a change anywhere in the
// tree and not just in the node under test.
std::string Serialise(const CQueltXmlDocument& doc) {
  std::ostringstream out;
  doc.Save(out, -1);
  return out.str();
}

// Holds each of the twelve recorded properties once, plus the PDF/A identification. The order of
// the five descriptions matters: tests pick them by position as 0 = xmp, 1 = dc, 2 = pdf, 3 =
// xmpMM, 4 = pdfaid. The literals join without any text between the descriptions, because a text
// child of rdf:RDF makes the walk stop with 0.
const char kAllElements[] =
    "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">"
    "<xmp:CreateDate>2011-05-03T10:20:30+02:00</xmp:CreateDate>"
    "<xmp:CreatorTool>Writer</xmp:CreatorTool>"
    "<xmp:ModifyDate>2012-01-02T03:04:05Z</xmp:ModifyDate>"
    "<xmp:MetadataDate>2012-01-02T03:04:06Z</xmp:MetadataDate>"
    "</rdf:Description>"
    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
    "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Title</rdf:li></rdf:Alt></dc:title>"
    "<dc:creator><rdf:Seq><rdf:li>Author</rdf:li></rdf:Seq></dc:creator>"
    "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">Subject</rdf:li></rdf:Alt></dc:description>"
    "<dc:format>application/pdf</dc:format>"
    "</rdf:Description>"
    "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">"
    "<pdf:Keywords>k1 k2</pdf:Keywords><pdf:Producer>Producer</pdf:Producer>"
    "</rdf:Description>"
    "<rdf:Description rdf:about=\"\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\">"
    "<xmpMM:DocumentID>uuid:doc</xmpMM:DocumentID><xmpMM:InstanceID>uuid:inst</xmpMM:InstanceID>"
    "</rdf:Description>"
    "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
    "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"
    "</rdf:Description>";

// --- Name helpers --------------------------------------------------------------------

TEST(MetadataParseNames, SplitNameAtFirstSeparatorAfterStart) {
  // The search for the separator starts after the first character. So ":x" does not split and
  // comes back whole as the base, while "x:" splits into "x" and an empty base. "a:b:c" is cut
  // once, leaving "b:c".
  struct Row {
    const wchar_t* name;
    wchar_t sep;
    bool split;
    const wchar_t* prefix;
    const wchar_t* base;
  } rows[] = {
      {L"dc:title", L':', true, L"dc", L"title"},
      {L"a:b:c", L':', true, L"a", L"b:c"},
      {L"title", L':', false, L"", L"title"},
      {L":x", L':', false, L"", L":x"},
      {L"x:", L':', true, L"x", L""},
      {L"", L':', false, L"", L""},
      {L"en-US", L'-', true, L"en", L"US"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(pdfxmp_test::Narrow(r.name));
    // Both outputs start with a value that no row expects, so a split that returns false without
    // writing them is caught. On false the prefix must be emptied and the base must receive the
    // full name.
    std::wstring prefix = L"stale", base = L"stale";
    EXPECT_EQ(SplitName(r.name, prefix, base, r.sep), r.split);
    EXPECT_EQ(prefix, r.prefix);
    EXPECT_EQ(base, r.base);
    // GetPrefix and GetBaseName take no separator argument, so they can be compared with the table
    // only on the colon rows. The "en-US" row expects a split at the hyphen.
    if (r.sep == L':') {
      EXPECT_EQ(GetPrefix(r.name), r.prefix);
      EXPECT_EQ(GetBaseName(r.name), r.base);
    }
  }
}

// Input and prefix output are the same string here. The base has to be taken before the prefix is
// overwritten: once `name` holds "dc", the "title" part can no longer be read from it.
TEST(MetadataParseNames, SplitNameIntoItsOwnArgument) {
  std::wstring name = L"dc:title";
  std::wstring base;
  EXPECT_TRUE(SplitName(name, name, base, L':'));
  EXPECT_EQ(name, L"dc");
  EXPECT_EQ(base, L"title");
}

// Joining is not the exact reverse of splitting. "title" splits into an empty prefix and "title",
// but joining those two gives ":title", so a caller holding a name without a prefix must not pass
// it through here.
TEST(MetadataParseNames, CombineNameAlwaysInsertsColon) {
  std::wstring empty, x = L"x", dc = L"dc", title = L"title";
  EXPECT_EQ(CombineName(empty, x), L":x");
  EXPECT_EQ(CombineName(dc, title), L"dc:title");
  EXPECT_EQ(CombineName(x, empty), L"x:");
}

TEST(MetadataParseNames, IsDatePropertyLooksAtLocalNameOnly) {
  // The part after the prefix must equal one of the three date names exactly. A different letter
  // case or a trailing character, as in "CreateDate2", is enough to fail, whereas an unfamiliar
  // prefix such as foo or no prefix at all does not matter.
  struct Row {
    const wchar_t* name;
    bool date;
  } rows[] = {
      {L"xmp:CreateDate", true},   {L"xap:MetadataDate", true}, {L"foo:ModifyDate", true},
      {L"ModifyDate", true},       {L"xmp:CreatorTool", false}, {L"xmp:createdate", false},
      {L"xmp:CreateDate2", false}, {L"", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(pdfxmp_test::Narrow(r.name));
    std::wstring name = r.name;
    EXPECT_EQ(IsDateProperty(name), r.date);
  }
}

// --- Node helpers ----------------------------------------------------------------------

TEST(MetadataParseNodes, GetTextNodeReadsTextAndCData) {
  // The result joins the direct text and CDATA children in document order: "a ", "<b>" and " c"
  // become "a <b> c". Comments and instructions between them add nothing, and child elements are
  // not entered, so <child>x</child> alone gives an empty string.
  struct Row {
    const char* xml;
    const wchar_t* text;
  } rows[] = {
      {"<e>value</e>", L"value"},
      {"<e/>", L""},
      {"<e><!--c-->value</e>", L"value"},
      {"<e><![CDATA[data]]></e>", L"data"},
      {"<e>a <![CDATA[<b>]]> c</e>", L"a <b> c"},
      {"<e>a<?pi x?>b</e>", L"ab"},
      {"<e><child>x</child></e>", L""},
      {"<e>a &amp; b</e>", L"a & b"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.xml);
    auto doc = ParseXml(r.xml);
    ASSERT_NE(doc->GetRoot(), nullptr);
    EXPECT_EQ(GetTextNode(doc->GetRoot()), r.text);
  }
  // A null node reads the same as an empty element. A caller that must tell a missing property
  // from an empty one has to look at the node pointer, not at the text.
  EXPECT_EQ(GetTextNode(nullptr), L"");
}

TEST(MetadataParseNodes, SetTextNodeReplacesEveryChildByOneText) {
  // Four children of different kinds, one of them with a child of its own, so that removing just
  // the text nodes or just the first child would leave something behind. The attribute checks that
  // the replacement stops at the children.
  auto doc = ParseXml("<e a=\"1\"><!--c-->text<child><g/></child>tail</e>");
  CQueltXmlNode* e = doc->GetRoot();
  std::wstring value = L"new";
  SetTextNode(e, value);
  ASSERT_NE(e->m_pFirstChild, nullptr);
  EXPECT_EQ(e->m_pFirstChild->m_pNext, nullptr);
  EXPECT_EQ(e->m_pFirstChild->m_type, eTextNode);
  // A node built in code has no name or line from the parser; these checks fix what it gets
  // instead, "text" and -1.
  EXPECT_EQ(e->m_pFirstChild->m_name, L"text");
  EXPECT_EQ(e->m_pFirstChild->m_value, L"new");
  EXPECT_EQ(e->m_pFirstChild->m_line, -1);
  EXPECT_EQ(e->m_pFirstChild->m_pParent, e);
  EXPECT_EQ(e->GetAttribute(L"a", L""), L"1");

  SetTextNode(nullptr, value);  // quietly nothing
}

TEST(MetadataParseNodes, ArrayHelpersUseFirstItemOfFirstContainer) {
  // The German item comes first on purpose. The helpers go by position and do not look for
  // xml:lang="x-default", so the value read is "Titel" even though a default-language item follows
  // it.
  auto doc = ParseXml(
      "<dc:title><rdf:Alt><rdf:li xml:lang=\"de\">Titel</rdf:li><rdf:li xml:lang=\"x-default\">Title</rdf:li>"
      "</rdf:Alt></dc:title>");
  CQueltXmlNode* title = doc->GetRoot();
  EXPECT_EQ(GetArrayNode(title), L"Titel");
  std::wstring value = L"Neu";
  SetArrayNode(title, value);
  EXPECT_EQ(GetArrayNode(title), L"Neu");
  // Path: title, its rdf:Alt, the first rdf:li, then its sibling. The second item must keep its
  // text, which shows that setting an array property leaves the other languages as they were.
  EXPECT_EQ(GetTextNode(title->m_pFirstChild->m_pFirstChild->m_pNext), L"Title");
}

TEST(MetadataParseNodes, ArrayHelpersWithoutContainerChangeNothing) {
  // Each shape breaks the descent at a different step: a text child where the container should be,
  // no child at all, and a container without an item. The setter does not build the missing
  // levels, so a caller has to create container and item before storing a value.
  const char* shapes[] = {"<dc:title>plain</dc:title>", "<dc:title/>", "<dc:title><rdf:Alt/></dc:title>"};
  for (const char* xml : shapes) {
    SCOPED_TRACE(xml);
    auto doc = ParseXml(xml);
    // The text is taken before the setter runs, so the later comparison covers every node of the
    // document, including one added in the wrong place.
    const std::string before = Serialise(*doc);
    EXPECT_EQ(GetArrayNode(doc->GetRoot()), L"");
    std::wstring value = L"x";
    SetArrayNode(doc->GetRoot(), value);
    EXPECT_EQ(Serialise(*doc), before);
  }
  std::wstring value = L"x";
  EXPECT_EQ(GetArrayNode(nullptr), L"");
  SetArrayNode(nullptr, value);
}

TEST(MetadataParseNodes, PropertyAttributeByExactName) {
  // The parser refuses duplicate attributes, so the duplicate is added by hand.
  auto doc = ParseXml("<d a:x=\"1\" b:x=\"2\"/>");
  CQueltXmlNode* d = doc->GetRoot();
  d->AddAttribute(L"a:x", L"3");
  // Names are compared whole, prefix included: "a:x" and "b:x" are different attributes and a bare
  // "x" matches neither. Where a name occurs twice the first one is read, so the "3" added by hand
  // stays hidden behind "1".
  std::wstring ax = L"a:x", bx = L"b:x", cx = L"c:x", x = L"x";
  EXPECT_EQ(GetPropertyAttrubute(d, ax), L"1");
  EXPECT_EQ(GetPropertyAttrubute(d, bx), L"2");
  EXPECT_EQ(GetPropertyAttrubute(d, cx), L"");
  EXPECT_EQ(GetPropertyAttrubute(d, x), L"");
  EXPECT_EQ(GetPropertyAttrubute(nullptr, ax), L"");

  std::wstring v9 = L"9", v5 = L"5";
  SetPropertyAttrubute(d, ax, v9);  // first one replaced, second stays
  SetPropertyAttrubute(d, cx, v5);  // appended
  std::wstring listed;
  // Collects the attributes in list order to show position as well as value. The list goes from 1,
  // 2, 3 to 9, 2, 3 when a:x is set, and then c:x=5 joins at the end because no attribute of that
  // name existed.
  for (CQueltXmlAttribute* a = d->m_pFirstAttr; a; a = a->m_pNext) listed += a->m_name + L"=" + a->m_value + L";";
  EXPECT_EQ(listed, L"a:x=9;b:x=2;a:x=3;c:x=5;");
  SetPropertyAttrubute(nullptr, ax, v9);
}

// --- The record ---------------------------------------------------------------------

TEST(MetadataParseRecord, FreshRecordHasNamesAndNoNodes) {
  // Listed in entry index order, which is also the order of the properties in kAllElements. Other
  // tests depend on this grouping, for instance by treating the entries up to eMetadataDate as xmp
  // and the following ones up to eFormat as dc.
  const wchar_t* names[] = {L"xmp:CreateDate", L"xmp:CreatorTool", L"xmp:ModifyDate",  L"xmp:MetadataDate",
                            L"dc:title",       L"dc:creator",      L"dc:description",  L"dc:format",
                            L"pdf:Keywords",   L"pdf:Producer",    L"xmpMM:DocumentID", L"xmpMM:InstanceID"};
  MetadataNodesToSet nodes;
  EXPECT_FALSE(nodes.bHasPdfaId);
  EXPECT_EQ(nodes.partChar, L' ');
  EXPECT_EQ(nodes.conformanceChar, L' ');
  EXPECT_EQ(nodes.pRDF, nullptr);
  EXPECT_EQ(nodes.pXmpDesc, nullptr);
  EXPECT_EQ(nodes.pDcDesc, nullptr);
  EXPECT_EQ(nodes.pPdfDesc, nullptr);
  EXPECT_EQ(nodes.pXmpMMDesc, nullptr);
  EXPECT_EQ(nodes.pPdfaIdDesc, nullptr);
  for (int i = 0; i < N::kEntryCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(nodes.entries[i].name, names[i]);
    EXPECT_EQ(nodes.entries[i].pNode, nullptr);
    EXPECT_EQ(nodes.entries[i].pDesc, nullptr);
  }

  // initNodeSet undoes a walk.
  std::unique_ptr<CQueltXmlDocument> doc;
  ASSERT_EQ(Walk(XmpMeta(kAllElements), doc, nodes), 1);
  // The reset clears the pointers and the identification but must leave the property names in
  // place, as the loop below checks. The nodes themselves belong to `doc` and are still alive at
  // this point; the record just forgets them.
  nodes.initNodeSet();
  EXPECT_FALSE(nodes.bHasPdfaId);
  EXPECT_EQ(nodes.partChar, L' ');
  EXPECT_EQ(nodes.pRDF, nullptr);
  EXPECT_EQ(nodes.pDcDesc, nullptr);
  for (int i = 0; i < N::kEntryCount; ++i) {
    EXPECT_EQ(nodes.entries[i].pNode, nullptr);
    EXPECT_EQ(nodes.entries[i].pDesc, nullptr);
    EXPECT_EQ(nodes.entries[i].name, names[i]);
  }
}

TEST(MetadataParseRecord, AllPropertiesInElementNotation) {
  MetadataNodesToSet nodes;
  std::unique_ptr<CQueltXmlDocument> doc;
  ASSERT_EQ(Walk(XmpMeta(kAllElements), doc, nodes), 1);
  // These positions follow the order of the descriptions in kAllElements; moving a description
  // there means changing the indices here.
  CQueltXmlNode* xmp = Description(nodes, 0);
  CQueltXmlNode* dc = Description(nodes, 1);
  CQueltXmlNode* pdf = Description(nodes, 2);
  CQueltXmlNode* mm = Description(nodes, 3);
  CQueltXmlNode* id = Description(nodes, 4);
  ASSERT_NE(nodes.pRDF, nullptr);
  EXPECT_EQ(nodes.pRDF->m_name, L"rdf:RDF");
  EXPECT_EQ(nodes.pXmpDesc, xmp);
  EXPECT_EQ(nodes.pDcDesc, dc);
  EXPECT_EQ(nodes.pPdfDesc, pdf);
  EXPECT_EQ(nodes.pXmpMMDesc, mm);
  EXPECT_EQ(nodes.pPdfaIdDesc, id);
  EXPECT_TRUE(nodes.bHasPdfaId);
  EXPECT_EQ(nodes.partChar, L'2');
  EXPECT_EQ(nodes.conformanceChar, L'B');

  struct Row {
    int entry;
    CQueltXmlNode* desc;
    const wchar_t* element;
  } rows[] = {
      {N::eCreateDate, xmp, L"xmp:CreateDate"},    {N::eCreatorTool, xmp, L"xmp:CreatorTool"},
      {N::eModifyDate, xmp, L"xmp:ModifyDate"},    {N::eMetadataDate, xmp, L"xmp:MetadataDate"},
      {N::eTitle, dc, L"dc:title"},                {N::eCreator, dc, L"dc:creator"},
      {N::eDescription, dc, L"dc:description"},    {N::eFormat, dc, L"dc:format"},
      {N::eKeywords, pdf, L"pdf:Keywords"},        {N::eProducer, pdf, L"pdf:Producer"},
      {N::eDocumentID, mm, L"xmpMM:DocumentID"},   {N::eInstanceID, mm, L"xmpMM:InstanceID"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.entry);
    const auto& e = nodes.entries[r.entry];
    ASSERT_NE(e.pNode, nullptr);
    EXPECT_EQ(e.pNode->m_name, r.element);
    // In element notation pNode is the property element and pDesc the description around it, so
    // the two differ. In attribute notation both point to the description, and comparing them is
    // how a reader of the record can tell which notation was used.
    EXPECT_EQ(e.pNode->m_pParent, r.desc);
    EXPECT_EQ(e.pDesc, r.desc);
  }
}

TEST(MetadataParseRecord, BareRdfRootParsesLikeWrappedOne) {
  const std::string body = std::string("<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">") +
                           kAllElements + "</rdf:RDF>";
  MetadataNodesToSet wrapped, bare;
  std::unique_ptr<CQueltXmlDocument> d1, d2;
  ASSERT_EQ(Walk(XmpMeta(kAllElements), d1, wrapped), 1);
  ASSERT_EQ(Walk(body, d2, bare), 1);
  // Without the x:xmpmeta wrapper the root itself is the rdf:RDF node, whereas in the wrapped
  // packet it is found one level below the root.
  EXPECT_EQ(bare.pRDF, d2->GetRoot());
  EXPECT_TRUE(bare.bHasPdfaId);
  for (int i = 0; i < N::kEntryCount; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(bare.entries[i].pNode, nullptr);
    // The two records point into two separate trees, so equal pointers cannot be expected. Name
    // and text are compared instead.
    EXPECT_EQ(bare.entries[i].pNode->m_name, wrapped.entries[i].pNode->m_name);
    EXPECT_EQ(GetTextNode(bare.entries[i].pNode), GetTextNode(wrapped.entries[i].pNode));
  }
}

TEST(MetadataParseRecord, UnexpectedShapesGiveZero) {
  // Element names are checked as written. A wrapper other than x:xmpmeta is refused even when it
  // holds an rdf:RDF, and "rdf:rdf" is refused because the comparison respects letter case.
  struct Row {
    const char* label;
    std::string xml;
  } rows[] = {
      {"empty x:xmpmeta", "<x:xmpmeta/>"},
      {"other root", "<foo><rdf:RDF/></foo>"},
      {"other first child", "<x:xmpmeta><rdf:rdf/></x:xmpmeta>"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    MetadataNodesToSet nodes;
    std::unique_ptr<CQueltXmlDocument> doc;
    EXPECT_EQ(Walk(r.xml, doc, nodes), 0);
    EXPECT_EQ(nodes.pRDF, nullptr);
    EXPECT_EQ(nodes.pXmpDesc, nullptr);
    EXPECT_EQ(nodes.pDcDesc, nullptr);
    EXPECT_EQ(nodes.pPdfDesc, nullptr);
    EXPECT_EQ(nodes.pXmpMMDesc, nullptr);
    EXPECT_EQ(nodes.pPdfaIdDesc, nullptr);
    // When rdf:RDF is not found nothing has been recorded yet, so the record stays as it was when
    // fresh. A zero result from further into the walk is different, as it can leave a partly
    // filled record.
    for (const auto& e : nodes.entries) EXPECT_EQ(e.pNode, nullptr);
  }
}

TEST(MetadataParseRecord, NoDocumentOrNoRootGivesZero) {
  MetadataNodesToSet nodes;
  EXPECT_EQ(CMetadataHelperBase::ParseMetadata(nullptr, &nodes), 0);
  // Three ways of having no tree: a null document, a document that was never loaded, and one whose
  // unclosed element leaves GetRoot null. They all give 0 and leave pRDF unset.
  CQueltXmlDocument empty;
  EXPECT_EQ(CMetadataHelperBase::ParseMetadata(&empty, &nodes), 0);
  auto broken = ParseXml("<x:xmpmeta>");
  EXPECT_EQ(broken->GetRoot(), nullptr);
  EXPECT_EQ(CMetadataHelperBase::ParseMetadata(broken.get(), &nodes), 0);
  EXPECT_EQ(nodes.pRDF, nullptr);
  EXPECT_EQ(CMetadataHelperBase::ParseMetadata(broken.get(), nullptr), 0);
}

TEST(MetadataParseRecord, EmptyRdfGivesOne) {
  MetadataNodesToSet nodes;
  std::unique_ptr<CQueltXmlDocument> doc;
  // An rdf:RDF without descriptions is a valid, empty packet and gives 1, unlike an empty
  // x:xmpmeta, which gives 0. With no namespace declared by a description there is nothing to fall
  // back on, so pDesc stays null in every entry.
  EXPECT_EQ(Walk(XmpMeta(""), doc, nodes), 1);
  EXPECT_NE(nodes.pRDF, nullptr);
  for (const auto& e : nodes.entries) {
    EXPECT_EQ(e.pNode, nullptr);
    EXPECT_EQ(e.pDesc, nullptr);
  }
}

TEST(MetadataParseRecord, NonDescriptionChildEndsTheWalk) {
  const std::string dc =
      "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:format>f</dc:format></rdf:Description>";
  const std::string pdf =
      "<rdf:Description xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"><pdf:Producer>p</pdf:Producer></rdf:Description>";
  // Another element and plain text both end the walk. Comments and processing instructions do not;
  // CommentsAndInstructionsAreSkipped covers those.
  const char* separators[] = {"<rdf:Bag/>", "text"};
  for (const char* sep : separators) {
    SCOPED_TRACE(sep);
    MetadataNodesToSet nodes;
    std::unique_ptr<CQueltXmlDocument> doc;
    // The zero result does not roll anything back. The dc description before the separator stays
    // recorded and the pdf one after it is not reached, so a caller must check the result before
    // treating missing entries as absent from the packet.
    EXPECT_EQ(Walk(XmpMeta(dc + sep + pdf), doc, nodes), 0);
    EXPECT_EQ(nodes.pDcDesc, Description(nodes, 0));
    ASSERT_NE(nodes.entries[N::eFormat].pNode, nullptr);
    EXPECT_EQ(nodes.pPdfDesc, nullptr);
    EXPECT_EQ(nodes.entries[N::eProducer].pNode, nullptr);
    EXPECT_EQ(nodes.entries[N::eProducer].pDesc, nullptr);
    // Defaults are filled even for a failed walk.
    EXPECT_EQ(nodes.entries[N::eTitle].pDesc, nodes.pDcDesc);
  }
}

TEST(MetadataParseRecord, LaterOccurrenceWins) {
  const std::string xml = XmpMeta(
      "<rdf:Description xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"><pdf:Producer>first</pdf:Producer>"
      "</rdf:Description>"
      "<rdf:Description xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" pdf:Producer=\"second\"/>"
      "<rdf:Description xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"><pdf:Keywords>k</pdf:Keywords>"
      "</rdf:Description>");
  MetadataNodesToSet nodes;
  std::unique_ptr<CQueltXmlDocument> doc;
  ASSERT_EQ(Walk(xml, doc, nodes), 1);
  // The last description declaring the namespace is the namespace's home,
  // while each property stays with the description that holds it.
  EXPECT_EQ(nodes.pPdfDesc, Description(nodes, 2));
  // The attribute in the second description replaces the element in the first because it is met
  // later, not because of its notation. pNode is therefore the description itself and no longer
  // the pdf:Producer element that was recorded first.
  EXPECT_EQ(nodes.entries[N::eProducer].pNode, Description(nodes, 1));
  EXPECT_EQ(nodes.entries[N::eProducer].pDesc, Description(nodes, 1));
  EXPECT_EQ(nodes.entries[N::eKeywords].pDesc, Description(nodes, 2));
}

TEST(MetadataParseRecord, MissingPropertiesGetNamespaceDescription) {
  const std::string xml = XmpMeta(
      "<rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"/>"
      "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\"/>");
  MetadataNodesToSet nodes;
  std::unique_ptr<CQueltXmlDocument> doc;
  ASSERT_EQ(Walk(xml, doc, nodes), 1);
  for (int i = 0; i < N::kEntryCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(nodes.entries[i].pNode, nullptr);
    // Entries 0 to 3 belong to xmp and 4 to 7 to dc, and both namespaces are declared by a
    // description here. Entries 8 to 11 belong to pdf and xmpMM, which no description declares, so
    // their pDesc stays null.
    CQueltXmlNode* expected = i <= N::eMetadataDate ? Description(nodes, 0) : i <= N::eFormat ? Description(nodes, 1)
                                                                                              : nullptr;
    EXPECT_EQ(nodes.entries[i].pDesc, expected);
  }
}

// --- Description checks ------------------------------------------------------------

TEST(MetadataParseDescription, XmpChildMatchedByLocalName) {
  const std::string xml = XmpMeta(
      "<rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:xap=\"http://ns.adobe.com/xap/1.0/\">"
      "<xap:CreateDate>2001-01-01</xap:CreateDate><foo:MetadataDate>x</foo:MetadataDate>"
      "<xmp:Other>o</xmp:Other></rdf:Description>"
      "<rdf:Description xmlns:xapMM=\"http://ns.adobe.com/xap/1.0/mm/\"><xapMM:DocumentID>d</xapMM:DocumentID>"
      "</rdf:Description>");
  MetadataNodesToSet nodes;
  std::unique_ptr<CQueltXmlDocument> doc;
  ASSERT_EQ(Walk(xml, doc, nodes), 1);
  ASSERT_NE(nodes.entries[N::eCreateDate].pNode, nullptr);
  EXPECT_EQ(nodes.entries[N::eCreateDate].pNode->m_name, L"xap:CreateDate");
  ASSERT_NE(nodes.entries[N::eMetadataDate].pNode, nullptr);
  // The description does not declare the prefix foo, yet the child is recorded by its local name,
  // and the node keeps the name it was written with. Code that edits the property must use the
  // node's own name rather than assume "xmp:MetadataDate".
  EXPECT_EQ(nodes.entries[N::eMetadataDate].pNode->m_name, L"foo:MetadataDate");
  EXPECT_EQ(nodes.entries[N::eCreatorTool].pNode, nullptr);
  EXPECT_EQ(nodes.pXmpMMDesc, Description(nodes, 1));
  ASSERT_NE(nodes.entries[N::eDocumentID].pNode, nullptr);
  EXPECT_EQ(nodes.entries[N::eDocumentID].pNode->m_name, L"xapMM:DocumentID");
}

TEST(MetadataParseDescription, AttributeNotation) {
  // No namespace declarations at all: attribute notation needs none.
  const std::string xml = XmpMeta(
      "<rdf:Description rdf:about=\"\" xmp:ModifyDate=\"2001\" xap:CreatorTool=\"t\" pdf:Keywords=\"k\""
      " pdfx:Producer=\"not pdf\" xapMM:InstanceID=\"i\" dc:format=\"application/pdf\"/>");
  MetadataNodesToSet nodes;
  std::unique_ptr<CQueltXmlDocument> doc;
  ASSERT_EQ(Walk(xml, doc, nodes), 1);
  CQueltXmlNode* d = Description(nodes, 0);
  // Recording depends on the prefix as well as the local name: xap and xapMM are taken like xmp
  // and xmpMM, but pdfx:Producer is not taken for pdf:Producer. dc:format is not recorded from an
  // attribute at all, although it is recorded as an element.
  struct Row {
    int entry;
    bool recorded;
  } rows[] = {
      {N::eModifyDate, true}, {N::eCreatorTool, true}, {N::eKeywords, true}, {N::eInstanceID, true},
      {N::eProducer, false},  {N::eFormat, false},     {N::eCreateDate, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.entry);
    EXPECT_EQ(nodes.entries[r.entry].pNode, r.recorded ? d : nullptr);
    EXPECT_EQ(nodes.entries[r.entry].pDesc, r.recorded ? d : nullptr);
  }
  // Only an xmlns declaration makes a description the home of a namespace; carrying xmp properties
  // does not. That is also why the absent eCreateDate above has no pDesc to fall back on.
  EXPECT_EQ(nodes.pXmpDesc, nullptr);
}

TEST(MetadataParseDescription, DeclarationOnRdfCounts) {
  // The rdf prefix is bound to "r" and the walk still succeeds, so rdf:RDF and rdf:Description are
  // recognised by their written names and not by their namespace.
  const std::string xml =
      "<x:xmpmeta><rdf:RDF xmlns:rdf=\"r\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">"
      "<rdf:Description rdf:about=\"\"><xmp:CreateDate>2001</xmp:CreateDate></rdf:Description>"
      "</rdf:RDF></x:xmpmeta>";
  MetadataNodesToSet nodes;
  std::unique_ptr<CQueltXmlDocument> doc;
  ASSERT_EQ(Walk(xml, doc, nodes), 1);
  // No description declares the namespace itself: none is its home.
  EXPECT_EQ(nodes.pXmpDesc, nullptr);
  ASSERT_NE(nodes.entries[N::eCreateDate].pNode, nullptr);
  EXPECT_EQ(nodes.entries[N::eCreateDate].pNode->m_name, L"xmp:CreateDate");
  // A property that was found takes the description it stands in, with or without a home for its
  // namespace. The home matters just for entries that were not found.
  EXPECT_EQ(nodes.entries[N::eCreateDate].pDesc, Description(nodes, 0));
}

TEST(MetadataParseDescription, EmptyDcDescriptionStopsTheDcWalk) {
  // The order inside the first description is the point of the test: dc:format stands before the
  // empty dc:description, dc:title and pdf:Producer after it. The second description is there to
  // show that the following ones are skipped as well.
  const std::string xml = XmpMeta(
      "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">"
      "<dc:format>f</dc:format><dc:description/><dc:title><rdf:Alt><rdf:li>t</rdf:li></rdf:Alt></dc:title>"
      "<pdf:Producer>p</pdf:Producer></rdf:Description>"
      "<rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"><xmp:CreatorTool>c</xmp:CreatorTool>"
      "</rdf:Description>");
  MetadataNodesToSet nodes;
  std::unique_ptr<CQueltXmlDocument> doc;
  EXPECT_EQ(Walk(xml, doc, nodes), 0);
  EXPECT_NE(nodes.entries[N::eFormat].pNode, nullptr);
  // The empty element itself is recorded, so a setter does not add another.
  EXPECT_NE(nodes.entries[N::eDescription].pNode, nullptr);
  EXPECT_EQ(nodes.entries[N::eTitle].pNode, nullptr);
  // The description's declarations count; its properties after the empty
  // element are not read.
  EXPECT_EQ(nodes.pPdfDesc, Description(nodes, 0));
  EXPECT_EQ(nodes.entries[N::eProducer].pNode, nullptr);
  // The zero result ends the walk over descriptions.
  EXPECT_EQ(nodes.pXmpDesc, nullptr);
  EXPECT_EQ(nodes.entries[N::eCreatorTool].pNode, nullptr);
}

TEST(MetadataParseDescription, IdentificationValues) {
  struct Row {
    const char* label;
    std::string desc;
    // Result and hasId answer different questions. The result is 0 when a value is present but not
    // acceptable, while hasId needs both a part and a conformance. So "part only" gives 1 with
    // hasId false, and "conformance b" gives 0.
    int result;
    bool hasId;
    wchar_t part;        // fields record
    // A blank means that no value was accepted. What was accepted before a bad value is kept: in
    // "conformance AB" the part stays '1', whereas in "part 5" the conformance after the bad part
    // is not read and both fields stay blank.
    wchar_t conformance;
  } rows[] = {
      {"elements 2 B", "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>", 1, true, L'2', L'B'},
      {"elements 3 U", "<pdfaid:conformance>U</pdfaid:conformance><pdfaid:part>3</pdfaid:part>", 1, true, L'3', L'U'},
      {"elements 1 A", "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>A</pdfaid:conformance>", 1, true, L'1', L'A'},
      {"part 4 F", "<pdfaid:part>4</pdfaid:part><pdfaid:conformance>F</pdfaid:conformance>", 1, true, L'4', L'F'},
      {"part 4 E", "<pdfaid:part>4</pdfaid:part><pdfaid:conformance>E</pdfaid:conformance>", 1, true, L'4', L'E'},
      {"part 4 alone", "<pdfaid:part>4</pdfaid:part><pdfaid:rev>2020</pdfaid:rev>", 1, false, L'4', L' '},
      {"part 5", "<pdfaid:part>5</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>", 0, false, L' ', L' '},
      {"part 245", "<pdfaid:part>245</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>", 0, false, L' ', L' '},
      {"part 0", "<pdfaid:part>0</pdfaid:part>", 0, false, L' ', L' '},
      {"part 12", "<pdfaid:part>12</pdfaid:part>", 0, false, L' ', L' '},
      {"part with blank", "<pdfaid:part> 1</pdfaid:part>", 0, false, L' ', L' '},
      {"conformance b", "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>b</pdfaid:conformance>", 0, false, L'1', L' '},
      {"conformance AB", "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>AB</pdfaid:conformance>", 0, false, L'1',
       L' '},
      {"part only", "<pdfaid:part>2</pdfaid:part><pdfaid:amd>2005</pdfaid:amd>", 1, false, L'2', L' '},
      {"empty part element", "<pdfaid:part/><pdfaid:conformance>B</pdfaid:conformance>", 0, false, L' ', L' '},
      {"part holding a comment", "<pdfaid:part><!--1--></pdfaid:part>", 0, false, L' ', L' '},
      {"part holding an element", "<pdfaid:part><x>1</x></pdfaid:part>", 0, false, L' ', L' '},
      {"empty conformance element", "<pdfaid:part>1</pdfaid:part><pdfaid:conformance></pdfaid:conformance>", 0,
       false, L'1', L' '},
      {"part in CDATA", "<pdfaid:part><![CDATA[3]]></pdfaid:part><pdfaid:conformance>A</pdfaid:conformance>", 1, true,
       L'3', L'A'},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    auto doc = ParseXml("<rdf:Description xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">" + r.desc +
                        "</rdf:Description>");
    ASSERT_NE(doc->GetRoot(), nullptr);
    MetadataNodesToSet nodes;
    // Created anew for each row, because CheckRDFDescription adds to the fields it is given; a
    // shared object would carry the part of one row into the next.
    CMetadataHelperBase::CDescriptionFields fields;
    EXPECT_EQ(CMetadataHelperBase::CheckRDFDescription(&nodes, doc->GetRoot(), fields), r.result);
    EXPECT_EQ(fields.bPdfaId, r.hasId);
    EXPECT_EQ(fields.partChar, r.part);
    EXPECT_EQ(fields.conformanceChar, r.conformance);
    // Holds for the rows with result 0 too, since the declaration has been noted before a bad
    // value ends the check.
    EXPECT_EQ(nodes.pPdfaIdDesc, doc->GetRoot());
  }
}

TEST(MetadataParseDescription, InvalidIdentificationAttributeStopsAttributeWalk) {
  // Attribute order matters here. The part is accepted, the lower-case conformance is refused, and
  // xmp:CreateDate comes after it and so is not recorded. The pdf declaration is written last of
  // all to show that it is still picked up.
  auto doc = ParseXml(
      "<rdf:Description pdfaid:part=\"1\" pdfaid:conformance=\"a\" xmp:CreateDate=\"2001\""
      " xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"/>");
  MetadataNodesToSet nodes;
  CMetadataHelperBase::CDescriptionFields fields;
  EXPECT_EQ(CMetadataHelperBase::CheckRDFDescription(&nodes, doc->GetRoot(), fields), 0);
  EXPECT_EQ(fields.partChar, L'1');
  EXPECT_EQ(fields.conformanceChar, L' ');
  EXPECT_FALSE(fields.bPdfaId);
  EXPECT_EQ(nodes.entries[N::eCreateDate].pNode, nullptr);
  // The declarations are read before the properties.
  EXPECT_EQ(nodes.pPdfDesc, doc->GetRoot());
}

TEST(MetadataParseDescription, IdentificationAttributesInOneDescription) {
  // Conformance comes before part, so the flag cannot depend on their order. The description does
  // not declare pdfaid either: the usual prefix is accepted without a declaration, while one bound
  // to a different namespace is ignored, as ReadByNamespace shows.
  auto doc = ParseXml("<rdf:Description pdfaid:conformance=\"U\" pdfaid:part=\"3\"/>");
  MetadataNodesToSet nodes;
  CMetadataHelperBase::CDescriptionFields fields;
  EXPECT_EQ(CMetadataHelperBase::CheckRDFDescription(&nodes, doc->GetRoot(), fields), 1);
  EXPECT_TRUE(fields.bPdfaId);
  EXPECT_EQ(fields.partChar, L'3');
  EXPECT_EQ(fields.conformanceChar, L'U');
  EXPECT_EQ(nodes.pPdfaIdDesc, nullptr);  // no declaration on the description
}

TEST(MetadataParseDescription, PartAndConformanceInDifferentDescriptions) {
  const std::string xml = XmpMeta(
      "<rdf:Description xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"><pdfaid:part>2</pdfaid:part>"
      "</rdf:Description>"
      "<rdf:Description xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"><pdfaid:conformance>B</pdfaid:conformance>"
      "</rdf:Description>");
  auto doc = ParseXml(xml);
  MetadataNodesToSet nodes;
  // One object is passed to both checks, and that is what joins the two halves: the first call
  // stores part '2', the second adds 'B' and completes the identification. Two separate objects
  // would each hold half of it.
  CMetadataHelperBase::CDescriptionFields fields;
  CQueltXmlNode* rdf = doc->GetRoot()->m_pFirstChild;
  EXPECT_EQ(CMetadataHelperBase::CheckRDFDescription(&nodes, rdf->m_pFirstChild, fields), 1);
  EXPECT_EQ(CMetadataHelperBase::CheckRDFDescription(&nodes, rdf->m_pFirstChild->m_pNext, fields), 1);
  EXPECT_EQ(fields.partChar, L'2');
  EXPECT_EQ(fields.conformanceChar, L'B');
  // The identification does not depend on how descriptions are laid out.
  EXPECT_TRUE(fields.bPdfaId);

  MetadataNodesToSet walked;
  EXPECT_EQ(CMetadataHelperBase::ParseMetadata(doc.get(), &walked), 1);
  EXPECT_TRUE(walked.bHasPdfaId);
  EXPECT_EQ(walked.partChar, L'2');
  EXPECT_EQ(walked.conformanceChar, L'B');
  // Both descriptions declare pdfaid, and the later one becomes the home, by the same rule as for
  // the other namespaces. The part itself stands in the first description.
  EXPECT_EQ(walked.pPdfaIdDesc, rdf->m_pFirstChild->m_pNext);
}

TEST(MetadataParseDescription, FlagsForXmpAndMediaManagement) {
  struct Row {
    const char* attrs;
    bool xmp;
    bool xmpMM;
  } rows[] = {
      {"xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"", true, false},
      {"xmlns:xap=\"http://ns.adobe.com/xap/1.0/\"", true, false},
      {"xmlns:x2=\"http://ns.adobe.com/xap/1.0/\"", true, false},
      {"xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\"", false, true},
      {"xmlns:xapMM=\"http://ns.adobe.com/xap/1.0/mm/\"", false, true},
      // A declaration is judged by its namespace, not by its prefix.
      {"xmlns:xmp=\"a\"", false, false},
      {"xmlns:xmpMM=\"a\"", false, false},
      {"xmp:CreateDate=\"2001\"", false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.attrs);
    auto doc = ParseXml(std::string("<rdf:Description ") + r.attrs + "/>");
    MetadataNodesToSet nodes;
    CMetadataHelperBase::CDescriptionFields fields;
    // Each row gives 1, even where the prefix is bound to "a": an unknown namespace is not an
    // error and merely leaves the flags unset. The last row shows that using an xmp property does
    // not set bXmp; a declaration is needed.
    EXPECT_EQ(CMetadataHelperBase::CheckRDFDescription(&nodes, doc->GetRoot(), fields), 1);
    EXPECT_EQ(fields.bXmp, r.xmp);
    EXPECT_EQ(fields.bXmpMM, r.xmpMM);
  }
}

// The identification and the standard properties are read by the namespace
// their prefix is bound to where they stand, whatever the prefix and
// wherever it is declared.
TEST(MetadataParseDescription, ReadByNamespace) {
  const std::string id = "http://www.aiim.org/pdfa/ns/id/";
  struct Row {
    const char* label;
    std::string xml;
    bool hasId;
    wchar_t part;
    bool producer;  // pdf:Producer recorded
  } rows[] = {
      {"another prefix",
       XmpMeta("<rdf:Description xmlns:a=\"" + id + "\"><a:part>2</a:part><a:conformance>U</a:conformance>"
               "</rdf:Description>"),
       true, L'2', false},
      {"another prefix as attributes",
       XmpMeta("<rdf:Description xmlns:a=\"" + id + "\" a:part=\"3\" a:conformance=\"A\"/>"), true, L'3', false},
      {"usual prefix bound elsewhere",
       XmpMeta("<rdf:Description xmlns:pdfaid=\"http://example.com/id/\"><pdfaid:part>2</pdfaid:part>"
               "<pdfaid:conformance>B</pdfaid:conformance></rdf:Description>"),
       false, L' ', false},
      {"declared on x:xmpmeta",
       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" xmlns:pdfaid=\"" + id +
           "\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"><rdf:RDF><rdf:Description pdf:Producer=\"P\">"
           "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance></rdf:Description></rdf:RDF>"
           "</x:xmpmeta>",
       true, L'1', true},
      {"declared on the property element",
       XmpMeta("<rdf:Description><pdf:Producer xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">P</pdf:Producer>"
               "</rdf:Description>"),
       false, L' ', true},
      {"pdf prefix bound elsewhere",
       XmpMeta("<rdf:Description xmlns:pdf=\"http://example.com/pdf/\"><pdf:Producer>P</pdf:Producer>"
               "</rdf:Description>"),
       false, L' ', false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    MetadataNodesToSet nodes;
    std::unique_ptr<CQueltXmlDocument> doc;
    // A usual prefix bound to some other namespace does not make the packet invalid. Its part and
    // conformance are simply someone else's properties, so the walk gives 1 and the identification
    // stays blank.
    ASSERT_EQ(Walk(r.xml, doc, nodes), 1);
    EXPECT_EQ(nodes.bHasPdfaId, r.hasId);
    EXPECT_EQ(nodes.partChar, r.part);
    // The binding is looked up from the property outwards. It is found on the pdf:Producer element
    // itself in one row, and two levels above the description, on x:xmpmeta, in another.
    EXPECT_EQ(nodes.entries[N::eProducer].pNode != nullptr, r.producer);
  }
}

// Comments and processing instructions between and inside descriptions are
// skipped as RDF skips them.
TEST(MetadataParseRecord, CommentsAndInstructionsAreSkipped) {
  // The extra nodes stand before rdf:RDF inside the wrapper, before the first description and
  // after the last one. rdf:RDF therefore has to be found as the first child that counts, not
  // simply as the first child.
  const std::string xml =
      "<x:xmpmeta><!--a--><?pi b?><rdf:RDF><!--c-->" + std::string(kAllElements) + "<?pi d?><!--e--></rdf:RDF>"
      "</x:xmpmeta>";
  MetadataNodesToSet nodes;
  std::unique_ptr<CQueltXmlDocument> doc;
  ASSERT_EQ(Walk(xml, doc, nodes), 1);
  for (int i = 0; i < N::kEntryCount; ++i) EXPECT_NE(nodes.entries[i].pNode, nullptr) << i;
  EXPECT_TRUE(nodes.bHasPdfaId);
}

// --- Packets from real files ------------------------------------------------------------

TEST(MetadataParseSamples, StandardPropertiesOfCorpusPackets) {
  // A null string marks a property that the packet does not have, for which the getter must return
  // false. An empty string would instead mean a property that is present without text.
  struct Row {
    const char* id;
    int result;
    wchar_t part;
    wchar_t conformance;
    const wchar_t* author;
    const wchar_t* title;
    const wchar_t* subject;
    const wchar_t* creatorTool;
    const wchar_t* producer;
    const wchar_t* keywords;
    const wchar_t* createDate;  // raw XMP text, null when absent
  } rows[] = {
      {"vp-1b-6-7-3-t05-pass-a", 1, L'1', L'B', L"veraPDF Consortium", L"Test title", L"Test description",
       L"veraPDF Test Builder", L"veraPDF Test Builder 1.0 ", L"Test keywords", L"2015-03-10T17:19:21+01:00"},
      {"vp-2b-6-6-2-3-1-t05-pass-l", 1, L'2', L'B', L"veraPDF Consortium", nullptr, nullptr, L"veraPDF Test Builder",
       L"veraPDF Test Builder 1.0 ", nullptr, L"2016-02-01T13:19:21+01:00"},
      {"vp-1b-6-7-8-t05-fail-a", 1, L'1', L'B', nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
       L"2009-03-13T22:06:10+01:00"},
      {"bfo-pdfa2-6-8-t03-fail", 1, L'2', L'B', nullptr, nullptr, nullptr, nullptr,
       L"http://bfo.com/products/pdf?version=null", nullptr, L"2013-11-15T08:48:51Z"},
      // One description declares every namespace and uses attribute notation.
      {"vp-2a-6-2-11-7-3-t01-pass-c", 1, L'2', L'A', L"veraPDF Consortium", nullptr, nullptr, L"veraPDF Test Builder",
       L"veraPDF Test Builder 1.0", nullptr, L"2016-03-14T17:19:21+01:00"},
      // A byte-order mark before the header.
      {"vp-1b-6-7-2-t07-pass-a", 1, L'1', L'B', L"veraPDF Consortium", nullptr, nullptr, L"veraPDF Test Builder",
       L"veraPDF Test Builder 1.0 ", nullptr, L"2016-02-01T13:19:21+01:00"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    const std::string bytes = pdfxmp_test::ReadXmpSample(r.id);
    // Stops on a sample that could not be read, before an empty input reaches the parser. ASSERT
    // leaves the whole test, so the remaining rows are not run after such a failure.
    ASSERT_FALSE(bytes.empty());
    auto doc = ParseXml(bytes);
    ASSERT_NE(doc->GetRoot(), nullptr);
    MetadataNodesToSet nodes;
    // The result says whether the walk could read the packet, not whether the file conforms: the
    // samples with "fail" in their id also give 1 and a full identification.
    EXPECT_EQ(CMetadataHelperBase::ParseMetadata(doc.get(), &nodes), r.result);
    EXPECT_TRUE(nodes.bHasPdfaId);
    EXPECT_EQ(nodes.partChar, r.part);
    EXPECT_EQ(nodes.conformanceChar, r.conformance);

    // The getters share one signature, so a single helper covers all six. Starting from "unset"
    // also checks that a getter returning false leaves the caller's string untouched.
    auto check = [&](const char* what, bool (*get)(MetadataNodesToSet&, std::wstring&), const wchar_t* expected) {
      SCOPED_TRACE(what);
      std::wstring value = L"unset";
      EXPECT_EQ(get(nodes, value), expected != nullptr);
      EXPECT_EQ(value, expected ? expected : L"unset");
    };
    check("author", GetAuthor, r.author);
    check("title", GetTitle, r.title);
    check("subject", GetSubject, r.subject);
    // GetCreator reads the creator tool, that is the program, while the person or body behind
    // dc:creator comes from GetAuthor. The first row keeps them apart: "veraPDF Test Builder"
    // against "veraPDF Consortium".
    check("creator tool", GetCreator, r.creatorTool);
    // Values come back without trimming; several rows expect the blank at the end of "veraPDF Test
    // Builder 1.0 ".
    check("producer", GetProducer, r.producer);
    check("keywords", GetKeywords, r.keywords);

    const auto& cd = nodes.entries[N::eCreateDate];
    ASSERT_NE(cd.pNode, nullptr);
    // Equal pointers mean attribute notation, where the date has to be looked up by name on the
    // description. Otherwise pNode is the element and its text is the date, and the name is not
    // used.
    std::wstring name = cd.pNode == cd.pDesc ? L"xmp:CreateDate" : L"";
    EXPECT_EQ(cd.pNode == cd.pDesc ? GetPropertyAttrubute(cd.pNode, name) : GetTextNode(cd.pNode), r.createDate);
  }
}

TEST(MetadataParseSamples, LaterXmpDescriptionBecomesNamespaceHome) {
  // Two descriptions declare xmp: the first carries the dates as attributes,
  // the second only xmp:Identifier.
  auto doc = ParseXml(pdfxmp_test::ReadXmpSample("vp-1b-6-7-2-t07-pass-j"));
  ASSERT_NE(doc->GetRoot(), nullptr);
  MetadataNodesToSet nodes;
  EXPECT_EQ(CMetadataHelperBase::ParseMetadata(doc.get(), &nodes), 1);
  // The positions 1 and 4 count every child of rdf:RDF, since Description does not filter by node
  // type.
  CQueltXmlNode* first = Description(nodes, 1);
  CQueltXmlNode* second = Description(nodes, 4);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(nodes.pXmpDesc, second);
  EXPECT_EQ(nodes.entries[N::eCreateDate].pNode, first);
  EXPECT_EQ(nodes.entries[N::eModifyDate].pDesc, first);
  // The packet has no MetadataDate, so its entry falls back to the namespace home, the second
  // description, while CreateDate and ModifyDate stay with the first. Entries of one namespace can
  // thus point to different descriptions.
  EXPECT_EQ(nodes.entries[N::eMetadataDate].pNode, nullptr);
  EXPECT_EQ(nodes.entries[N::eMetadataDate].pDesc, second);
  std::wstring tool;
  EXPECT_TRUE(GetCreator(nodes, tool));
  EXPECT_EQ(tool, L"veraPDF Test Builder");
}

TEST(MetadataParseSamples, TemplateResourceWalksCleanly) {
  // The directory comes from a macro that the build must define, and the path is joined with a
  // forward slash.
  auto doc = ParseXml(pdfxmp_test::ReadFileBytes(std::string(PDFXMP_RESOURCES_DIR) + "/metadata.xml"));
  ASSERT_NE(doc->GetRoot(), nullptr);
  MetadataNodesToSet nodes;
  EXPECT_NE(CMetadataHelperBase::ParseMetadata(doc.get(), &nodes), 0);
  EXPECT_NE(nodes.pRDF, nullptr);
  // The template has to declare these four namespaces on descriptions. Without one of them, its
  // absent properties would be left with a null pDesc. The pdfaid home is not checked here.
  EXPECT_NE(nodes.pXmpDesc, nullptr);
  EXPECT_NE(nodes.pDcDesc, nullptr);
  EXPECT_NE(nodes.pPdfDesc, nullptr);
  EXPECT_NE(nodes.pXmpMMDesc, nullptr);
}

}  // namespace
