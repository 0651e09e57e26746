// Loading of the predefined-schema files into the registry, the registry's
// reload rules across helpers for several conformance targets, and the
// schema-parsing entry point over the descriptions of a packet.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "schema_test_support.h"

namespace {

namespace ids = pdfxmp::ids;
using pdfxmp_test::Findings;
using pdfxmp_test::Issue;
using pdfxmp_test::SchemaHost;

std::wstring ResourcePath(const char* file) {
  return pdfxmp_test::Widen(std::string(PDFXMP_RESOURCES_DIR) + "/" + file);
}

// The names of the schemas, properties (prefix:name) and value types of a
// structure, for whole-content assertions.
bool Defines(const CXMPSchemas::CRDFStructure& rdf, const std::wstring& prefix, const std::wstring& name) {
  auto it = rdf.m_schemaProperties.find(prefix);
  return it != rdf.m_schemaProperties.end() && it->second && it->second->count(name) != 0;
}

// A rule of a predefined pdfaid property; empty when absent.
std::wstring PdfaidRule(const std::wstring& property, const std::wstring& rule) {
  auto& props = XMPSchemas().m_predefined.m_schemaProperties;
  auto schema = props.find(L"pdfaid");
  if (schema == props.end() || !schema->second) return L"<no pdfaid schema>";
  auto p = schema->second->find(property);
  if (p == schema->second->end()) return L"<no property>";
  auto r = p->second.rules.find(rule);
  return r == p->second.rules.end() ? std::wstring() : r->second;
}

// Leaves the registry with no predefined file and serving no helper, so that
// each test starts from a load.
struct FreshRegistry {
  FreshRegistry() { Drop(); }
  ~FreshRegistry() { Drop(); }
  static void Drop() {
    CXMPSchemas& reg = XMPSchemas();
    reg.ResetCurrentParams();
    // Asking for another mode discards whatever is loaded.
    reg.GetPredefinedSchemasDoc(static_cast<eFileValidationMode>(reg.m_predefinedMode == ePDFA1b ? ePDFA2b : ePDFA1b));
    // ... and sets it aside: the next load reads its file again.
    ForgetParkedSchemaFiles();
  }
};

struct FileCase {
  const char* file;
  eFileValidationMode mode;
  const wchar_t* part;
};
const FileCase kFiles[] = {
    {"PDFA_XMP_1.xml", ePDFA1b, L"1"},
    {"PDFA_XMP_2.xml", ePDFA2u, L"2"},
    {"PDFA_XMP_3.xml", ePDFA3a, L"3"},
};

// Every predefined file loads, with a reporting host served in fixing mode,
// without a finding and without a change to the file's tree, and gives the
// registry the schemas, properties and required properties of its part.
TEST(PredefinedSchemaLoading, EachFileLoadsCleanAndComplete) {
  for (const FileCase& row : kFiles) {
    SCOPED_TRACE(row.file);
    FreshRegistry fresh;
    SchemaHost host(row.mode);
    host.Serve(/*fixing=*/true);
    host.helper.ClearFindings();
    CXMPSchemas& reg = XMPSchemas();
    ASSERT_TRUE(reg.LoadPredefinedSchemas(ResourcePath(row.file).c_str()));
    EXPECT_EQ(host.helper.findings, Findings{});
    // The served helper, its flag and its structure are back in place.
    EXPECT_EQ(reg.m_pHelper, &host.helper);
    EXPECT_TRUE(reg.m_bFix);
    EXPECT_EQ(reg.m_pRDF, &host.helper.m_rdf);
    EXPECT_TRUE(host.helper.m_rdf.m_usedProperties.empty());

    // Nothing in the loaded tree was changed by the walk.
    CQueltXmlDocument fromFile(ResourcePath(row.file));
    ASSERT_NE(reg.m_pPredefinedDoc, nullptr);
    EXPECT_EQ(pdfxmp_test::Serialize(*reg.m_pPredefinedDoc), pdfxmp_test::Serialize(fromFile));

    for (const auto& [prefix, name] : std::vector<std::pair<std::wstring, std::wstring>>{
             {L"pdfaid", L"part"}, {L"pdfaid", L"conformance"}, {L"dc", L"title"}, {L"dc", L"creator"},
             {L"xmp", L"CreateDate"}, {L"pdf", L"Producer"}, {L"xmpMM", L"DocumentID"}}) {
      EXPECT_TRUE(Defines(reg.m_predefined, prefix, name)) << pdfxmp_test::Narrow(prefix + L":" + name);
    }
    EXPECT_EQ(reg.m_predefined.m_namespaceToPrefix[L"http://purl.org/dc/elements/1.1/"], L"dc");
    auto required = reg.m_requiredProperties.find(L"pdfaid");
    ASSERT_NE(required, reg.m_requiredProperties.end());
    ASSERT_NE(required->second, nullptr);
    EXPECT_EQ(required->second->count(L"part"), 1u);
    EXPECT_EQ(required->second->count(L"conformance"), 1u);
    EXPECT_EQ((*required->second)[L"part"].rules[L"status"], L"required");
  }
}

// A missing file and a file that does not parse leave no predefined
// schemas; neither is reported.
TEST(PredefinedSchemaLoading, MissingOrBrokenFileLeavesNoSchemas) {
  FreshRegistry fresh;
  SchemaHost host(ePDFA1b);
  CXMPSchemas& reg = XMPSchemas();
  ASSERT_FALSE(reg.m_predefined.m_schemaProperties.empty());
  host.helper.ClearFindings();

  EXPECT_FALSE(reg.LoadPredefinedSchemas(L"/nonexistent/PDFA_XMP_1.xml"));
  EXPECT_EQ(reg.m_pPredefinedDoc, nullptr);
  EXPECT_TRUE(reg.m_predefined.m_schemaProperties.empty());

  const std::string broken = testing::TempDir() + "/broken_predefined.xml";
  {
    std::ofstream out(broken);
    out << "<x:xmpmeta><rdf:RDF>";
  }
  EXPECT_FALSE(reg.LoadPredefinedSchemas(pdfxmp_test::Widen(broken).c_str()));
  ASSERT_NE(reg.m_pPredefinedDoc, nullptr);
  EXPECT_EQ(reg.m_pPredefinedDoc->GetRoot(), nullptr);
  EXPECT_TRUE(reg.m_predefined.m_schemaProperties.empty());
  EXPECT_EQ(host.helper.findings, Findings{});
}

// Two helpers for PDF/A-2b and then PDF/A-2u share one load of the PDF/A-2
// file; a third for PDF/A-1a discards it and loads the PDF/A-1 file.
TEST(PredefinedSchemaLoading, HelpersForOnePartShareOneLoad) {
  FreshRegistry fresh;
  CXMPSchemas& reg = XMPSchemas();
  // A mark on the loaded tree tells a kept document from a reloaded one.
  const std::wstring mark = L"loadMark";
  {
    SchemaHost first(ePDFA2b);
    ASSERT_NE(reg.m_pPredefinedDoc, nullptr);
    EXPECT_EQ(reg.m_predefinedMode, ePDFA2b);
    reg.m_pPredefinedDoc->GetRoot()->AddAttribute(mark, L"1");
    // A required property that the loaded file does not name, as a packet's
    // own extension schema may leave behind.
    reg.m_requiredProperties[L"zz"] = new CXMPSchemas::CPropertyNameToSchemaPropertyMap;
  }
  {
    SchemaHost second(ePDFA2u);
    ASSERT_NE(reg.m_pPredefinedDoc, nullptr);
    EXPECT_EQ(GetPropertyAttrubute(reg.m_pPredefinedDoc->GetRoot(), const_cast<std::wstring&>(mark)), L"1");
    // The shared file now serves 2u: the identification rules follow.
    EXPECT_EQ(reg.m_predefinedMode, ePDFA2u);
    EXPECT_EQ(PdfaidRule(L"conformance", L"constraint"), L"^U$");
    EXPECT_EQ(PdfaidRule(L"conformance", L"default"), L"U");
    EXPECT_EQ(PdfaidRule(L"part", L"constraint"), L"^2$");
    EXPECT_EQ(reg.m_requiredProperties.count(L"zz"), 1u);
  }
  {
    SchemaHost third(ePDFA1a);
    ASSERT_NE(reg.m_pPredefinedDoc, nullptr);
    EXPECT_EQ(reg.m_predefinedMode, ePDFA1a);
    std::wstring name = mark;
    EXPECT_EQ(GetPropertyAttrubute(reg.m_pPredefinedDoc->GetRoot(), name), L"");
    EXPECT_EQ(PdfaidRule(L"part", L"constraint"), L"^1$");
    // The reload leaves only the required properties of the new file.
    EXPECT_EQ(reg.m_requiredProperties.count(L"zz"), 0u);
    EXPECT_EQ(reg.m_requiredProperties.count(L"pdfaid"), 1u);
    EXPECT_EQ(PdfaidRule(L"conformance", L"constraint"), L"^A$");
  }
}

// A mode of 8 or more loads the PDF/A-2 file.
TEST(PredefinedSchemaLoading, ModeOutsideTheTableLoadsPartTwo) {
  FreshRegistry fresh;
  EXPECT_STREQ(PredefinedSchemasFileName(static_cast<eFileValidationMode>(8)), L"PDFA_XMP_2.xml");
  SchemaHost host(static_cast<eFileValidationMode>(8));
  CXMPSchemas& reg = XMPSchemas();
  ASSERT_NE(reg.m_pPredefinedDoc, nullptr);
  EXPECT_EQ(reg.m_predefinedMode, static_cast<eFileValidationMode>(8));
  EXPECT_EQ(PdfaidRule(L"part", L"constraint"), L"^$");
  EXPECT_EQ(PdfaidRule(L"conformance", L"constraint"), L"^$");
  // The PDF/A-2 file names the pdfaid schema of ISO 19005-2.
  CQueltXmlDocument partTwo(ResourcePath("PDFA_XMP_2.xml"));
  EXPECT_EQ(pdfxmp_test::Serialize(*reg.m_pPredefinedDoc), pdfxmp_test::Serialize(partTwo));
}

// GetPredefinedSchemasDoc hands out the loaded document for its own mode;
// for another mode it discards it, and the next helper for that mode loads.
TEST(PredefinedSchemaLoading, AskingForAnotherModeDiscardsTheFile) {
  FreshRegistry fresh;
  CXMPSchemas& reg = XMPSchemas();
  {
    SchemaHost host(ePDFA3b);
    CQueltXmlDocument* loaded = reg.m_pPredefinedDoc;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(reg.GetPredefinedSchemasDoc(ePDFA3b), loaded);
    EXPECT_EQ(reg.GetPredefinedSchemasDoc(ePDFA2a), nullptr);
    EXPECT_EQ(reg.m_pPredefinedDoc, nullptr);
    EXPECT_EQ(reg.m_predefinedMode, ePDFA2a);
    EXPECT_TRUE(reg.m_predefined.m_schemaProperties.empty());
  }
  SchemaHost next(ePDFA2a);
  EXPECT_NE(reg.GetPredefinedSchemasDoc(ePDFA2a), nullptr);
  EXPECT_TRUE(Defines(reg.m_predefined, L"dc", L"title"));
}

// The template takes the part and conformance of the target, in element
// notation.
TEST(PredefinedSchemaLoading, TemplateTakesTheTargetIdentification) {
  struct Row {
    eFileValidationMode mode;
    const wchar_t* part;
    const wchar_t* conformance;
  };
  for (const Row& row : {Row{ePDFA2u, L"2", L"U"}, Row{ePDFA1a, L"1", L"A"}, Row{ePDFA3b, L"3", L"B"},
                         Row{static_cast<eFileValidationMode>(9), L"", L""}}) {
    SCOPED_TRACE(static_cast<int>(row.mode));
    SchemaHost host(row.mode);
    MetadataNodesToSet* nodes = host.helper.GetTemplateMetadataFields();
    ASSERT_NE(nodes->pPdfaIdDesc, nullptr);
    std::vector<std::wstring> seen;
    for (CQueltXmlNode* c = nodes->pPdfaIdDesc->m_pFirstChild; c; c = c->m_pNext) {
      if (c->m_name == L"pdfaid:part" || c->m_name == L"pdfaid:conformance") seen.push_back(GetTextNode(c));
    }
    EXPECT_EQ(seen, (std::vector<std::wstring>{row.part, row.conformance}));
  }
}

// --- ParseSchemas over packets ------------------------------------------------------

struct ParseCase {
  const char* name;
  std::string body;     // what stands under rdf:RDF
  bool fixing;
  Findings expected;
  std::string after;    // the rdf:RDF children afterwards, serialised
};

std::string RdfChildren(CQueltXmlDocument& doc) {
  std::string out;
  for (CQueltXmlNode* d : pdfxmp_test::TopLevelDescriptions(doc)) {
    out += pdfxmp_test::Narrow(d->m_name) + "(";
    for (CQueltXmlNode* c = d->m_pFirstChild; c; c = c->m_pNext) out += pdfxmp_test::Narrow(c->m_name) + ";";
    out += ")";
  }
  return out;
}

// Nodes under rdf:RDF that are no description are reported; when fixing, a
// misspelt description is renamed and parsed, anything else removed.
TEST(SchemaParsing, NodesUnderRdfThatAreNoDescription) {
  const std::string dcTitle = pdfxmp_test::LangAlt("dc:title", "T");
  const std::string misspelt =
      "<rdf:Descriptio rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" + dcTitle + "</rdf:Descriptio>";
  const std::string gap =
      "<rdf:Descrption rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" + dcTitle + "</rdf:Descrption>";
  const std::string stray = "<dc:title xmlns:dc=\"http://purl.org/dc/elements/1.1/\">T</dc:title>";
  const ParseCase cases[] = {
      {"misspelt description, fixing", misspelt, true,
       {Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_UnexpectedNode, {L"rdf:Descriptio", nullptr,
                                                                                     nullptr})},
       "rdf:Description(dc:title;)"},
      {"misspelt description, reporting", misspelt, false,
       {Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_UnexpectedNode, {L"rdf:Descriptio", nullptr,
                                                                                     nullptr})},
       ""},
      {"letter missing inside", pdfxmp_test::DcDesc(dcTitle) + gap, true,
       {Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_UnexpectedNode, {L"rdf:Descrption", nullptr,
                                                                                     nullptr})},
       "rdf:Description(dc:title;)"},
      {"property directly under rdf:RDF", stray + pdfxmp_test::DcDesc(dcTitle), true,
       {Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_UnexpectedNode, {L"dc:title", nullptr, nullptr})},
       "rdf:Description(dc:title;)"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    SchemaHost host(ePDFA2b);
    host.Serve(c.fixing);
    host.helper.ClearFindings();
    auto doc = pdfxmp_test::ParseXml(pdfxmp_test::XmpMeta(c.body));
    EXPECT_TRUE(XMPSchemas().ParseSchemas(doc.get(), &host.helper.m_rdf));
    EXPECT_EQ(host.helper.findings, c.expected);
    EXPECT_EQ(RdfChildren(*doc), c.after);
    EXPECT_NE(host.helper.m_rdf.m_pRDFNode, nullptr);
    if (!c.after.empty()) {
      // The surviving description was parsed: its title is a used property.
      auto used = host.helper.m_rdf.m_usedProperties.find(L"dc");
      ASSERT_NE(used, host.helper.m_rdf.m_usedProperties.end());
      EXPECT_EQ(used->second->count(L"title"), 1u);
    }
  }
}

// Without a usable rdf:RDF there is nothing to parse: a wrong structure.
TEST(SchemaParsing, NoRdfContentIsAWrongStructure) {
  SchemaHost host(ePDFA2b);
  host.Serve(false);
  host.helper.ClearFindings();
  auto doc = pdfxmp_test::ParseXml(pdfxmp_test::XmpMeta(""));
  EXPECT_FALSE(XMPSchemas().ParseSchemas(doc.get(), &host.helper.m_rdf));
  ASSERT_FALSE(host.helper.findings.empty());
  EXPECT_EQ(host.helper.findings.back(),
            Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_WrongStructure, {nullptr, nullptr}));
  host.helper.ClearFindings();
  EXPECT_FALSE(XMPSchemas().ParseSchemas(nullptr, &host.helper.m_rdf));
  EXPECT_EQ(host.helper.findings,
            (Findings{Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_WrongStructure, {nullptr, nullptr})}));
}

// A shape the structure check refuses is reported once, by that check: an
// element behind rdf:RDF, or a root that is no wrapper at all.
TEST(SchemaParsing, ARefusedShapeIsReportedOnce) {
  SchemaHost host(ePDFA2b);
  host.Serve(false);
  const struct {
    const char* label;
    std::string xml;
    Findings expected;
  } rows[] = {
      {"element behind rdf:RDF",
       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>"
       "<a/></x:xmpmeta>",
       {Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_WrongStructure, {nullptr, nullptr})}},
      {"root that is no wrapper", "<foo/>",
       {Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_Incorrect_xmpmeta, {nullptr, nullptr})}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    host.helper.ClearFindings();
    auto doc = pdfxmp_test::ParseXml(row.xml);
    EXPECT_FALSE(XMPSchemas().ParseSchemas(doc.get(), &host.helper.m_rdf));
    EXPECT_EQ(host.helper.findings, row.expected);
  }
}

// A description with two extension-schema containers is walked once per
// container; its schemas are recorded and nothing is reported twice.
TEST(SchemaParsing, TwoContainersInOneDescription) {
  SchemaHost host(ePDFA2b);
  host.Serve(false);
  const std::string one = pdfxmp_test::ExtensionCarrier(pdfxmp_test::SchemaItem(
      "ea", "http://example.com/ns/ea/", pdfxmp_test::PropertyItem("One", "Text")));
  // The second container goes into the same description.
  std::string both = one;
  const std::string second = "<pdfaExtension:schemas><rdf:Bag>" +
                             pdfxmp_test::SchemaItem("eb", "http://example.com/ns/eb/",
                                                     pdfxmp_test::PropertyItem("Two", "Text")) +
                             "</rdf:Bag></pdfaExtension:schemas>";
  both.insert(both.rfind("</rdf:Description>"), second);
  auto doc = pdfxmp_test::ParseXml(pdfxmp_test::XmpMeta(both));
  EXPECT_TRUE(XMPSchemas().ParseSchemas(doc.get(), &host.helper.m_rdf));
  EXPECT_TRUE(Defines(host.helper.m_rdf, L"ea", L"One"));
  EXPECT_EQ(host.helper.findings, Findings{});
}

// The exported variant parses only when asked and always answers false.
TEST(SchemaParsing, ParseXmpParsesOnRequestAndAnswersFalse) {
  SchemaHost host(ePDFA2b);
  host.Serve(false);
  auto doc = pdfxmp_test::ParseXml(pdfxmp_test::XmpMeta(pdfxmp_test::DcDesc(pdfxmp_test::LangAlt("dc:title", "T"))));
  EXPECT_FALSE(XMPSchemas().ParseXMP(doc.get(), &host.helper.m_rdf, false));
  EXPECT_TRUE(host.helper.m_rdf.m_usedProperties.empty());
  EXPECT_FALSE(XMPSchemas().ParseXMP(doc.get(), &host.helper.m_rdf, true));
  EXPECT_EQ(host.helper.m_rdf.m_usedProperties.count(L"dc"), 1u);
}

}  // namespace
