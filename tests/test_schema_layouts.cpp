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
    std::vector<std::string> findings = {};  // of check and of fix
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
    if (c.findings.empty()) {
      EXPECT_EQ(out.written, c.packet);
    }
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
       {"2 PDFA_LOG_MSG_Metadata_NoSchemaDefinition foo"}},
      {"the identification under another prefix", " xmlns:id=\"http://www.aiim.org/pdfa/ns/id/\"",
       dcBody + "<id:part>1</id:part>", "<id:conformance>B</id:conformance>",
       {"2 PDFA_LOG_MSG_Metadata_PrefixNotRequired id pdfaid"}},
      {"a namespace under a prefix that is not the preferred one",
       " xmlns:mm=\"http://ns.adobe.com/xap/1.0/mm/\"", dcBody + kClaim,
       "<mm:DocumentID>uuid:1</mm:DocumentID>",
       {"1 PDFA_LOG_MSG_Metadata_PrefixNotPreferred mm xmpMM"}},
      // The repair renames every use in the declaration's scope, a
      // qualifier included.
      {"a renamed prefix used by a qualifier", " xmlns:mm=\"http://ns.adobe.com/xap/1.0/mm/\"",
       dcBody + kClaim + "<mm:DocumentID>uuid:1</mm:DocumentID>",
       "<xmp:CreatorTool rdf:parseType=\"Resource\"><rdf:value>W</rdf:value><mm:note>n</mm:note></xmp:CreatorTool>",
       {"1 PDFA_LOG_MSG_Metadata_PrefixNotPreferred mm xmpMM"}},
  };
  const std::string base = Sp(kDcNs) + Sp(kIdNs) + " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"";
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

// A prefix bound to a namespace that no schema describes (ConTeXt's pdfx,
// say) is not an undeclared one: its properties and fields are reported as
// lacking a schema, wherever the declaration stands; only a prefix that
// nothing binds is an undeclared prefix. Fix declares a property holding a
// simple text as Text and keeps it; a field of such a namespace in a
// predefined structure cannot be declared, and stays undescribed.
TEST_F(SchemaLayouts, PrefixesOfUndescribedNamespacesAreNotUndeclared) {
  const std::string foo = " xmlns:foo=\"http://example.com/foo/\"";
  const std::string dcBody = kTitle + kCreator + kRights;
  struct Case {
    const char* name;
    std::string packet;
    std::vector<std::string> findings;  // of check and of fix
    const char* kept;  // the value the fixed packet keeps; null: nothing of foo stays
    bool undescribed = false;  // the findings stay: nothing can be embedded for them
  } cases[] = {
      {"an attribute property", Meta("", Sp(kDcNs) + Sp(kIdNs), Description(foo + " foo:a=\"1\"", dcBody + kClaim)),
       {"2 PDFA_LOG_MSG_Metadata_NoSchemaDefinition foo"},
       "<foo:a>1</foo:a>"},
      {"a property, declared around rdf:RDF", Meta(foo, Sp(kDcNs) + Sp(kIdNs), Description("", dcBody + kClaim + "<foo:b>2</foo:b>")),
       {"2 PDFA_LOG_MSG_Metadata_NoSchemaDefinition foo"},
       "<foo:b>2</foo:b>"},
      {"a field", Meta("", Sp(kDcNs) + Sp(kIdNs),
                       Description("", dcBody + kClaim) +
                           Description(Sp(kMMNs) + foo,
                                       "<xmpMM:DerivedFrom rdf:parseType=\"Resource\"><foo:x>1</foo:x></xmpMM:DerivedFrom>")),
       {"2 PDFA_LOG_MSG_Metadata_NoSchemaDefinition foo"},
       "<foo:x>1</foo:x>", true},
      {"a prefix that nothing binds", Meta("", Sp(kDcNs) + Sp(kIdNs), Description("", dcBody + kClaim + "<bar:b>2</bar:b>")),
       {"2 PDFA_LOG_MSG_Metadata_IncorrectDescriptionProperty bar:b"}, nullptr},
      // An attribute of the structure (rdf:parseType) is no declaration of
      // the empty prefix.
      {"a field without a prefix", Meta("", Sp(kDcNs) + Sp(kIdNs),
                                        Description("", dcBody + kClaim) +
                                            Description(Sp(kMMNs), "<xmpMM:DerivedFrom rdf:parseType=\"Resource\">"
                                                                   "<x>1</x></xmpMM:DerivedFrom>")),
       {"2 PDFA_LOG_MSG_Metadata_IncorrectDescriptionProperty xmpMM:DerivedFrom"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = CheckAndFix(c.packet, pdfxmp::Flavour::A1b, kStandard);
    EXPECT_EQ(out.check, c.findings);
    EXPECT_EQ(out.fix, c.findings);
    EXPECT_EQ(out.after, c.undescribed ? c.findings : std::vector<std::string>()) << out.written;
    EXPECT_EQ(out.values, kStandardValues);
    if (c.kept) {
      EXPECT_NE(out.written.find(c.kept), std::string::npos) << out.written;
    }
    if (c.kept && !c.undescribed) {
      EXPECT_NE(out.written.find("<pdfaSchema:namespaceURI>http://example.com/foo/</pdfaSchema:namespaceURI>"),
                std::string::npos)
          << out.written;
    } else if (!c.kept) {
      EXPECT_EQ(out.written.find("foo:"), std::string::npos) << out.written;
    }
  }
}

// One packet (PDF/A-2b, PDF/UA-1 with the extension schema for pdfuaid, a
// structure and an array of structures) in three layouts: one description
// per namespace as written by hand, and as Debian's exempi serialises it by
// default (one description holding every namespace, the properties and
// pdfaExtension:schemas) and in its compact form (simple properties,
// structures and schema items as attributes). Every layout passes, and fix
// keeps every value.
TEST_F(SchemaLayouts, OnePacketInTheLayoutsOfRealWriters) {
  const struct {
    const char* file;
    std::vector<std::string> findings;  // of check and of fix
  } rows[] = {
      {"ua-separate", {}},
      {"ua-exempi-default", {}},
      // Fix gives the description one notation; nothing else changes.
      {"ua-exempi-compact", {"1 PDFA_LOG_MSG_Metadata_BothNotationUsed dc:title pdfuaid:part"}},
  };
  const std::vector<std::string> asked = {"dc:title", "dc:creator", "pdfuaid:part", "pdfaid:part", "xmp:CreatorTool"};
  const std::map<std::string, std::string> values = {{"dc:title", "Accessible report"},
                                                     {"dc:creator", "Ann Author"},
                                                     {"pdfuaid:part", "1"},
                                                     {"pdfaid:part", "2"},
                                                     {"xmp:CreatorTool", "Writer"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    const std::string packet =
        pdfxmp_test::ReadFileBytes(std::string(PDFXMP_TEST_DATA_DIR) + "/layouts/" + row.file + ".xmp");
    ASSERT_FALSE(packet.empty());
    const Outcome out = CheckAndFix(packet, pdfxmp::Flavour::Auto, asked);
    EXPECT_EQ(out.check, row.findings);
    EXPECT_EQ(out.fix, row.findings);
    EXPECT_EQ(out.after, std::vector<std::string>());
    EXPECT_EQ(out.values, values);
    // The structure and the structures of the array keep their fields.
    for (const char* kept : {"uuid:6b5a1c3e-0000-4000-8000-000000000003", "uuid:6b5a1c3e-0000-4000-8000-000000000004",
                             "created", "saved", "Writer", "Indicates, which part"}) {
      EXPECT_NE(out.written.find(kept), std::string::npos) << kept << "\n" << out.written;
    }
  }
}

// The compact forms, one at a time, in a packet that is otherwise plain:
// structures and their array items as empty elements with attributes, an
// item holding an rdf:Description, extension schema items as attributes,
// and the extension block beside the properties it describes.
TEST_F(SchemaLayouts, CompactFormsAreReadAsTheirDataModel) {
  const std::string claim = Description(Sp(kIdNs), "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>");
  const std::string mm = Sp(kMMNs) + Sp(kRefNs) + " xmlns:stEvt=\"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#\"";
  const std::string ext =
      " xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\""
      " xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\""
      " xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\"";
  const std::string cuNs = " xmlns:cu=\"http://example.com/cu/\"";
  const std::string cuProperty =
      "<pdfaSchema:property><rdf:Seq><rdf:li pdfaProperty:name=\"size\" pdfaProperty:valueType=\"Integer\""
      " pdfaProperty:category=\"external\" pdfaProperty:description=\"Size\"/></rdf:Seq></pdfaSchema:property>";
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> findings;  // of check and of fix
    std::vector<std::string> kept;      // texts the fixed packet still holds
    bool undescribed = false;           // the findings stay: nothing can be embedded for them
  } cases[] = {
      {"a structure as an empty element",
       Description(mm, "<xmpMM:DerivedFrom stRef:documentID=\"uuid:1\" stRef:instanceID=\"uuid:2\"/>"),
       {},
       {"stRef:documentID=\"uuid:1\"", "stRef:instanceID=\"uuid:2\""}},
      {"a field that is not one",
       Description(mm, "<xmpMM:DerivedFrom stRef:documentID=\"uuid:1\" stRef:nonsense=\"x\"/>"),
       {"2 PDFA_LOG_MSG_Metadata_PropertyFieldShallUseEmbeddedSchema xmpMM:DerivedFrom stRef:nonsense"},
       {"stRef:documentID=\"uuid:1\""}},
      {"array items as empty elements",
       Description(mm, "<xmpMM:History><rdf:Seq><rdf:li stEvt:action=\"created\" stEvt:when=\"2026-05-04T10:11:12Z\"/>"
                       "<rdf:li stEvt:action=\"saved\"/></rdf:Seq></xmpMM:History>"),
       {},
       {"stEvt:action=\"created\"", "stEvt:action=\"saved\""}},
      {"an array item holding a description",
       Description(mm, "<xmpMM:History><rdf:Seq><rdf:li><rdf:Description stEvt:action=\"created\">"
                       "<stEvt:when>2026-05-04T10:11:12Z</stEvt:when></rdf:Description></rdf:li></rdf:Seq>"
                       "</xmpMM:History>"),
       // A note on the mixed notation of the item's description; fix gives
       // it one.
       {"1 PDFA_LOG_MSG_Metadata_BothNotationUsed stEvt:when xmpMM:History"},
       {"stEvt:action=\"created\"", "2026-05-04T10:11:12Z"}},
      {"an array beside attribute properties",
       Description(Sp(kDcNs) + " dc:format=\"application/pdf\"",
                   "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>"),
       // Fix gives the description the element notation: an array has no
       // other.
       {"1 PDFA_LOG_MSG_Metadata_BothNotationUsed dc:creator dc:format"},
       {"<rdf:li>Ann</rdf:li>", "<rdf:li>Bob</rdf:li>", "<dc:format>application/pdf</dc:format>"}},
      {"a structure inside a structure, as an empty element",
       Description(mm + " xmlns:stVer=\"http://ns.adobe.com/xap/1.0/sType/Version#\"",
                   "<xmpMM:Versions><rdf:Seq><rdf:li><rdf:Description stVer:version=\"1.4\">"
                   "<stVer:event stEvt:action=\"saved\" stEvt:when=\"2005-03-13T22:06:10+01:00\"/>"
                   "</rdf:Description></rdf:li></rdf:Seq></xmpMM:Versions>"),
       {"1 PDFA_LOG_MSG_Metadata_BothNotationUsed stVer:event xmpMM:Versions"},
       {"stEvt:action=\"saved\"", "stEvt:when=\"2005-03-13T22:06:10+01:00\""}},
      {"a structure with fields as attributes and arrays as elements",
       Description(" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"",
                   "<exif:SpatialFrequencyResponse><rdf:Description exif:Columns=\"1\" exif:Rows=\"2\">"
                   "<exif:Names><rdf:Seq><rdf:li>N</rdf:li></rdf:Seq></exif:Names>"
                   "<exif:Values><rdf:Seq><rdf:li>2/5</rdf:li></rdf:Seq></exif:Values>"
                   "</rdf:Description></exif:SpatialFrequencyResponse>"),
       {"1 PDFA_LOG_MSG_Metadata_BothNotationUsed exif:Names exif:SpatialFrequencyResponse"},
       {"<exif:Columns>1</exif:Columns>", "<exif:Rows>2</exif:Rows>", "<rdf:li>2/5</rdf:li>"}},
      {"schema items as attributes, beside the properties they describe",
       Description(ext + cuNs + " cu:size=\"5\"",
                   "<pdfaExtension:schemas><rdf:Bag><rdf:li><rdf:Description pdfaSchema:schema=\"Custom\""
                   " pdfaSchema:namespaceURI=\"http://example.com/cu/\" pdfaSchema:prefix=\"cu\">" +
                       cuProperty + "</rdf:Description></rdf:li></rdf:Bag></pdfaExtension:schemas>"),
       {},
       {"cu:size=\"5\"", "pdfaSchema:prefix=\"cu\""}},
      {"a schema item as an empty element",
       Description(ext + cuNs,
                   "<cu:size>5</cu:size><pdfaExtension:schemas><rdf:Bag><rdf:li pdfaSchema:schema=\"Custom\""
                   " pdfaSchema:namespaceURI=\"http://example.com/cu/\" pdfaSchema:prefix=\"cu\"/>"
                   "</rdf:Bag></pdfaExtension:schemas>"),
       // It declares no property: the one used is not described, and the
       // entry, written without a property list, takes no declaration: the
       // value stays, undescribed. The finding names the incomplete entry.
       {"2 PDFA_LOG_MSG_Metadata_PropertyShallUseEmbeddedSchema cu:size http://example.com/cu/"},
       {"<cu:size>5</cu:size>"},
       true},
      {"a declared namespace that nothing uses",
       Description(ext + cuNs + " xmlns:foo=\"http://example.com/foo/\" cu:size=\"5\"",
                   "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\"><pdfaSchema:schema>Custom"
                   "</pdfaSchema:schema><pdfaSchema:namespaceURI>http://example.com/cu/</pdfaSchema:namespaceURI>"
                   "<pdfaSchema:prefix>cu</pdfaSchema:prefix>" +
                       cuProperty + "</rdf:li></rdf:Bag></pdfaExtension:schemas>"),
       {"1 PDFA_LOG_MSG_Metadata_NoSchemaDefinition foo"},
       {"cu:size=\"5\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = CheckAndFix(Meta("", "", claim + c.body), pdfxmp::Flavour::A2b, {"pdfaid:part"});
    EXPECT_EQ(out.check, c.findings);
    EXPECT_EQ(out.fix, c.findings);
    EXPECT_EQ(out.after, c.undescribed ? c.findings : std::vector<std::string>()) << out.written;
    for (const std::string& kept : c.kept) {
      EXPECT_NE(out.written.find(kept), std::string::npos) << kept << "\n" << out.written;
    }
  }
}

}  // namespace
