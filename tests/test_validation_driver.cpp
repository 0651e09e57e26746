// The validating helper end to end: validation in its fixed order, fixing
// mode, write-back, the registry's lifetime across several helpers, the
// one-call synchronisation and the template packet of every target.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "schema_test_support.h"

namespace {

namespace ids = pdfxmp::ids;
using pdfxmp_test::CRecordingHelperEx;
using pdfxmp_test::Findings;
using pdfxmp_test::TestDocument;

// The target a sample's id names: vp-<flavour>-..., bfo-pdfa<part>-... (b).
eFileValidationMode ModeOfSample(const std::string& id) {
  static const std::pair<const char*, eFileValidationMode> kPrefixes[] = {
      {"vp-1a-", ePDFA1a}, {"vp-1b-", ePDFA1b}, {"vp-2a-", ePDFA2a}, {"vp-2b-", ePDFA2b}, {"vp-2u-", ePDFA2u},
      {"vp-3b-", ePDFA3b}, {"bfo-pdfa1-", ePDFA1b}, {"bfo-pdfa2-", ePDFA2b}, {"bfo-pdfa3-", ePDFA3b}};
  for (const auto& [prefix, mode] : kPrefixes) {
    if (id.compare(0, std::char_traits<char>::length(prefix), prefix) == 0) return mode;
  }
  return ePDFA2b;
}

// The decoded bytes of the document's metadata stream.
std::string StoredPacket(TestDocument& doc) {
  CPdfStreamObj* stream = PdfItemCast<CPdfStreamObj>(doc.db.Resolve(doc.MetadataEntry()));
  if (!stream) return std::string();
  const CStreamContentData& data = stream->getStreamContentData();
  return std::string(data.getStream(), data.getStreamSize());
}

// A document holding the packet `bytes` and a recording helper built for
// `mode` that has loaded it.
struct LoadedPacket {
  LoadedPacket(const std::string& bytes, eFileValidationMode mode) : doc(), helper(&doc.db, nullptr, mode) {
    doc.SetMetadataStream(bytes);
    loaded = helper.LoadMetaData(doc.MetadataEntry());
  }
  TestDocument doc;
  CRecordingHelperEx helper;
  bool loaded = false;
};

// Validates the packet `bytes` for `mode` in a fresh document, without
// fixing; the findings of loading and validation.
Findings ValidateOnly(const std::string& bytes, eFileValidationMode mode, bool* result = nullptr) {
  LoadedPacket p(bytes, mode);
  const bool ok = p.helper.ValidateMetadata(true);
  if (result) *result = ok;
  return p.helper.findings;
}

// The calling order of a correction: construct for the target, load, fix,
// validate, write back. Returns the packet written (empty when nothing was).
std::string FixAndWrite(const std::string& bytes, eFileValidationMode mode, Findings* findings = nullptr) {
  LoadedPacket p(bytes, mode);
  p.helper.DoFixing(true);
  p.helper.ValidateMetadata(true);
  if (findings) *findings = p.helper.findings;
  if (!p.helper.ApplyMetadataObject()) return std::string();
  return StoredPacket(p.doc);
}

// The packet body of `packet` parsed and written again without layout, so
// that packets are compared by content (an element with an empty text
// reads as an empty element).
std::string Normalised(const std::string& packet) {
  const size_t start = packet.find("<x:xmpmeta");
  if (start == std::string::npos) return packet;
  auto doc = pdfxmp_test::ParseXml(packet.substr(start, packet.rfind("</x:xmpmeta>") + 12 - start));
  std::string flat = pdfxmp_test::Serialize(*doc);
  // Drop the layout text between elements.
  std::string out;
  for (size_t i = 0; i < flat.size(); ++i) {
    if (flat[i] == '>') {
      size_t j = i + 1;
      while (j < flat.size() && (flat[j] == ' ' || flat[j] == '\n' || flat[j] == '\r' || flat[j] == '\t')) ++j;
      if (j < flat.size() && flat[j] == '<') {
        out += '>';
        i = j - 1;
        continue;
      }
    }
    out += flat[i];
  }
  return out;
}

int CountSeverity(const Findings& findings, int severity) {
  int n = 0;
  for (const auto& f : findings) n += f.severity == severity;
  return n;
}

struct FixedClock {
  FixedClock() { pdfxmp_test::UseFixedClockAndUuids(); }
  ~FixedClock() { pdfxmp_test::RestoreClockAndUuids(); }
};

const char* const kSamples[] = {
    "bfo-pdfa2-6-1-5-t01-pass",        "bfo-pdfa2-6-8-t03-fail",          "vp-1b-6-1-12-t03-fail-c",
    "vp-1b-6-1-3-t02-pass-a",          "vp-1b-6-7-2-t07-pass-a",          "vp-1b-6-7-2-t07-pass-c",
    "vp-1b-6-7-2-t07-pass-j",          "vp-1b-6-7-3-t03-fail-a",          "vp-1b-6-7-3-t05-pass-a",
    "vp-1b-6-7-8-t05-fail-a",          "vp-1b-6-7-8-t06-fail-a",          "vp-1b-6-7-8-t07-fail-a",
    "vp-2a-6-2-11-7-3-t01-pass-c",     "vp-2b-6-6-2-1-t01-fail-c",        "vp-2b-6-6-2-3-1-t05-pass-l",
    "vp-2b-6-6-2-3-2-t01-pass-a",      "vp-2b-6-6-2-3-3-t02-fail-b",      "vp-2b-6-6-2-3-3-t03-fail-a",
    "vp-2b-6-6-2-3-3-t04-fail-c",      "vp-2b-6-6-2-3-3-t05-pass-a",
};

// Every sample packet is validated, fixed and written back; validating the
// written packet again finds only what fixing cannot correct: a second
// correction changes nothing and leaves exactly the same findings.
TEST(ValidationDriver, SamplePacketsFixConverge) {
  FixedClock clock;
  for (const char* id : kSamples) {
    SCOPED_TRACE(id);
    const eFileValidationMode mode = ModeOfSample(id);
    const std::string original = pdfxmp_test::ReadXmpSample(id);
    ASSERT_FALSE(original.empty());
    Findings first;
    const std::string once = FixAndWrite(original, mode, &first);
    ASSERT_FALSE(once.empty());
    const Findings left = ValidateOnly(once, mode);
    EXPECT_LE(left.size(), first.size());
    Findings again;
    const std::string twice = FixAndWrite(once, mode, &again);
    EXPECT_EQ(Normalised(twice), Normalised(once));
    EXPECT_EQ(again, left);
    EXPECT_EQ(ValidateOnly(twice, mode), left);
  }
}

// A packet whose description names the document in rdf:about: fixing
// moves the identifier into a new xmpMM:InstanceID and, since PDF/A-1 does
// not predefine it, embeds its definition with it, so that one fix is
// enough.
TEST(ValidationDriver, AnAddedPropertyComesWithItsEmbeddedDefinition) {
  FixedClock clock;
  const std::string packet = pdfxmp_test::WrapPacket(pdfxmp_test::XmpMeta(
      "<rdf:Description rdf:about=\"uuid:edca6282-72cf-4feb-af65-a32e50200f25\" "
      "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" pdfaid:part=\"1\" pdfaid:conformance=\"B\"/>"));
  Findings first;
  const std::string once = FixAndWrite(packet, ePDFA1b, &first);
  std::vector<std::wstring> messages;
  for (const auto& f : first) messages.push_back(f.message);
  EXPECT_EQ(messages, (std::vector<std::wstring>{ids::PDFA_LOG_MSG_Metadata_IncorrectRDFabout})) << once;
  const std::string flat = Normalised(once);
  EXPECT_NE(flat.find("<xmpMM:InstanceID>uuid:edca6282-72cf-4feb-af65-a32e50200f25</xmpMM:InstanceID>"),
            std::string::npos)
      << flat;
  EXPECT_NE(flat.find("<pdfaProperty:name>InstanceID</pdfaProperty:name>"), std::string::npos) << flat;
  EXPECT_EQ(ValidateOnly(once, ePDFA1b), Findings{});
}

// The template packet, adapted to each target and written for a document
// without metadata, validates without a requirement finding.
TEST(ValidationDriver, TemplatePacketOfEveryTargetValidates) {
  FixedClock clock;
  for (int m = ePDFA1b; m <= ePDFA3u; ++m) {
    const auto mode = static_cast<eFileValidationMode>(m);
    SCOPED_TRACE(m);
    TestDocument doc;
    doc.SetInfoString("Title", "A title");
    doc.SetInfoString("Author", "An author");
    doc.SetInfoString("CreationDate", "D:20240102030405Z");
    CRecordingHelperEx maker(&doc.db, nullptr, mode);
    maker.m_bFixing = true;
    maker.MatchDocInfoToMetadata(false, false);
    CPdfStreamObj* stream = PdfItemCast<CPdfStreamObj>(maker.ApplyMetadataObject(nullptr, 0, false));
    ASSERT_NE(stream, nullptr);
    const CStreamContentData& data = stream->getStreamContentData();
    const std::string written(data.getStream(), data.getStreamSize());
    bool ok = false;
    const Findings findings = ValidateOnly(written, mode, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(CountSeverity(findings, 2), 0) << testing::PrintToString(findings) << written;
  }
}

// A packet without the PDF/A identification: validation without the
// required pass says nothing about it and succeeds; with it, the missing
// properties are reported.
TEST(ValidationDriver, RequiredPassRunsOnlyWhenAsked) {
  LoadedPacket p(pdfxmp_test::WrapPacket(pdfxmp_test::kMinimalXmp), ePDFA2b);
  ASSERT_TRUE(p.loaded);
  CRecordingHelperEx& helper = p.helper;
  EXPECT_TRUE(helper.ValidateMetadata(false));
  EXPECT_EQ(helper.findings, Findings{});
  helper.ValidateMetadata(true);
  std::vector<std::wstring> messages = helper.Messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(),
                       std::wstring(ids::PDFA_LOG_MSG_Metadata_MissedRequiredPropertyOfTheSchema)),
            1)
      << testing::PrintToString(helper.findings);
}

// No packet loaded: a wrong structure, nothing else runs.
TEST(ValidationDriver, NoPacketIsAWrongStructure) {
  TestDocument doc;
  CRecordingHelperEx helper(&doc.db, nullptr, ePDFA1b);
  EXPECT_FALSE(helper.ValidateMetadata(true));
  EXPECT_EQ(helper.findings, (Findings{pdfxmp_test::Issue(2, ids::V_MetaXMPStructure,
                                                          ids::PDFA_LOG_MSG_Metadata_WrongStructure,
                                                          {nullptr, nullptr})}));
}

// A dc:title written as plain text: fixing switched on after a validation
// affects only the next one, which repairs the shape; a third finds nothing
// more about it.
TEST(ValidationDriver, FixingTakesEffectAtTheNextValidation) {
  LoadedPacket p(pdfxmp_test::WrapPacket(pdfxmp_test::XmpMeta(pdfxmp_test::DcDesc(pdfxmp_test::Elem("dc:title", "Plain")))),
                 ePDFA1b);
  ASSERT_TRUE(p.loaded);
  CRecordingHelperEx& helper = p.helper;
  helper.ValidateMetadata(false);
  const Findings reported = helper.findings;
  ASSERT_FALSE(reported.empty());
  helper.DoFixing(true);
  EXPECT_FALSE(XMPSchemas().m_bFix);  // not taken over yet
  const std::string before = pdfxmp_test::Serialize(*helper.m_pMetadataDoc);
  EXPECT_NE(before.find("<dc:title>Plain</dc:title>"), std::string::npos);
  helper.ClearFindings();
  helper.ValidateMetadata(false);
  EXPECT_TRUE(XMPSchemas().m_bFix);
  EXPECT_EQ(helper.findings, reported);
  const std::string after = pdfxmp_test::Serialize(*helper.m_pMetadataDoc);
  EXPECT_NE(after.find("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Plain</rdf:li></rdf:Alt></dc:title>"),
            std::string::npos)
      << after;
  helper.ClearFindings();
  helper.ValidateMetadata(false);
  EXPECT_EQ(helper.findings, Findings{});
  // The standard slots were read again: the title is found in its new shape.
  std::wstring title;
  EXPECT_TRUE(helper.GetTitle(title));
  EXPECT_EQ(title, L"Plain");
}

// Values of closed choices outside their lists (a planar configuration of
// 13, a flash return of 1) are of the right type: check notes them as
// warnings, fix keeps them as written. A value of the wrong type is still
// an error.
TEST(ValidationDriver, ClosedChoiceOutsideItsListIsOnlyAWarningAndKept) {
  using pdfxmp_test::Issue;
  const std::string pdfaid = pdfxmp_test::Desc("xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"",
                                               "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>");
  const std::string packet = pdfxmp_test::WrapPacket(pdfxmp_test::XmpMeta(
      pdfaid +
      pdfxmp_test::Desc("xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"",
                        "<tiff:PlanarConfiguration>13</tiff:PlanarConfiguration>") +
      pdfxmp_test::Desc("xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"",
                        "<exif:Flash rdf:parseType=\"Resource\"><exif:Fired>False</exif:Fired>"
                        "<exif:Return>1</exif:Return></exif:Flash>")));
  const Findings expected{
      Issue(1, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_IncorrectValue,
            {L"13", L"tiff:PlanarConfiguration", L"6.6.2.3.1", L"ISO 19005-2"}),
      Issue(1, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_IncorrectFieldValue,
            {L"1", L"exif:Return", L"exif:Flash", L"6.6.2.3.1", L"ISO 19005-2"})};
  EXPECT_EQ(ValidateOnly(packet, ePDFA2b), expected);
  Findings fixing;
  const std::string written = Normalised(FixAndWrite(packet, ePDFA2b, &fixing));
  EXPECT_EQ(fixing, expected);
  EXPECT_NE(written.find("<tiff:PlanarConfiguration>13</tiff:PlanarConfiguration>"), std::string::npos) << written;
  EXPECT_NE(written.find("<exif:Return>1</exif:Return>"), std::string::npos) << written;

  const std::string wrongType = pdfxmp_test::WrapPacket(pdfxmp_test::XmpMeta(
      pdfaid + pdfxmp_test::Desc("xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"",
                                 "<tiff:PlanarConfiguration>chunky</tiff:PlanarConfiguration>")));
  EXPECT_EQ(ValidateOnly(wrongType, ePDFA2b),
            (Findings{Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectValue,
                            {L"chunky", L"tiff:PlanarConfiguration", L"6.6.2.3.1", L"ISO 19005-2"})}));
}

// A value type declared without pdfaType:field has no fields: a property of
// it given a simple value is valid, in check and in fix. The same type
// with a field asks for a structure.
TEST(ValidationDriver, ValueTypeWithoutFieldsTakesASimpleValue) {
  using pdfxmp_test::FieldItem;
  using pdfxmp_test::Issue;
  using pdfxmp_test::PropertyItem;
  using pdfxmp_test::SchemaItem;
  const std::string typeHead =
      "<rdf:li rdf:parseType=\"Resource\"><pdfaType:type>Mine</pdfaType:type>"
      "<pdfaType:namespaceURI>http://example.com/ns/mine/</pdfaType:namespaceURI>"
      "<pdfaType:prefix>mine</pdfaType:prefix><pdfaType:description>d</pdfaType:description>";
  const auto packet = [&](const std::string& fields) {
    return pdfxmp_test::WrapPacket(pdfxmp_test::XmpMeta(
        pdfxmp_test::ExtensionCarrier(SchemaItem("cu", "http://example.com/ns/custom/", PropertyItem("P", "Mine"),
                                                 typeHead + fields + "</rdf:li>")) +
        pdfxmp_test::Desc("xmlns:cu=\"http://example.com/ns/custom/\"", "<cu:P>plain text</cu:P>") +
        pdfxmp_test::Desc("xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"",
                          "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>")));
  };
  const std::string noFields = packet("");
  EXPECT_EQ(ValidateOnly(noFields, ePDFA2b), Findings{});
  Findings fixing;
  const std::string written = Normalised(FixAndWrite(noFields, ePDFA2b, &fixing));
  EXPECT_EQ(fixing, Findings{});
  EXPECT_NE(written.find("<cu:P>plain text</cu:P>"), std::string::npos) << written;

  const std::string withField =
      packet("<pdfaType:field><rdf:Seq>" + FieldItem("w", "Integer") + "</rdf:Seq></pdfaType:field>");
  EXPECT_EQ(ValidateOnly(withField, ePDFA2b),
            (Findings{Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_WrongValueForTypeWithFields,
                            {L"Mine", nullptr, nullptr})}));
}

// Documents of different PDF/A parts one after the other: a packet with an
// extension schema of its own (a required property it lacks, a value type,
// a prefix declared under another name) validated for PDF/A-2b, then a
// PDF/A-1b packet, then the first again. What the first packet's schema
// added does not stay behind: each validation has the findings of its
// packet alone, and the PDF/A-2 file is restored, not read again.
TEST(ValidationDriver, SwitchingPartsLeavesNoStateOfEarlierPackets) {
  using pdfxmp_test::FieldItem;
  using pdfxmp_test::PropertyItem;
  using pdfxmp_test::SchemaItem;
  using pdfxmp_test::ValueTypeItem;
  const std::string own = pdfxmp_test::WrapPacket(pdfxmp_test::XmpMeta(
      pdfxmp_test::ExtensionCarrier(SchemaItem(
          "cu", "http://example.com/ns/custom/",
          PropertyItem("Size", "Integer", " pdfaValidate:status=\"required\"") + PropertyItem("Dim", "Dims"),
          ValueTypeItem("Dims", "cud", "http://example.com/ns/dims/", FieldItem("w", "Integer")))) +
      "<rdf:Description rdf:about=\"\" xmlns:my=\"http://example.com/ns/custom/\""
      " xmlns:cud=\"http://example.com/ns/dims/\">"
      "<my:Dim rdf:parseType=\"Resource\"><cud:w>3</cud:w></my:Dim></rdf:Description>" +
      pdfxmp_test::Desc("xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"",
                        "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>")));
  const std::string other = pdfxmp_test::WrapPacket(pdfxmp_test::XmpMeta(
      pdfxmp_test::DcDesc("<dc:format>application/pdf</dc:format>") +
      pdfxmp_test::Desc("xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"",
                        "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>")));
  CXMPSchemas& reg = XMPSchemas();
  reg.GetPredefinedSchemasDoc(ePDFA3b);  // nothing of part 2 loaded yet

  const Findings first = ValidateOnly(own, ePDFA2b);
  using pdfxmp_test::Issue;
  EXPECT_EQ(first, (Findings{Issue(1, ids::V_MetaXMPNamespaces, ids::PDFA_LOG_MSG_Metadata_PrefixNotPreferred,
                                   {L"my", L"cu", nullptr, nullptr}),
                             Issue(2, ids::V_MetaSchemaEmbedding,
                                   ids::PDFA_LOG_MSG_Metadata_MissedRequiredPropertyOfTheSchema,
                                   {L"Size", L"cu", nullptr, nullptr})}));
  CQueltXmlDocument* partTwo = reg.m_pPredefinedDoc;
  const Findings alone = ValidateOnly(other, ePDFA1b);
  {
    LoadedPacket again(own, ePDFA2b);
    EXPECT_EQ(reg.m_pPredefinedDoc, partTwo);
    EXPECT_EQ(reg.m_requiredProperties.count(L"cu"), 0u);
    EXPECT_EQ(reg.m_predefined.m_prefixToNamespace.count(L"cu"), 0u);
    EXPECT_EQ(reg.m_predefined.m_prefixToNamespace.count(L"my"), 0u);
    again.helper.ValidateMetadata(true);
    EXPECT_EQ(again.helper.findings, first);
  }
  EXPECT_EQ(ValidateOnly(other, ePDFA1b), alone);
  EXPECT_EQ(ValidateOnly(own, ePDFA2b), first);
  // The same packets, each validated on its own with its part freshly read.
  reg.GetPredefinedSchemasDoc(ePDFA3b);
  ForgetParkedSchemaFiles();
  EXPECT_EQ(ValidateOnly(other, ePDFA1b), alone);
  reg.GetPredefinedSchemasDoc(ePDFA3b);
  ForgetParkedSchemaFiles();
  EXPECT_EQ(ValidateOnly(own, ePDFA2b), first);
}

// Two helpers of different PDF/A parts alive at once, validated in turns:
// each validates against its own part's predefined schemas and has the
// findings it has alone, whichever was built or validated last.
TEST(ValidationDriver, InterleavedHelpersOfTwoPartsEachValidateAgainstTheirOwnPart) {
  const auto packet = [](const char* part) {
    return pdfxmp_test::WrapPacket(pdfxmp_test::XmpMeta(
        pdfxmp_test::DcDesc("<dc:format>application/pdf</dc:format>") +
        pdfxmp_test::Desc("xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"",
                          std::string("<pdfaid:part>") + part + "</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>")));
  };
  const std::string partOne = packet("1");
  const std::string partTwo = packet("2");
  // Alone, each packet is valid for its own part; against the other part's
  // schemas its identification would be a wrong value.
  const Findings aloneOne = ValidateOnly(partOne, ePDFA1b);
  const Findings aloneTwo = ValidateOnly(partTwo, ePDFA2b);
  ASSERT_EQ(aloneOne, Findings{});
  ASSERT_EQ(aloneTwo, Findings{});
  ASSERT_NE(ValidateOnly(partOne, ePDFA2b), Findings{});

  LoadedPacket one(partOne, ePDFA1b);
  LoadedPacket two(partTwo, ePDFA2b);
  ASSERT_TRUE(one.loaded && two.loaded);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    one.helper.ClearFindings();
    one.helper.ValidateMetadata(true);
    EXPECT_EQ(one.helper.findings, aloneOne);
    two.helper.ClearFindings();
    two.helper.ValidateMetadata(true);
    EXPECT_EQ(two.helper.findings, aloneTwo);
  }
}

// Documents of one PDF/A part one after the other: what the first packet's
// own schema requires is not required of the next packet, which validates
// as it does after a fresh read of the part's file; the first validates the
// same again.
TEST(ValidationDriver, OnePartLeavesNoRequiredPropertiesOfEarlierPackets) {
  using pdfxmp_test::PropertyItem;
  using pdfxmp_test::SchemaItem;
  const std::string pdfaid = pdfxmp_test::Desc("xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"",
                                               "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>");
  // A schema of its own that requires a property the packet lacks, and one
  // that replaces what the predefined pdfaid schema requires.
  const std::string own = pdfxmp_test::WrapPacket(pdfxmp_test::XmpMeta(
      pdfxmp_test::ExtensionCarrier(
          SchemaItem("cu", "http://example.com/ns/custom/", PropertyItem("Size", "Integer", " pdfaValidate:status=\"required\"")) +
          SchemaItem("pdfaid", "http://www.aiim.org/pdfa/ns/id/",
                     PropertyItem("amd", "Text", " pdfaValidate:status=\"required\""))) +
      pdfaid));
  const std::string plain = pdfxmp_test::WrapPacket(pdfxmp_test::XmpMeta(
      pdfxmp_test::DcDesc("<dc:format>application/pdf</dc:format>") + pdfaid));
  CXMPSchemas& reg = XMPSchemas();
  reg.GetPredefinedSchemasDoc(ePDFA3b);
  ForgetParkedSchemaFiles();
  bool freshResult = false;
  const Findings fresh = ValidateOnly(plain, ePDFA2b, &freshResult);
  bool ownResult = false;
  const Findings first = ValidateOnly(own, ePDFA2b, &ownResult);
  EXPECT_NE(first, fresh);
  bool plainResult = false;
  EXPECT_EQ(ValidateOnly(plain, ePDFA2b, &plainResult), fresh);
  EXPECT_EQ(plainResult, freshResult);
  EXPECT_EQ(reg.m_requiredProperties.count(L"cu"), 0u);
  bool againResult = false;
  EXPECT_EQ(ValidateOnly(own, ePDFA2b, &againResult), first);
  EXPECT_EQ(againResult, ownResult);
  EXPECT_EQ(ValidateOnly(plain, ePDFA2b), fresh);
}

// The first helper validates again with the same findings after a second
// one came and went; while none is served, calls through the registry do
// nothing.
TEST(ValidationDriver, RegistryServesTheHelperValidatedLast) {
  const std::string packet = pdfxmp_test::WrapPacket(pdfxmp_test::XmpMeta(
      pdfxmp_test::DcDesc(pdfxmp_test::Elem("dc:title", "Plain")) +
      pdfxmp_test::XmpDesc(pdfxmp_test::Elem("xmp:CreateDate", "yesterday"))));
  LoadedPacket p(packet, ePDFA2b);
  ASSERT_TRUE(p.loaded);
  CRecordingHelperEx& first = p.helper;
  first.ValidateMetadata(true);
  const Findings firstRun = first.findings;
  ASSERT_FALSE(firstRun.empty());
  {
    LoadedPacket other(pdfxmp_test::WrapPacket(pdfxmp_test::kMinimalXmp), ePDFA2u);
    EXPECT_EQ(XMPSchemas().m_pHelper, &other.helper);
    other.helper.ValidateMetadata(true);
    EXPECT_FALSE(other.helper.findings.empty());
  }
  CXMPSchemas& reg = XMPSchemas();
  EXPECT_EQ(reg.m_pHelper, nullptr);
  EXPECT_EQ(reg.m_pRDF, nullptr);
  EXPECT_FALSE(reg.m_bFix);
  // Served by none: reports go nowhere and count as consent; nothing is
  // found or changed by name.
  EXPECT_TRUE(reg._WriteIssue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_WrongStructure, nullptr,
                              nullptr));
  std::wstring name = L"dc:title", value;
  EXPECT_FALSE(reg.GetPropertyByName(name, value));
  std::wstring newValue = L"X";
  EXPECT_FALSE(reg.SetPropertyByName(name, newValue));
  EXPECT_FALSE(reg.RemoveProperty(name));
  EXPECT_EQ(first.findings, firstRun);

  first.ClearFindings();
  first.ValidateMetadata(true);
  EXPECT_EQ(reg.m_pHelper, &first);
  EXPECT_EQ(first.findings, firstRun);
}

// The plain-symbol synchronisation creates in the packet the Info entries
// it lacks; the flag form, with the base helper, creates none.
TEST(ValidationDriver, SyncThroughTheValidatingHelperCreatesMissingProperties) {
  FixedClock clock;
  const std::string packet =
      pdfxmp_test::WrapPacket(pdfxmp_test::XmpMeta(pdfxmp_test::PdfDesc(pdfxmp_test::Elem("pdf:Producer", "P"))));
  for (const bool plain : {true, false}) {
    SCOPED_TRACE(plain ? "plain symbol" : "flag form");
    TestDocument doc;
    doc.SetMetadataStream(packet);
    doc.SetInfoString("Title", "Info title");
    doc.SetInfoString("Producer", "P");
    EXPECT_TRUE(plain ? SyncMetadataDocInfo(&doc.db) : SyncMetadataDocInfo(&doc.db, true));
    EXPECT_EQ(XMPSchemas().m_pHelper, nullptr);
    const std::string written = StoredPacket(doc);
    const std::string flat = Normalised(written);
    const bool hasTitle =
        flat.find("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Info title</rdf:li></rdf:Alt></dc:title>") !=
        std::string::npos;
    EXPECT_EQ(hasTitle, plain) << written;
  }
  EXPECT_FALSE(SyncMetadataDocInfo(nullptr));
}

// A packet's own schema may give a namespace a "prefix" that is no XML
// name. Fixing never renames fields or declarations to it (the written
// packet became unreadable): the field that does not use the schema's
// prefix is reported, and the property goes only with consent.
TEST(ValidationDriver, PreferredPrefixThatIsNoXmlNameIsNotUsed) {
  FixedClock clock;
  const struct {
    const char* prefix;
    const wchar_t* first;  // the first finding
  } rows[] = {
      {"`c", ids::PDFA_LOG_MSG_Metadata_PropertyFieldShallUseEmbeddedSchema},
      {"%s", ids::PDFA_LOG_MSG_Metadata_PropertyFieldShallUseEmbeddedSchema},
      {"1c", ids::PDFA_LOG_MSG_Metadata_PropertyFieldShallUseEmbeddedSchema},
      // U+FEFF and a letter: a name today, but not to the parser.
      {"\xEF\xBB\xBF" "c", ids::PDFA_LOG_MSG_Metadata_PropertyFieldShallUseEmbeddedSchema},
      {"", ids::PDFA_LOG_MSG_Metadata_ValueTypeAttributeMissed},
  };
  for (const auto& row : rows) {
    const std::string bad = row.prefix;
    SCOPED_TRACE(bad);
    const std::string packet = pdfxmp_test::WrapPacket(pdfxmp_test::XmpMeta(
        std::string("<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\""
                    " xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\""
                    " xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\""
                    " xmlns:pdfaType=\"http://www.aiim.org/pdfa/ns/type#\""
                    " xmlns:pdfaField=\"http://www.aiim.org/pdfa/ns/field#\">"
                    "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
                    "<pdfaSchema:schema>Machines</pdfaSchema:schema>"
                    "<pdfaSchema:namespaceURI>http://example.com/ns/machines/</pdfaSchema:namespaceURI>"
                    "<pdfaSchema:prefix>cs</pdfaSchema:prefix>"
                    "<pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType=\"Resource\">"
                    "<pdfaProperty:name>Number</pdfaProperty:name>"
                    "<pdfaProperty:valueType>Article</pdfaProperty:valueType>"
                    "<pdfaProperty:category>external</pdfaProperty:category>"
                    "<pdfaProperty:description>d</pdfaProperty:description>"
                    "</rdf:li></rdf:Seq></pdfaSchema:property>"
                    "<pdfaSchema:valueType><rdf:Seq><rdf:li rdf:parseType=\"Resource\">"
                    "<pdfaType:type>Article</pdfaType:type>"
                    "<pdfaType:namespaceURI>http://example.com/ns/article/</pdfaType:namespaceURI>"
                    "<pdfaType:prefix>") +
        bad +
        "</pdfaType:prefix>"
        "<pdfaType:description>d</pdfaType:description>"
        "<pdfaType:field><rdf:Seq><rdf:li rdf:parseType=\"Resource\">"
        "<pdfaField:name>Code</pdfaField:name><pdfaField:valueType>Text</pdfaField:valueType>"
        "<pdfaField:description>d</pdfaField:description>"
        "</rdf:li></rdf:Seq></pdfaType:field>"
        "</rdf:li></rdf:Seq></pdfaSchema:valueType>"
        "</rdf:li></rdf:Bag></pdfaExtension:schemas></rdf:Description>"
        "<rdf:Description rdf:about=\"\" xmlns:cs=\"http://example.com/ns/machines/\""
        " xmlns:cp=\"http://example.com/ns/article/\">"
        "<cs:Number rdf:parseType=\"Resource\"><cp:Code>M18</cp:Code></cs:Number></rdf:Description>"));
    Findings findings;
    const std::string once = FixAndWrite(packet, ePDFA2b, &findings);
    ASSERT_FALSE(once.empty());
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings.front().message, row.first);
    if (!bad.empty()) {
      EXPECT_EQ(once.find("<" + bad + ":"), std::string::npos) << once;
      EXPECT_EQ(once.find("xmlns:" + bad + "="), std::string::npos) << once;
    }
    LoadedPacket again(once, ePDFA2b);
    EXPECT_TRUE(again.loaded) << once;
  }
}

}  // namespace
