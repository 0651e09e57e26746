// Findings the property walk reports once for a whole packet: a namespace
// that no schema describes (one finding listing its uses, one consent for
// all of them) and the rdf:about of the descriptions (one warning per value,
// an error for descriptions about different resources).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metadata_test_support.h"
#include "pdfxmp/api/Metadata.h"

namespace {

using pdfxmp_test::TestDocument;

const char kClaim[] =
    "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
    "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance></rdf:Description>";

std::string Packet(const std::string& descriptions) {
  return pdfxmp_test::WrapPacket(pdfxmp_test::XmpMeta(descriptions));
}

std::string Description(const std::string& about, const std::string& body) {
  return "<rdf:Description rdf:about=\"" + about + "\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" + body +
         "</rdf:Description>";
}

pdfxmp::Options TwoB() {
  pdfxmp::Options options;
  options.flavour = pdfxmp::Flavour::A2b;
  return options;
}

// The findings of `report` with message `id` (without its common prefix),
// each as "severity argument1 [description]".
std::vector<std::string> Findings(const pdfxmp::Report& report, const std::string& id) {
  std::vector<std::string> out;
  for (const pdfxmp::Finding& f : report.findings) {
    if (f.message != "PDFA_LOG_MSG_Metadata_" + id) continue;
    out.push_back(std::to_string(f.severity) + " " + (f.arguments.empty() ? "" : f.arguments[0]) + " [" +
                  std::to_string(f.location.description) + "]");
  }
  return out;
}

std::string WrittenPacket(TestDocument& doc) {
  auto* stream = PdfItemCast<CPdfStreamObj>(doc.db.Resolve(doc.MetadataEntry()));
  return stream ? stream->GetDecodedBytes() : std::string();
}

// Two descriptions declare the same namespace without schema, the second
// for a property attribute: one finding, at the first declaration, lists
// every use in the packet.
const char kPdfx[] = "http://ns.adobe.com/pdfx/1.3/";

std::string PdfxPacket() {
  const std::string ns = std::string(" xmlns:pdfx=\"") + kPdfx + "\"";
  return Packet(std::string(kClaim) + "<rdf:Description rdf:about=\"\"" + ns +
                "><pdfx:ID>luatex 2023</pdfx:ID><pdfx:Platform>linux-64</pdfx:Platform></rdf:Description>"
                "<rdf:Description rdf:about=\"\"" + ns + " pdfx:Support=\"tug.org\"/>");
}

TEST(WalkFindings, ANamespaceWithoutSchemaIsOneFindingListingItsUses) {
  TestDocument doc;
  doc.SetMetadataStream(PdfxPacket());
  const pdfxmp::Report report = pdfxmp::Check(doc.db, TwoB());
  EXPECT_EQ(Findings(report, "NoSchemaDefinition"), std::vector<std::string>{"2 pdfx [2]"});
  EXPECT_EQ(Findings(report, "PropertyShallUseEmbeddedSchema"), std::vector<std::string>{});
  for (const pdfxmp::Finding& f : report.findings) {
    if (f.message != "PDFA_LOG_MSG_Metadata_NoSchemaDefinition") continue;
    EXPECT_EQ(f.property, "pdfx:ID, pdfx:Platform, pdfx:Support");
    EXPECT_EQ(f.found, std::optional<std::string>(kPdfx));
  }
}

// The fix asks once for the namespace and declares every property of it.
TEST(WalkFindings, OneConsentForANamespaceWithoutSchemaCoversItsProperties) {
  for (const bool consent : {true, false}) {
    SCOPED_TRACE(consent ? "consent" : "refusal");
    TestDocument doc;
    doc.SetMetadataStream(PdfxPacket());
    pdfxmp::Options options = TwoB();
    std::vector<std::string> asked;
    options.consent = [&](const pdfxmp::Finding& f) {
      if (f.check == "V_MetaSchemaEmbedding") asked.push_back(f.message + " " + f.arguments[0]);
      return consent;
    };
    pdfxmp::Fix(doc.db, options);
    EXPECT_EQ(asked, std::vector<std::string>{"PDFA_LOG_MSG_Metadata_NoSchemaDefinition pdfx"});
    const std::string written = WrittenPacket(doc);
    for (const char* name : {"ID", "Platform", "Support"}) {
      const std::string declared = std::string("<pdfaProperty:name>") + name + "</pdfaProperty:name>";
      EXPECT_EQ(written.find(declared) != std::string::npos, consent) << name;
    }
    EXPECT_EQ(Findings(pdfxmp::Check(doc.db, TwoB()), "NoSchemaDefinition"),
              consent ? std::vector<std::string>{} : std::vector<std::string>{"2 pdfx [2]"});
  }
}

TEST(WalkFindings, SubjectsAreReportedOncePerValueAndMustAgree) {
  const std::string format = "<dc:format>application/pdf</dc:format>";
  const std::string title = "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">T</rdf:li></rdf:Alt></dc:title>";
  const std::string claimAbout = [] {
    std::string c = kClaim;
    return c.replace(c.find("rdf:about=\"\""), 12, "rdf:about=\"uuid:1\"");
  }();
  const struct {
    const char* label;
    std::string descriptions;
    std::vector<std::string> found;  // IncorrectRDFabout findings
  } cases[] = {
      {"one subject in every description", claimAbout + Description("uuid:1", format) + Description("uuid:1", title),
       {"1 uuid:1 [1]"}},
      // An empty subject agrees with any other.
      {"an empty subject between", claimAbout + Description("", format) + Description("uuid:1", title),
       {"1 uuid:1 [1]"}},
      {"two subjects", claimAbout + Description("", format) + Description("uuid:2", title),
       {"1 uuid:1 [1]", "1 uuid:2 [3]", "2 uuid:2 [3]"}},
      {"two subjects after an empty one", std::string(kClaim) + Description("uuid:1", format) +
                                              Description("uuid:2", title),
       {"1 uuid:1 [2]", "1 uuid:2 [3]", "2 uuid:2 [3]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TestDocument doc;
    doc.SetMetadataStream(Packet(c.descriptions));
    EXPECT_EQ(Findings(pdfxmp::Check(doc.db, TwoB()), "IncorrectRDFabout"), c.found);
    // One consent to the value empties it in every description.
    pdfxmp::Fix(doc.db, TwoB());
    EXPECT_EQ(WrittenPacket(doc).find("rdf:about=\"uuid:"), std::string::npos) << WrittenPacket(doc);
    EXPECT_EQ(Findings(pdfxmp::Check(doc.db, TwoB()), "IncorrectRDFabout"), std::vector<std::string>{});
  }
}

// Refusing the recommendation keeps the subjects; consent to the error alone
// empties the differing one, so the descriptions agree.
TEST(WalkFindings, DifferingSubjectIsEmptiedWhenOnlyTheErrorIsConsentedTo) {
  TestDocument doc;
  std::string claim = kClaim;
  claim.replace(claim.find("rdf:about=\"\""), 12, "rdf:about=\"uuid:1\"");
  doc.SetMetadataStream(Packet(claim + Description("uuid:2", "<dc:format>application/pdf</dc:format>")));
  pdfxmp::Options options = TwoB();
  options.consent = [](const pdfxmp::Finding& f) {
    return f.message != "PDFA_LOG_MSG_Metadata_IncorrectRDFabout" || f.severity == 2;
  };
  pdfxmp::Fix(doc.db, options);
  const std::string written = WrittenPacket(doc);
  EXPECT_NE(written.find("rdf:about=\"uuid:1\""), std::string::npos) << written;
  EXPECT_EQ(written.find("uuid:2"), std::string::npos) << written;
  EXPECT_EQ(Findings(pdfxmp::Check(doc.db, TwoB()), "IncorrectRDFabout"), std::vector<std::string>{"1 uuid:1 [1]"});
}

}  // namespace
