// The host-level API: Check, Fix and Sync on whole documents, the flavour
// used and why, the English message table, and reading and setting the
// standard properties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/api/Metadata.h"
#include "metadata_test_support.h"

// gtest prints findings through this (found by argument-dependent lookup).
namespace pdfxmp {
void PrintTo(const Finding& f, std::ostream* os) {
  *os << "{" << f.severity << ", " << f.check << ", " << f.message << ", [";
  for (size_t i = 0; i < f.arguments.size(); ++i) *os << (i ? ", " : "") << '"' << f.arguments[i] << '"';
  *os << "], \"" << f.text << "\"" << (f.fixed ? ", fixed" : "") << "}";
}
}  // namespace pdfxmp

namespace {

using pdfxmp::Finding;
using pdfxmp::Flavour;
using pdfxmp::Options;
using pdfxmp::Report;
using pdfxmp_test::TestDocument;
using pdfxmp_test::WrapPacket;
using pdfxmp_test::XmpMeta;

// --- Builders ----------------------------------------------------------------------

std::string Desc(const std::string& ns, const std::string& children) {
  return "<rdf:Description rdf:about=\"\" " + ns + ">" + children + "</rdf:Description>";
}
const char kDcNs[] = "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";
const char kXmpNs[] = "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"";
const char kPdfNs[] = "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"";
const char kIdNs[] = "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"";

std::string Title(const std::string& text) {
  return "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + text + "</rdf:li></rdf:Alt></dc:title>";
}
std::string PdfaId(const std::string& part, const std::string& conformance) {
  return Desc(kIdNs, "<pdfaid:part>" + part + "</pdfaid:part><pdfaid:conformance>" + conformance +
                         "</pdfaid:conformance>");
}
// A wrapped packet holding dc:title `title` and, when `part` is given, a
// pdfaid claim.
std::string TitledPacket(const std::string& title, const std::string& part = "", const std::string& conf = "") {
  std::string descs = Desc(kDcNs, Title(title));
  if (!part.empty()) descs += PdfaId(part, conf);
  return WrapPacket(XmpMeta(descs));
}

// A finding as the API reports it, text included.
Finding Expected(int severity, const char* check, const char* message, std::vector<std::string> args,
                 const std::string& text, bool fixed = false) {
  Finding f;
  f.severity = severity;
  f.check = check;
  f.message = message;
  f.arguments = std::move(args);
  f.text = text;
  f.fixed = fixed;
  return f;
}

// The bytes of the catalog's metadata stream, empty when there is none.
std::string MetadataBytes(TestDocument& doc) {
  auto* stream = PdfItemCast<CPdfStreamObj>(doc.db.Resolve(doc.MetadataEntry()));
  return stream ? stream->GetDecodedBytes() : std::string();
}
// The text of Info /key, empty when absent.
std::string InfoText(TestDocument& doc, const char* key) {
  auto* s = PdfItemCast<CPdfStringObject>(doc.db.GetDirectObject(doc.Info()->GetDictionaryItem(key)));
  return s ? s->GetValue() : std::string();
}

class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override { pdfxmp_test::UseFixedClockAndUuids(); }
  void TearDown() override { pdfxmp_test::RestoreClockAndUuids(); }
};

// --- Check -------------------------------------------------------------------------

TEST_F(ApiTest, CheckReportsEveryFindingWhole) {
  struct Case {
    const char* label;
    std::function<void(TestDocument&)> build;
    Flavour flavour;
    std::vector<Finding> expected;
  };
  const std::string sync = "PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync";
  const std::vector<Case> cases = {
      {"clean packet, no Info", [](TestDocument& d) { d.SetMetadataStream(TitledPacket("T")); }, Flavour::A1b, {}},
      {"no /Metadata",
       [](TestDocument&) {},
       Flavour::A2b,
       {Expected(2, "V_MetaObjectCorrect", "PDFA_LOG_MSG_WrongReference", {},
                 "The catalog has no /Metadata entry, or it does not refer to a stream")}},
      {"/Metadata names a missing object",
       [](TestDocument& d) { d.SetMetadataEntry(new CPdfReferenceObject(999, 0)); },
       Flavour::A2b,
       {Expected(2, "V_MetaObjectCorrect", "PDFA_LOG_MSG_WrongReference", {},
                 "The catalog has no /Metadata entry, or it does not refer to a stream")}},
      {"filtered stream, PDF/A-1",
       [](TestDocument& d) { d.SetMetadataStream(TitledPacket("T"), eStreamReadInMemory, "FlateDecode"); },
       Flavour::A1b,
       {Expected(2, "V_MetaObjectCorrect", "PDFA_LOG_MSG_Metadata_HasFilter", {},
                 "The metadata stream is compressed (it has a /Filter); PDF/A-1 forbids filters on it")}},
      {"filtered stream, PDF/A-2",
       [](TestDocument& d) { d.SetMetadataStream(TitledPacket("T"), eStreamReadInMemory, "FlateDecode"); },
       Flavour::A2b,
       {Expected(1, "V_MetaObjectCorrect", "PDFA_LOG_MSG_Metadata_HasFilter", {},
                 "The metadata stream is compressed (it has a /Filter); it should be stored unfiltered")}},
      {"no header, no padding, no trailer",
       [](TestDocument& d) { d.SetMetadataStream(XmpMeta(Desc(kDcNs, Title("T")))); },
       Flavour::A2b,
       {Expected(2, "V_MetaXMPPacketStructure", "PDFA_LOG_MSG_Metadata_IncorrectOrMissingXMPpacketHeader", {"<"},
                 "The XMP packet header <?xpacket begin=... id=...?> is missing or malformed (the packet starts "
                 "with \"<\")"),
        Expected(2, "V_MetaXMPPacketStructure", "PDFA_LOG_MSG_Metadata_IncorrectTrailer", {},
                 "The XMP packet trailer <?xpacket end='w'?> is missing or malformed"),
        Expected(1, "V_MetaXMPPacketStructure", "PDFA_LOG_MSG_Metadata_NoOrIncorrectPad", {},
                 "The XMP packet lacks the recommended padding of white space before its trailer")}},
      {"not well-formed",
       [](TestDocument& d) { d.SetMetadataStream(WrapPacket("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><a></b></x:xmpmeta>")); },
       Flavour::A2b,
       {Expected(2, "V_MetaXMLCorrect", "PDFA_LOG_MSG_Metadata_XMLCorrupted", {},
                 "The XMP packet is not well-formed XML")}},
      {"walk refused: a foreign element in rdf:RDF",
       [](TestDocument& d) { d.SetMetadataStream(WrapPacket(XmpMeta(Desc(kDcNs, Title("T")) + "<a/>"))); },
       Flavour::A2b,
       {Expected(2, "V_MetaXMPStructure", "PDFA_LOG_MSG_Metadata_WrongStructure", {},
                 "The XMP packet does not have the structure x:xmpmeta, rdf:RDF, rdf:Description")}},
      {"Info title differs, PDF/A-1",
       [](TestDocument& d) {
         d.SetMetadataStream(TitledPacket("XMP title"));
         d.SetInfoString("Title", "Info title");
       },
       Flavour::A1b,
       {Expected(2, "V_MetaDocInfoSync", sync.c_str(), {"Title", "dc:title"},
                 "Info entry Title and XMP property dc:title differ; PDF/A-1 requires them to be equivalent")}},
      {"Info title differs, PDF/A-3",
       [](TestDocument& d) {
         d.SetMetadataStream(TitledPacket("XMP title"));
         d.SetInfoString("Title", "Info title");
       },
       Flavour::A3u,
       {Expected(1, "V_MetaDocInfoSync", sync.c_str(), {"Title", "dc:title"},
                 "Info entry Title and XMP property dc:title differ; they should be equivalent")}},
      {"Info date that is no date",
       [](TestDocument& d) {
         d.SetMetadataStream(TitledPacket("T"));
         d.SetInfoString("ModDate", "yesterday");
       },
       Flavour::A1b,
       {Expected(2, "V_MetaDocInfoSync", sync.c_str(), {"ModDate", "xmp:ModifyDate"},
                 "Info entry ModDate and XMP property xmp:ModifyDate differ; PDF/A-1 requires them to be equivalent"),
        Expected(2, "V_MetaDocInfoSync", "PDFA_LOG_MSG_ProhibitedValue", {"yesterday", "ModDate"},
                 "Info entry ModDate holds \"yesterday\", which is not a valid date")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestDocument doc;
    c.build(doc);
    Options options;
    options.flavour = c.flavour;
    const Report report = pdfxmp::Check(doc.db, options);
    EXPECT_EQ(report.findings, c.expected);
    EXPECT_EQ(report.error, "");
    EXPECT_FALSE(report.changed);
    bool hasError = false;
    for (const Finding& f : c.expected) hasError = hasError || f.severity == 2;
    EXPECT_EQ(report.Passed(), !hasError);
  }
}

TEST_F(ApiTest, CheckChangesNothing) {
  TestDocument doc;
  const std::string packet = XmpMeta(Desc(kDcNs, Title("XMP")));
  doc.SetMetadataStream(packet);
  doc.SetInfoString("Title", "Info");
  pdfxmp::Check(doc.db);
  EXPECT_EQ(MetadataBytes(doc), packet);
  EXPECT_EQ(InfoText(doc, "Title"), "Info");
  EXPECT_EQ(doc.Info()->GetSize(), 1u);
}

TEST_F(ApiTest, DocumentWithoutCatalogIsAnError) {
  CMemoryPdfObjectDataBase db;
  const Report report = pdfxmp::Check(db);
  EXPECT_EQ(report.error, "the document has no catalog dictionary");
  EXPECT_FALSE(report.Passed());
  const Report fixed = pdfxmp::Fix(db);
  EXPECT_EQ(fixed.error, "the document has no catalog dictionary");
  EXPECT_FALSE(fixed.changed);
}

// --- Flavour ---------------------------------------------------------------------------

TEST_F(ApiTest, AutoFlavourFollowsThePdfaidClaim) {
  struct Case {
    const char* label;
    std::string packet;  // empty: no /Metadata
    Flavour requested;
    const char* flavour;
    const char* reason;
    const char* claim;
  };
  const std::string attributeClaim = WrapPacket(XmpMeta(
      "<rdf:Description rdf:about=\"\" " + std::string(kIdNs) + " pdfaid:part=\"3\" pdfaid:conformance=\"A\"/>"));
  const Case cases[] = {
      {"claims 1b", TitledPacket("T", "1", "B"), Flavour::Auto, "1b", "claimed by pdfaid", "1b"},
      {"claims 2u", TitledPacket("T", "2", "U"), Flavour::Auto, "2u", "claimed by pdfaid", "2u"},
      {"claims 3a as attributes", attributeClaim, Flavour::Auto, "3a", "claimed by pdfaid", "3a"},
      {"no claim", TitledPacket("T"), Flavour::Auto, "2b", "no pdfaid claim: default 2b", ""},
      {"no packet", "", Flavour::Auto, "2b", "no pdfaid claim: default 2b", ""},
      {"claims PDF/A-4", TitledPacket("T", "4", ""), Flavour::Auto, "2b",
       "pdfaid claims \"4\", which is not a PDF/A-1, -2 or -3 flavour: default 2b", "4"},
      {"claims 1u", TitledPacket("T", "1", "U"), Flavour::Auto, "2b",
       "pdfaid claims \"1u\", which is not a PDF/A-1, -2 or -3 flavour: default 2b", "1u"},
      {"requested over a claim", TitledPacket("T", "1", "B"), Flavour::A3b, "3b", "requested", "1b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestDocument doc;
    if (!c.packet.empty()) doc.SetMetadataStream(c.packet);
    Options options;
    options.flavour = c.requested;
    const Report report = pdfxmp::Check(doc.db, options);
    EXPECT_EQ(report.flavour, c.flavour);
    EXPECT_EQ(report.flavourReason, c.reason);
    EXPECT_EQ(report.claim, c.claim);
  }
}

TEST_F(ApiTest, AutoFlavourDecidesTheSeverityOfTheComparison) {
  const struct {
    const char* part;
    const char* conformance;
    int severity;
  } cases[] = {{"1", "B", 2}, {"2", "B", 1}, {"", "", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part) + c.conformance);
    TestDocument doc;
    doc.SetMetadataStream(TitledPacket("XMP", c.part, c.conformance));
    doc.SetInfoString("Title", "Info");
    const Report report = pdfxmp::Check(doc.db);
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_EQ(report.findings[0].severity, c.severity);
  }
}

TEST(ApiFlavourTest, NamesReadBackAndUnknownNamesAreRefused) {
  const Flavour all[] = {Flavour::Auto, Flavour::A1b, Flavour::A1a, Flavour::A2b, Flavour::A2a,
                         Flavour::A2u,  Flavour::A3b, Flavour::A3a, Flavour::A3u};
  std::vector<std::string> names;
  for (Flavour f : all) {
    const std::string name = pdfxmp::FlavourName(f);
    names.push_back(name);
    Flavour back = Flavour::A1b;
    EXPECT_TRUE(pdfxmp::ParseFlavour(name, back)) << name;
    EXPECT_EQ(back, f) << name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"auto", "1b", "1a", "2b", "2a", "2u", "3b", "3a", "3u"}));
  Flavour f = Flavour::A3u;
  EXPECT_TRUE(pdfxmp::ParseFlavour("2U", f));
  EXPECT_EQ(f, Flavour::A2u);
  for (const char* bad : {"", "1u", "4", "2bb", "pdfa-2b", " 2b"}) {
    f = Flavour::A3a;
    EXPECT_FALSE(pdfxmp::ParseFlavour(bad, f)) << bad;
    EXPECT_EQ(f, Flavour::A3a) << bad;
  }
}

}  // namespace
