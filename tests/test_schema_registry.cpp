// The schema registry: conformance-target table, served helper, issue
// forwarding, prefix lookup, the RDF structure and the removed-node record.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "schema_test_support.h"

namespace {

namespace ids = pdfxmp::ids;
using pdfxmp_test::Findings;
using pdfxmp_test::Issue;
using pdfxmp_test::ParseXml;
using pdfxmp_test::SchemaHost;

// Runs during static initialisation of this file, in an order unrelated to
// the library's own initialisers: the registry and the table must already
// be usable here.
const bool kRegistryUsableDuringStaticInit = [] {
  CXMPSchemas::LoadConfAbbreviations();
  return XMPSchemasAlive() && XMPSchemas().m_pHelper == nullptr && XMPSchemas().m_pRDF == nullptr &&
         ConfAbbreviations().count(ePDFA2u) == 1 && ConfAbbreviations()[ePDFA2u].conformance == L"U";
}();

TEST(SchemaRegistryLifetime, UsableFromOtherStaticInitialisers) {
  EXPECT_TRUE(kRegistryUsableDuringStaticInit);
  EXPECT_TRUE(XMPSchemasAlive());
  EXPECT_EQ(&XMPSchemas(), &XMPSchemas());
}

// --- Conformance-target table -------------------------------------------------------------

TEST(SchemaRegistryConfAbbr, FilledOnceWithTheEightTargets) {
  ConfAbbreviations().clear();
  for (int i = 0; i < 3; ++i) CXMPSchemas::LoadConfAbbreviations();
  ASSERT_EQ(ConfAbbreviations().size(), 8u);
  struct Row {
    eFileValidationMode mode;
    const wchar_t* part;
    const wchar_t* conformance;
  } rows[] = {
      {ePDFA1b, L"1", L"B"}, {ePDFA1a, L"1", L"A"}, {ePDFA2b, L"2", L"B"}, {ePDFA2a, L"2", L"A"},
      {ePDFA2u, L"2", L"U"}, {ePDFA3b, L"3", L"B"}, {ePDFA3a, L"3", L"A"}, {ePDFA3u, L"3", L"U"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.mode));
    EXPECT_EQ(ConfAbbreviations()[r.mode].part, r.part);
    EXPECT_EQ(ConfAbbreviations()[r.mode].conformance, r.conformance);
  }
  EXPECT_EQ(ConfAbbreviations().size(), 8u);

  // A filled table is left alone, even a row that differs.
  ConfAbbreviations()[ePDFA1b].part = L"9";
  CXMPSchemas::LoadConfAbbreviations();
  EXPECT_EQ(ConfAbbreviations()[ePDFA1b].part, L"9");
  ConfAbbreviations().clear();
  CXMPSchemas::LoadConfAbbreviations();
  EXPECT_EQ(ConfAbbreviations()[ePDFA1b].part, L"1");
}

TEST(SchemaRegistryConfAbbr, ModeOutsideTheTableGetsAndKeepsAnEmptyRow) {
  CXMPSchemas::LoadConfAbbreviations();
  const auto mode = static_cast<eFileValidationMode>(8);
  ConfAbbreviations().erase(mode);
  const size_t before = ConfAbbreviations().size();
  EXPECT_TRUE(ConfAbbreviations()[mode].part.empty());
  EXPECT_TRUE(ConfAbbreviations()[mode].conformance.empty());
  EXPECT_EQ(ConfAbbreviations().size(), before + 1);
  CXMPSchemas::LoadConfAbbreviations();
  EXPECT_EQ(ConfAbbreviations().size(), before + 1);
  EXPECT_TRUE(ConfAbbreviations()[mode].part.empty());
}

// --- Served helper --------------------------------------------------------------------------

void ExpectServes(const CMetadataHelperBaseEx* helper, bool fix) {
  EXPECT_EQ(XMPSchemas().m_pHelper, helper);
  EXPECT_EQ(XMPSchemas().m_pRDF, helper ? &helper->m_rdf : nullptr);
  EXPECT_EQ(XMPSchemas().m_bFix, fix);
}

TEST(SchemaRegistryServing, ConstructorsServeDestructorsRelease) {
  SchemaHost first;
  ExpectServes(&first.helper, false);
  {
    // The editing constructor reads the packet and serves its helper too.
    pdfxmp_test::TestDocument doc;
    doc.SetMetadataStream(pdfxmp_test::WrapPacket(pdfxmp_test::kMinimalXmp));
    pdfxmp_test::CRecordingHelperEx second(&doc.db, false);
    EXPECT_NE(second.m_pMetadataDoc, nullptr);
    ExpectServes(&second, false);
  }
  ExpectServes(nullptr, false);

  // Destroying a helper that is not served still releases the registry.
  auto other = std::make_unique<SchemaHost>();
  first.Serve(true);
  ExpectServes(&first.helper, true);
  other.reset();
  ExpectServes(nullptr, false);

  first.Serve(false);
  ExpectServes(&first.helper, false);
  XMPSchemas().ResetCurrentParams();
  ExpectServes(nullptr, false);
}

TEST(SchemaRegistryServing, FixingFlagIsCopiedWhenPointed) {
  SchemaHost host;
  host.helper.m_bFixing = true;
  EXPECT_FALSE(XMPSchemas().m_bFix);
  host.Serve(true);
  EXPECT_TRUE(XMPSchemas().m_bFix);
  host.helper.m_bFixing = false;
  EXPECT_TRUE(XMPSchemas().m_bFix);
}

// --- Issue forwarding ---------------------------------------------------------------------------

TEST(SchemaRegistryIssues, ForwardEveryArgumentAndTheAnswer) {
  SchemaHost host;
  host.helper.Refuse(ids::PDFA_LOG_MSG_Metadata_NamespaceNotFound);
  host.Serve(false);
  CXMPSchemas& reg = XMPSchemas();
  EXPECT_TRUE(reg._WriteIssue(1, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_Incorrect_xmpmeta, L"", nullptr));
  EXPECT_TRUE(reg._WriteIssue1(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_UnexpectedNode, L"a", nullptr,
                               L"c"));
  EXPECT_FALSE(reg._WriteIssue2(2, ids::V_MetaXMPNamespaces, ids::PDFA_LOG_MSG_Metadata_NamespaceNotFound, L"a",
                                L"b", nullptr, L""));
  EXPECT_TRUE(reg._WriteIssue3(1, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_IncorrectFieldValue, L"1",
                               L"2", L"3", L"4", L"5"));
  EXPECT_EQ(host.helper.findings,
            (Findings{
                Issue(1, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_Incorrect_xmpmeta, {L"", nullptr}),
                Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_UnexpectedNode, {L"a", nullptr, L"c"}),
                Issue(2, ids::V_MetaXMPNamespaces, ids::PDFA_LOG_MSG_Metadata_NamespaceNotFound,
                      {L"a", L"b", nullptr, L""}),
                Issue(1, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_IncorrectFieldValue,
                      {L"1", L"2", L"3", L"4", L"5"}),
            }));
}

TEST(SchemaRegistryIssues, WithoutHelperEveryReportConsents) {
  SchemaHost host;
  host.helper.Refuse(ids::PDFA_LOG_MSG_Metadata_NamespaceNotFound);
  XMPSchemas().ResetCurrentParams();
  CXMPSchemas& reg = XMPSchemas();
  const wchar_t* msg = ids::PDFA_LOG_MSG_Metadata_NamespaceNotFound;
  EXPECT_TRUE(reg._WriteIssue(2, ids::V_MetaXMPNamespaces, msg, nullptr, nullptr));
  EXPECT_TRUE(reg._WriteIssue1(2, ids::V_MetaXMPNamespaces, msg, nullptr, nullptr, nullptr));
  EXPECT_TRUE(reg._WriteIssue2(2, ids::V_MetaXMPNamespaces, msg, nullptr, nullptr, nullptr, nullptr));
  EXPECT_TRUE(reg._WriteIssue3(2, ids::V_MetaXMPNamespaces, msg, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_TRUE(host.helper.findings.empty());
}

// --- Preferred prefix ---------------------------------------------------------------------------

TEST(SchemaRegistryPrefix, PredefinedPrefixWins) {
  CXMPSchemas reg;  // a private registry: the process-wide one stays untouched
  CXMPSchemas::CRDFStructure packet;
  packet.m_namespaceToPrefix[L"http://both/"] = L"packetBoth";
  packet.m_namespaceToPrefix[L"http://packet/"] = L"packetOnly";
  reg.m_predefined.m_namespaceToPrefix[L"http://both/"] = L"predefBoth";
  reg.m_predefined.m_namespaceToPrefix[L"http://predef/"] = L"predefOnly";

  struct Row {
    bool withPacket;
    const wchar_t* ns;
    bool found;
    const wchar_t* prefix;
  } rows[] = {
      {true, L"http://both/", true, L"predefBoth"},   {true, L"http://packet/", true, L"packetOnly"},
      {true, L"http://predef/", true, L"predefOnly"}, {true, L"http://none/", false, L"untouched"},
      {false, L"http://packet/", false, L"untouched"}, {false, L"http://both/", true, L"predefBoth"},
      {true, L"", false, L"untouched"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(pdfxmp_test::Narrow(r.ns) + (r.withPacket ? " with packet" : " without packet"));
    reg.m_pRDF = r.withPacket ? &packet : nullptr;
    std::wstring prefix = L"untouched";
    EXPECT_EQ(reg.SearchPreferedPrefix(prefix, r.ns), r.found);
    EXPECT_EQ(prefix, r.prefix);
  }
  reg.m_pRDF = nullptr;
}

// --- RDF structure ---------------------------------------------------------------------------

// Fills every member, owned inner objects included.
void FillStructure(CXMPSchemas::CRDFStructure& s, CQueltXmlNode* node) {
  s.m_prefixToNamespace[L"p"] = L"http://p/";
  s.m_namespaceToPrefix[L"http://p/"] = L"p";
  s.m_schemaNodes[L"p"] = node;
  s.m_valueTypeNodes[L"t"] = node;
  auto* props = new CXMPSchemas::CPropertyNameToSchemaPropertyMap;
  (*props)[L"name"].valueType = L"Text";
  s.m_schemaProperties[L"p"] = props;
  s.m_schemaProperties[L"empty"] = nullptr;  // a schema without properties
  auto* types = new CXMPSchemas::CTypeNameToSchemaValueTypeMap;
  (*types)[L"T"].fields.push_back(CXMPSchemas::CSchemaProperty());
  s.m_schemaValueTypes[L"p"] = types;
  s.m_schemaValueTypes[L"none"] = nullptr;
  s.m_typeDefinitions[L"T"] = node;
  s.m_typeReferences[L"bag T"] = new std::vector<CQueltXmlNode*>{node, node};
  s.m_typeReferences[L"seq T"] = nullptr;
  auto* used = new CXMPSchemas::CPropertyNameToNodeAndNotationMap;
  (*used)[L"name"] = {node, true};
  s.m_usedProperties[L"p"] = used;
  s.m_replacementProperties[L"p:new"] = L"v";
  s.m_propertiesToEmbed[L"p:name"] = node;
  s.m_valueTypesToEmbed[L"t:T"] = node;
  s.m_fieldsToEmbed[L"t:T"][L"t:f"] = node;
  s.m_typePrefixes[L"T"] = L"t";
  s.m_pRDFNode = node;
  s.m_undefinedTypes.insert(L"U");
  s.m_usedFields[node] = {L"t:T", {L"f"}};
}

TEST(SchemaRegistryStructure, ResetEmptiesEverythingAndReleasesOwnedObjects) {
  auto doc = ParseXml("<r/>");
  CQueltXmlNode* node = doc->GetRoot();
  CXMPSchemas::CRDFStructure s;
  FillStructure(s, node);
  s.Reset();
  EXPECT_TRUE(s.m_prefixToNamespace.empty());
  EXPECT_TRUE(s.m_namespaceToPrefix.empty());
  EXPECT_TRUE(s.m_schemaNodes.empty());
  EXPECT_TRUE(s.m_valueTypeNodes.empty());
  EXPECT_TRUE(s.m_schemaProperties.empty());
  EXPECT_TRUE(s.m_schemaValueTypes.empty());
  EXPECT_TRUE(s.m_typeDefinitions.empty());
  EXPECT_TRUE(s.m_typeReferences.empty());
  EXPECT_TRUE(s.m_usedProperties.empty());
  EXPECT_TRUE(s.m_replacementProperties.empty());
  EXPECT_TRUE(s.m_propertiesToEmbed.empty());
  EXPECT_TRUE(s.m_valueTypesToEmbed.empty());
  EXPECT_TRUE(s.m_fieldsToEmbed.empty());
  EXPECT_TRUE(s.m_typePrefixes.empty());
  EXPECT_EQ(s.m_pRDFNode, nullptr);
  EXPECT_TRUE(s.m_undefinedTypes.empty());
  EXPECT_TRUE(s.m_usedFields.empty());
  // Filled again and left to the destructor: the leak checker of the
  // sanitizer build verifies that it releases the owned objects.
  FillStructure(s, node);
  // The nodes are not owned: the document is still intact.
  EXPECT_EQ(doc->GetRoot(), node);
}

// --- Removed nodes ---------------------------------------------------------------------------

TEST(SchemaRegistryRemovedNodes, RemoveNodeUnlinksAndKeepsTheSubtreeUntilCleared) {
  CXMPSchemas reg;
  auto doc = ParseXml("<r><a><b/></a><c/></r>");
  CQueltXmlNode* r = doc->GetRoot();
  CQueltXmlNode* a = r->m_pFirstChild;
  CQueltXmlNode* b = a->m_pFirstChild;
  CQueltXmlNode* c = a->m_pNext;

  reg.RemoveNode(a);
  EXPECT_EQ(r->m_pFirstChild, c);
  EXPECT_EQ(a->m_pParent, nullptr);
  EXPECT_TRUE(reg.IsRemovedNode(a));
  EXPECT_FALSE(reg.IsRemovedNode(b));  // only the node taken out is recorded
  EXPECT_FALSE(reg.IsRemovedNode(c));
  // A stale pointer into the removed subtree still reads valid memory.
  EXPECT_EQ(b->m_name, L"b");
  EXPECT_EQ(b->m_pParent, a);

  reg.RemoveNode(a);        // already held: nothing happens (no double delete)
  reg.RemoveNode(b);        // a node inside a held subtree is taken out of it
  reg.RemoveNode(nullptr);  // ignored
  EXPECT_EQ(a->m_pFirstChild, nullptr);
  EXPECT_TRUE(reg.IsRemovedNode(b));
  EXPECT_EQ(reg.m_removedNodes.size(), 2u);

  reg.ClearRemovedNodes();  // deletes a and b once each (sanitizer build)
  EXPECT_TRUE(reg.m_removedNodes.empty());
  EXPECT_FALSE(reg.IsRemovedNode(a));
  EXPECT_EQ(r->m_pFirstChild, c);

  // Held nodes that are never cleared go with the registry.
  reg.RemoveNode(c);
  EXPECT_EQ(r->m_pFirstChild, nullptr);
}

TEST(SchemaRegistryRemovedNodes, EmptiedWheneverANewValidationCanBegin) {
  SchemaHost host;
  auto doc = ParseXml("<r><a/><b/><c/><d/></r>");
  CQueltXmlNode* r = doc->GetRoot();
  CXMPSchemas& reg = XMPSchemas();

  // Pointing the registry at a helper.
  host.Serve(true);
  reg.RemoveNode(r->m_pFirstChild);
  ASSERT_EQ(reg.m_removedNodes.size(), 1u);
  host.Serve(true);
  EXPECT_TRUE(reg.m_removedNodes.empty());

  // Resetting the served packet structure; resetting another structure
  // leaves the record alone.
  reg.RemoveNode(r->m_pFirstChild);
  CXMPSchemas::CRDFStructure unrelated;
  unrelated.Reset();
  EXPECT_EQ(reg.m_removedNodes.size(), 1u);
  host.helper.m_rdf.Reset();
  EXPECT_TRUE(reg.m_removedNodes.empty());

  // Releasing the registry.
  reg.RemoveNode(r->m_pFirstChild);
  reg.ResetCurrentParams();
  EXPECT_TRUE(reg.m_removedNodes.empty());

  // Destroying the helper.
  {
    SchemaHost other;
    reg.RemoveNode(r->m_pFirstChild);
    EXPECT_EQ(reg.m_removedNodes.size(), 1u);
  }
  EXPECT_TRUE(reg.m_removedNodes.empty());
  EXPECT_EQ(r->m_pFirstChild, nullptr);
}

TEST(SchemaRegistryRemovedNodes, AddressOfAnEarlierValidationNeverMarksANewNode) {
  SchemaHost host;
  host.Serve(true);
  CXMPSchemas& reg = XMPSchemas();
  // A check that deletes a node itself and records only its address.
  auto* gone = new CQueltXmlNode(eElementNode, L"gone", L"", -1);
  reg.m_removedNodes.insert(gone);
  delete gone;
  EXPECT_TRUE(reg.IsRemovedNode(gone));  // compares the address; never reads it

  // The next validation starts: the address means nothing any more, even
  // when the allocator hands it to a new node.
  host.Serve(true);
  std::unique_ptr<CQueltXmlNode> fresh(new CQueltXmlNode(eElementNode, L"fresh", L"", -1));
  EXPECT_FALSE(reg.IsRemovedNode(fresh.get()));
  EXPECT_FALSE(reg.IsRemovedNode(gone));
}

}  // namespace
