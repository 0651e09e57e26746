// Schema-level checks over a parsed packet: replacement properties, the
// embedding of property and value-type definitions, required fields of
// structured values, required and recommended properties, and the pdfaid
// rules of the conformance target.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"
#include "schema_test_support.h"

namespace {

namespace ids = pdfxmp::ids;
using pdfxmp_test::Finding;
using pdfxmp_test::Findings;
using pdfxmp_test::Issue;
using pdfxmp_test::PropertyItem;
using pdfxmp_test::SchemaItem;
using pdfxmp_test::XmpMeta;

// These URIs are used both in the predefined definitions and in the test packets, so that a prefix
// means the same namespace on both sides.
const char kMM[] = "http://ns.adobe.com/xap/1.0/mm/";
const char kId[] = "http://www.aiim.org/pdfa/ns/id/";
const char kCu[] = "http://example.com/ns/cu/";
const char kDim[] = "http://example.com/ns/dim#";
const char kBox[] = "http://example.com/ns/box#";

// The leading space separates the attributes from the text they are appended to, so callers pass
// the rules without one.
std::string Rules(const std::string& rules) { return " " + rules; }

// The predefined schemas of these tests: the vocabulary and base types, dc,
// xmpMM with two properties that must be embedded, pdfaid with required
// properties, a schema cu with structured
// properties of type stDim:Dim (two required fields, one with a default),
// and cx whose Box type (prefix stBox, shared with Frame) must be embedded.
std::string LevelPredefined(const std::string& extra = std::string()) {
  // The vocabulary and base types come first and `extra` is appended last, so a test can add a
  // schema of its own that builds on the types defined here.
  std::string items = pdfxmp_test::VocabularySchemaItems() + pdfxmp_test::BaseTypesSchemaItem();
  items += SchemaItem("dc", "http://purl.org/dc/elements/1.1/",
                      PropertyItem("title", "Lang Alt", "", "external") + PropertyItem("subject", "bag Text") +
                          PropertyItem("format", "MIMEType"));
  // DocumentID carries no predefined rule and can be used without embedding. InstanceID and
  // VersionID are marked False, which is what makes the parse report them and record them for
  // embedding.
  items += SchemaItem("xmpMM", kMM,
                      PropertyItem("DocumentID", "URI") +
                          PropertyItem("InstanceID", "URI", Rules("pdfaValidate:predefined=\"False\"")) +
                          PropertyItem("VersionID", "Text", Rules("pdfaValidate:predefined=\"False\"")));
  // The defaults 1 and B are the texts a fixing run writes for a missing identification, until
  // CorrectPdfaidRules replaces them with those of the target.
  items += SchemaItem(
      "pdfaid", kId,
      PropertyItem("part", "Integer", Rules("pdfaValidate:status=\"required\" pdfaValidate:default=\"1\"")) +
          PropertyItem("conformance", "Text", Rules("pdfaValidate:status=\"required\" pdfaValidate:default=\"B\"")));
  // Size holds one Dim and Sizes a sequence of them, so both shapes of a structured value are
  // covered. Label is plain text and gives a description something to keep when its structured
  // value is removed.
  items += SchemaItem("cu", kCu,
                      PropertyItem("Size", "Dim") + PropertyItem("Sizes", "seq Dim") + PropertyItem("Label", "Text"));
  // A missing w can be filled with 0, while a missing h has no default and costs the whole value.
  // Each field has its own clause and standard texts, so a finding shows which field it took them
  // from: with both missing in fixing mode the tests expect c-h and s-h.
  items +=
      SchemaItem("stDim", kDim, std::string(),
                 pdfxmp_test::ValueTypeItem(
                     "Dim", "stDim", kDim,
                     pdfxmp_test::FieldItem("w", "Real",
                                            Rules("pdfaValidate:status=\"required\" pdfaValidate:default=\"0\" "
                                                  "pdfaValidate:clause=\"c-w\" pdfaValidate:standard=\"s-w\"")) +
                         pdfxmp_test::FieldItem("h", "Real",
                                                Rules("pdfaValidate:status=\"required\" pdfaValidate:clause=\"c-h\" "
                                                      "pdfaValidate:standard=\"s-h\"")) +
                         pdfxmp_test::FieldItem("unit", "Text")));
  // Box and Fr carry no predefined rule themselves. Their value types do, and that is enough for
  // the parse to report cx:Box as needing an embedded schema.
  items += SchemaItem("cx", "http://example.com/ns/cx/", PropertyItem("Box", "Box") + PropertyItem("Fr", "Frame"));
  items += SchemaItem(
      "stBox", kBox, std::string(),
      pdfxmp_test::ValueTypeItem("Box", "stBox", kBox,
                                 pdfxmp_test::FieldItem("left", "Real", Rules("pdfaValidate:predefined=\"False\"")),
                                 Rules("pdfaValidate:predefined=\"False\"")) +
          pdfxmp_test::ValueTypeItem("Frame", "stBox", kBox,
                                     pdfxmp_test::FieldItem("top", "Real", Rules("pdfaValidate:predefined=\"False\"")),
                                     Rules("pdfaValidate:predefined=\"False\"")));
  return pdfxmp_test::PredefinedPacket(items + extra);
}

// One packet, parsed in checking or fixing mode, and what one check then
// reports and leaves of the packet's rdf:RDF content.
struct CheckCase {
  // Rows are initialised by position, so the order of these fields must match the tables below.
  // `expected` holds the findings of the check alone, since RunCase requires a parse without
  // findings.
  const char* label;
  std::string packet;
  bool fixing;
  Findings expected;
  std::string body;
};

// A served validating helper, predefined schemas and one packet parsed as
// the validation does it: extension schemas, then every top-level
// description (a description whose walk says so is removed in fixing mode).
class SchemaLevel : public ::testing::Test {
 protected:
  // Each test starts from freshly loaded definitions, so rules changed in the registry by one test
  // are replaced before the next one runs. Tests that need further schemas call LoadPredefined
  // again.
  void SetUp() override { LoadPredefined(LevelPredefined()); }

  void LoadPredefined(const std::string& xml) {
    // Without this reset the new object would be constructed while the old one is still alive, and
    // the old destructor would run after the new definitions had been loaded.
    m_predefined.reset();
    m_predefined = std::make_unique<pdfxmp_test::ScopedPredefinedSchemas>(xml);
  }

  // Parses `descriptions` (wrapped in x:xmpmeta/rdf:RDF); the findings of the
  // parse are moved to `parsed`, so `findings()` holds the checks' own.
  void Parse(const std::string& descriptions, bool fixing) { ParsePacket(XmpMeta(descriptions), fixing); }

  void ParsePacket(const std::string& packet, bool fixing) {
    // Replacing the document destroys the previous one with its nodes, so node pointers taken from
    // it must not be used afterwards. Reparse then empties the structure that recorded them.
    m_doc = pdfxmp_test::ParseXml(packet);
    // A fatal assertion returns from this function only. The calling test goes on, but without a
    // new parse.
    ASSERT_NE(m_doc->GetRoot(), nullptr);
    Reparse(fixing);
  }

  // Parses the current document again from an empty structure.
  void Reparse(bool fixing) {
    // The structure is emptied before it is served, and the mode is set before the descriptions
    // are walked. The document itself is left alone, so corrections made by earlier checks are
    // what the second parse sees.
    m_host.helper.ClearFindings();
    m_host.helper.m_rdf.Reset();
    m_host.Serve(fixing);
    pdfxmp_test::ParsePacketDescriptions(*m_doc, fixing);
    // The findings have to be copied before the clear, because findings() refers to the helper's
    // own list.
    parsed = findings();
    m_host.helper.ClearFindings();
  }

  // Parses the packet of `row` (which must raise nothing), runs `check`
  // (which must return true) and compares its findings and the result.
  template <class Check>
  void RunCase(const CheckCase& row, Check check) {
    SCOPED_TRACE(row.label);
    Parse(row.packet, row.fixing);
    EXPECT_EQ(parsed, Findings{});
    // The check takes no arguments: it works on the structure and document that the parse left in
    // the fixture. It may change both, so the findings and the body are read only after it has
    // run.
    EXPECT_TRUE(check());
    EXPECT_EQ(findings(), row.expected);
    EXPECT_EQ(Body(), row.body);
  }

  // This and rdf() return references into the helper, so what they show changes with the next
  // parse. A test that needs the parse's findings after that reads `parsed`.
  Findings& findings() { return m_host.helper.findings; }
  CXMPSchemas::CRDFStructure& rdf() { return m_host.helper.m_rdf; }
  std::string Body() { return pdfxmp_test::RdfContent(*m_doc); }
  // The node m_usedProperties records for prefix:name, or null.
  CQueltXmlNode* Used(const std::wstring& prefix, const std::wstring& name) {
    // The lookup uses find at both levels so that asking for a property never inserts an entry the
    // checks would then see. A prefix may be present with a null map, which counts as not used.
    // For a property in attribute notation the recorded node is the description that carries it.
    auto map = rdf().m_usedProperties.find(prefix);
    if (map == rdf().m_usedProperties.end() || !map->second) return nullptr;
    auto entry = map->second->find(name);
    return entry == map->second->end() ? nullptr : entry->second.first;
  }

  // Members are destroyed in reverse order: the document goes first, then the predefined schemas,
  // and the host with its helper last. The host therefore outlives everything that was parsed or
  // loaded through it.
  pdfxmp_test::SchemaHost m_host;
  std::unique_ptr<pdfxmp_test::ScopedPredefinedSchemas> m_predefined;
  std::unique_ptr<CQueltXmlDocument> m_doc;
  Findings parsed;
};

// `ns` follows a space already written here, while `attrs` must bring its own. With ns
// xmlns:a="u", attrs starting with a space before a:b="1" and no content, the result is one
// self-closing element. The text is compared with serialised output, so its form has to match
// exactly.
std::string Desc(const std::string& ns, const std::string& attrs, const std::string& content) {
  const std::string open = "<rdf:Description rdf:about=\"\" " + ns + attrs;
  return content.empty() ? open + "/>" : open + ">" + content + "</rdf:Description>";
}
// No space is added on either side, so callers that need two declarations join them with one.
std::string Ns(const char* prefix, const char* uri) { return std::string("xmlns:") + prefix + "=\"" + uri + "\""; }

// Severity 2 selects the message for required properties and any other value the one for
// recommended properties. `name` is the whole list of missing names of one schema, such as
// "conformance, part", because a schema gets a single finding.
Finding Missed(int severity, const wchar_t* name, const wchar_t* schema) {
  return Issue(severity, ids::V_MetaSchemaEmbedding,
               severity == 2 ? ids::PDFA_LOG_MSG_Metadata_MissedRequiredPropertyOfTheSchema
                             : ids::PDFA_LOG_MSG_Metadata_MissedRecommendedPropertyOfTheSchema,
               {name, schema, nullptr, nullptr});
}
// `fields` lists the missing fields together, as in "w, h". The clause and standard are empty in
// checking mode and come from a field's rules in fixing mode.
Finding MissedField(const wchar_t* value, const wchar_t* type, const wchar_t* fields, const wchar_t* clause,
                    const wchar_t* standard) {
  return Issue(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_MissedRequiredFieldInPropValueType,
               {value, type, fields, clause, standard});
}

// --- Required properties --------------------------------------------------------------------

TEST_F(SchemaLevel, RequiredPropertiesOfASchemaThePacketDoesNotUse) {
  // The packet uses dc only, so pdfaid has no description that could take its missing properties,
  // and fixing has to start a new one.
  const std::string dc =
      Desc(Ns("dc", "http://purl.org/dc/elements/1.1/"), "", "<dc:format>application/pdf</dc:format>");
  // conformance comes before part here and in the finding, although the definitions list part
  // first: the order is that of the names, not of the declaration.
  const std::string added =
      Desc(Ns("pdfaid", kId), "", "<pdfaid:conformance>B</pdfaid:conformance><pdfaid:part>1</pdfaid:part>");
  // One finding for the schema: none of its required properties is written.
  const Findings reported = {Missed(2, L"conformance, part", L"pdfaid")};
  const struct {
    const char* label;
    bool fixing;
    bool refuse;
    std::string body;
  } rows[] = {
      {"checking", false, false, dc},
      {"fixing", true, false, dc + added},
      // Nothing consented, nothing added: not even an empty description.
      {"fixing, refused", true, true, dc},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // All rows share the fixture's helper, so a refusal made for one row would otherwise still
    // apply to the next.
    m_host.helper.refused.clear();
    if (row.refuse) m_host.helper.Refuse(ids::PDFA_LOG_MSG_Metadata_MissedRequiredPropertyOfTheSchema);
    Parse(dc, row.fixing);
    EXPECT_EQ(parsed, Findings{});
    EXPECT_TRUE(XMPSchemas().CheckRequiredProperties());
    // The finding is the same in all three rows. Refusing consent stops the change, not the
    // report.
    EXPECT_EQ(findings(), reported);
    EXPECT_EQ(Body(), row.body);
    // An added property must also be recorded in the structure, because later checks look there
    // and not in the XML. Where nothing was written, nothing may be recorded.
    EXPECT_EQ(Used(L"pdfaid", L"part") != nullptr, row.fixing && !row.refuse);
  }
}

TEST_F(SchemaLevel, TheTargetDecidesThePdfaidDefaultsAndConstraints) {
  CXMPSchemas& reg = XMPSchemas();
  // The mode is changed only around the correction and restored before the packet is checked. The
  // U written below therefore comes from the corrected rules and not from the mode.
  const eFileValidationMode saved = reg.m_predefinedMode;
  reg.m_predefinedMode = ePDFA2u;
  reg.CorrectPdfaidRules();
  reg.m_predefinedMode = saved;
  // The correction changes the loaded definitions in place. The at() calls throw if a rule is
  // absent, so a missing one fails the test instead of being created empty by the lookup.
  auto& predefined = *reg.m_predefined.m_schemaProperties.at(L"pdfaid");
  EXPECT_EQ(predefined.at(L"part").rules.at(L"default"), L"2");
  EXPECT_EQ(predefined.at(L"part").rules.at(L"constraint"), L"^2$");
  EXPECT_EQ(predefined.at(L"conformance").rules.at(L"default"), L"U");
  EXPECT_EQ(predefined.at(L"conformance").rules.at(L"constraint"), L"^U$");
  // A missing identification is then added with the target's text.
  Parse(Desc(Ns("pdfaid", kId), "", "<pdfaid:part>2</pdfaid:part>"), true);
  // The part value 2 matches the new constraint ^2$, so the parse stays silent and only the
  // missing conformance is left for the check.
  EXPECT_EQ(parsed, Findings{});
  EXPECT_TRUE(reg.CheckRequiredProperties());
  EXPECT_EQ(findings(), Findings{Missed(2, L"conformance", L"pdfaid")});
  EXPECT_EQ(Body(),
            Desc(Ns("pdfaid", kId), "", "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>U</pdfaid:conformance>"));
}

TEST_F(SchemaLevel, RequiredPropertiesOfASchemaThePacketUses) {
  const std::string id = Ns("pdfaid", kId);
  // A missing property goes into the description that already uses the schema and takes its
  // notation. With part as the attribute pdfaid:part="1", conformance is added as an attribute
  // too; with part as an element, it becomes a following element.
  const CheckCase rows[] = {
      {"element notation",
       Desc(id, "", "<pdfaid:part>1</pdfaid:part>"),
       true,
       {Missed(2, L"conformance", L"pdfaid")},
       Desc(id, "", "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>")},
      {"attribute notation",
       Desc(id, " pdfaid:part=\"1\"", ""),
       true,
       {Missed(2, L"conformance", L"pdfaid")},
       Desc(id, " pdfaid:part=\"1\" pdfaid:conformance=\"B\"", "")},
      {"checking",
       Desc(id, "", "<pdfaid:part>1</pdfaid:part>"),
       false,
       {Missed(2, L"conformance", L"pdfaid")},
       Desc(id, "", "<pdfaid:part>1</pdfaid:part>")},
  };
  for (const auto& row : rows) RunCase(row, [] { return XMPSchemas().CheckRequiredProperties(); });
}

TEST_F(SchemaLevel, RecommendedPropertiesAreReportedAsRecommendations) {
  // Loading again replaces the definitions from SetUp, so the call passes the common set together
  // with the additional xmp schema.
  LoadPredefined(LevelPredefined(
      SchemaItem("xmp", "http://ns.adobe.com/xap/1.0/",
                 PropertyItem("CreateDate", "Date") +
                     PropertyItem("CreatorTool", "AgentName",
                                  Rules("pdfaValidate:status=\"recommended\" pdfaValidate:default=\"tool\"")))));
  // A complete identification keeps pdfaid out of the findings, which leaves the recommendation as
  // the only one expected.
  const std::string id =
      Desc(Ns("pdfaid", kId), "", "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>");
  const std::string xmp = Ns("xmp", "http://ns.adobe.com/xap/1.0/");
  // CreateDate makes xmp a schema the packet uses, so the recommended CreatorTool is added to this
  // description and not to a new one.
  const std::string date = "<xmp:CreateDate>2020-01-01T00:00:00Z</xmp:CreateDate>";
  Parse(id + Desc(xmp, "", date), true);
  EXPECT_EQ(parsed, Findings{});
  EXPECT_TRUE(XMPSchemas().CheckRequiredProperties());
  EXPECT_EQ(findings(), Findings{Missed(1, L"CreatorTool", L"xmp")});
  EXPECT_EQ(Body(), id + Desc(xmp, "", date + "<xmp:CreatorTool>tool</xmp:CreatorTool>"));
}

TEST_F(SchemaLevel, ARequiredArrayPropertyCannotBeAdded) {
  LoadPredefined(LevelPredefined(SchemaItem(
      "cr", "http://example.com/ns/cr/",
      PropertyItem("List", "bag Text", Rules("pdfaValidate:status=\"required\"")) +
          PropertyItem("Name", "Text", Rules("pdfaValidate:status=\"required\" pdfaValidate:default=\"n\"")))));
  const std::string id =
      Desc(Ns("pdfaid", kId), "", "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>");
  Parse(id, true);
  // List is an array without a default, so it stays missing and the check returns false. That does
  // not stop the rest: Name has the default n and is still written to a new description, while the
  // one finding names both.
  EXPECT_FALSE(XMPSchemas().CheckRequiredProperties());
  EXPECT_EQ(findings(), (Findings{Missed(2, L"List, Name", L"cr")}));
  EXPECT_EQ(Body(), id + Desc(Ns("cr", "http://example.com/ns/cr/"), "", "<cr:Name>n</cr:Name>"));
}

// --- Required fields ------------------------------------------------------------------------------

TEST_F(SchemaLevel, RequiredFieldsOfStructuredValues) {
  // The fields belong to the stDim namespace and the property to cu, so a description with a
  // structured value has to declare both prefixes.
  const std::string ns = Ns("cu", kCu) + " " + Ns("stDim", kDim);
  const std::string label = "<cu:Label>x</cu:Label>";
  // With parseType Resource the fields are direct children of the property. One row below puts
  // them in a nested rdf:Description instead, and there the default must be added inside that
  // inner element.
  auto size = [](const std::string& fields) { return "<cu:Size rdf:parseType=\"Resource\">" + fields + "</cu:Size>"; };
  auto item = [](const std::string& fields) { return "<rdf:li rdf:parseType=\"Resource\">" + fields + "</rdf:li>"; };
  auto sizes = [](const std::string& items) { return "<cu:Sizes><rdf:Seq>" + items + "</rdf:Seq></cu:Sizes>"; };
  const std::string unit = "<stDim:unit>mm</stDim:unit>";
  const std::string w = "<stDim:w>1</stDim:w>";
  const std::string h = "<stDim:h>2</stDim:h>";
  // Values and items are treated differently when they cannot be completed. A Size without h is
  // removed with its property element, and with its description if nothing else is left there. A
  // Sizes item without h is removed alone, and if it was the last one the property stays as an
  // empty element.
  const CheckCase rows[] = {
      {"checking",
       Desc(ns, "", label + size(unit)),
       false,
       {MissedField(L"cu:Size", L"stDim:Dim", L"w, h", L"", L"")},
       Desc(ns, "", label + size(unit))},
      // w gets its default; h has none, so the value goes.
      {"fixing removes the value",
       Desc(ns, "", label + size(unit)),
       true,
       {MissedField(L"cu:Size", L"stDim:Dim", L"w, h", L"c-h", L"s-h")},
       Desc(ns, "", label)},
      {"fixing removes the emptied description",
       Desc(ns, "", size(unit)) + Desc(ns, "", label),
       true,
       {MissedField(L"cu:Size", L"stDim:Dim", L"w, h", L"c-h", L"s-h")},
       Desc(ns, "", label)},
      {"fixing adds a default",
       Desc(ns, "", size(h)),
       true,
       {MissedField(L"cu:Size", L"stDim:Dim", L"w", L"c-w", L"s-w")},
       Desc(ns, "", size(h + "<stDim:w>0</stDim:w>"))},
      {"fields in a description",
       Desc(ns, "", "<cu:Size><rdf:Description>" + h + "</rdf:Description></cu:Size>"),
       true,
       {MissedField(L"cu:Size", L"stDim:Dim", L"w", L"c-w", L"s-w")},
       Desc(ns, "", "<cu:Size><rdf:Description>" + h + "<stDim:w>0</stDim:w></rdf:Description></cu:Size>")},
      // Items are reported under the property, in document order; the item
      // that cannot be completed goes, its siblings stay.
      {"array items",
       Desc(ns, "", sizes(item(w) + item(h) + item(w + h))),
       true,
       {MissedField(L"cu:Sizes", L"stDim:Dim", L"h", L"c-h", L"s-h"),
        MissedField(L"cu:Sizes", L"stDim:Dim", L"w", L"c-w", L"s-w")},
       Desc(ns, "", sizes(item(h + "<stDim:w>0</stDim:w>") + item(w + h)))},
      {"last item",
       Desc(ns, "", label + sizes(item(unit))),
       true,
       {MissedField(L"cu:Sizes", L"stDim:Dim", L"w, h", L"c-h", L"s-h")},
       Desc(ns, "", label + "<cu:Sizes/>")},
      {"complete", Desc(ns, "", size(w + h)), true, {}, Desc(ns, "", size(w + h))},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    RunCase(row, [] { return XMPSchemas().CheckRequiredFieldsInUsedProperties(); });
    // What went is no longer recorded, so the next check does not reach it.
    for (const auto& used : rdf().m_usedFields) EXPECT_FALSE(XMPSchemas().IsRemovedNode(used.first));
    // Both spellings are searched with the character that follows the name, because "<cu:Size"
    // alone would also match the start of "<cu:Sizes".
    const bool sizeStays =
        row.body.find("<cu:Size>") != std::string::npos || row.body.find("<cu:Size ") != std::string::npos;
    // The record has to agree with the XML: a Size that was removed, or never written, must not be
    // found, and one that stays must be.
    EXPECT_EQ(Used(L"cu", L"Size") != nullptr, sizeStays);
    // The required-property pass that follows runs on what is left.
    EXPECT_TRUE(XMPSchemas().CheckRequiredProperties());
  }
}

TEST_F(SchemaLevel, ADescriptionThatStillCarriesAttributePropertiesStays) {
  // The description loses its only child element. What has to keep it in place is the cu:Label
  // attribute; without one, a description emptied in this way is removed, as in the table of the
  // previous test.
  const std::string ns = Ns("cu", kCu) + " " + Ns("stDim", kDim);
  Parse(Desc(ns, "", "<cu:Size rdf:parseType=\"Resource\"><stDim:unit>mm</stDim:unit></cu:Size>"), true);
  EXPECT_EQ(parsed, Findings{});
  // A property in attribute notation that the description also carries.
  pdfxmp_test::TopLevelDescriptions(*m_doc).front()->AddAttribute(L"cu:Label", L"x");
  EXPECT_TRUE(XMPSchemas().CheckRequiredFieldsInUsedProperties());
  EXPECT_EQ(findings(), Findings{MissedField(L"cu:Size", L"stDim:Dim", L"w, h", L"c-h", L"s-h")});
  EXPECT_EQ(Body(), Desc(ns, " cu:Label=\"x\"", ""));
  // The fields went with the value, so no record of a used field may remain that points at the
  // removed nodes.
  EXPECT_TRUE(rdf().m_usedFields.empty());
}

TEST_F(SchemaLevel, RemovalsLeaveNoStandardSlotOnARemovedNode) {
  // The description declaring xmpMM holds only a value that cannot be
  // completed; it goes with it, and the helper's slot for it is read again.
  const std::string dc =
      Desc(Ns("dc", "http://purl.org/dc/elements/1.1/"), "", "<dc:format>application/pdf</dc:format>");
  // xmpMM is declared on this description but no property of it is used. The declaration is enough
  // for the helper to take the node as its xmpMM description, which the assertion below confirms
  // before anything is removed.
  const std::string mm = Desc(Ns("xmpMM", kMM) + " " + Ns("cu", kCu) + " " + Ns("stDim", kDim), "",
                              "<cu:Size rdf:parseType=\"Resource\"><stDim:unit>mm</stDim:unit></cu:Size>");
  // This test goes through the helper's own document instead of m_doc, because the standard slots
  // are filled when the helper loads and parses a metadata stream.
  m_host.doc.SetMetadataStream(pdfxmp_test::WrapPacket(XmpMeta(dc + mm)));
  pdfxmp_test::CRecordingHelperEx& helper = m_host.helper;
  ASSERT_TRUE(helper.LoadMetaData(m_host.doc.MetadataEntry()));
  ASSERT_NE(CMetadataHelperBase::ParseMetadata(helper.m_pMetadataDoc, &helper.m_metadataNodes), 0);
  CQueltXmlNode* mmDesc = pdfxmp_test::TopLevelDescriptions(*helper.m_pMetadataDoc).back();
  ASSERT_EQ(helper.m_metadataNodes.pXmpMMDesc, mmDesc);
  // From here the steps repeat those of Reparse, in the same order, on the helper's document.
  helper.m_rdf.Reset();
  m_host.Serve(true);
  ASSERT_TRUE(pdfxmp_test::ParsePacketDescriptions(*helper.m_pMetadataDoc, true));
  helper.ClearFindings();
  EXPECT_TRUE(XMPSchemas().CheckRequiredFieldsInUsedProperties());
  EXPECT_EQ(findings(), Findings{MissedField(L"cu:Size", L"stDim:Dim", L"w, h", L"c-h", L"s-h")});
  // After the check mmDesc serves only as an address to look up and compare. The slot must no
  // longer hold it, and the dc description must be all that is left.
  EXPECT_TRUE(XMPSchemas().IsRemovedNode(mmDesc));
  EXPECT_NE(helper.m_metadataNodes.pXmpMMDesc, mmDesc);
  EXPECT_EQ(pdfxmp_test::RdfContent(*helper.m_pMetadataDoc), dc);
}

// --- Replacement properties ------------------------------------------------------------------

TEST_F(SchemaLevel, ReplacementPropertiesAreAdded) {
  const std::string mm = Ns("xmpMM", kMM);
  const std::string dcNs = Ns("dc", "http://purl.org/dc/elements/1.1/");
  const std::string format = "<dc:format>application/pdf</dc:format>";
  const std::string docId = "<xmpMM:DocumentID>uuid:d</xmpMM:DocumentID>";
  // When the schema is unused a new description is started, and otherwise the existing one is
  // extended in its own notation. A value that is already present wins: uuid:0 is kept and uuid:1
  // is not written.
  const struct {
    const char* label;
    std::string packet;
    bool fixing;
    const wchar_t* name;
    std::string body;
    bool attribute;  // the replacement is recorded in attribute notation
  } rows[] = {
      {"schema not used", Desc(dcNs, "", format), true, L"xmpMM:InstanceID",
       Desc(dcNs, "", format) + Desc(mm, "", "<xmpMM:InstanceID>uuid:1</xmpMM:InstanceID>"), false},
      {"element notation", Desc(mm, "", docId), true, L"xmpMM:InstanceID",
       Desc(mm, "", docId + "<xmpMM:InstanceID>uuid:1</xmpMM:InstanceID>"), false},
      {"attribute notation", Desc(mm, " xmpMM:DocumentID=\"uuid:d\"", ""), true, L"xmpMM:InstanceID",
       Desc(mm, " xmpMM:DocumentID=\"uuid:d\" xmpMM:InstanceID=\"uuid:1\"", ""), true},
      {"already present", Desc(mm, "", "<xmpMM:InstanceID>uuid:0</xmpMM:InstanceID>"), true, L"xmpMM:InstanceID",
       Desc(mm, "", "<xmpMM:InstanceID>uuid:0</xmpMM:InstanceID>"), false},
      {"checking", Desc(dcNs, "", format), false, L"xmpMM:InstanceID", Desc(dcNs, "", format), false},
      // An array property on a description in attribute notation turns the
      // description's attributes into elements, and their records follow.
      {"array on attribute notation", Desc(dcNs, " dc:format=\"application/pdf\"", ""), true, L"dc:subject",
       Desc(dcNs, "", "<dc:subject><rdf:Bag><rdf:li>uuid:1</rdf:li></rdf:Bag></dc:subject>" + format), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    Parse(row.packet, row.fixing);
    parsed.clear();  // xmpMM:InstanceID is reported as not embedded; not the subject here
    // The replacement is entered by hand under its qualified name, so the check can be tested
    // without a packet that leads to one. The following test lets the parse record it.
    rdf().m_replacementProperties[row.name] = L"uuid:1";
    EXPECT_TRUE(XMPSchemas().CheckReplacedProperties());
    // Adding a replacement raises no finding of its own.
    EXPECT_EQ(findings(), Findings{});
    EXPECT_EQ(Body(), row.body);
    std::wstring prefix, local;
    // Used takes prefix and local name apart, so xmpMM:InstanceID is split at the colon into xmpMM
    // and InstanceID.
    SplitName(row.name, prefix, local, L':');
    CQueltXmlNode* node = Used(prefix, local);
    if (!row.fixing) {
      EXPECT_EQ(node, nullptr);
      continue;
    }
    ASSERT_NE(node, nullptr);
    // An attribute has no element node of its own, so its record points to the rdf:Description
    // carrying it. A property written as an element is recorded with that element.
    EXPECT_EQ(node->m_name, row.attribute ? L"rdf:Description" : row.name);
    if (std::wstring(row.name) == L"dc:subject") {
      // dc:format was read as an attribute, so its record pointed to the description. Once the
      // attribute has been turned into an element, the record must name the new dc:format node and
      // its flag must be false.
      ASSERT_NE(Used(L"dc", L"format"), nullptr);
      EXPECT_EQ(Used(L"dc", L"format")->m_name, L"dc:format");
      EXPECT_FALSE(rdf().m_usedProperties.at(L"dc")->at(L"format").second);
    }
  }
}

TEST_F(SchemaLevel, AUuidSubjectBecomesTheInstanceId) {
  const std::string dcNs = Ns("dc", "http://purl.org/dc/elements/1.1/");
  // The subject must be empty in the result, yet the identifier is not lost. uuid:1234abcd is
  // reported as an incorrect rdf:about, and CheckReplacedProperties then writes it as
  // xmpMM:InstanceID in a new description.
  Parse("<rdf:Description rdf:about=\"uuid:1234abcd\" " + dcNs +
            "><dc:format>application/pdf</dc:format></rdf:Description>",
        true);
  EXPECT_EQ(parsed, (Findings{Issue(1, ids::V_MetaRDFQualifiedAttribute, ids::PDFA_LOG_MSG_Metadata_IncorrectRDFabout,
                                    {L"uuid:1234abcd", nullptr, nullptr})}));
  EXPECT_TRUE(XMPSchemas().CheckReplacedProperties());
  EXPECT_EQ(Body(), Desc(dcNs, "", "<dc:format>application/pdf</dc:format>") +
                        Desc(Ns("xmpMM", kMM), "", "<xmpMM:InstanceID>uuid:1234abcd</xmpMM:InstanceID>"));
}

// --- Embedding -------------------------------------------------------------------------------------

// The schema block the embedding starts, declaring what the predefined
// block declares (the rule vocabulary excepted).
std::string NewBlock(const std::string& schemaItems) {
  // The namespace text is joined directly to the about attribute, so it has to begin with a space.
  return "<rdf:Description rdf:about=\"\"" + std::string(pdfxmp_test::kExtensionNamespaces) +
         "><pdfaExtension:schemas><rdf:Bag>" + schemaItems + "</rdf:Bag></pdfaExtension:schemas></rdf:Description>";
}
std::string EmbeddedProperty(const std::string& name, const std::string& type) {
  // The category and the description d have to equal what the predefined item holds, because the
  // embedding copies them. The validation rules of the predefined item do not appear in the copy.
  return "<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>" + name +
         "</pdfaProperty:name><pdfaProperty:valueType>" + type +
         "</pdfaProperty:valueType><pdfaProperty:category>internal</pdfaProperty:category>"
         "<pdfaProperty:description>d</pdfaProperty:description></rdf:li>";
}
std::string EmbeddedSchema(const std::string& prefix, const std::string& uri, const std::string& properties,
                           const std::string& valueTypes = std::string()) {
  // The order of the elements is part of the expectation, since the body is compared as text. The
  // value-type list is written only when there are types; an empty list would not match a schema
  // that has none.
  std::string xml =
      "<rdf:li rdf:parseType=\"Resource\"><pdfaSchema:schema>S " + prefix +
      "</pdfaSchema:schema><pdfaSchema:namespaceURI>" + uri + "</pdfaSchema:namespaceURI><pdfaSchema:prefix>" + prefix +
      "</pdfaSchema:prefix><pdfaSchema:property><rdf:Seq>" + properties + "</rdf:Seq></pdfaSchema:property>";
  if (!valueTypes.empty()) xml += "<pdfaSchema:valueType><rdf:Seq>" + valueTypes + "</rdf:Seq></pdfaSchema:valueType>";
  return xml + "</rdf:li>";
}

TEST_F(SchemaLevel, PropertiesAreEmbeddedFromThePredefinedDefinitions) {
  const std::string mm =
      Desc(Ns("xmpMM", kMM), "", "<xmpMM:InstanceID>uuid:1</xmpMM:InstanceID><xmpMM:VersionID>1</xmpMM:VersionID>");
  const std::string mmSchema =
      EmbeddedSchema("xmpMM", kMM, EmbeddedProperty("InstanceID", "URI") + EmbeddedProperty("VersionID", "Text"));
  const std::string custom =
      pdfxmp_test::ExtensionCarrier(SchemaItem("cv", "http://example.com/ns/cv/", PropertyItem("Note", "Text")));
  // Cutting at the first closing Bag tag leaves the list of schemas open, so the expected text can
  // place the new entry after the one for cv.
  const std::string customOpen = custom.substr(0, custom.find("</rdf:Bag>"));
  // The packet's own entry for the schema, declaring one of the two.
  const std::string own = pdfxmp_test::ExtensionCarrier(SchemaItem("xmpMM", kMM, PropertyItem("VersionID", "Text")));
  // Cutting at the first closing Seq tag leaves the property list open in the same way, and
  // InstanceID is expected after the VersionID already declared there.
  const std::string ownEntry = own.substr(0, own.find("</rdf:Seq>"));
  // InstanceID has a message of its own at severity 1, while VersionID gets the general one at
  // severity 2.
  const Finding instanceId =
      Issue(1, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_Property_xmpMM_InstanceID_Not_Embedded,
            {L"xmpMM:InstanceID", nullptr, nullptr});
  const Finding versionId =
      Issue(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_PropertyShallUseEmbeddedSchema,
            {L"xmpMM:VersionID", nullptr, nullptr});
  // Where the packet embeds a schema for the namespace, the finding names
  // it: that schema is incomplete.
  const std::wstring mmNamespace(kMM, kMM + std::strlen(kMM));
  const Finding instanceIdIncomplete =
      Issue(1, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_Property_xmpMM_InstanceID_Not_Embedded,
            {L"xmpMM:InstanceID", mmNamespace.c_str(), nullptr});
  // In the last row the packet already declares VersionID, so only InstanceID is reported, and it
  // joins the existing entry instead of starting a second one for the same namespace.
  const struct {
    const char* label;
    std::string packet;
    Findings reported;
    std::string body;
  } rows[] = {
      // Both properties of the schema share one new schema entry.
      {"no extension schema", mm, {instanceId, versionId}, NewBlock(mmSchema) + mm},
      {"beside another schema",
       custom + mm,
       {instanceId, versionId},
       customOpen + mmSchema + "</rdf:Bag></pdfaExtension:schemas></rdf:Description>" + mm},
      {"into the packet's entry",
       own + mm,
       {instanceIdIncomplete},
       ownEntry + EmbeddedProperty("InstanceID", "URI") + own.substr(own.find("</rdf:Seq>")) + mm},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    Parse(row.packet, true);
    EXPECT_EQ(parsed, row.reported);
    EXPECT_TRUE(XMPSchemas().CheckPropertiesForEmbedding());
    // The problems were reported by the parse, which also recorded what to embed. The check only
    // writes those records out and adds no findings.
    EXPECT_EQ(findings(), Findings{});
    EXPECT_EQ(Body(), row.body);
    // The packet now describes what it uses.
    Reparse(true);
    EXPECT_EQ(parsed, Findings{});
    EXPECT_TRUE(rdf().m_propertiesToEmbed.empty());
  }
  // Refused reports record nothing to embed.
  m_host.helper.Refuse(ids::PDFA_LOG_MSG_Metadata_PropertyShallUseEmbeddedSchema);
  // Refusals stay with the helper until they are cleared, so this part has to come after the loop.
  // Both messages are refused because the two properties are reported under different ones.
  m_host.helper.Refuse(ids::PDFA_LOG_MSG_Metadata_Property_xmpMM_InstanceID_Not_Embedded);
  Parse(mm, true);
  EXPECT_TRUE(XMPSchemas().CheckPropertiesForEmbedding());
  EXPECT_EQ(Body(), mm);
}

// A value-type entry of prefix stBox as the embedding writes it, with one
// Real field.
std::string EmbeddedType(const std::string& type, const std::string& field) {
  return "<rdf:li rdf:parseType=\"Resource\"><pdfaType:type>" + type + "</pdfaType:type><pdfaType:namespaceURI>" +
         std::string(kBox) +
         "</pdfaType:namespaceURI><pdfaType:prefix>stBox</pdfaType:prefix><pdfaType:description>d</"
         "pdfaType:description>"
         "<pdfaType:field><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><pdfaField:name>" +
         field +
         "</pdfaField:name><pdfaField:valueType>Real</pdfaField:valueType><pdfaField:description>d"
         "</pdfaField:description></rdf:li></rdf:Seq></pdfaType:field></rdf:li>";
}

TEST_F(SchemaLevel, ValueTypesAreEmbeddedByPrefixAndName) {
  // Box and Frame share the prefix stBox; Frame is declared last, so a
  // lookup by prefix alone would copy it.
  const std::string cx = Desc(Ns("cx", "http://example.com/ns/cx/") + " " + Ns("stBox", kBox), "",
                              "<cx:Box rdf:parseType=\"Resource\"><stBox:left>1</stBox:left></cx:Box>");
  // One value leads to two findings, one for the property and one for its field, because the type
  // Box and the field left are both marked as not predefined.
  Parse(cx, true);
  EXPECT_EQ(
      parsed,
      (Findings{Issue(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_PropertyShallUseEmbeddedSchema,
                      {L"cx:Box", nullptr, nullptr}),
                Issue(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_PropertyFieldShallUseEmbeddedSchema,
                      {L"cx:Box", L"stBox:left", nullptr, nullptr})}));
  // Properties are embedded before value types, the order the test at the end uses too. The
  // expected result is a single entry for cx holding both lists.
  EXPECT_TRUE(XMPSchemas().CheckPropertiesForEmbedding());
  EXPECT_TRUE(XMPSchemas().CheckValueTypesForEmbedding());
  EXPECT_EQ(findings(), Findings{});
  // Only Box is expected in the type list. Frame belongs to the same predefined schema and prefix,
  // but the packet has no value of that type.
  EXPECT_EQ(Body(), NewBlock(EmbeddedSchema("cx", "http://example.com/ns/cx/", EmbeddedProperty("Box", "Box"),
                                            EmbeddedType("Box", "left"))) +
                        cx);
  Reparse(true);
  EXPECT_EQ(parsed, Findings{});
  EXPECT_TRUE(rdf().m_valueTypesToEmbed.empty());
}

TEST_F(SchemaLevel, ValueTypesOfOneSchemaShareOneList) {
  const std::string cx = Desc(Ns("cx", "http://example.com/ns/cx/") + " " + Ns("stBox", kBox), "",
                              "<cx:Box rdf:parseType=\"Resource\"><stBox:left>1</stBox:left></cx:Box>"
                              "<cx:Fr rdf:parseType=\"Resource\"><stBox:top>2</stBox:top></cx:Fr>");
  Parse(cx, true);
  EXPECT_TRUE(XMPSchemas().CheckPropertiesForEmbedding());
  EXPECT_TRUE(XMPSchemas().CheckValueTypesForEmbedding());
  EXPECT_EQ(findings(), Findings{});
  // The two types land in one list of one schema entry, with Box before Frame. A second entry or a
  // second list for the same schema would fail the comparison.
  EXPECT_EQ(Body(), NewBlock(EmbeddedSchema("cx", "http://example.com/ns/cx/",
                                            EmbeddedProperty("Box", "Box") + EmbeddedProperty("Fr", "Frame"),
                                            EmbeddedType("Box", "left") + EmbeddedType("Frame", "top"))) +
                        cx);
  Reparse(true);
  EXPECT_EQ(parsed, Findings{});
}

// --- No served structure -------------------------------------------------------------------------

TEST_F(SchemaLevel, WithoutAServedStructureNothingHappens) {
  // In fixing mode this packet would give the checks work, since its missing pdfaid properties
  // would be added. An unchanged body therefore shows that they really did nothing.
  Parse(Desc(Ns("dc", "http://purl.org/dc/elements/1.1/"), "", "<dc:format>application/pdf</dc:format>"), true);
  const std::string before = Body();
  pdfxmp_test::RegistryReleaser releaser;
  // After this call the registry has no current structure. The fixture still owns the document and
  // the helper, so Body() and findings() can be read as before.
  XMPSchemas().ResetCurrentParams();
  CXMPSchemas& reg = XMPSchemas();
  EXPECT_TRUE(reg.CheckReplacedProperties());
  EXPECT_TRUE(reg.CheckPropertiesForEmbedding());
  EXPECT_TRUE(reg.CheckValueTypesForEmbedding());
  EXPECT_TRUE(reg.CheckRequiredFieldsInUsedProperties());
  EXPECT_TRUE(reg.CheckRequiredProperties());
  EXPECT_EQ(findings(), Findings{});
  EXPECT_EQ(Body(), before);
}

}  // namespace

namespace {

std::vector<std::string> PacketFixtureIds() {
  std::vector<std::string> ids;
  const std::string dir = std::string(PDFXMP_TEST_DATA_DIR) + "/xmp";
  // A directory that cannot be opened gives an empty list, which the caller's minimum count turns
  // into a failure.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      // The length test requires a name before the extension: "a.xmp" yields "a", while a file
      // called just ".xmp" is skipped.
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xmp") == 0)
        ids.push_back(name.substr(0, name.size() - 4));
    }
    closedir(d);
  }
  // readdir returns entries in no defined order, so sorting keeps the sequence of packets the same
  // on each machine.
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The findings that a fixing run with consent to everything corrects.
bool CorrectedByFixing(const Finding& f) {
  // Only the message decides; severity and arguments are ignored. The separate InstanceID message
  // and the one for fields without an embedded schema are not in this list, so they neither add to
  // the count nor fail the second run.
  return f.message == ids::PDFA_LOG_MSG_Metadata_PropertyShallUseEmbeddedSchema ||
         f.message == ids::PDFA_LOG_MSG_Metadata_MissedRequiredPropertyOfTheSchema ||
         f.message == ids::PDFA_LOG_MSG_Metadata_MissedRecommendedPropertyOfTheSchema ||
         f.message == ids::PDFA_LOG_MSG_Metadata_MissedRequiredFieldInPropValueType;
}

}  // namespace

// Every packet fixture against the predefined schemas of each part, in
// fixing mode with consent to everything, removal of what no schema can
// describe included: the checks run in the driver's
// order, every indexed property is then read, rewritten and removed by name,
// and a second run finds nothing more of what the checks correct. Under the
// sanitizers this also shows that no removed node is reached.
TEST_F(SchemaLevel, EveryPacketFixtureAgainstEveryPart) {
  const std::vector<std::string> ids = PacketFixtureIds();
  // Without this minimum a wrong data directory would go unnoticed, and the loops would run on
  // just the two packets built below.
  ASSERT_GE(ids.size(), 20u);
  std::vector<std::pair<std::string, std::string>> packets;
  for (const std::string& id : ids) packets.emplace_back(id, pdfxmp_test::ReadXmpSample(id));
  // Packets that leave the checks something to correct: no identification,
  // an instance identifier to embed (PDF/A-1), properties of several kinds.
  packets.emplace_back("no identification",
                       XmpMeta(pdfxmp_test::DcDesc(pdfxmp_test::LangAlt("dc:title", "T")) +
                               pdfxmp_test::MMDesc("<xmpMM:InstanceID>uuid:0f0e0d0c</xmpMM:InstanceID>")));
  // This description uses pdfaid through an attribute but has neither part nor conformance.
  packets.emplace_back("attribute notation",
                       XmpMeta("<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" "
                               "pdfaid:amd=\"2005\"/>" +
                               pdfxmp_test::XmpDesc("<xmp:CreateDate>2020-01-01T00:00:00Z</xmp:CreateDate>")));
  size_t corrected = 0;
  m_host.helper.m_bAllowRemoval = true;
  CXMPSchemas& reg = XMPSchemas();
  const eFileValidationMode saved = reg.m_predefinedMode;
  for (const auto& part : {std::make_pair("1", ePDFA1b), std::make_pair("2", ePDFA2u), std::make_pair("3", ePDFA3a)}) {
    SCOPED_TRACE(std::string("part ") + part.first);
    // The order of these steps matters. Loading brings in the rules of the resource file, the mode
    // selects the target, and CorrectPdfaidRules then changes the loaded rules to suit it, so
    // loading later would discard the correction.
    LoadPredefined(pdfxmp_test::ReadFileBytes(std::string(PDFXMP_RESOURCES_DIR) + "/PDFA_XMP_" + part.first + ".xml"));
    ASSERT_FALSE(reg.m_requiredProperties.empty());
    reg.m_predefinedMode = part.second;
    reg.CorrectPdfaidRules();
    for (const auto& packet : packets) {
      SCOPED_TRACE(packet.first);
      ParsePacket(packet.second, true);
      // The results are ignored because a fixture may hold something that cannot be completed.
      // What counts is whether the second run still reports a finding that fixing corrects.
      auto runChecks = [&reg] {
        reg.CheckReplacedProperties();
        reg.CheckPropertiesForEmbedding();
        reg.CheckValueTypesForEmbedding();
        reg.CheckRequiredFieldsInUsedProperties();
        reg.CheckRequiredProperties();
      };
      runChecks();
      // Both lists are counted, since embedding problems are found by the parse and missing
      // properties or fields by the checks. This has to happen before Reparse, which replaces one
      // list and clears the other.
      for (const Finding& f : parsed) corrected += CorrectedByFixing(f);
      for (const Finding& f : findings()) corrected += CorrectedByFixing(f);
      // The corrected document must still be well-formed once written out, which is tested by
      // parsing its serialised text again.
      ASSERT_NE(pdfxmp_test::ParseXml(pdfxmp_test::Serialize(*m_doc))->GetRoot(), nullptr);
      Reparse(true);
      runChecks();
      // The findings of the second parse and of the second run of checks are joined in a copy, so
      // one loop covers both.
      Findings again = parsed;
      again.insert(again.end(), findings().begin(), findings().end());
      for (const Finding& f : again) EXPECT_FALSE(CorrectedByFixing(f)) << ::testing::PrintToString(f);
      // Access by name over the whole index: read, rewrite, remove.
      std::vector<std::wstring> names;
      // The names are collected before anything is changed, because removing a property alters the
      // map and could invalidate an iterator into it.
      for (const auto& schema : rdf().m_usedProperties) {
        if (!schema.second) continue;
        for (const auto& property : *schema.second) names.push_back(schema.first + L":" + property.first);
      }
      for (std::wstring name : names) {
        std::wstring value;
        // A property that cannot be read by name is passed over; the rewrite and removal are
        // tested only on those that can.
        if (!reg.GetPropertyByName(name, value)) continue;
        std::wstring changed = value + L"x";
        EXPECT_TRUE(reg.SetPropertyByName(name, changed));
        reg.RemoveProperty(name);
        // Reading again must fail after the removal, which shows that the index has no entry left
        // leading to the removed node.
        EXPECT_FALSE(reg.GetPropertyByName(name, value)) << pdfxmp_test::Narrow(name);
      }
    }
  }
  // The registry outlives this test, so the mode it was found with is put back for the tests that
  // follow.
  reg.m_predefinedMode = saved;
  // The packets did give the checks work.
  EXPECT_GE(corrected, 6u);
}
