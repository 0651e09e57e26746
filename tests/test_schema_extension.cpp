// Extension schemas: the carrier's attributes, the container, schema and
// property declarations, value-type and field declarations with their type
// bookkeeping, the namespace helpers, the clean-up of redeclared predefined
// properties and the check for used but undefined value types; small
// fixtures and packets of the public PDF/A corpora.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"
#include "schema_test_support.h"

namespace {

namespace ids = pdfxmp::ids;
using pdfxmp_test::ExtensionCarrier;
using pdfxmp_test::FieldItem;
using pdfxmp_test::Finding;
using pdfxmp_test::Findings;
using pdfxmp_test::Issue;
using pdfxmp_test::PropertyItem;
using pdfxmp_test::SchemaItem;
using pdfxmp_test::ValueTypeItem;
using pdfxmp_test::XmpMeta;

// The closing slash matters. The row without a terminator in SchemaItemParts uses the same address
// minus the slash, and that schema is refused.
const char kCustomUri[] = "http://example.com/ns/custom/";

// A validating helper served by the registry, the test's predefined
// schemas, and one packet parsed from a literal.
class ExtensionSchemas : public ::testing::Test {
 protected:
  // Puts the helper in the wanted mode, wraps the descriptions in a packet and reads its extension
  // schemas. Findings and recorded structure are not cleared here, so a test that parses more than
  // once has to reset both before each call.
  void Parse(const std::string& descriptions, bool fixing) {
    m_host.Serve(fixing);
    m_doc = pdfxmp_test::ParseXml(XmpMeta(descriptions));
    // A failed assertion leaves only this function, not the test that called it. The schemas are
    // then not read, and m_ok keeps the value of the previous parse.
    ASSERT_NE(m_doc->GetRoot(), nullptr);
    m_ok = pdfxmp_test::ParseAllExtensionSchemas(*m_doc);
  }
  Findings& findings() { return m_host.helper.findings; }
  CXMPSchemas::CRDFStructure& rdf() { return m_host.helper.m_rdf; }
  std::string Serialized() { return pdfxmp_test::Serialize(*m_doc); }

  pdfxmp_test::SchemaHost m_host;
  pdfxmp_test::ScopedPredefinedSchemas m_predefined;
  std::unique_ptr<CQueltXmlDocument> m_doc;
  bool m_ok = false;
};

// Without value types the schema is still listed among the value types, but with a null pointer.
// Tests that look up a type must therefore declare one.
std::string CustomSchema(const std::string& properties, const std::string& valueTypes = "") {
  return SchemaItem("cu", kCustomUri, properties, valueTypes);
}

// The baseline for the broken declarations that follow: two complete properties, one of them with
// a validation rule, and no finding. It also shows which tables one schema fills, with most of
// them keyed by its prefix "cu".
TEST_F(ExtensionSchemas, ValidSchemaIsRecordedWithoutFindings) {
  Parse(ExtensionCarrier(CustomSchema(PropertyItem("Size", "Integer", " pdfaValidate:status=\"required\"") +
                                      PropertyItem("Note", "Text")),
                         std::string(pdfxmp_test::kExtensionNamespaces)),
        false);
  EXPECT_EQ(findings(), Findings{});
  EXPECT_TRUE(m_ok);
  ASSERT_TRUE(rdf().m_schemaProperties.count(L"cu"));
  const auto& props = *rdf().m_schemaProperties[L"cu"];
  ASSERT_EQ(props.size(), 2u);
  EXPECT_EQ(props.at(L"Size").valueType, L"Integer");
  EXPECT_EQ(props.at(L"Size").category, L"internal");
  // A rule is stored under the local name of its attribute, so pdfaValidate:status="required"
  // becomes the pair status, required.
  EXPECT_EQ(props.at(L"Size").rules, (CXMPSchemas::CValidationRules{{L"status", L"required"}}));
  EXPECT_NE(props.at(L"Size").pDescriptionNode, nullptr);
  EXPECT_EQ(rdf().m_prefixToNamespace[L"cu"], L"http://example.com/ns/custom/");
  EXPECT_EQ(rdf().m_namespaceToPrefix[L"http://example.com/ns/custom/"], L"cu");
  ASSERT_TRUE(rdf().m_schemaNodes.count(L"cu"));
  EXPECT_EQ(rdf().m_schemaNodes[L"cu"]->m_name, L"rdf:li");
  // The count comes before the lookup because operator[] would itself add a null entry. Only the
  // two lines together tell a schema without value types from one that was never recorded.
  EXPECT_EQ(rdf().m_schemaValueTypes.count(L"cu"), 1u);
  EXPECT_EQ(rdf().m_schemaValueTypes[L"cu"], nullptr);
  // The index of required properties is kept in the schemas object, not in the structure of the
  // packet. "Size" enters it through its status rule.
  ASSERT_TRUE(XMPSchemas().m_requiredProperties.count(L"cu"));
  EXPECT_EQ(XMPSchemas().m_requiredProperties[L"cu"]->count(L"Size"), 1u);
  // Integer and Text are base types the packet does not define: referenced.
  EXPECT_EQ(rdf().m_typeDefinitions.count(L"Integer"), 1u);
  // A null definition marks a type name that was referenced but is not declared in the packet. For
  // a base type such as Integer this is normal and gives no finding.
  EXPECT_EQ(rdf().m_typeDefinitions[L"Integer"], nullptr);
}

// "name=value;" for every attribute of `node`, in order.
std::wstring Attributes(const CQueltXmlNode* node) {
  // The list keeps document order, so a comparison also notices an attribute that was repaired in
  // the wrong place.
  std::wstring out;
  for (CQueltXmlAttribute* a = node->m_pFirstAttr; a; a = a->m_pNext) out += a->m_name + L"=" + a->m_value + L";";
  return out;
}

// These declarations are written after the attributes of each row. The constant below holds the
// same two in the form that Attributes produces, so both have to be changed together.
const char kVocabulary[] =
    " xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\""
    " xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\"";
const wchar_t kVocabularyAttrs[] =
    L"xmlns:pdfaSchema=http://www.aiim.org/pdfa/ns/schema#;"
    L"xmlns:pdfaProperty=http://www.aiim.org/pdfa/ns/property#;";

// Each row varies the attributes of the carrier and is run in both modes. The findings must be the
// same in both, while the attributes are compared only after fixing. A declaration such as
// xmlns:zz that nothing uses is reported and taken out.
TEST_F(ExtensionSchemas, CarrierAttributesAreCheckedAndRepaired) {
  const struct {
    const char* attrs;
    Findings expected;
    // A repair keeps the attribute's place. With xmlns:ext bound to the extension address without
    // its slash, the address is completed and the prefix renamed, which gives two findings but one
    // final xmlns:pdfaExtension declaration.
    std::wstring after;  // the carrier's attributes after the repairs
  } rows[] = {
      // The carrier is a description like any other: its attributes are
      // checked as theirs are.
      {" about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\"",
       {Issue(1, ids::V_MetaRDFQualifiedAttribute, ids::PDFA_LOG_MSG_Metadata_UsedNonQualifiedName,
              {L"about", nullptr, nullptr})},
       L"rdf:about=;xmlns:pdfaExtension=http://www.aiim.org/pdfa/ns/extension/;"},
      {" rdf:about=\"uuid:1234\"",
       {Issue(1, ids::V_MetaRDFQualifiedAttribute, ids::PDFA_LOG_MSG_Metadata_IncorrectRDFabout,
              {L"uuid:1234", nullptr, nullptr})},
       L"rdf:about=;"},
      {" rdf:about=\"\" xml:lang=\"en\"",
       {Issue(2, ids::V_MetaXMPNamespaces, ids::PDFA_LOG_MSG_Metadata_UnexpectedAttribute,
              {L"xml:lang", L"rdf:Description", nullptr, nullptr})},
       L"rdf:about=;"},
      {" rdf:about=\"\" xmlns:zz=\"http://unknown.example/\"",
       // Nothing uses it: only clutter.
       {Issue(1, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_NoSchemaDefinition, {L"zz", nullptr, nullptr})},
       L"rdf:about=;"},
      {" rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension\"",
       {Issue(2, ids::V_MetaXMPNamespaces, ids::PDFA_LOG_MSG_Metadata_IncorrectNamespaceFixable,
              {L"pdfaExtension", L"http://www.aiim.org/pdfa/ns/extension/", nullptr, nullptr})},
       L"rdf:about=;xmlns:pdfaExtension=http://www.aiim.org/pdfa/ns/extension/;"},
      {" rdf:about=\"\" xmlns:ext=\"http://www.aiim.org/pdfa/ns/extension\"",
       {Issue(2, ids::V_MetaXMPNamespaces, ids::PDFA_LOG_MSG_Metadata_IncorrectNamespaceFixable,
              {L"ext", L"http://www.aiim.org/pdfa/ns/extension/", nullptr, nullptr}),
        Issue(2, ids::V_MetaXMPNamespaces, ids::PDFA_LOG_MSG_Metadata_PrefixNotRequired,
              {L"ext", L"pdfaExtension", nullptr, nullptr})},
       L"rdf:about=;xmlns:pdfaExtension=http://www.aiim.org/pdfa/ns/extension/;"},
      {" rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\""
       " xmlns:ext=\"http://www.aiim.org/pdfa/ns/extension/\"",
       {Issue(2, ids::V_MetaXMPNamespaces, ids::PDFA_LOG_MSG_Metadata_PrefixNotRequired,
              {L"ext", L"pdfaExtension", nullptr, nullptr})},
       // The preferred prefix is declared already: the other declaration goes.
       L"rdf:about=;xmlns:pdfaExtension=http://www.aiim.org/pdfa/ns/extension/;"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.attrs);
    for (bool fixing : {false, true}) {
      SCOPED_TRACE(fixing ? "fixing" : "checking");
      m_host.helper.ClearFindings();
      // The structure of the previous run refers to nodes of a tree that the next Parse destroys,
      // so it is emptied before the new packet is read.
      rdf().Reset();
      // The container is written with the prefix ext in all rows, also where the row declares only
      // pdfaExtension or nothing. The schema must be found all the same, as the last check of the
      // loop confirms.
      Parse("<rdf:Description" + std::string(row.attrs) + kVocabulary + "><ext:schemas><rdf:Bag>" +
                CustomSchema(PropertyItem("Note", "Text")) + "</rdf:Bag></ext:schemas></rdf:Description>",
            fixing);
      // The packet has one description, so the first entry is the carrier. The pointer is taken
      // after the schemas have been read, when the repairs of that step are done.
      CQueltXmlNode* carrier = pdfxmp_test::TopLevelDescriptions(*m_doc)[0];
      // The packet parse walks the carrier as a description afterwards.
      XMPSchemas().ParsePropertyDescription(carrier, nullptr, false);
      // Covers both passes, the reading of the schemas and the walk over the carrier's
      // description.
      EXPECT_EQ(findings(), row.expected);
      if (fixing) {
        EXPECT_EQ(Attributes(carrier), row.after + kVocabularyAttrs);
      }
      // No fault in the carrier's attributes may cost the schema its record, in either mode.
      EXPECT_EQ(rdf().m_schemaProperties.count(L"cu"), 1u);
    }
  }
}

// All rows are fixed, but not all faults are repaired. An rdf:Seq is renamed to rdf:Bag, while a
// comment or a second list beside the first is reported and stays where it is.
TEST_F(ExtensionSchemas, ContainerShape) {
  const std::string item = CustomSchema(PropertyItem("Note", "Text"));
  const struct {
    std::string container;
    Findings expected;
    // False only for the container with nothing in it. A wrong or surplus list still has its
    // schemas read.
    bool recorded;
    std::string repaired;  // substring of the packet after the repairs
  } rows[] = {
      {"<rdf:Seq>" + item + "</rdf:Seq>",
       {Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectValueType,
              {L"pdfaExtension:schemas", L"rdf:Seq", nullptr, nullptr})},
       true, "<pdfaExtension:schemas><rdf:Bag><rdf:li"},
      {"<rdf:Bag>" + item + "</rdf:Bag><!-- after -->",
       {Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_TheOnlyNodeMustBe,
              {L"pdfaExtension:schemas", nullptr, nullptr})},
       true, "</rdf:Bag><!-- after --></pdfaExtension:schemas>"},
      {"<rdf:Bag>" + item + "</rdf:Bag><rdf:Bag>" + SchemaItem("cv", "http://example.com/ns/v/", PropertyItem("V", "Text")) +
           "</rdf:Bag>",
       {Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_TheOnlyNodeMustBe,
              {L"pdfaExtension:schemas", nullptr, nullptr})},
       true, "</rdf:Bag><rdf:Bag>"},
      {"",
       {Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectValueType,
              {L"pdfaExtension:schemas", L"", nullptr, nullptr})},
       false, "<pdfaExtension:schemas/>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.container);
    m_host.helper.ClearFindings();
    rdf().Reset();
    // The carrier is put together by hand because ExtensionCarrier supplies the rdf:Bag itself,
    // and here the container around the items is what varies.
    Parse("<rdf:Description rdf:about=\"\"" + std::string(pdfxmp_test::kExtensionNamespaces) +
              "><pdfaExtension:schemas>" + row.container + "</pdfaExtension:schemas></rdf:Description>",
          true);
    EXPECT_EQ(findings(), row.expected);
    EXPECT_EQ(rdf().m_schemaProperties.count(L"cu"), row.recorded ? 1u : 0u);
    EXPECT_NE(Serialized().find(row.repaired), std::string::npos) << Serialized();
  }
  // Surplus lists are read as well.
  m_host.helper.ClearFindings();
  rdf().Reset();
  // The text closes the bag opened by ExtensionCarrier and opens a second one, so that "cv" stands
  // in a list of its own. This time the packet is only checked, so reading surplus lists does not
  // depend on a repair.
  Parse(ExtensionCarrier(item + "</rdf:Bag><rdf:Bag>" + SchemaItem("cv", "http://example.com/ns/v/", PropertyItem("V", "Text"))),
        false);
  EXPECT_EQ(rdf().m_schemaProperties.count(L"cv"), 1u);
}

// An ordinary description is no fault. The result is false because no schema was read, and the
// empty findings tell this apart from a broken container.
TEST_F(ExtensionSchemas, DescriptionWithoutContainerRecordsNothing) {
  // The mode is set directly because Parse is not used: the function under test is called on a
  // single description, and its own result is what matters.
  m_host.Serve(true);
  auto doc = pdfxmp_test::ParseXml(
      XmpMeta("<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
              "<dc:format>x</dc:format></rdf:Description>"));
  EXPECT_FALSE(XMPSchemas().ParseExtensionSchemas(pdfxmp_test::TopLevelDescriptions(*doc)[0], &rdf()));
  EXPECT_EQ(findings(), Findings{});
  EXPECT_TRUE(rdf().m_schemaProperties.empty());
}

// The fragments are joined in different orders and left out one at a time, so the rows show that
// the parts are found by name and not by position.
const char kUri[] = "<pdfaSchema:namespaceURI>http://example.com/ns/custom/</pdfaSchema:namespaceURI>";
const char kPrefix[] = "<pdfaSchema:prefix>cu</pdfaSchema:prefix>";
const char kName[] = "<pdfaSchema:schema>Custom</pdfaSchema:schema>";

// The part is given by its qualified name. An empty element such as <pdfaSchema:prefix/> is
// reported in the same way as an absent one.
Finding MissingSchemaPart(const wchar_t* part) {
  return Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_MissingRequiredSchemaProperty,
               {part, nullptr, nullptr});
}

// Missing parts are reported in a fixed order, prefix, namespace, schema name, whatever their
// order in the packet. The expected lists depend on it.
TEST_F(ExtensionSchemas, SchemaItemParts) {
  const std::string property = "<pdfaSchema:property><rdf:Seq>" + PropertyItem("Note", "Text") + "</rdf:Seq></pdfaSchema:property>";
  const struct {
    const char* label;
    std::string item;
    bool fixing;
    Findings expected;
    // Stands for both the recorded schema and the result of the parse. An item without
    // rdf:parseType has a finding and is still recorded, whereas a missing prefix, namespace or
    // name leaves the schema out.
    bool recorded;
  } rows[] = {
      {"complete", "<rdf:li rdf:parseType=\"Resource\">" + std::string(kName) + kUri + kPrefix + property + "</rdf:li>",
       false, {}, true},
      {"no prefix", "<rdf:li rdf:parseType=\"Resource\">" + std::string(kName) + kUri + property + "</rdf:li>", false,
       {MissingSchemaPart(L"pdfaSchema:prefix")}, false},
      {"no schema name", "<rdf:li rdf:parseType=\"Resource\">" + std::string(kUri) + kPrefix + property + "</rdf:li>",
       false, {MissingSchemaPart(L"pdfaSchema:schema")}, false},
      {"empty parts", "<rdf:li rdf:parseType=\"Resource\"><pdfaSchema:schema/><pdfaSchema:prefix/>" + property + "</rdf:li>",
       false,
       {MissingSchemaPart(L"pdfaSchema:prefix"), MissingSchemaPart(L"pdfaSchema:namespaceURI"),
        MissingSchemaPart(L"pdfaSchema:schema")},
       false},
      {"namespace first, no terminator",
       "<rdf:li rdf:parseType=\"Resource\"><pdfaSchema:namespaceURI>http://example.com/ns/custom</pdfaSchema:namespaceURI>" +
           std::string(kName) + kPrefix + property + "</rdf:li>",
       false,
       {Issue(2, ids::V_MetaXMPNamespaces, ids::PDFA_LOG_MSG_Metadata_IncorrectNamespace,
              {L"", L"http://example.com/ns/custom", nullptr, nullptr})},
       false},
      {"description form", "<rdf:li><rdf:Description>" + std::string(kName) + kUri + kPrefix + property +
                               "</rdf:Description></rdf:li>",
       false, {}, true},
      {"parseType and description",
       "<rdf:li rdf:parseType=\"Resource\"><rdf:Description>" + std::string(kName) + kUri + kPrefix + property +
           "</rdf:Description></rdf:li>",
       false,
       {Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_WrongUsingParseTypeAttribute,
              {L"rdf:li", nullptr, nullptr}),
        MissingSchemaPart(L"pdfaSchema:prefix"), MissingSchemaPart(L"pdfaSchema:namespaceURI"),
        MissingSchemaPart(L"pdfaSchema:schema")},
       false},
      {"parseType and description, repaired",
       "<rdf:li rdf:parseType=\"Resource\"><rdf:Description>" + std::string(kName) + kUri + kPrefix + property +
           "</rdf:Description></rdf:li>",
       true,
       {Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_WrongUsingParseTypeAttribute,
              {L"rdf:li", nullptr, nullptr})},
       true},
      {"no parseType", "<rdf:li>" + std::string(kName) + kUri + kPrefix + property + "</rdf:li>", false,
       {Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_MissingParseTypeAttribute,
              {L"rdf:li", nullptr, nullptr})},
       true},
  };
  // An item with both rdf:parseType and an inner rdf:Description shows what the mode changes. When
  // checking, the parts are looked for directly under the item, so three are reported missing.
  // When fixing, the shape is repaired first and the same item is read in full.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    m_host.helper.ClearFindings();
    rdf().Reset();
    Parse(ExtensionCarrier(row.item), row.fixing);
    EXPECT_EQ(findings(), row.expected);
    EXPECT_EQ(rdf().m_schemaProperties.count(L"cu"), row.recorded ? 1u : 0u);
    // The parse succeeds whenever the schema is recorded, even if something was reported on the
    // way. A true result therefore does not mean that there were no findings.
    EXPECT_EQ(m_ok, row.recorded);
  }
}

TEST_F(ExtensionSchemas, RefusedReportKeepsTheSchemaItem) {
  // The helper turns this report down, and the refusal changes the outcome. The same finding
  // leaves the schema unrecorded in the "no schema name" row, but here the item is kept and
  // recorded.
  m_host.helper.Refuse(ids::PDFA_LOG_MSG_Metadata_MissingRequiredSchemaProperty);
  Parse(ExtensionCarrier("<rdf:li rdf:parseType=\"Resource\">" + std::string(kUri) + kPrefix + "</rdf:li>"), false);
  EXPECT_EQ(findings(), Findings{MissingSchemaPart(L"pdfaSchema:schema")});
  EXPECT_EQ(rdf().m_schemaProperties.count(L"cu"), 1u);
}

TEST_F(ExtensionSchemas, FailedSchemaItemDoesNotHideLaterOnes) {
  // The first item lacks its prefix and the second is complete. Reading must go on after the
  // failure, while the overall result remembers it.
  Parse(ExtensionCarrier("<rdf:li rdf:parseType=\"Resource\">" + std::string(kName) + kUri + "</rdf:li>" +
                         SchemaItem("cv", "http://example.com/ns/v/", PropertyItem("V", "Text"))),
        false);
  EXPECT_EQ(findings(), Findings{MissingSchemaPart(L"pdfaSchema:prefix")});
  EXPECT_FALSE(m_ok);
  // A schema without a prefix must not end up under the empty string, where several broken items
  // would fall together.
  EXPECT_EQ(rdf().m_schemaProperties.count(L""), 0u);
  ASSERT_EQ(rdf().m_schemaProperties.count(L"cv"), 1u);
  EXPECT_EQ(rdf().m_schemaProperties[L"cv"]->count(L"V"), 1u);
}

// The part is the qualified name of the element inside the declaration, such as
// pdfaProperty:category.
Finding MissingPropertyPart(const wchar_t* part) {
  return Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_ProrertyAttributeMissed, {part, nullptr, nullptr});
}

// PropertyItem leaves out a part whose argument is empty, so five empty strings give a bare
// <rdf:li rdf:parseType="Resource"/>. Such a declaration is reported four times and removed by
// fixing, while one that lacks only its description is completed with an empty one.
TEST_F(ExtensionSchemas, PropertyItems) {
  const struct {
    const char* label;
    std::string property;
    bool fixing;
    Findings expected;
    // Tells whether "Size" is known afterwards. A misspelt type or a missing description does not
    // prevent that; a declaration without a name does.
    bool recorded;
    std::string repaired;  // substring of the packet afterwards
  } rows[] = {
      {"value type repaired", PropertyItem("Size", "Bag Text"), true,
       {Issue(1, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectProrertyValueType,
              {L"Size", L"Bag Text", L"bag Text", nullptr, nullptr})},
       true, "<pdfaProperty:valueType>bag Text</pdfaProperty:valueType>"},
      {"value type read as written", PropertyItem("Size", "Bag Text"), false,
       {Issue(1, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectProrertyValueType,
              {L"Size", L"Bag Text", L"bag Text", nullptr, nullptr})},
       true, "<pdfaProperty:valueType>Bag Text</pdfaProperty:valueType>"},
      {"nothing declared", PropertyItem("", "", "", "", ""), false,
       {MissingPropertyPart(L"pdfaProperty:name"), MissingPropertyPart(L"pdfaProperty:valueType"),
        MissingPropertyPart(L"pdfaProperty:category"), MissingPropertyPart(L"pdfaProperty:description")},
       false, "<rdf:li rdf:parseType=\"Resource\"/>"},
      {"nothing declared, removed", PropertyItem("", "", "", "", "") + PropertyItem("Note", "Text"), true,
       {MissingPropertyPart(L"pdfaProperty:name"), MissingPropertyPart(L"pdfaProperty:valueType"),
        MissingPropertyPart(L"pdfaProperty:category"), MissingPropertyPart(L"pdfaProperty:description")},
       false, "<pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>Note"},
      {"description added", PropertyItem("Size", "Text", "", "internal", ""), true,
       {MissingPropertyPart(L"pdfaProperty:description")}, true,
       "<pdfaProperty:category>internal</pdfaProperty:category><pdfaProperty:description></pdfaProperty:description>"},
      {"empty description is one",
       "<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>Size</pdfaProperty:name><pdfaProperty:valueType>Text"
       "</pdfaProperty:valueType><pdfaProperty:category>internal</pdfaProperty:category><pdfaProperty:description/>"
       "</rdf:li>",
       true, {}, true, "<pdfaProperty:description/>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    m_host.helper.ClearFindings();
    rdf().Reset();
    Parse(ExtensionCarrier(CustomSchema(row.property)), row.fixing);
    EXPECT_EQ(findings(), row.expected);
    // The schema keeps its entry even when its only property declares nothing. The property map is
    // then empty, which is why this assertion holds in all rows.
    ASSERT_EQ(rdf().m_schemaProperties.count(L"cu"), 1u);
    EXPECT_EQ(rdf().m_schemaProperties[L"cu"]->count(L"Size"), row.recorded ? 1u : 0u);
    if (row.recorded) {
      // Compares two yes-or-no answers. The fragment "ag Text" fits both "Bag Text" as written and
      // "bag Text" as repaired, so this only proves that the container word was not lost. The
      // spelling itself is checked on the packet below.
      EXPECT_EQ(rdf().m_schemaProperties[L"cu"]->at(L"Size").valueType.find(L"ag Text") != std::wstring::npos,
                row.property.find("Bag") != std::string::npos);
    }
    EXPECT_NE(Serialized().find(row.repaired), std::string::npos) << Serialized();
  }
}

TEST_F(ExtensionSchemas, RulesAreInheritedFromTheSchemaItem) {
  // The schema item carries predefined="False" and clause="6.7.8", which pass down to its
  // properties and types. The three properties each set different rules of their own, so that the
  // results show which side wins for which rule.
  Parse(ExtensionCarrier(
            SchemaItem("cu", kCustomUri,
                       PropertyItem("A", "Text", " pdfaValidate:predefined=\"True\" pdfaValidate:default=\"x\"") +
                           PropertyItem("B", "Text", " pdfaValidate:status=\"deprecated\"") +
                           PropertyItem("C", "Text", " pdfaValidate:status=\"recommended\" pdfaValidate:clause=\"9\""),
                       ValueTypeItem("T", "ct", "http://example.com/ns/t/",
                                     FieldItem("f", "Text", " pdfaValidate:predefined=\"True\"")),
                       " pdfaValidate:predefined=\"False\" pdfaValidate:clause=\"6.7.8\""),
            std::string(pdfxmp_test::kExtensionNamespaces) + " xmlns:pdfaValidate=\"http://example.invalid/v#\""),
        false);
  // The carrier's declaration of pdfaValidate is checked by the walk over
  // its description, not here.
  EXPECT_EQ(findings(), Findings{});
  const auto& props = *rdf().m_schemaProperties.at(L"cu");
  using Rules = CXMPSchemas::CValidationRules;
  // The schema's "predefined" decides the property's flag.
  EXPECT_FALSE(props.at(L"A").predefined);
  // The flag "predefined" is left out of the stored rules, so A keeps only the inherited clause
  // and its own default.
  EXPECT_FALSE(props.at(L"A").prohibited);
  EXPECT_EQ(props.at(L"A").rules, (Rules{{L"clause", L"6.7.8"}, {L"default", L"x"}}));
  EXPECT_FALSE(props.at(L"B").predefined);
  // The status "deprecated" marks the property as prohibited, and the rule itself is stored as
  // well.
  EXPECT_TRUE(props.at(L"B").prohibited);
  EXPECT_EQ(props.at(L"B").rules, (Rules{{L"clause", L"6.7.8"}, {L"status", L"deprecated"}}));
  // A rule of the property replaces the inherited one of the same name: C has clause 9 where A and
  // B have 6.7.8.
  EXPECT_EQ(props.at(L"C").rules, (Rules{{L"clause", L"9"}, {L"status", L"recommended"}}));
  ASSERT_TRUE(XMPSchemas().m_requiredProperties.count(L"cu"));
  // C enters the index with the status "recommended". B has a status too, but a deprecated
  // property does not belong there, so the count is one.
  EXPECT_EQ(XMPSchemas().m_requiredProperties.at(L"cu")->size(), 1u);
  EXPECT_EQ(XMPSchemas().m_requiredProperties.at(L"cu")->count(L"C"), 1u);
  // A value type applies the inherited flag first; its fields start from it.
  const auto& type = rdf().m_schemaValueTypes.at(L"cu")->at(L"T");
  EXPECT_FALSE(type.predefined);
  EXPECT_EQ(type.rules, (Rules{{L"clause", L"6.7.8"}}));
  ASSERT_EQ(type.fields.size(), 1u);
  // A field's own value wins over the inherited one, the other way round from property A, where
  // the schema's value won. Changing how the flag is applied has to keep both results.
  EXPECT_TRUE(type.fields.front().predefined);
  EXPECT_EQ(type.fields.front().rules, (Rules{{L"clause", L"6.7.8"}}));
}

// Used for the parts of a value-type item, such as pdfaType:prefix. The parts of its fields have a
// message of their own, built by the next helper.
Finding MissingTypePart(const wchar_t* part) {
  return Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_ValueTypeAttributeMissed, {part, nullptr, nullptr});
}
Finding MissingFieldPart(const wchar_t* part) {
  return Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_FieldAttributeMissed, {part, nullptr, nullptr});
}
// The name is given without a container word: a property declared as "bag Foo" is reported as Foo.
Finding Undefined(const wchar_t* type) {
  return Issue(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_UsedUndefinedCustomValueType,
               {type, nullptr, nullptr});
}

// Differs from the schema's address, and the type uses the prefix cd where the schema uses cu. A
// type recorded under the wrong one of the two would therefore show.
const char kTypeUri[] = "http://example.com/ns/dim/";

// Follows one type through the tables. It is listed under the schema's prefix "cu", but its own
// prefix "cd" leads to its namespace and its node. The property "Size" names the type before the
// declaration is read.
TEST_F(ExtensionSchemas, ValueTypeIsRecordedWithItsFields) {
  Parse(ExtensionCarrier(CustomSchema(PropertyItem("Size", "Dim"),
                                      ValueTypeItem("Dim", "cd", kTypeUri, FieldItem("w", "Integer") + FieldItem("h", "Integer")))),
        false);
  EXPECT_EQ(findings(), Findings{});
  EXPECT_TRUE(m_ok);
  const auto& type = rdf().m_schemaValueTypes.at(L"cu")->at(L"Dim");
  EXPECT_EQ(type.prefix, L"cd");
  EXPECT_EQ(type.namespaceURI, L"http://example.com/ns/dim/");
  ASSERT_EQ(type.fields.size(), 2u);
  // The fields keep the order in which they are declared, "w" before "h".
  EXPECT_EQ(type.fields.front().name, L"w");
  EXPECT_EQ(type.fields.back().name, L"h");
  // A field declaration has no category, so the member shared with properties stays empty.
  EXPECT_EQ(type.fields.front().category, L"");
  EXPECT_NE(type.pDescriptionNode, nullptr);
  // The property named the type before it was declared: the reference came
  // first, then the declaration replaced the undefined entry.
  EXPECT_EQ(rdf().m_typeDefinitions.at(L"Dim"), type.pNode);
  ASSERT_TRUE(rdf().m_typeReferences.count(L"Dim"));
  const auto& refs = *rdf().m_typeReferences.at(L"Dim");
  // Two references are expected, in the order they were met: the property that names the type,
  // then the type's own declaration. A repair that removes an undefined type needs both nodes.
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0], rdf().m_schemaProperties.at(L"cu")->at(L"Size").pNode);
  EXPECT_EQ(refs[1], type.pNode);
  EXPECT_EQ(rdf().m_typePrefixes.at(L"Dim"), L"cd");
  EXPECT_EQ(rdf().m_prefixToNamespace.at(L"cd"), L"http://example.com/ns/dim/");
  EXPECT_EQ(rdf().m_namespaceToPrefix.at(L"http://example.com/ns/dim/"), L"cd");
  EXPECT_EQ(rdf().m_valueTypeNodes.at(L"cd"), type.pNode);
  // Only the first reference of an undeclared base name is recorded.
  ASSERT_TRUE(rdf().m_typeReferences.count(L"Integer"));
  // Both fields are of type Integer, yet only one reference is stored.
  EXPECT_EQ(rdf().m_typeReferences.at(L"Integer")->size(), 1u);
}

// A value-type item Dim (prefix cd) whose parts before the field element
// are complete, followed by `fieldElement`.
std::string DimType(const std::string& fieldElement, bool description = true) {
  // Passing false leaves out the description, the one part of a type that a row expects fixing to
  // add. The field element comes last, so the row can check that the new description is put in
  // front of it.
  return "<rdf:li rdf:parseType=\"Resource\"><pdfaType:type>Dim</pdfaType:type><pdfaType:namespaceURI>" +
         std::string(kTypeUri) + "</pdfaType:namespaceURI><pdfaType:prefix>cd</pdfaType:prefix>" +
         (description ? "<pdfaType:description>d</pdfaType:description>" : "") + fieldElement + "</rdf:li>";
}

// The rows break one part of a type or of its fields. The property beside them is of type Text, so
// nothing but the type's own declaration refers to Dim.
TEST_F(ExtensionSchemas, ValueTypeAndFieldDeclarations) {
  const std::string fieldNoName =
      "<rdf:li rdf:parseType=\"Resource\"><pdfaField:valueType>Text</pdfaField:valueType>"
      "<pdfaField:description>d</pdfaField:description></rdf:li>";
  const struct {
    const char* label;
    std::string valueTypes;
    bool fixing;
    Findings expected;
    // Asks for more than an entry in the type map: the prefix "cd" must be registered too. Fixing
    // a field without a name leaves the entry but takes the prefix away, so the row expects false
    // here and still one field.
    bool typeRecorded;
    // Compared only if an entry for Dim exists. In the "Bag Dim" row the type is stored under its
    // full text, so no entry is found and the number is not used.
    size_t fields;
    std::string repaired;  // substring of the packet afterwards
  } rows[] = {
      {"field value type repaired", ValueTypeItem("Dim", "cd", kTypeUri, FieldItem("w", "Seq Text")), true,
       {Issue(1, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectFieldValueType,
              {L"w", L"Seq Text", L"seq Text", nullptr, nullptr})},
       true, 1, "<pdfaField:valueType>seq Text</pdfaField:valueType>"},
      {"type text repaired", ValueTypeItem("Bag Dim", "cd", kTypeUri, FieldItem("w", "Text")), true,
       {Issue(1, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectProrertyValueType,
              {L"pdfaType:type", L"Bag Dim", L"bag Dim", nullptr, nullptr})},
       false, 0, "<pdfaType:type>bag Dim</pdfaType:type>"},
      {"parts missing",
       "<rdf:li rdf:parseType=\"Resource\"><pdfaType:field><rdf:Seq>" + FieldItem("w", "Text") +
           "</rdf:Seq></pdfaType:field></rdf:li>",
       false,
       {MissingTypePart(L"pdfaType:prefix"), MissingTypePart(L"pdfaType:type"), MissingTypePart(L"pdfaType:namespaceURI"),
        MissingTypePart(L"pdfaType:description")},
       false, 0, "<pdfaType:field><rdf:Seq>"},
      {"description added before the fields",
       DimType("<pdfaType:field><rdf:Seq>" + FieldItem("w", "Text") + "</rdf:Seq></pdfaType:field>", false),
       true, {MissingTypePart(L"pdfaType:description")}, true, 1,
       "<pdfaType:prefix>cd</pdfaType:prefix><pdfaType:description></pdfaType:description><pdfaType:field>"},
      {"parseType on the field element",
       DimType("<pdfaType:field rdf:parseType=\"Resource\"><rdf:Seq>" + FieldItem("w", "Text") +
               "</rdf:Seq></pdfaType:field>"),
       true,
       {Issue(2, ids::V_MetaRDFQualifiedAttribute, ids::PDFA_LOG_MSG_Metadata_IncorrectUsingAttribute,
              {L"Resource", L"pdfaType:field", nullptr, nullptr})},
       true, 1, "<pdfaType:field><rdf:Seq>"},
      {"bag of fields",
       DimType("<pdfaType:field><rdf:Bag>" + FieldItem("w", "Text") + "</rdf:Bag></pdfaType:field>"),
       true,
       {Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_Array_Type,
              {L"rdf:Bag", L"rdf:Seq", L"Dim", nullptr, nullptr})},
       true, 1, "<pdfaType:field><rdf:Seq>"},
      {"fields without container",
       DimType("<pdfaType:field>" + FieldItem("w", "Text") + "</pdfaType:field>"),
       true,
       {Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_Array_Type,
              {L"rdf:li", L"rdf:Seq", L"Dim", nullptr, nullptr}),
        MissingFieldPart(L"pdfaField:name"), MissingFieldPart(L"pdfaField:valueType"),
        MissingFieldPart(L"pdfaField:description"), Undefined(L"Dim")},
       // The type's definition was dropped with its field, so the type is
       // undefined and its declaration leaves the packet.
       false, 0, "<pdfaSchema:valueType><rdf:Seq/></pdfaSchema:valueType>"},
      {"empty field description is missing",
       ValueTypeItem("Dim", "cd", kTypeUri,
                     "<rdf:li rdf:parseType=\"Resource\"><pdfaField:name>w</pdfaField:name><pdfaField:valueType>Text"
                     "</pdfaField:valueType><pdfaField:description/></rdf:li>"),
       true, {MissingFieldPart(L"pdfaField:description")}, true, 1,
       "<pdfaField:description/><pdfaField:description></pdfaField:description>"},
      {"field without name",
       ValueTypeItem("Dim", "cd", kTypeUri, fieldNoName + FieldItem("h", "Text")), false,
       {MissingFieldPart(L"pdfaField:name")}, true, 1, "<pdfaField:valueType>Text</pdfaField:valueType><pdfaField:description>d"},
      {"field without name, removed", ValueTypeItem("Dim", "cd", kTypeUri, fieldNoName + FieldItem("h", "Text")), true,
       // The declaration stays recorded with its valid field, but the type
       // counts as undefined and leaves the packet.
       {MissingFieldPart(L"pdfaField:name"), Undefined(L"Dim")}, false, 1, "<pdfaSchema:valueType><rdf:Seq/>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    m_host.helper.ClearFindings();
    rdf().Reset();
    Parse(ExtensionCarrier(CustomSchema(PropertyItem("Note", "Text"), row.valueTypes)), row.fixing);
    EXPECT_EQ(findings(), row.expected);
    ASSERT_EQ(rdf().m_schemaValueTypes.count(L"cu"), 1u);
    // The map is there even if the only declaration in it was refused, in contrast to a schema
    // without value types, whose pointer is null.
    auto* types = rdf().m_schemaValueTypes[L"cu"];
    ASSERT_NE(types, nullptr);
    const bool recorded = types->count(L"Dim") != 0;
    // Both conditions are needed because fixing can withdraw a type after it was entered: its
    // namespace and prefix are dropped while the entry in the map remains.
    EXPECT_EQ(recorded && !rdf().m_prefixToNamespace.empty() && rdf().m_prefixToNamespace.count(L"cd"), row.typeRecorded);
    if (recorded) {
      EXPECT_EQ(types->at(L"Dim").fields.size(), row.fields);
    }
    EXPECT_NE(Serialized().find(row.repaired), std::string::npos) << Serialized();
  }
}

TEST_F(ExtensionSchemas, UsedButUndefinedValueTypes) {
  // "bag Foo" is recorded under its whole text: nothing names Foo alone, so
  // the report has nothing to remove.
  Parse(ExtensionCarrier(CustomSchema(PropertyItem("A", "bag Foo") + PropertyItem("B", "bag Foo") +
                                      PropertyItem("C", "Text"))),
        true);
  // Two properties use the type, but it is reported once. The parse fails because of it, although
  // fixing is on.
  EXPECT_EQ(findings(), Findings{Undefined(L"Foo")});
  EXPECT_FALSE(m_ok);
  EXPECT_EQ(rdf().m_undefinedTypes, (std::set<std::wstring>{L"Foo"}));
  // All three properties survive, since the repair looks for references under "Foo" and they are
  // stored under "bag Foo".
  EXPECT_EQ(rdf().m_schemaProperties.at(L"cu")->size(), 3u);
  ASSERT_TRUE(rdf().m_typeReferences.count(L"bag Foo"));
  EXPECT_EQ(rdf().m_typeReferences.at(L"bag Foo")->size(), 1u);

  // The repair found nothing under "Foo" alone and says so on the trace.
  {
    // The variable is set only inside this block, so the parses after it do not write the trace.
    pdfxmp_test::ScopedEnv trace("PDFXMP_TRACE", "1");
    m_host.helper.ClearFindings();
    rdf().Reset();
    ::testing::internal::CaptureStderr();
    Parse(ExtensionCarrier(CustomSchema(PropertyItem("A", "bag Foo") + PropertyItem("C", "Text"))), true);
    // The text is compared as a whole, so this must be the only line written to the error stream
    // during the parse, its line break included.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Metadata_UsedUndefinedCustomValueType is not fixed2!  : 2\n");
    EXPECT_EQ(findings(), Findings{Undefined(L"Foo")});
  }

  // A declaration naming Foo alone goes with the repair.
  m_host.helper.ClearFindings();
  rdf().Reset();
  // Here the property's type is exactly "Foo", so the repair finds the reference. It removes A
  // from the recorded properties and from the packet, and leaves C alone.
  Parse(ExtensionCarrier(CustomSchema(PropertyItem("A", "Foo") + PropertyItem("C", "Text"))), true);
  EXPECT_EQ(findings(), Findings{Undefined(L"Foo")});
  EXPECT_EQ(rdf().m_schemaProperties.at(L"cu")->count(L"A"), 0u);
  EXPECT_EQ(rdf().m_schemaProperties.at(L"cu")->count(L"C"), 1u);
  // The opening bracket after the letter makes the search fit the whole name A and not a longer
  // name that starts with it.
  EXPECT_EQ(Serialized().find("<pdfaProperty:name>A<"), std::string::npos);
  EXPECT_NE(Serialized().find("<pdfaProperty:name>C<"), std::string::npos);

  // Without fixing the declaration stays.
  m_host.helper.ClearFindings();
  rdf().Reset();
  Parse(ExtensionCarrier(CustomSchema(PropertyItem("A", "Foo"))), false);
  EXPECT_EQ(findings(), Findings{Undefined(L"Foo")});
  // When only checking, the finding is the same but the property stays usable, so the values it
  // describes can still be checked against it.
  EXPECT_EQ(rdf().m_schemaProperties.at(L"cu")->count(L"A"), 1u);
}

// The address is changed in place. A missing "/" or "#" at the end sets noTerminator, and if the
// text holds a dot it is cut at the last one: "urn:ns:x/schema.xsd" becomes "urn:ns:x/schema", and
// "a.b+c-d:rest" becomes "a". Neither flag makes the result false.
TEST(SchemaNamespaceStructure, SchemeTerminatorAndTruncation) {
  const struct {
    const wchar_t* uri;
    bool ok;
    bool noTerminator;
    bool truncated;
    const wchar_t* after;
  } rows[] = {
      {L"urn:ns:x/", true, false, false, L"urn:ns:x/"},
      {L"urn:ns:x#", true, false, false, L"urn:ns:x#"},
      {L"urn:ns:x", true, true, false, L"urn:ns:x"},
      {L"urn:ns:x/schema.xsd", true, true, true, L"urn:ns:x/schema"},
      {L"http://purl.org/dc/elements/1.1", true, true, true, L"http://purl.org/dc/elements/1"},
      {L"a.b+c-d:rest", true, true, true, L"a"},
      {L":empty-scheme/", true, false, false, L":empty-scheme/"},
      {L"ns example", false, false, false, L"ns example"},
      {L"bad scheme:x/", false, false, false, L"bad scheme:x/"},
      {L"", false, false, false, L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(pdfxmp_test::Narrow(row.uri));
    // The function writes to its argument, so it gets a copy and the row stays intact for the
    // comparison.
    std::wstring uri = row.uri;
    // Both flags start as false because the refused rows expect them to be false after the call.
    bool noTerminator = false, truncated = false;
    EXPECT_EQ(CheckNamespaceStructure(uri, noTerminator, truncated), row.ok);
    EXPECT_EQ(noTerminator, row.noTerminator);
    EXPECT_EQ(truncated, row.truncated);
    EXPECT_EQ(uri, row.after);
  }
}

// Prefix and address are both inputs and outputs. A known address brings back its preferred
// prefix, "dc" for "d", and gets its missing end, "#" for ResourceEvent and "/" for the extension
// schema. An unknown address returns false and leaves both as they were.
TEST(SchemaNamespaceStructure, SchemaReferenceCompletesKnownNamespaces) {
  // Without a fixture the test has to set up the predefined schemas and release the registry
  // itself. The releaser is declared first so that it runs last.
  pdfxmp_test::RegistryReleaser release;
  pdfxmp_test::ScopedPredefinedSchemas predefined;
  const struct {
    const wchar_t* prefix;
    const wchar_t* uri;
    bool known;
    const wchar_t* preferred;
    const wchar_t* completed;
  } rows[] = {
      {L"dc", L"http://purl.org/dc/elements/1.1/", true, L"dc", L"http://purl.org/dc/elements/1.1/"},
      {L"d", L"http://purl.org/dc/elements/1.1/", true, L"dc", L"http://purl.org/dc/elements/1.1/"},
      {L"stEvt", L"http://ns.adobe.com/xap/1.0/sType/ResourceEvent", true, L"stEvt",
       L"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#"},
      {L"x", L"http://www.aiim.org/pdfa/ns/extension", true, L"pdfaExtension", L"http://www.aiim.org/pdfa/ns/extension/"},
      {L"x", L"http://unknown.example/ns", false, L"x", L"http://unknown.example/ns"},
      {L"x", L"no scheme", false, L"x", L"no scheme"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(pdfxmp_test::Narrow(row.uri));
    std::wstring prefix = row.prefix, uri = row.uri;
    EXPECT_EQ(XMPSchemas().CheckSchemaRef(prefix, uri), row.known);
    EXPECT_EQ(prefix, row.preferred);
    EXPECT_EQ(uri, row.completed);
  }
}

// Name and value must match exactly, including the prefix and the capital letter in "Resource".
// The attribute may stand at any position, as the row with a leading a="1" shows.
TEST(SchemaNamespaceStructure, OmittedDescriptionNeedsTheExactAttribute) {
  const struct {
    const char* item;
    bool omitted;
  } rows[] = {
      {"<rdf:li rdf:parseType=\"Resource\"/>", true},
      {"<rdf:li rdf:parseType=\"Literal\" rdf:parseType=\"Resource\"/>", false},  // not well-formed: no root
      {"<rdf:li a=\"1\" rdf:parseType=\"Resource\"/>", true},
      {"<rdf:li rdf:parseType=\"resource\"/>", false},
      {"<rdf:li parseType=\"Resource\"/>", false},
      {"<rdf:li/>", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.item);
    auto doc = pdfxmp_test::ParseXml(row.item);
    // The row with the attribute given twice has no root, because XML does not allow two
    // attributes of the same name. It therefore tests a null node, like the line after the loop.
    EXPECT_EQ(IsOmittedDesc(doc->GetRoot()), row.omitted);
  }
  EXPECT_FALSE(IsOmittedDesc(nullptr));
}

TEST_F(ExtensionSchemas, RedeclaredPredefinedPropertiesAreDropped) {
  // This schema declares only a predefined property, so nothing is left of it after the clean-up.
  // The next one also declares Rating, which is not dropped and keeps its schema alive.
  const std::string dcSchema =
      SchemaItem("dc", "http://purl.org/dc/elements/1.1/", PropertyItem("title", "Lang Alt", "", "external"));
  const std::string xmpSchema = SchemaItem("xmp", "http://ns.adobe.com/xap/1.0/",
                                           PropertyItem("CreatorTool", "AgentName") + PropertyItem("Rating", "Text"));
  for (bool fixing : {false, true}) {
    SCOPED_TRACE(fixing ? "fixing" : "checking");
    m_host.helper.ClearFindings();
    rdf().Reset();
    Parse(ExtensionCarrier(dcSchema + xmpSchema), fixing);
    // Has to run after the schemas are read, since it works on the recorded properties and not on
    // the packet text alone.
    XMPSchemas().CleanDuplicatedCustomSchemaProperties();
    EXPECT_EQ(findings(), (Findings{Issue(1, ids::V_MetaXMPDuplicatedSchema,
                                          ids::PDFA_LOG_MSG_Metadata_CustomSchemaDuplicatesPredefinedOne,
                                          {L"title", L"dc", nullptr, nullptr}),
                                    Issue(1, ids::V_MetaXMPDuplicatedSchema,
                                          ids::PDFA_LOG_MSG_Metadata_CustomSchemaDuplicatesPredefinedOne,
                                          {L"CreatorTool", L"xmp", nullptr, nullptr})}));
    // The records are dropped in both modes, so redundant declarations never take part in later
    // checks. Only the packet differs between the modes.
    EXPECT_EQ(rdf().m_schemaProperties.count(L"dc"), 0u);
    EXPECT_EQ(rdf().m_schemaNodes.count(L"dc"), 0u);
    ASSERT_EQ(rdf().m_schemaProperties.count(L"xmp"), 1u);
    EXPECT_EQ(rdf().m_schemaProperties.at(L"xmp")->size(), 1u);
    const std::string packet = Serialized();
    // The left side is true when the declaration is gone, and comparing it with the mode covers
    // both cases in one line: gone when fixing, still present when checking.
    EXPECT_EQ(packet.find("<pdfaProperty:name>title<") == std::string::npos, fixing);
    EXPECT_EQ(packet.find("<pdfaProperty:name>CreatorTool<") == std::string::npos, fixing);
    EXPECT_NE(packet.find("<pdfaProperty:name>Rating<"), std::string::npos);
    // The entry left declaring nothing goes whole (an entry without
    // pdfaSchema:property is no schema entry); the other one keeps the
    // declaration that is not redundant.
    EXPECT_EQ(packet.find("<pdfaSchema:prefix>dc</pdfaSchema:prefix>") == std::string::npos, fixing) << packet;
    EXPECT_NE(packet.find("<pdfaSchema:prefix>xmp</pdfaSchema:prefix>"), std::string::npos) << packet;
  }
  // When the redundant entry was the only one, the container goes with it;
  // one that also declares a value type stays.
  const struct {
    const char* label;
    std::string schemas;
    // Covers the container and the dc entry alike. A value type in the entry is reason enough to
    // keep both, although its only property is removed.
    bool containerStays;
  } rows[] = {
      {"only entry", dcSchema, false},
      {"entry with a value type",
       SchemaItem("dc", "http://purl.org/dc/elements/1.1/", PropertyItem("title", "Lang Alt", "", "external"),
                  "<rdf:li rdf:parseType=\"Resource\"><pdfaType:type>T</pdfaType:type>"
                  "<pdfaType:namespaceURI>http://purl.org/dc/elements/1.1/</pdfaType:namespaceURI>"
                  "<pdfaType:prefix>dc</pdfaType:prefix><pdfaType:description>d</pdfaType:description></rdf:li>"),
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    m_host.helper.ClearFindings();
    rdf().Reset();
    Parse(ExtensionCarrier(row.schemas), true);
    XMPSchemas().CleanDuplicatedCustomSchemaProperties();
    const std::string packet = Serialized();
    EXPECT_EQ(packet.find("pdfaExtension:schemas") != std::string::npos, row.containerStays) << packet;
    EXPECT_EQ(packet.find("<pdfaSchema:prefix>dc</pdfaSchema:prefix>") != std::string::npos, row.containerStays)
        << packet;
  }
}

// Packets of the public PDF/A corpora whose extension schemas are valid or
// broken in one part; every finding of the walk, checking and fixing.
TEST_F(ExtensionSchemas, CorpusPackets) {
  // The carriers' declarations (nonpdfaSchema, nonpdfaType) are checked by
  // the walk over their descriptions, not here.
  const struct {
    const char* id;
    Findings checking;
    Findings fixing;
    // A broken type does not cost the schema its record, as the row with the undefined
    // ArticleNumber shows. Missing parts of the schema itself do.
    bool recorded;  // the custom schema is recorded when checking
  } rows[] = {
      {"vp-2b-6-6-2-3-2-t01-pass-a", {}, {}, true},
      {"vp-2b-6-6-2-3-3-t05-pass-a", {}, {}, true},
      {"vp-1b-6-7-8-t06-fail-a",
       {MissingSchemaPart(L"pdfaSchema:prefix"), MissingSchemaPart(L"pdfaSchema:namespaceURI"),
        MissingSchemaPart(L"pdfaSchema:schema")},
       {MissingSchemaPart(L"pdfaSchema:prefix"), MissingSchemaPart(L"pdfaSchema:namespaceURI"),
        MissingSchemaPart(L"pdfaSchema:schema")},
       false},
      {"vp-1b-6-7-8-t07-fail-a",
       {MissingTypePart(L"pdfaType:prefix"), MissingTypePart(L"pdfaType:type"),
        MissingTypePart(L"pdfaType:namespaceURI"), MissingTypePart(L"pdfaType:description"), Undefined(L"ArticleNumber")},
       {MissingTypePart(L"pdfaType:prefix"), MissingTypePart(L"pdfaType:type"),
        MissingTypePart(L"pdfaType:namespaceURI"), MissingTypePart(L"pdfaType:description"), Undefined(L"ArticleNumber")},
       true},
      {"vp-2b-6-6-2-3-3-t02-fail-b", {MissingPropertyPart(L"pdfaProperty:description")},
       {MissingPropertyPart(L"pdfaProperty:description")}, true},
      {"vp-2b-6-6-2-3-3-t03-fail-a", {MissingTypePart(L"pdfaType:description")},
       {MissingTypePart(L"pdfaType:description")}, true},
      // Fixing drops the field; its type is named only after the fields,
      // so no definition is dropped with it.
      {"vp-2b-6-6-2-3-3-t04-fail-c", {MissingFieldPart(L"pdfaField:valueType")},
       {MissingFieldPart(L"pdfaField:valueType")}, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    for (bool fixing : {false, true}) {
      SCOPED_TRACE(fixing ? "fixing" : "checking");
      m_host.helper.ClearFindings();
      rdf().Reset();
      // Parse is not used here because it would wrap the sample in a second packet. The steps it
      // takes are repeated on the text as read.
      m_host.Serve(fixing);
      const std::string packet = pdfxmp_test::ReadXmpSample(row.id);
      // Stops the test if a sample gives no text, so that a missing sample cannot pass for a
      // packet without findings.
      ASSERT_FALSE(packet.empty());
      m_doc = pdfxmp_test::ParseXml(packet);
      ASSERT_NE(m_doc->GetRoot(), nullptr);
      m_ok = pdfxmp_test::ParseAllExtensionSchemas(*m_doc);
      EXPECT_EQ(findings(), fixing ? row.fixing : row.checking);
      // The count is compared only when checking, which is the mode the expected value is given
      // for.
      if (!fixing) {
        EXPECT_EQ(rdf().m_schemaNodes.size(), row.recorded ? 1u : 0u);
      }
      // After the repairs have removed or added nodes, the tree must still be in a state that can
      // be written out.
      EXPECT_FALSE(Serialized().empty());
    }
  }
}

}  // namespace
