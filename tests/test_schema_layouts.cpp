// One XMP data model in the RDF/XML layouts that real writers use: namespace
// declarations on x:xmpmeta, rdf:RDF, the property elements or deeper;
// extension schemas sharing their description with the properties; the
// compact forms (structures and schema items written as attributes). Each
// packet is checked and fixed through the API, the findings compared, and
// fix must keep the values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pdfxmp/api/Metadata.h"
#include "metadata_test_support.h"
#include "schema_test_support.h"

namespace {

using pdfxmp_test::TestDocument;
using pdfxmp_test::WrapPacket;

const char kRdfNs[] = "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"";
const char kDcNs[] = "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";
const char kIdNs[] = "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"";
const char kMMNs[] = "xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\"";
const char kRefNs[] = "xmlns:stRef=\"http://ns.adobe.com/xap/1.0/sType/ResourceRef#\"";

// Findings as "<severity> <message id> <arguments...>", in report order.
std::vector<std::string> Lines(const pdfxmp::Report& report) {
  std::vector<std::string> lines;
  for (const pdfxmp::Finding& f : report.findings) {
    std::string line = std::to_string(f.severity) + " " + f.message;
    for (const std::string& a : f.arguments) line += " " + a;
    lines.push_back(line);
  }
  return lines;
}

struct Outcome {
  std::vector<std::string> check;  // findings of Check
  std::vector<std::string> fix;    // findings of Fix
  std::vector<std::string> after;  // findings of a Check of the fixed document
  std::string written;             // the packet after Fix
  std::map<std::string, std::string> values;  // the asked properties after Fix
};

Outcome CheckAndFix(const std::string& packet, pdfxmp::Flavour flavour, const std::vector<std::string>& properties) {
  Outcome out;
  pdfxmp::Options options;
  options.flavour = flavour;
  {
    TestDocument doc;
    doc.SetMetadataStream(packet);
    out.check = Lines(pdfxmp::Check(doc.db, options));
  }
  TestDocument doc;
  doc.SetMetadataStream(packet);
  out.fix = Lines(pdfxmp::Fix(doc.db, options));
  out.after = Lines(pdfxmp::Check(doc.db, options));
  auto* stream = PdfItemCast<CPdfStreamObj>(doc.db.Resolve(doc.MetadataEntry()));
  out.written = stream ? stream->GetDecodedBytes() : std::string();
  for (const std::string& name : properties) {
    std::string value;
    out.values[name] = pdfxmp::GetProperty(doc.db, name, value) ? value : "<absent>";
  }
  return out;
}

const std::string kTitle = "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">T</rdf:li></rdf:Alt></dc:title>";
const std::string kCreator = "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></dc:creator>";
const std::string kRights = "<dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">R</rdf:li></rdf:Alt></dc:rights>";
const std::string kClaim = "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>";

std::string Meta(const std::string& metaAttrs, const std::string& rdfAttrs, const std::string& body) {
  return WrapPacket("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"" + metaAttrs + "><rdf:RDF " + kRdfNs + rdfAttrs + ">" +
                    body + "</rdf:RDF></x:xmpmeta>");
}
std::string Description(const std::string& attrs, const std::string& children) {
  return "<rdf:Description rdf:about=\"\"" + attrs + ">" + children + "</rdf:Description>";
}
std::string Sp(const char* ns) { return std::string(" ") + ns; }

const std::vector<std::string> kStandard = {"dc:title", "dc:creator", "dc:rights", "pdfaid:part",
                                            "pdfaid:conformance"};
const std::map<std::string, std::string> kStandardValues = {{"dc:title", "T"},      {"dc:creator", "Ann"},
                                                            {"dc:rights", "R"},     {"pdfaid:part", "1"},
                                                            {"pdfaid:conformance", "B"}};

// Each test starts from the predefined schemas as the files give them: tests
// that ran before in this process may have left others in the registry.
class SchemaLayouts : public ::testing::Test {
 protected:
  void SetUp() override { XMPSchemas().LoadPredefinedSchemas(nullptr); }
};

// Declarations wherever XML Namespaces puts them in scope: the packet is
// valid, and fix changes nothing.
TEST_F(SchemaLayouts, DeclarationsInScopeCountWhereverTheyStand) {
  const std::string dcBody = kTitle + kCreator + kRights;
  struct Case {
    const char* name;
    std::string packet;
    std::vector<std::string> findings;  // of check and of fix
  } cases[] = {
      {"on x:xmpmeta", Meta(Sp(kDcNs) + Sp(kIdNs), "", Description("", dcBody) + Description("", kClaim))},
      {"on rdf:RDF", Meta("", Sp(kDcNs) + Sp(kIdNs), Description("", dcBody) + Description("", kClaim))},
      {"split over both", Meta(Sp(kDcNs), Sp(kIdNs), Description("", dcBody + kClaim))},
      {"on each property element (pikepdf)",
       Meta("", "",
            Description("", "<dc:title " + std::string(kDcNs) +
                                "><rdf:Alt><rdf:li xml:lang=\"x-default\">T</rdf:li></rdf:Alt></dc:title>"
                                "<dc:creator " + kDcNs + "><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></dc:creator>"
                                "<dc:rights " + kDcNs +
                                "><rdf:Alt><rdf:li xml:lang=\"x-default\">R</rdf:li></rdf:Alt></dc:rights>"
                                "<pdfaid:part " + kIdNs + ">1</pdfaid:part><pdfaid:conformance " + kIdNs +
                                ">B</pdfaid:conformance>"))},
      {"on a field of a structure",
       Meta("", Sp(kDcNs) + Sp(kIdNs),
            Description("", dcBody + kClaim) +
                Description(Sp(kMMNs), "<xmpMM:DerivedFrom rdf:parseType=\"Resource\"><stRef:documentID " +
                                           std::string(kRefNs) + ">uuid:1</stRef:documentID></xmpMM:DerivedFrom>"))},
      {"a description hides an unknown outer binding",
       Meta(" xmlns:dc=\"http://example.com/not-dc/\"", Sp(kIdNs),
            Description(Sp(kDcNs), dcBody) + Description("", kClaim)),
       {"1 PDFA_LOG_MSG_Metadata_NoSchemaDefinition dc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = CheckAndFix(c.packet, pdfxmp::Flavour::A1b, kStandard);
    EXPECT_EQ(out.check, c.findings);
    EXPECT_EQ(out.fix, c.findings);
    EXPECT_EQ(out.after, std::vector<std::string>());
    EXPECT_EQ(out.values, kStandardValues);
    // Nothing to correct: the packet is written as it came.
    if (c.findings.empty()) EXPECT_EQ(out.written, c.packet);
  }
}

// A declaration around the descriptions is checked once for the packet,
// with the findings and repairs of the same declaration on a description.
TEST_F(SchemaLayouts, EnclosingDeclarationsAreCheckedOncePerPacket) {
  const std::string dcBody = kTitle + kCreator + kRights;
  struct Case {
    const char* name;
    std::string declaration;
    std::string first;   // properties of the first description
    std::string second;  // of the second
    std::vector<std::string> check;
  } cases[] = {
      {"an unused unknown namespace", " xmlns:foo=\"http://example.com/foo/\"", dcBody, kClaim,
       {"1 PDFA_LOG_MSG_Metadata_NoSchemaDefinition foo"}},
      {"a used unknown namespace", " xmlns:foo=\"http://example.com/foo/\"", dcBody + "<foo:bar>1</foo:bar>",
       kClaim + "<foo:baz>2</foo:baz>",
       {"2 PDFA_LOG_MSG_Metadata_NoSchemaDefinition foo",
        "2 PDFA_LOG_MSG_Metadata_IncorrectDescriptionProperty foo:bar",
        "2 PDFA_LOG_MSG_Metadata_IncorrectDescriptionProperty foo:baz"}},
      {"the identification under another prefix", " xmlns:id=\"http://www.aiim.org/pdfa/ns/id/\"",
       dcBody + "<id:part>1</id:part>", "<id:conformance>B</id:conformance>",
       {"2 PDFA_LOG_MSG_Metadata_PrefixNotRequired id pdfaid"}},
      {"a namespace under a prefix that is not the preferred one",
       " xmlns:mm=\"http://ns.adobe.com/xap/1.0/mm/\"", dcBody + kClaim,
       "<mm:DocumentID>uuid:1</mm:DocumentID>",
       {"1 PDFA_LOG_MSG_Metadata_PrefixNotPreferred mm xmpMM"}},
  };
  const std::string base = Sp(kDcNs) + Sp(kIdNs);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string around = Description("", c.first) + Description("", c.second);
    const Outcome onMeta = CheckAndFix(Meta(c.declaration, base, around), pdfxmp::Flavour::A1b, kStandard);
    const Outcome onRdf = CheckAndFix(Meta("", base + c.declaration, around), pdfxmp::Flavour::A1b, kStandard);
    const Outcome onEach = CheckAndFix(
        Meta("", base, Description(c.declaration, c.first) + Description(c.declaration, c.second)),
        pdfxmp::Flavour::A1b, kStandard);
    for (const Outcome* out : {&onMeta, &onRdf}) {
      EXPECT_EQ(out->check, c.check);
      EXPECT_EQ(out->fix, c.check);
      EXPECT_EQ(out->after, std::vector<std::string>()) << out->written;
      EXPECT_EQ(out->values, kStandardValues) << out->written;
      // What a declaration on the descriptions gives, once.
      EXPECT_EQ(out->values, onEach.values);
      for (const std::string& line : onEach.check) {
        EXPECT_NE(std::find(out->check.begin(), out->check.end(), line), out->check.end()) << line;
      }
    }
  }
}

}  // namespace
