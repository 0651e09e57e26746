// Property parsing: the walk over every rdf:Description of a packet (its
// attributes, its properties in both notations, structured values, nested
// descriptions, the rewrites to one notation), the notation helpers, the
// missing-property hook of the validating helper, deep nesting and every
// packet fixture in fixing mode.
#include <dirent.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"
#include "schema_test_support.h"

namespace {

namespace ids = pdfxmp::ids;
using pdfxmp_test::Finding;
using pdfxmp_test::Findings;
using pdfxmp_test::Issue;
using pdfxmp_test::XmpMeta;

// The string starts with a space, and so do the other namespace constants, so it can be appended
// straight after another attribute of a start tag.
const char kDc[] = " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";
// The stEvt and stRef declarations travel with xmpMM because the structured values tested under
// xmpMM:History and xmpMM:DerivedFrom take their fields from those two namespaces.
const char kXmpMM[] =
    " xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\" xmlns:stEvt=\"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#\""
    " xmlns:stRef=\"http://ns.adobe.com/xap/1.0/sType/ResourceRef#\"";

// A served validating helper, the test's predefined schemas and one packet:
// its extension schemas are read, then every top-level description is
// walked as the packet parse does it (a description whose walk says so is
// removed in fixing mode).
class PropertyParsing : public ::testing::Test {
 protected:
  // Takes bare descriptions and wraps them in a packet envelope; a test that already holds a whole
  // packet calls ParsePacket directly.
  void Parse(const std::string& descriptions, bool fixing) { ParsePacket(XmpMeta(descriptions), fixing); }

  // One fixture object walks many packets in a row, so findings and RDF state of the previous one
  // are dropped before the new document replaces the old tree that m_rdf points into. A packet the
  // loader refuses fails the assertion, which ends this function but not the test that called it.
  void ParsePacket(const std::string& packet, bool fixing) {
    m_host.helper.ClearFindings();
    m_host.helper.m_rdf.Reset();
    m_host.Serve(fixing);
    m_doc = pdfxmp_test::ParseXml(packet);
    ASSERT_NE(m_doc->GetRoot(), nullptr);
    m_results.clear();
    RunWalks(*m_doc, fixing);
  }

  // Walks a tree that is already loaded, so a test can run it a second time over a repaired
  // document. The descriptions are collected into a vector before the loop, which lets the loop
  // remove one from the tree without losing its place.
  void RunWalks(CQueltXmlDocument& doc, bool fixing) {
    std::vector<CQueltXmlNode*> descriptions = pdfxmp_test::TopLevelDescriptions(doc);
    // The RDF element is reached as the parent of the first top-level description. With no
    // description there is nothing to take it from, and the pointer is left as the caller's reset
    // left it.
    if (!descriptions.empty()) m_host.helper.m_rdf.m_pRDFNode = descriptions.front()->m_pParent;
    // The schemas of all descriptions are read before the first walk, so a property can be checked
    // against an extension schema wherever in the packet its carrier stands.
    pdfxmp_test::ParseAllExtensionSchemas(doc);
    for (CQueltXmlNode* desc : descriptions) {
      // A result of false means the description should go. It is recorded in both modes, but the
      // node is taken out only when fixing, after its own walk has finished with it.
      const bool keep = XMPSchemas().ParsePropertyDescription(desc, nullptr, false);
      m_results.push_back(keep);
      if (!keep && fixing) XMPSchemas().RemoveNode(desc);
    }
  }

  Findings& findings() { return m_host.helper.findings; }
  CXMPSchemas::CRDFStructure& rdf() { return m_host.helper.m_rdf; }
  std::string Serialized() { return pdfxmp_test::Serialize(*m_doc); }
  // The serialised content of the rdf:RDF element (empty when it has
  // none).
  std::string Body() {
    // Cuts the text between the end of the first rdf:RDF start tag and the last rdf:RDF end tag. A
    // self-closing rdf:RDF has no end tag, so a packet that lost its last description yields an
    // empty string, which is what rows expecting nothing compare with.
    const std::string all = Serialized();
    const size_t open = all.find("<rdf:RDF");
    const size_t end = all.rfind("</rdf:RDF>");
    if (open == std::string::npos || end == std::string::npos) return std::string();
    // The search for the closing bracket begins at the tag itself, so the namespace declarations
    // on rdf:RDF stay out of the result and expected texts need only spell out the descriptions.
    const size_t start = all.find('>', open) + 1;
    return all.substr(start, end - start);
  }
  // Whether m_usedProperties records prefix:name, and in which notation.
  std::string Used(const std::wstring& prefix, const std::wstring& name) {
    // The lookup goes through two maps: prefix to a pointer to a map, then local name to an entry.
    // A missing prefix, a null inner map and a missing name all count as "none".
    auto map = rdf().m_usedProperties.find(prefix);
    if (map == rdf().m_usedProperties.end() || !map->second) return "none";
    auto entry = map->second->find(name);
    if (entry == map->second->end()) return "none";
    // The second half of the entry is the notation flag, true for a property written as an
    // attribute.
    return entry->second.second ? "attribute" : "element";
  }

  // Members are destroyed in reverse order of declaration, so the document goes first, then the
  // predefined schemas, and the host that both are used with goes last.
  pdfxmp_test::SchemaHost m_host;
  pdfxmp_test::ScopedPredefinedSchemas m_predefined;
  std::unique_ptr<CQueltXmlDocument> m_doc;
  // Holds one entry per top-level description of the latest packet, in document order, true where
  // the walk wants the description kept.
  std::vector<bool> m_results;
};

// Builds a finding whose argument list is one value and two nulls. Report2 passes two values and
// two nulls; findings with a list of another length, such as the five entries of Array_Type, are
// written out with Issue in the rows.
Finding Report1(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* arg) {
  return Issue(severity, check, message, {arg, nullptr, nullptr});
}
Finding Report2(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* a, const wchar_t* b) {
  return Issue(severity, check, message, {a, b, nullptr, nullptr});
}

// Each row is walked three times: checking, fixing without consent to remove values, and fixing
// with it. The findings must be the same in all three, since a repair may change the tree but not
// what is reported about the packet as it came in.
TEST_F(PropertyParsing, DescriptionAttributes) {
  const std::string format = "<dc:format>application/pdf</dc:format>";
  // Most rows start from a different defect and must all end in this one text: an empty rdf:about,
  // the dc declaration and the dc:format element. With the prefix d, for instance, both the
  // declaration and the element name have to change to dc.
  const std::string repaired = "<rdf:Description rdf:about=\"\"" + std::string(kDc) + ">" + format + "</rdf:Description>";
  // Severity depends on use as well as on the defect: the unknown namespace zz is reported with 1
  // while nothing uses it and with 2 once zz:a does. In the used case the repair costs a property
  // value, so without consent the description stays as it was; the unused declaration is dropped
  // without asking.
  const struct {
    const char* label;
    std::string attrs;
    std::string content;
    Findings expected;
    std::string fixed;  // the description after the walk in fixing mode that may remove values
    bool keeps = false;  // fixing that may not remove values leaves the description as it was
  } rows[] = {
      {"uuid subject", std::string(" rdf:about=\"uuid:1234abcd\"") + kDc, format,
       {Report1(1, ids::V_MetaRDFQualifiedAttribute, ids::PDFA_LOG_MSG_Metadata_IncorrectRDFabout, L"uuid:1234abcd")},
       repaired},
      {"unqualified about", std::string(" about=\"\"") + kDc, format,
       {Report1(1, ids::V_MetaRDFQualifiedAttribute, ids::PDFA_LOG_MSG_Metadata_UsedNonQualifiedName, L"about")},
       repaired},
      {"about twice", std::string(" rdf:about=\"\" about=\"\"") + kDc, format,
       {Report1(1, ids::V_MetaRDFQualifiedAttribute, ids::PDFA_LOG_MSG_Metadata_UsedNonQualifiedName, L"about")},
       repaired},
      {"unqualified attribute", std::string(" rdf:about=\"\" foo=\"1\"") + kDc, format,
       {Report1(2, ids::V_MetaRDFQualifiedAttribute, ids::PDFA_LOG_MSG_Metadata_UsedNonQualifiedName, L"foo")},
       repaired},
      {"prefix not preferred", " rdf:about=\"\" xmlns:d=\"http://purl.org/dc/elements/1.1/\"",
       "<d:format>application/pdf</d:format>",
       {Report2(1, ids::V_MetaXMPNamespaces, ids::PDFA_LOG_MSG_Metadata_PrefixNotPreferred, L"d", L"dc")},
       repaired},
      {"preferred prefix declared too",
       std::string(" rdf:about=\"\" xmlns:d=\"http://purl.org/dc/elements/1.1/\"") + kDc,
       "<d:format>application/pdf</d:format>",
       {Report2(1, ids::V_MetaXMPNamespaces, ids::PDFA_LOG_MSG_Metadata_PrefixNotPreferred, L"d", L"dc")},
       repaired},
      {"mandated prefix", " rdf:about=\"\" xmlns:id=\"http://www.aiim.org/pdfa/ns/id/\"", "<id:part>2</id:part>",
       {Report2(2, ids::V_MetaXMPNamespaces, ids::PDFA_LOG_MSG_Metadata_PrefixNotRequired, L"id", L"pdfaid")},
       "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"><pdfaid:part>2</pdfaid:part>"
       "</rdf:Description>"},
      {"namespace without terminator", " rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1\"", format,
       // The last segment "1.1" reads as a file name and is cut: no known
       // namespace is left, and the declaration is in use.
       // Its properties are bound to that namespace, which has no schema.
       {Report1(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_NoSchemaDefinition, L"dc")},
       // Left without properties, the description goes as well.
       "", true},
      {"unknown namespace in use", std::string(" rdf:about=\"\" xmlns:zz=\"http://unknown.example/\"") + kDc,
       format + "<zz:a>x</zz:a>",
       {Report1(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_NoSchemaDefinition, L"zz")},
       repaired, true},
      {"unknown namespace unused", std::string(" rdf:about=\"\" xmlns:zz=\"http://unknown.example/\"") + kDc, format,
       {Report1(1, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_NoSchemaDefinition, L"zz")},
       repaired},
      {"default namespace", std::string(" rdf:about=\"\" xmlns=\"no scheme\"") + kDc, format,
       {Report1(1, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_NoSchemaDefinition, L"xmlns")},
       repaired},
      {"undeclared attribute property", std::string(" rdf:about=\"\" zz:a=\"1\"") + kDc, format,
       {Report2(2, ids::V_MetaXMPNamespaces, ids::PDFA_LOG_MSG_Metadata_UnexpectedAttribute, L"zz:a",
                L"rdf:Description")},
       repaired},
  };
  // Runs the three passes over freshly parsed copies of the same text, so the repair of one pass
  // cannot hide a defect from the next.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const std::string desc = "<rdf:Description" + row.attrs + ">" + row.content + "</rdf:Description>";
    Parse(desc, false);
    EXPECT_EQ(findings(), row.expected);
    // The checking pass must hand the description back character for character, which also shows
    // that parsing and serialising alone do not alter these texts.
    EXPECT_EQ(Body(), desc);
    Parse(desc, true);
    EXPECT_EQ(findings(), row.expected);
    // Without consent, only the rows marked keeps stay unrepaired; the others reach their fixed
    // form already here, even where an attribute such as foo is dropped.
    EXPECT_EQ(Body(), row.keeps ? desc : row.fixed);
    // Consent is switched on for this one parse and off again right after it, because the host is
    // shared by all rows and the next row has to start without it.
    m_host.helper.m_bAllowRemoval = true;
    Parse(desc, true);
    m_host.helper.m_bAllowRemoval = false;
    EXPECT_EQ(findings(), row.expected);
    EXPECT_EQ(Body(), row.fixed);
  }
  // The repair of a UUID subject gives the packet that instance identifier.
  Parse(std::string("<rdf:Description rdf:about=\"uuid:1234abcd\"") + kDc + ">" + format + "</rdf:Description>", true);
  // The whole subject is kept, its uuid: part included, under the qualified name. Reading a
  // missing entry through operator[] gives an empty string, so a repair that stored nothing shows
  // up as a mismatch here.
  EXPECT_EQ(rdf().m_replacementProperties[L"xmpMM:InstanceID"], L"uuid:1234abcd");
}

// Makes a description with a correct empty subject, so rows built from it get no finding about
// rdf:about. A non-empty attrs has to begin with a space, as the namespace constants do.
std::string Desc(const std::string& attrs, const std::string& content) {
  return "<rdf:Description rdf:about=\"\"" + attrs + ">" + content + "</rdf:Description>";
}

// Covers the kind of value and the choice of notation for top-level properties. Where one property
// is given both ways, the attribute value application/pdf wins and the element holding text/plain
// is removed. An unprefixed element is passed over: it brings no finding and stays in place even
// when fixing.
TEST_F(PropertyParsing, ElementProperties) {
  // A std::string copy is needed because two character arrays cannot be joined with a plus sign,
  // and many rows put a literal right after the declaration.
  const std::string dc = kDc;
  // The well-formed language alternative, with x-default as its first item. It serves as the input
  // of the notation rows and as the result of the row with two x-default items, where item B is
  // dropped and A stays.
  const std::string title = "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">A</rdf:li></rdf:Alt></dc:title>";
  // Repairs keep the value where its meaning is clear: a bare k gets a Bag and an item around it,
  // an empty Seq becomes an empty Bag, and a late x-default item moves to the front. Content that
  // cannot be placed is removed, such as a second array after the first or the date "soon".
  const struct {
    const char* label;
    std::string desc;
    bool fixing;
    Findings expected;
    // The expected description after the walk. An empty text means the same as the input, so a row
    // of this table cannot ask for a description that vanishes.
    std::string after;
  } rows[] = {
      {"both notations", Desc(dc + " dc:format=\"application/pdf\"", title), true,
       {Report2(1, ids::V_MetaXMPDuplicatedSchema, ids::PDFA_LOG_MSG_Metadata_BothNotationUsed, L"dc:title",
                L"dc:format")},
       Desc(dc, title + "<dc:format>application/pdf</dc:format>")},
      {"both notations, checking", Desc(dc + " dc:format=\"application/pdf\"", title), false,
       {Report2(1, ids::V_MetaXMPDuplicatedSchema, ids::PDFA_LOG_MSG_Metadata_BothNotationUsed, L"dc:title",
                L"dc:format")},
       Desc(dc + " dc:format=\"application/pdf\"", title)},
      {"same property in both notations",
       Desc(dc + " dc:format=\"application/pdf\"", "<dc:format>text/plain</dc:format>"), true,
       {Report2(1, ids::V_MetaXMPDuplicatedSchema, ids::PDFA_LOG_MSG_Metadata_BothNotationUsed, L"dc:format",
                L"dc:format")},
       "<rdf:Description rdf:about=\"\"" + dc + " dc:format=\"application/pdf\"/>"},
      {"declared on rdf:RDF only", "<rdf:Description rdf:about=\"\"><dc:format>x</dc:format></rdf:Description>", false,
       {Report1(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectDescriptionProperty, L"dc:format")},
       "<rdf:Description rdf:about=\"\"><dc:format>x</dc:format></rdf:Description>"},
      {"no prefix", Desc(dc, "<format>x</format>"), true, {}, Desc(dc, "<format>x</format>")},
      {"x-default not first",
       Desc(dc, "<dc:title><rdf:Alt><rdf:li xml:lang=\"de\">B</rdf:li><rdf:li xml:lang=\"x-default\">A</rdf:li>"
                "</rdf:Alt></dc:title>"),
       true, {Report1(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_NoLanguageQuialifier, L"dc:title")},
       Desc(dc, "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">A</rdf:li><rdf:li xml:lang=\"de\">B</rdf:li>"
                "</rdf:Alt></dc:title>")},
      {"two x-default items",
       Desc(dc, "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">A</rdf:li><rdf:li xml:lang=\"x-default\">B</rdf:li>"
                "</rdf:Alt></dc:title>"),
       true, {Report1(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_NoLanguageQuialifier, L"xml:lang")},
       Desc(dc, title)},
      {"more after the array",
       Desc(dc, "<dc:subject><rdf:Bag><rdf:li>k</rdf:li></rdf:Bag><rdf:Seq><rdf:li>j</rdf:li></rdf:Seq></dc:subject>"),
       true,
       {Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_ExtraUsageOfArray,
              {L"rdf:Bag", L"dc:subject", nullptr})},
       Desc(dc, "<dc:subject><rdf:Bag><rdf:li>k</rdf:li></rdf:Bag></dc:subject>")},
      {"bare value of an array", Desc(dc, "<dc:subject>k</dc:subject>"), true,
       {Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_Array_Type,
              {L"simple", L"rdf:Bag", L"dc:subject", nullptr, nullptr})},
       Desc(dc, "<dc:subject><rdf:Bag><rdf:li>k</rdf:li></rdf:Bag></dc:subject>")},
      {"comments between values",
       Desc(dc, "<dc:subject><!-- a --><rdf:Bag><!-- b --><rdf:li>k</rdf:li><!-- c --><rdf:li>j</rdf:li></rdf:Bag>"
                "<!-- d --></dc:subject>"),
       true, {}, ""},
      {"empty array", Desc(dc, "<dc:title><rdf:Alt/></dc:title><dc:subject><rdf:Seq/></dc:subject>"), true,
       {Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_Array_Type,
              {L"rdf:Seq", L"rdf:Bag", L"dc:subject", nullptr, nullptr})},
       Desc(dc, "<dc:title><rdf:Alt/></dc:title><dc:subject><rdf:Bag/></dc:subject>")},
      {"wrong item value", Desc(std::string(" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""),
                                "<xmp:CreateDate>soon</xmp:CreateDate><xmp:ModifyDate>2020-01-01</xmp:ModifyDate>"),
       true,
       {Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectValue,
              {L"soon", L"xmp:CreateDate", L"", L""})},
       Desc(std::string(" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""), "<xmp:ModifyDate>2020-01-01</xmp:ModifyDate>")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    Parse(row.desc, row.fixing);
    // Findings are compared as a complete ordered list, so an extra report fails a row just as a
    // missing one does.
    EXPECT_EQ(findings(), row.expected);
    EXPECT_EQ(Body(), row.after.empty() ? row.desc : row.after);
  }
}

// Looks at the record of used properties next to the tree itself. The record has to follow a
// rewrite: dc:format came in as an attribute, but after the move to elements it must be listed in
// its new notation.
TEST_F(PropertyParsing, UsedPropertiesAndRewrites) {
  Parse(Desc(std::string(kDc) + " dc:format=\"application/pdf\"",
             "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">A</rdf:li></rdf:Alt></dc:title><format>x</format>"),
        true);
  // dc:title, an array, has no attribute notation: the description takes
  // the element notation, dc:format included, and dc:title stays as it was.
  EXPECT_EQ(Used(L"dc", L"format"), "element");
  EXPECT_EQ(Used(L"dc", L"title"), "element");
  EXPECT_NE(Body().find("<dc:format>application/pdf</dc:format>"), std::string::npos) << Body();
  EXPECT_NE(Body().find("<rdf:li xml:lang=\"x-default\">A</rdf:li>"), std::string::npos) << Body();
  // The unprefixed format element belongs to no schema prefix, so it must not turn up in the
  // record under an empty prefix either.
  EXPECT_EQ(Used(L"", L"format"), "none");
  // Checking mode fills the record too, without any rewrite: here dc:format is written as an
  // element from the start.
  Parse(Desc(kDc, "<dc:format>application/pdf</dc:format>"), false);
  EXPECT_EQ(Used(L"dc", L"format"), "element");
}

// A packet declaring cv:Versions, with `data` as its second description.
std::string VersionsPacket(const std::string& data) {
  // The schema carrier is the first description and the data the second, so a body read back from
  // such a packet holds both.
  return XmpMeta(pdfxmp_test::VersionsSchemaCarrier() + data);
}

// The stEvt declaration is needed because the cv:event field of a version is itself a structure
// whose fields are stEvt:action and stEvt:when.
const char kCv[] =
    " xmlns:cv=\"http://example.com/ns/cv/\" xmlns:stEvt=\"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#\"";

// Covers arrays of structures, single structures, nested descriptions and qualified values. A
// description mixing notations is rewritten by what its properties allow: the nested one holds
// simple stRef fields and goes to attributes, while the outer one holds xmpMM:DerivedFrom, a
// structure, and so moves dc:format to an element.
TEST_F(PropertyParsing, StructuredValues) {
  const std::string cv = kCv;
  const std::string xmpMM = kXmpMM;
  // One valid item with both fields. Rows use it twice in the same array to show that duplicates
  // are counted per item: two items may each have stEvt:action, while two stEvt:action fields in
  // one item are reported and the second is removed.
  const std::string event =
      "<rdf:li rdf:parseType=\"Resource\"><stEvt:action>created</stEvt:action><stEvt:when>2020-01-01</stEvt:when>"
      "</rdf:li>";
  // The after text has three forms: empty for no change, a single dash for a body with nothing
  // left in it, and otherwise the literal description expected.
  const struct {
    const char* label;
    std::string desc;
    bool fixing;
    Findings expected;
    std::string after;  // empty: unchanged
  } rows[] = {
      // Two structured items of one array are two structures.
      {"items of an array of structures", Desc(xmpMM, "<xmpMM:History><rdf:Seq>" + event + event + "</rdf:Seq></xmpMM:History>"),
       true, {}, ""},
      {"items in description form",
       Desc(xmpMM, "<xmpMM:History><rdf:Seq><rdf:li><rdf:Description><stEvt:action>a</stEvt:action></rdf:Description>"
                   "</rdf:li><rdf:li><rdf:Description><stEvt:action>b</stEvt:action></rdf:Description></rdf:li>"
                   "</rdf:Seq></xmpMM:History>"),
       true, {}, ""},
      {"array of structures of the wrong kind",
       Desc(xmpMM, "<xmpMM:History><rdf:Bag>" + event + event + "</rdf:Bag></xmpMM:History>"), true,
       {Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_Array_Type,
              {L"rdf:Bag", L"rdf:Seq", L"xmpMM:History", nullptr, nullptr})},
       Desc(xmpMM, "<xmpMM:History><rdf:Seq>" + event + event + "</rdf:Seq></xmpMM:History>")},
      {"the same field twice in one item",
       Desc(xmpMM, "<xmpMM:History><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><stEvt:action>a</stEvt:action>"
                   "<stEvt:action>b</stEvt:action></rdf:li></rdf:Seq></xmpMM:History>"),
       true,
       {Report2(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_PropertyFieldDuplicated, L"xmpMM:History",
                L"stEvt:action")},
       Desc(xmpMM, "<xmpMM:History><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><stEvt:action>a</stEvt:action>"
                   "</rdf:li></rdf:Seq></xmpMM:History>")},
      {"field of an undeclared namespace",
       Desc(xmpMM, "<xmpMM:History><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><zz:x>1</zz:x></rdf:li></rdf:Seq>"
                   "</xmpMM:History>"),
       true,
       {Report1(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectDescriptionProperty, L"xmpMM:History")},
       // The property goes, and the description left empty with it.
       "-"},
      {"single structure", Desc(xmpMM, "<xmpMM:DerivedFrom rdf:parseType=\"Resource\"><stRef:documentID>uuid:1"
                                       "</stRef:documentID></xmpMM:DerivedFrom>"),
       true, {}, ""},
      {"single structure without parseType",
       Desc(xmpMM, "<xmpMM:DerivedFrom><stRef:documentID>uuid:1</stRef:documentID></xmpMM:DerivedFrom>"), true,
       {Report1(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_MissingParseTypeAttribute, L"xmpMM:DerivedFrom")},
       Desc(xmpMM, "<xmpMM:DerivedFrom rdf:parseType=\"Resource\"><stRef:documentID>uuid:1</stRef:documentID>"
                   "</xmpMM:DerivedFrom>")},
      // A nested description sees the declarations of the description
      // around it.
      {"nested description", Desc(xmpMM, "<xmpMM:DerivedFrom><rdf:Description><stRef:documentID>uuid:1"
                                          "</stRef:documentID></rdf:Description></xmpMM:DerivedFrom>"),
       true, {}, ""},
      {"nested description in both notations",
       Desc(xmpMM, "<xmpMM:DerivedFrom><rdf:Description stRef:instanceID=\"uuid:2\"><stRef:documentID>uuid:1"
                   "</stRef:documentID></rdf:Description></xmpMM:DerivedFrom>"),
       true,
       {Report2(1, ids::V_MetaXMPDuplicatedSchema, ids::PDFA_LOG_MSG_Metadata_BothNotationUsed, L"stRef:documentID",
                L"xmpMM:DerivedFrom")},
       Desc(xmpMM, "<xmpMM:DerivedFrom><rdf:Description stRef:instanceID=\"uuid:2\" stRef:documentID=\"uuid:1\"/>"
                   "</xmpMM:DerivedFrom>")},
      {"nested description moves attribute properties",
       Desc(std::string(kDc) + xmpMM + " dc:format=\"application/pdf\"",
            "<xmpMM:DerivedFrom><rdf:Description><stRef:documentID>uuid:1</stRef:documentID></rdf:Description>"
            "</xmpMM:DerivedFrom>"),
       true,
       {Report2(1, ids::V_MetaXMPDuplicatedSchema, ids::PDFA_LOG_MSG_Metadata_BothNotationUsed, L"xmpMM:DerivedFrom",
                L"dc:format")},
       Desc(std::string(kDc) + xmpMM,
            "<xmpMM:DerivedFrom><rdf:Description><stRef:documentID>uuid:1</stRef:documentID></rdf:Description>"
            "</xmpMM:DerivedFrom><dc:format>application/pdf</dc:format>")},
      {"qualified value", Desc(std::string(kDc) + " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"",
                               "<dc:creator><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><rdf:value>Ann</rdf:value>"
                               "<xmp:CreatorTool>role</xmp:CreatorTool></rdf:li></rdf:Seq></dc:creator>"),
       true, {}, ""},
      {"qualified value of a simple property",
       Desc(std::string(" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""),
            "<xmp:CreatorTool rdf:parseType=\"Resource\"><rdf:value>Tool</rdf:value><xmp:Label>x</xmp:Label>"
            "</xmp:CreatorTool>"),
       true, {}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    Parse(row.desc, row.fixing);
    EXPECT_EQ(findings(), row.expected);
    // The dash is needed because the empty string is already taken for "unchanged"; only here is
    // it turned into an empty body.
    EXPECT_EQ(Body(), row.after.empty() ? row.desc : row.after == "-" ? "" : row.after);
  }
}

// Goes one step deeper than the structured values above: a field of an array item is itself a
// structure or an array. The type information comes from the extension schema in the packet and
// not from the predefined schemas.
TEST_F(PropertyParsing, FieldsHoldingArraysAndStructures) {
  const std::string cv = kCv;
  // Findings name the top-level property cv:Versions even when the fault sits two structures down.
  // The repair stays local all the same: for the bad date "later" only stEvt:when is removed, and
  // cv:event survives with its stEvt:action.
  const struct {
    const char* label;
    std::string item;
    Findings expected;
    std::string after;  // empty: unchanged
  } rows[] = {
      {"nested structure and array",
       "<rdf:li rdf:parseType=\"Resource\"><cv:event rdf:parseType=\"Resource\"><stEvt:action>saved</stEvt:action>"
       "<stEvt:when>2020-01-02</stEvt:when></cv:event><cv:tags><rdf:Bag><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Bag>"
       "</cv:tags><cv:by>Ann</cv:by></rdf:li>",
       {}, ""},
      {"nested structure in a description",
       "<rdf:li><rdf:Description><cv:event><rdf:Description><stEvt:action>saved</stEvt:action></rdf:Description>"
       "</cv:event><cv:tags><rdf:Bag><rdf:li>a</rdf:li></rdf:Bag></cv:tags></rdf:Description></rdf:li>",
       {}, ""},
      {"nested value that does not fit",
       "<rdf:li rdf:parseType=\"Resource\"><cv:event rdf:parseType=\"Resource\"><stEvt:action>saved</stEvt:action>"
       "<stEvt:when>later</stEvt:when></cv:event></rdf:li>",
       {Issue(2, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_IncorrectFieldValue,
              {L"later", L"stEvt:when", L"cv:Versions", L"", L""})},
       "<rdf:li rdf:parseType=\"Resource\"><cv:event rdf:parseType=\"Resource\"><stEvt:action>saved</stEvt:action>"
       "</cv:event></rdf:li>"},
      {"array field of the wrong kind",
       "<rdf:li rdf:parseType=\"Resource\"><cv:tags><rdf:Seq><rdf:li>a</rdf:li></rdf:Seq></cv:tags></rdf:li>",
       {Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_Array_Type,
              {L"rdf:Seq", L"rdf:Bag", L"cv:Versions", nullptr, nullptr})},
       "<rdf:li rdf:parseType=\"Resource\"><cv:tags><rdf:Bag><rdf:li>a</rdf:li></rdf:Bag></cv:tags></rdf:li>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // Rows give just the array item; the property and its Seq are the same for all of them and are
    // added here and again around the expected item.
    const std::string data = Desc(cv, "<cv:Versions><rdf:Seq>" + row.item + "</rdf:Seq></cv:Versions>");
    ParsePacket(VersionsPacket(data), true);
    EXPECT_EQ(findings(), row.expected);
    const std::string after = row.after.empty() ? data : Desc(cv, "<cv:Versions><rdf:Seq>" + row.after + "</rdf:Seq></cv:Versions>");
    // The body also contains the schema carrier, so the expected description is searched for as a
    // part of it instead of being compared with the whole.
    EXPECT_NE(Body().find(after), std::string::npos) << Body();
  }
}

// A packet whose extension schema declares cu:root of the recursive type
// Node (a field "n" of type Node and a field "v" of type Integer), with a
// value nested `levels` deep: cu:root, then rdf:Description and cu:n in
// turn, and cu:v holding `innermost` at the bottom.
std::string DeepPacket(int levels, const std::string& innermost) {
  using namespace pdfxmp_test;
  // The type Node refers to itself through its field n, so a single declaration describes a value
  // of any depth, and v gives the bottom a value that can be right or wrong.
  const std::string schema = SchemaItem(
      "cu", "http://example.com/ns/custom/", PropertyItem("root", "Node"),
      ValueTypeItem("Node", "cu", "http://example.com/ns/custom/", FieldItem("n", "Node") + FieldItem("v", "Integer")));
  std::string open, close;
  // Each round adds two elements to the depth. With levels at 2 the chain is cu:root,
  // rdf:Description, cu:n, rdf:Description, cu:n, then the closing pair rdf:Description and cu:v.
  // With 0 the bottom pair sits directly in cu:root.
  for (int i = 0; i < levels; ++i) {
    open += "<rdf:Description><cu:n>";
    close = "</cu:n></rdf:Description>" + close;
  }
  return XmpMeta(ExtensionCarrier(schema) + Desc(" xmlns:cu=\"http://example.com/ns/custom/\"",
                                                 "<cu:root>" + open + "<rdf:Description><cu:v>" + innermost +
                                                     "</cu:v></rdf:Description>" + close + "</cu:root>"));
}

// Shows that the walk copes with whatever depth the loader lets through. Were the bound 20, levels
// would be 7 and the depth 4 + 14 + 2 = 20; an odd bound would leave one element unused. One more
// level adds two elements and passes the bound in either case, so the document must come back
// without a root.
TEST_F(PropertyParsing, NestingUpToTheLoadersBoundIsWalked) {
  // x:xmpmeta, rdf:RDF, the description, cu:root, then two elements per
  // level and rdf:Description, cu:v at the bottom: the deepest packet the
  // loader takes.
  const int levels = (kMaxXmlNestingDepth - 6) / 2;
  for (bool fixing : {false, true}) {
    SCOPED_TRACE(fixing ? "fixing" : "checking");
    ParsePacket(DeepPacket(levels, "7"), fixing);
    EXPECT_EQ(findings(), Findings{});
    // Two entries, one for the schema carrier and one for the data description, and neither is to
    // be removed.
    EXPECT_EQ(m_results, (std::vector<bool>{true, true}));
    // The same depth with a bottom value that is no Integer: the check has to reach the innermost
    // field and report it once, not once more for each structure around it.
    ParsePacket(DeepPacket(levels, "seven"), fixing);
    EXPECT_EQ(findings(), (Findings{Issue(2, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_IncorrectFieldValue,
                                          {L"seven", L"cu:v", L"cu:root", L"", L""})}));
    EXPECT_EQ(Serialized().find("seven") == std::string::npos, true);
  }
  // One level more is refused by the loader.
  EXPECT_EQ(pdfxmp_test::ParseXml(DeepPacket(levels + 1, "7"))->GetRoot(), nullptr);
}

// Every packet fixture, walked in fixing mode by a host that consents to
// everything: nothing removed is touched again (the sanitizer build checks),
// and the repaired packet serialises and loads again.
TEST_F(PropertyParsing, EveryPacketFixtureInFixingMode) {
  // The directory is listed at run time, so a new fixture file is covered without being named
  // here.
  const std::string dir = std::string(PDFXMP_TEST_DATA_DIR) + "/xmp";
  DIR* d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr);
  std::vector<std::string> ids;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    // The length test keeps the subtraction from wrapping round for short names and also skips a
    // file called just ".xmp". The extension is cut off because ReadXmpSample is given the bare
    // sample name.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xmp") == 0) ids.push_back(name.substr(0, name.size() - 4));
  }
  closedir(d);
  // Guards against a wrong or nearly empty directory, with which the loop below would pass without
  // having tested anything.
  ASSERT_GE(ids.size(), 20u);
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    ParsePacket(pdfxmp_test::ReadXmpSample(id), true);
    // The text of the repaired tree is taken before the second walk, so the reload below judges
    // the result of the first walk alone.
    const std::string once = Serialized();
    ASSERT_FALSE(once.empty());
    EXPECT_NE(pdfxmp_test::ParseXml(once)->GetRoot(), nullptr);
    // A second walk over the repaired tree is just as safe.
    m_host.helper.m_rdf.Reset();
    m_host.Serve(true);
    // Goes through RunWalks and not ParsePacket, which would load the packet afresh; the point is
    // to walk the very nodes that the first pass left behind.
    RunWalks(*m_doc, true);
    EXPECT_FALSE(Serialized().empty());
  }
}

// Exercises the free helper functions without a host or a packet envelope; the description is the
// root of its document.
TEST(PropertyNotationHelpers, AttributeAndElementNotation) {
  // Mixes attributes that are properties with ones that are not: rdf:about and both namespace
  // declarations must stay on the element when dc:format and dc:source are moved off it. The moved
  // ones follow the existing dc:title, in the order they had as attributes.
  auto doc = pdfxmp_test::ParseXml(
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns=\"u:x/\" "
      "dc:format=\"a\" dc:source=\"b\"><dc:title>t</dc:title></rdf:Description>");
  CQueltXmlNode* desc = doc->GetRoot();
  // Attribute properties decide the answer here, even though the node also has a property element;
  // once they are moved, the same call must say no.
  EXPECT_TRUE(IsAttributeNotationNode(desc));
  EXPECT_EQ(GetUsedPrefix(desc), L"dc");
  MoveAttributesToElementNotation(desc);
  EXPECT_FALSE(IsAttributeNotationNode(desc));
  EXPECT_NE(pdfxmp_test::Serialize(*doc).find(
                "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns=\"u:x/\">"
                "<dc:title>t</dc:title><dc:format>a</dc:format><dc:source>b</dc:source></rdf:Description>"),
            std::string::npos)
      << pdfxmp_test::Serialize(*doc);
  // Both helpers have to accept a null node, answering no and an empty prefix.
  EXPECT_FALSE(IsAttributeNotationNode(nullptr));
  EXPECT_EQ(GetUsedPrefix(nullptr), L"");

  // The created node has no parent that would free it, so the test takes ownership. The first
  // argument is the full attribute name, xmlns: included, and it follows an empty rdf:about.
  std::unique_ptr<CQueltXmlNode> made(CreatePropertyDescriptionNode(L"xmlns:pdf", L"http://ns.adobe.com/pdf/1.3/"));
  EXPECT_EQ(made->m_name, L"rdf:Description");
  EXPECT_EQ(made->m_line, -1);
  EXPECT_EQ(made->m_pParent, nullptr);
  ASSERT_NE(made->m_pFirstAttr, nullptr);
  EXPECT_EQ(made->m_pFirstAttr->m_name, L"rdf:about");
  EXPECT_EQ(made->m_pFirstAttr->m_value, L"");
  ASSERT_NE(made->m_pFirstAttr->m_pNext, nullptr);
  EXPECT_EQ(made->m_pFirstAttr->m_pNext->m_name, L"xmlns:pdf");
  // The node has no property yet, so the prefix can only come from its namespace declaration.
  EXPECT_EQ(GetUsedPrefix(made.get()), L"pdf");

  // Only the exact spelling True counts: other letter case, the digit 1 and a trailing space all
  // give false.
  const struct {
    const wchar_t* text;
    bool value;
  } rows[] = {{L"True", true}, {L"true", false}, {L"TRUE", false}, {L"1", false}, {L"", false}, {L"True ", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(pdfxmp_test::Narrow(row.text));
    EXPECT_EQ(ToBoolean(row.text), row.value);
  }
  // Each attribute is wrong in one way: the first has the right name with another value, the
  // second the right value under another prefix. Neither may pass for rdf:parseType="Resource".
  auto parse = pdfxmp_test::ParseXml("<a rdf:parseType=\"Literal\" b:parseType=\"Resource\"/>");
  EXPECT_FALSE(CheckParseTypeAttribute(parse->GetRoot()));
}

// Checks what the predefined schemas say about the shape of a property. A non-array reports
// "simple" as its array name, while an unknown property or prefix leaves the name empty.
TEST_F(PropertyParsing, PredefinedLookups) {
  const struct {
    const wchar_t* prefix;
    const wchar_t* name;
    bool found;
    const wchar_t* arrayName;
    bool langAlt;
  } rows[] = {
      {L"dc", L"title", true, L"rdf:Alt", true},  {L"dc", L"subject", true, L"rdf:Bag", false},
      {L"dc", L"creator", true, L"rdf:Seq", false}, {L"pdf", L"Producer", true, L"simple", false},
      {L"dc", L"nothing", false, L"", false},      {L"zz", L"title", false, L"", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(pdfxmp_test::Narrow(row.name));
    // The outputs are declared anew for each row, so a lookup that writes nothing cannot pass on
    // the values of the row before.
    std::wstring prefix = row.prefix, name = row.name, arrayName;
    bool langAlt = false;
    EXPECT_EQ(XMPSchemas().GetPredefinedPropertyAttributes(prefix, name, arrayName, langAlt), row.found);
    EXPECT_EQ(arrayName, row.arrayName);
    EXPECT_EQ(langAlt, row.langAlt);
  }
  std::wstring dc = L"dc", unknown = L"qq";
  EXPECT_EQ(XMPSchemas().GetSchemaNSBySchemaPrefix(dc), L"http://purl.org/dc/elements/1.1/");
  EXPECT_EQ(XMPSchemas().GetSchemaNSBySchemaPrefix(unknown), L"");
  // The failed lookup leaves an entry for qq in the map. Finding a prefix there therefore does not
  // mean that it is known; the namespace stored with it has to be looked at.
  EXPECT_EQ(XMPSchemas().m_predefined.m_prefixToNamespace.count(L"qq"), 1u);
}

// Calls the hook directly on a parsed packet, without a walk, and checks the shape it gives a new
// property of value v: an attribute, a plain element, or an array with one item. A name without a
// predefined schema, zz:b, gets the plain element.
TEST_F(PropertyParsing, MissingPropertyHookMakesThePredefinedShape) {
  // A dc:creator cannot be written as an attribute, so adding it to a description in attribute
  // notation turns that description over to elements: dc:format is moved behind the new array, and
  // the notation flag stays false.
  const struct {
    const char* label;
    std::string desc;  // empty: no description given
    const wchar_t* name;
    bool attributeNotation;
    std::string after;
  } rows[] = {
      {"new description", "", L"pdf:Producer", false,
       "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"><pdf:Producer>v</pdf:Producer>"
       "</rdf:Description>"},
      {"attribute notation", Desc(" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" pdf:Keywords=\"k\"", ""), L"pdf:Producer",
       true, "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" pdf:Keywords=\"k\" pdf:Producer=\"v\"/>"},
      {"array in attribute notation", Desc(std::string(kDc) + " dc:format=\"f\"", ""), L"dc:creator", false,
       Desc(kDc, "<dc:creator><rdf:Seq><rdf:li>v</rdf:li></rdf:Seq></dc:creator><dc:format>f</dc:format>")},
      {"language alternative", Desc(kDc, "<dc:format>f</dc:format>"), L"dc:title", false,
       Desc(kDc, "<dc:format>f</dc:format><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">v</rdf:li></rdf:Alt>"
                 "</dc:title>")},
      {"not predefined", Desc(" xmlns:zz=\"u:zz/\"", "<zz:a>1</zz:a>"), L"zz:b", false,
       Desc(" xmlns:zz=\"u:zz/\"", "<zz:a>1</zz:a><zz:b>v</zz:b>")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // An empty desc leaves rdf:RDF without children, so the description pointer taken below is
    // null and the hook has to create one.
    m_doc = pdfxmp_test::ParseXml(XmpMeta(row.desc));
    CQueltXmlNode* rdfNode = m_doc->GetRoot()->m_pFirstChild;
    CQueltXmlNode* desc = rdfNode->m_pFirstChild;
    // Kept apart because the call may change desc, and the checks below need to know whether there
    // was a description to begin with.
    CQueltXmlNode* given = desc;
    std::wstring value = L"v";
    bool attributeNotation = false;
    CQueltXmlNode* made = m_host.helper.GenerateMissedPropertyNode(row.name, value, desc, rdfNode, attributeNotation);
    ASSERT_NE(made, nullptr);
    // A created description must be handed back through desc and be linked in as the first child
    // of rdf:RDF; one that was given must not be exchanged for another.
    if (!given) {
      EXPECT_EQ(desc, rdfNode->m_pFirstChild);
    } else {
      EXPECT_EQ(desc, given);
    }
    // An attribute is not a node of its own, so in attribute notation the hook returns the
    // description that carries it. In element notation it returns something else than the
    // description.
    EXPECT_EQ(made == desc, row.attributeNotation);
    EXPECT_EQ(attributeNotation, row.attributeNotation);
    EXPECT_EQ(Body(), row.after);
  }
  // The hook repairs without reporting. Nothing clears the list between the rows, so this one
  // check covers all of them.
  EXPECT_EQ(findings(), Findings{});
}

// Packets of the public PDF/A corpora, extension schemas and descriptions
// walked as the packet parse does: every finding, in order.
TEST_F(PropertyParsing, CorpusPackets) {
  // This packet binds the schema namespace to the prefix nonpdfaSchema where pdfaSchema is
  // required. The finding has a fixed place in the list: after the three about missing schema
  // parts and before those about the unknown prefixes cs and cp.
  const Finding schemaPrefix = Report2(2, ids::V_MetaXMPNamespaces, ids::PDFA_LOG_MSG_Metadata_PrefixNotRequired,
                                       L"nonpdfaSchema", L"pdfaSchema");
  const auto missing = [](const wchar_t* part) {
    return Report1(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_MissingRequiredSchemaProperty, part);
  };
  const struct {
    const char* id;
    Findings expected;
  } rows[] = {
      {"vp-2b-6-6-2-3-2-t01-pass-a", {}},
      {"vp-2b-6-6-2-3-3-t05-pass-a", {}},
      // The schema entry is unusable, so its namespaces are unknown where
      // the packet uses them.
      // The carrier's declarations are checked once, by the walk over its
      // description, after the schemas are read.
      {"vp-1b-6-7-8-t06-fail-a",
       {missing(L"pdfaSchema:prefix"), missing(L"pdfaSchema:namespaceURI"), missing(L"pdfaSchema:schema"),
        schemaPrefix, Report1(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_NoSchemaDefinition, L"cs"),
        Report1(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_NoSchemaDefinition, L"cp")}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    // Walked in checking mode, so the list shows what the packet holds without any repair in
    // between.
    ParsePacket(pdfxmp_test::ReadXmpSample(row.id), false);
    EXPECT_EQ(findings(), row.expected);
  }
}

}  // namespace
