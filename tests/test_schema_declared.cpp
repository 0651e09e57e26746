// Declared value checking: property and field values against the
// predefined declarations and the packet's own, the shape repairs
// (container kind, wrapping, unwrapping, x-default), structured fields
// whose value is itself an array or a structure, and GenerateArrayNode.
#include <memory>
#include <set>
#include <string>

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

// The first element named `name` in document order below (and including)
// `node`, or null.
CQueltXmlNode* Find(CQueltXmlNode* node, const std::wstring& name) {
  // The loop also visits the later siblings of the starting node, and the recursion depends on
  // that to cover all the children of an element. To search inside one element only, pass its
  // first child, as CheckFirstItemField does. A null start runs no iteration and gives null, so
  // calls can be chained on a missing child.
  for (; node; node = node->m_pNext) {
    if (node->m_name == name) return node;
    if (CQueltXmlNode* below = Find(node->m_pFirstChild, name)) return below;
  }
  return nullptr;
}

// The arguments run from the container kind met in the packet to the declared one, then the
// property. A dc:subject written as a sequence therefore gives rdf:Seq, rdf:Bag, dc:subject, and
// bare text is reported as "simple".
Finding ArrayType(const wchar_t* found, const wchar_t* declared, const wchar_t* property) {
  return Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_Array_Type,
               {found, declared, property, nullptr, nullptr});
}
// A missing xml:lang and an unknown one such as zz-ZZ give the same finding. It names the
// property, not the language that was read.
Finding NoLanguage(const wchar_t* arg) {
  return Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_NoLanguageQuialifier, {arg, nullptr, nullptr});
}

// Drives the value checks directly, without the packet walk that normally calls them. The host's
// helper collects the findings and the recorded structure, while m_doc owns the tree whose nodes
// the tests hold as plain pointers.
class DeclaredValues : public ::testing::Test {
 protected:
  // Parses `xml` (one element tree) as the packet under check.
  CQueltXmlNode* Load(const std::string& xml, bool fixing) {
    m_host.Serve(fixing);
    // Assigning m_doc destroys the tree of the previous packet, so nodes found in an earlier row
    // must not be used after this line. The loops reset the helper's recorded structure before
    // they call Load, because it holds such nodes as keys.
    m_doc = pdfxmp_test::ParseXml(xml);
    return m_doc->GetRoot();
  }
  // CheckPropertyValueType on the value held by `node` (an item, a property
  // element or a description with `attr`).
  bool CheckProperty(const wchar_t* qualified, CXMPSchemas::EArrayType foundKind, const std::wstring& text,
                     CQueltXmlNode* node, CQueltXmlAttribute* attr = nullptr) {
    std::wstring prefix, local;
    SplitName(qualified, prefix, local, L':');
    // The current property and field live in the shared schemas object and outlast a call. Both
    // are set before each check so that a name left by an earlier check cannot reach this one; the
    // field is cleared because a plain property value has none.
    XMPSchemas().m_currentProperty = qualified;
    XMPSchemas().m_currentField.clear();
    // A new record for each call means that nothing remembered about earlier items, such as the
    // item that took x-default, carries over. A test that depends on this memory has to call
    // CheckPropertyValueType itself with one shared record.
    CXMPSchemas::CArrayTypeProp found;
    found.arrayType = foundKind;
    std::wstring value = text;
    return XMPSchemas().CheckPropertyValueType(prefix, local, found, value, node, attr);
  }
  Findings& findings() { return m_host.helper.findings; }
  std::string Serialized() { return pdfxmp_test::Serialize(*m_doc); }

  // Members are destroyed in reverse order, so the document goes first, then the predefined
  // schemas, and the host last.
  pdfxmp_test::SchemaHost m_host;
  pdfxmp_test::ScopedPredefinedSchemas m_predefined;
  std::unique_ptr<CQueltXmlDocument> m_doc;
};

// Each row loads a packet of one element, runs a single check and compares three things: the
// verdict, the findings and the packet text. A finding alone does not make the verdict false. A
// sequence where a bag is declared is reported and still passes, in fixing mode with the container
// renamed.
TEST_F(DeclaredValues, ShapeOfPropertyValues) {
  const struct {
    const char* label;
    const char* xml;
    const wchar_t* property;
    const wchar_t* nodeName;  // the node handed over
    // The container kind that the packet walk would have met on its way to the node. It has to
    // agree with the row's xml: eSimple for bare text, or the kind of the container around the
    // rdf:li.
    CXMPSchemas::EArrayType found;
    bool fixing;
    // False in three rows: text for a type that has fields, a value that does not parse as its
    // type, and a prohibited property. Shape and language problems give true, and so does the
    // undeclared value, which fixing keeps.
    bool result;
    Findings expected;
    // A substring that the packet must contain after the check, in either mode. Where nothing may
    // be changed, the row repeats the original text, as "soon" does for xmp:CreateDate.
    const char* after;
  } rows[] = {
      {"lang alt as bare text", "<dc:title>A</dc:title>", L"dc:title", L"dc:title", CXMPSchemas::eSimple, true, true,
       {ArrayType(L"simple", L"rdf:Alt", L"dc:title")},
       "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">A</rdf:li></rdf:Alt></dc:title>"},
      {"lang alt as bare text, checking", "<dc:title>A</dc:title>", L"dc:title", L"dc:title", CXMPSchemas::eSimple,
       false, true, {ArrayType(L"simple", L"rdf:Alt", L"dc:title")}, "<dc:title>A</dc:title>"},
      {"bag given as seq", "<dc:subject><rdf:Seq><rdf:li>k</rdf:li></rdf:Seq></dc:subject>", L"dc:subject", L"rdf:li",
       CXMPSchemas::eSeq, true, true, {ArrayType(L"rdf:Seq", L"rdf:Bag", L"dc:subject")},
       "<dc:subject><rdf:Bag><rdf:li>k</rdf:li></rdf:Bag></dc:subject>"},
      {"simple given as bag", "<xmp:CreatorTool><rdf:Bag><rdf:li>T</rdf:li></rdf:Bag></xmp:CreatorTool>",
       L"xmp:CreatorTool", L"rdf:li", CXMPSchemas::eBag, true, true,
       {ArrayType(L"rdf:Bag", L"simple", L"xmp:CreatorTool")}, "<xmp:CreatorTool>T</xmp:CreatorTool>"},
      {"known language", "<dc:title><rdf:Alt><rdf:li xml:lang=\"de-CH\">A</rdf:li></rdf:Alt></dc:title>", L"dc:title",
       L"rdf:li", CXMPSchemas::eAlt, true, true, {}, "xml:lang=\"de-CH\""},
      {"unknown language", "<dc:title><rdf:Alt><rdf:li xml:lang=\"zz-ZZ\">A</rdf:li></rdf:Alt></dc:title>",
       L"dc:title", L"rdf:li", CXMPSchemas::eAlt, true, true, {NoLanguage(L"dc:title")}, "xml:lang=\"x-default\""},
      {"no language", "<dc:title><rdf:Alt><rdf:li>A</rdf:li></rdf:Alt></dc:title>", L"dc:title", L"rdf:li",
       CXMPSchemas::eAlt, true, true, {NoLanguage(L"dc:title")}, "<rdf:li xml:lang=\"x-default\">A</rdf:li>"},
      {"value of a type with fields", "<xmpMM:DerivedFrom>x</xmpMM:DerivedFrom>", L"xmpMM:DerivedFrom",
       L"xmpMM:DerivedFrom", CXMPSchemas::eSimple, true, false,
       {Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_WrongValueForTypeWithFields,
              {L"ResourceRef", nullptr, nullptr})},
       "<xmpMM:DerivedFrom>x</xmpMM:DerivedFrom>"},
      {"wrong value", "<xmp:CreateDate>soon</xmp:CreateDate>", L"xmp:CreateDate", L"xmp:CreateDate",
       CXMPSchemas::eSimple, true, false,
       {Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectValue,
              {L"soon", L"xmp:CreateDate", L"", L""})},
       "<xmp:CreateDate>soon</xmp:CreateDate>"},
      {"prohibited", "<xmp:Thumbnails><rdf:Alt><rdf:li xml:lang=\"x-default\">t</rdf:li></rdf:Alt></xmp:Thumbnails>",
       L"xmp:Thumbnails", L"rdf:li", CXMPSchemas::eAlt, false, false,
       {Issue(2, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_PropertyProhibitedOrDeprecated,
              {L"xmp:Thumbnails", nullptr, nullptr})},
       "<rdf:li xml:lang=\"x-default\">t</rdf:li>"},
      // Fixing keeps a value that nothing declares (removal not allowed).
      {"undeclared", "<zz:Thing>t</zz:Thing>", L"zz:Thing", L"zz:Thing", CXMPSchemas::eSimple, true, true,
       {Issue(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_PropertyShallUseEmbeddedSchema,
              {L"zz:Thing", nullptr, nullptr})},
       "<zz:Thing>t</zz:Thing>"},
      {"instance id not embedded", "<xmpMM:InstanceID>uuid:12ab</xmpMM:InstanceID>", L"xmpMM:InstanceID",
       L"xmpMM:InstanceID", CXMPSchemas::eSimple, true, true,
       {Issue(1, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_Property_xmpMM_InstanceID_Not_Embedded,
              {L"xmpMM:InstanceID", nullptr, nullptr})},
       "<xmpMM:InstanceID>uuid:12ab</xmpMM:InstanceID>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // Findings and recorded structure belong to the helper, which serves all the rows. Without
    // these two resets, a row would also see the findings and the names recorded by the rows
    // before it.
    m_host.helper.ClearFindings();
    m_host.helper.m_rdf.Reset();
    CQueltXmlNode* root = Load(row.xml, row.fixing);
    CQueltXmlNode* node = Find(root, row.nodeName);
    ASSERT_NE(node, nullptr);
    // The check takes the text beside the node that holds it. The type test is needed because the
    // first child may be an element, whose m_value is not the text of the property; such a node
    // gives an empty string.
    const std::wstring text = node->m_pFirstChild && node->m_pFirstChild->m_type == eTextNode
                                  ? node->m_pFirstChild->m_value
                                  : std::wstring();
    EXPECT_EQ(CheckProperty(row.property, row.found, text, node), row.result);
    EXPECT_EQ(findings(), row.expected);
    EXPECT_NE(Serialized().find(row.after), std::string::npos) << Serialized();
  }
  // Reads what the last row left behind, since the structure is reset at the start of an iteration
  // and not at its end. The xmpMM:InstanceID row must therefore stay last in the table, or this
  // count drops to zero.
  EXPECT_EQ(m_host.helper.m_rdf.m_propertiesToEmbed.count(L"xmpMM:InstanceID"), 1u);
}

// A value that nothing declares fails its check (and is taken out by the
// caller) when only checking, or when fixing may remove it; otherwise
// fixing keeps it and the helper notes it once, with what it holds.
TEST_F(DeclaredValues, UndeclaredValueGoesOnlyWhenRemovalIsAllowed) {
  using Kept = std::vector<std::pair<std::wstring, std::wstring>>;
  const struct {
    const char* label;
    const char* xml;
    const wchar_t* nodeName;
    // Together with allowRemoval this decides the verdict. Checking alone gives false, fixing
    // without removal gives true and leaves a note, and fixing with removal gives false and leaves
    // no note.
    bool fixing;
    bool allowRemoval;
    bool result;
    // The pairs hold the qualified property name and the wording of the note. The list stays empty
    // whenever the verdict is false, because a value that goes is not a kept one.
    Kept kept;
  } rows[] = {
      {"checking", "<zz:Thing>t</zz:Thing>", L"zz:Thing", false, false, false, {}},
      {"fixing", "<zz:Thing>t</zz:Thing>", L"zz:Thing", true, false, true, {{L"zz:Thing", L"a value that no schema of the packet describes"}}},
      {"fixing an array", "<zz:Thing><rdf:Bag><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Bag></zz:Thing>", L"rdf:li",
       true, false, true, {{L"zz:Thing", L"an array that no schema of the packet describes"}}},
      {"fixing, removal allowed", "<zz:Thing>t</zz:Thing>", L"zz:Thing", true, true, false, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    m_host.helper.ClearFindings();
    m_host.helper.m_rdf.Reset();
    // The notes are kept apart from the findings and from the recorded structure, so neither of
    // the two resets above covers them.
    m_host.helper.m_keptUndescribed.clear();
    m_host.helper.m_bAllowRemoval = row.allowRemoval;
    CQueltXmlNode* root = Load(row.xml, row.fixing);
    CQueltXmlNode* node = Find(root, row.nodeName);
    ASSERT_NE(node, nullptr);
    const std::wstring text = node->m_pFirstChild ? node->m_pFirstChild->m_value : std::wstring();
    // Every item of an array is checked on its own; the note names the
    // property once.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(CheckProperty(L"zz:Thing", CXMPSchemas::eSimple, text, node), row.result);
    EXPECT_EQ(m_host.helper.m_keptUndescribed, row.kept);
  }
  // ShapeOfPropertyValues expects fixing to keep zz:Thing without setting this flag, so the flag
  // goes back to false here.
  m_host.helper.m_bAllowRemoval = false;
}

// Both calls share one found record, which is what lets the second item learn that x-default is
// taken. CheckProperty cannot be used here, because it makes a new record for each call.
TEST_F(DeclaredValues, OnlyTheFirstItemWithoutLanguageGetsXDefault) {
  CQueltXmlNode* root = Load("<dc:title><rdf:Alt><rdf:li>A</rdf:li><rdf:li>B</rdf:li></rdf:Alt></dc:title>", true);
  CQueltXmlNode* first = Find(root, L"rdf:li");
  CXMPSchemas::CArrayTypeProp found;
  found.arrayType = CXMPSchemas::eAlt;
  std::wstring prefix = L"dc", local = L"title", a = L"A", b = L"B";
  // This call bypasses CheckProperty, so the current property has to be set by hand.
  XMPSchemas().m_currentProperty = L"dc:title";
  EXPECT_TRUE(XMPSchemas().CheckPropertyValueType(prefix, local, found, a, first, nullptr));
  // The item that received x-default is remembered in the found record. This pointer is what the
  // next call is measured against.
  EXPECT_EQ(found.pLangAltNode, first);
  // The second item is reported like the first but fails, and fixing leaves it without a language.
  // Giving it x-default too would put two default texts in one alternative.
  EXPECT_FALSE(XMPSchemas().CheckPropertyValueType(prefix, local, found, b, first->m_pNext, nullptr));
  EXPECT_EQ(findings(), (Findings{NoLanguage(L"dc:title"), NoLanguage(L"dc:title")}));
  EXPECT_NE(Serialized().find("<rdf:li xml:lang=\"x-default\">A</rdf:li><rdf:li>B</rdf:li>"), std::string::npos);
}

TEST_F(DeclaredValues, AttributeNotationGetsAnElementWhenAContainerIsDeclared) {
  CQueltXmlNode* desc = Load("<rdf:Description rdf:about=\"\" dc:subject=\"k\"/>", true);
  // The description's first attribute is rdf:about, so the next one is the dc:subject under test.
  // Changing the order of the attributes in the literal would hand over the wrong one.
  CQueltXmlAttribute* attr = desc->m_pFirstAttr->m_pNext;
  // The verdict is false although the value survives: it belongs to the attribute, while the text
  // now stands in a new dc:subject element. The same text in element form, as in the dc:title row
  // above, gives true.
  EXPECT_FALSE(CheckProperty(L"dc:subject", CXMPSchemas::eSimple, L"k", desc, attr));
  EXPECT_EQ(findings(), Findings{ArrayType(L"simple", L"rdf:Bag", L"dc:subject")});
  EXPECT_NE(Serialized().find("<dc:subject><rdf:Bag><rdf:li>k</rdf:li></rdf:Bag></dc:subject>"), std::string::npos)
      << Serialized();
}

// A packet declaring cv:Versions, with one description holding `value` as
// the items of its sequence.
std::string VersionsPacket(const std::string& value) {
  // The schema carrier comes before the description that uses it, and the extension schemas must
  // be parsed before a field is checked, or cv:Versions would count as undeclared. The value is
  // pasted straight into the rdf:Seq, so it has to consist of complete rdf:li items.
  return pdfxmp_test::XmpMeta(pdfxmp_test::VersionsSchemaCarrier() +
                              "<rdf:Description rdf:about=\"\" xmlns:cv=\"http://example.com/ns/cv/\""
                              " xmlns:stEvt=\"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#\"><cv:Versions><rdf:Seq>" +
                              value + "</rdf:Seq></cv:Versions></rdf:Description>");
}

// The value is the empty string when the field holds a structure instead of text, as the cv:by row
// expects. The last two arguments are empty strings, not null pointers, and belong to the expected
// finding.
Finding FieldValue(const wchar_t* value, const wchar_t* field, const wchar_t* property) {
  return Issue(2, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_IncorrectFieldValue,
               {value, field, property, L"", L""});
}

// CheckFieldValueType on field `fieldName` of the first rdf:li, as the
// property parse hands it over: the field's text node, or the field element
// when it holds an array or a structure.
bool CheckFirstItemField(CQueltXmlNode* root, const wchar_t* property, const wchar_t* fieldName, bool& drop) {
  // Goes down from the property to its first rdf:li and then to the field. Each further search
  // starts at a first child, so it cannot leave the element found before it and pick up a field of
  // the same name elsewhere in the packet.
  CQueltXmlNode* item = Find(root, std::wstring(property));
  item = item ? Find(item->m_pFirstChild, L"rdf:li") : nullptr;
  CQueltXmlNode* field = item ? Find(item->m_pFirstChild, fieldName) : nullptr;
  // A missing element gives false just like a failed check. The rows that expect false also expect
  // a finding, so a mistyped name in the table still shows up there.
  if (!field) return false;
  std::wstring p, l, fp, fl;
  SplitName(property, p, l, L':');
  SplitName(fieldName, fp, fl, L':');
  XMPSchemas().m_currentProperty = property;
  XMPSchemas().m_currentField = fieldName;
  CQueltXmlNode* first = field->m_pFirstChild;
  // A field counts as structured when it carries rdf:parseType="Resource" or when its first child
  // is an element. So cv:event and cv:tags are handed over as elements with an empty value, while
  // stEvt:when is handed over as its text node with the text "yesterday".
  const bool complex = IsOmittedDesc(field) || (first && first->m_type == eElementNode);
  std::wstring value = first && !complex ? first->m_value : std::wstring();
  CXMPSchemas::CArrayTypeProp found;
  // The item goes in as the structure that holds the field. The condition groups as (complex ||
  // !first), so a field without any child is passed as the element itself and never as a null
  // node.
  return XMPSchemas().CheckFieldValueType(p, l, fp, fl, found, value, item, complex || !first ? field : first, drop);
}

TEST_F(DeclaredValues, FieldsOfStructuredValues) {
  // One structure with a valid, a wrong and an undeclared field. Each row checks only the field it
  // names, so the other two leave no findings in it.
  const std::string history =
      "<xmpMM:History xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\"><rdf:Seq><rdf:li rdf:parseType=\"Resource\">"
      "<stEvt:action>created</stEvt:action><stEvt:when>yesterday</stEvt:when><stEvt:foo>x</stEvt:foo>"
      "</rdf:li></rdf:Seq></xmpMM:History>";
  const struct {
    const char* label;
    std::string xml;
    const wchar_t* property;
    const wchar_t* field;
    bool fixing;
    bool result;
    // Expected value of the output flag. It is true only where the property itself is unknown, as
    // with zz:Things; a wrong or undeclared field of a known property leaves it false.
    bool drop;
    Findings expected;
    const char* after;  // substring of the packet afterwards
  } rows[] = {
      {"predefined field", history, L"xmpMM:History", L"stEvt:action", false, true, false, {}, "created"},
      {"predefined field with a wrong value", history, L"xmpMM:History", L"stEvt:when", false, false, false,
       {FieldValue(L"yesterday", L"stEvt:when", L"xmpMM:History")}, "yesterday"},
      {"undeclared field", history, L"xmpMM:History", L"stEvt:foo", false, false, false,
       {Issue(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_PropertyFieldShallUseEmbeddedSchema,
              {L"xmpMM:History", L"stEvt:foo", nullptr, nullptr})},
       "<stEvt:foo>"},
      {"undeclared property",
       "<zz:Things><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><zz:f>x</zz:f></rdf:li></rdf:Seq></zz:Things>",
       L"zz:Things", L"zz:f", false, false, true,
       {Issue(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_PropertyShallUseEmbeddedSchema,
              {L"zz:Things", nullptr, nullptr})},
       "<zz:f>"},
      // A field holding a structure or an array is checked against the
      // field's own type: its kind, its items and its nested fields.
      {"nested structure",
       VersionsPacket("<rdf:li rdf:parseType=\"Resource\"><cv:event rdf:parseType=\"Resource\"><stEvt:action>saved"
                      "</stEvt:action><stEvt:when>2020-01-02</stEvt:when></cv:event></rdf:li>"),
       L"cv:Versions", L"cv:event", true, true, false, {}, "<stEvt:when>2020-01-02</stEvt:when>"},
      {"nested structure in description form",
       VersionsPacket("<rdf:li rdf:parseType=\"Resource\"><cv:event><rdf:Description><stEvt:action>saved"
                      "</stEvt:action></rdf:Description></cv:event></rdf:li>"),
       L"cv:Versions", L"cv:event", true, true, false, {}, "<stEvt:action>saved</stEvt:action>"},
      {"nested structure with a wrong value",
       VersionsPacket("<rdf:li rdf:parseType=\"Resource\"><cv:event rdf:parseType=\"Resource\"><stEvt:action>saved"
                      "</stEvt:action><stEvt:when>later</stEvt:when></cv:event></rdf:li>"),
       L"cv:Versions", L"cv:event", true, true, false, {FieldValue(L"later", L"stEvt:when", L"cv:Versions")},
       "<cv:event rdf:parseType=\"Resource\"><stEvt:action>saved</stEvt:action></cv:event>"},
      {"nested structure with an undeclared field",
       VersionsPacket("<rdf:li rdf:parseType=\"Resource\"><cv:event rdf:parseType=\"Resource\"><stEvt:action>saved"
                      "</stEvt:action><stEvt:mood>x</stEvt:mood></cv:event></rdf:li>"),
       L"cv:Versions", L"cv:event", false, true, false,
       {Issue(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_PropertyFieldShallUseEmbeddedSchema,
              {L"cv:Versions", L"stEvt:mood", nullptr, nullptr})},
       "<stEvt:mood>x</stEvt:mood>"},
      {"array field", VersionsPacket("<rdf:li rdf:parseType=\"Resource\"><cv:tags><rdf:Bag><rdf:li>a</rdf:li>"
                                     "<rdf:li>b</rdf:li></rdf:Bag></cv:tags></rdf:li>"),
       L"cv:Versions", L"cv:tags", true, true, false, {}, "<rdf:li>a</rdf:li><rdf:li>b</rdf:li>"},
      {"array field of the wrong kind",
       VersionsPacket("<rdf:li rdf:parseType=\"Resource\"><cv:tags><rdf:Seq><rdf:li>a</rdf:li>"
                      "<rdf:li>b</rdf:li></rdf:Seq></cv:tags></rdf:li>"),
       L"cv:Versions", L"cv:tags", true, true, false, {ArrayType(L"rdf:Seq", L"rdf:Bag", L"cv:Versions")},
       "<cv:tags><rdf:Bag><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Bag></cv:tags>"},
      {"simple field given as a structure",
       VersionsPacket("<rdf:li rdf:parseType=\"Resource\"><cv:by rdf:parseType=\"Resource\"><stEvt:action>x"
                      "</stEvt:action></cv:by></rdf:li>"),
       L"cv:Versions", L"cv:by", false, false, false, {FieldValue(L"", L"cv:by", L"cv:Versions")}, "<cv:by"},
      {"qualified value",
       VersionsPacket("<rdf:li rdf:parseType=\"Resource\"><cv:by rdf:parseType=\"Resource\"><rdf:value>Ann</rdf:value>"
                      "<stEvt:action>x</stEvt:action></cv:by></rdf:li>"),
       L"cv:Versions", L"cv:by", false, true, false, {}, "<rdf:value>Ann</rdf:value>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    m_host.helper.ClearFindings();
    m_host.helper.m_rdf.Reset();
    CQueltXmlNode* root = Load(row.xml, row.fixing);
    ASSERT_NE(root, nullptr);
    // Only the packets built by VersionsPacket have this root and declare a schema of their own.
    // They must be read without findings first, so that the comparison below sees nothing but the
    // findings of the field check.
    if (root->m_name == L"x:xmpmeta") {
      pdfxmp_test::ParseAllExtensionSchemas(*m_doc);
      ASSERT_EQ(findings(), Findings{});
    }
    bool drop = false;
    // A fault inside a nested structure does not fail the outer field. For cv:event with
    // stEvt:when "later" the finding names stEvt:when, fixing takes that element out, stEvt:action
    // stays, and the call still returns true.
    EXPECT_EQ(CheckFirstItemField(root, row.property, row.field, drop), row.result);
    EXPECT_EQ(drop, row.drop);
    EXPECT_EQ(findings(), row.expected);
    EXPECT_NE(Serialized().find(row.after), std::string::npos) << Serialized();
  }
}

// Field names are recorded under the structure node they were met in, so the same name may appear
// once in each item. The calls build on one another: the duplicate below exists only because the
// first call has already recorded "action" for the first item.
TEST_F(DeclaredValues, UsedFieldsAreRecordedPerStructure) {
  CQueltXmlNode* root = Load(
      "<xmpMM:History><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><stEvt:action>a</stEvt:action></rdf:li>"
      "<rdf:li rdf:parseType=\"Resource\"><stEvt:action>b</stEvt:action></rdf:li></rdf:Seq></xmpMM:History>",
      false);
  CQueltXmlNode* first = Find(root, L"rdf:li");
  CQueltXmlNode* second = first->m_pNext;
  std::wstring p = L"xmpMM", l = L"History", fp = L"stEvt", fl = L"action", a = L"a", b = L"b";
  XMPSchemas().m_currentProperty = L"xmpMM:History";
  CXMPSchemas::CArrayTypeProp found;
  bool drop = false;
  // The chain of children goes from the rdf:li to stEvt:action and on to its text node, the form
  // in which a simple field is handed over.
  EXPECT_TRUE(XMPSchemas().CheckFieldValueType(p, l, fp, fl, found, a, first, first->m_pFirstChild->m_pFirstChild, drop));
  EXPECT_TRUE(XMPSchemas().CheckFieldValueType(p, l, fp, fl, found, b, second, second->m_pFirstChild->m_pFirstChild, drop));
  EXPECT_EQ(findings(), Findings{});
  auto& used = m_host.helper.m_rdf.m_usedFields;
  // The size is asserted before the lookups below, because operator[] on the map would add an
  // empty entry for an absent node.
  ASSERT_EQ(used.size(), 2u);
  // Each entry pairs the type of the structure with the local names used so far, without their
  // prefix.
  EXPECT_EQ(used[first].first, L"stEvt:ResourceEvent");
  EXPECT_EQ(used[first].second, (std::set<std::wstring>{L"action"}));
  // The same field twice in one structure.
  EXPECT_FALSE(XMPSchemas().CheckFieldValueType(p, l, fp, fl, found, b, first, first->m_pFirstChild->m_pFirstChild, drop));
  EXPECT_EQ(findings(), (Findings{Issue(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_PropertyFieldDuplicated,
                                        {L"xmpMM:History", L"stEvt:action", nullptr, nullptr})}));
  // A structure node whose first child is an rdf:Seq holds several
  // structures: a field name seen again is no duplicate.
  m_host.helper.ClearFindings();
  // The property element itself is passed as the structure, and its first child is the rdf:Seq.
  // One entry then stands for both items, so "action" is met twice under the same key and must
  // still pass.
  EXPECT_TRUE(XMPSchemas().CheckFieldValueType(p, l, fp, fl, found, a, root, first->m_pFirstChild->m_pFirstChild, drop));
  EXPECT_TRUE(XMPSchemas().CheckFieldValueType(p, l, fp, fl, found, b, root, second->m_pFirstChild->m_pFirstChild, drop));
  EXPECT_EQ(findings(), Findings{});
  EXPECT_EQ(used[root].second, (std::set<std::wstring>{L"action"}));
  EXPECT_FALSE(drop);
}

TEST(DeclaredValuesHelpers, GenerateArrayNodeReplacesTheBareValue) {
  // This test has no fixture, so it releases the registry itself. Declared first, the releaser is
  // destroyed last, after the document.
  pdfxmp_test::RegistryReleaser release;
  auto doc = pdfxmp_test::ParseXml("<dc:title>old</dc:title>");
  CQueltXmlNode* title = doc->GetRoot();
  std::wstring container = L"rdf:Alt", value = L"new";
  // The old text node is passed as the one to replace, and "old" gives way to the container with
  // "new" as its only item. The last argument asks for xml:lang="x-default" on that item.
  EXPECT_TRUE(GenerateArrayNode(title, title->m_pFirstChild, container, value, true));
  EXPECT_NE(pdfxmp_test::Serialize(*doc).find(
                "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">new</rdf:li></rdf:Alt></dc:title>"),
            std::string::npos);
  container = L"rdf:Bag";
  // With no node to replace, the new container is added after the existing rdf:Alt. The item gets
  // no language because the flag is false.
  EXPECT_TRUE(GenerateArrayNode(title, nullptr, container, value, false));
  EXPECT_NE(pdfxmp_test::Serialize(*doc).find("</rdf:Alt><rdf:Bag><rdf:li>new</rdf:li></rdf:Bag>"), std::string::npos);
  // Without a parent there is nowhere to put the container, so the function refuses.
  EXPECT_FALSE(GenerateArrayNode(nullptr, nullptr, container, value, false));
}

}  // namespace
