// Regeneration and write-back: packing, the one-call synchronisation, the
// choice between the document's packet and the template, the target stream
// or a new one, and removal of the PDF/A identification.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"
#include "pdfxmp/host/platform/qpal.h"
#include "metadata_test_support.h"

namespace {

namespace ids = pdfxmp::ids;
using pdfxmp_test::CRecordingHelper;
using pdfxmp_test::Findings;
using pdfxmp_test::kFixedUuid;
using pdfxmp_test::WrapPacket;
using pdfxmp_test::WrittenPacket;
using pdfxmp_test::WrittenPadding;
using pdfxmp_test::XmpMeta;

// The wrapper that PackMetadata is expected to put around a body, byte for byte. It uses single
// quotes, while a trailer that has been parsed and saved again comes out with double quotes, as
// DeletePdfaLabelKeepsEverythingElse expects.
const std::string kHeader = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>";
const std::string kTrailer = "<?xpacket end='w'?>";

const char kDcNs[] = "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";
const char kPdfaIdNs[] = "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"";

// A packet with every standard property, the identifier still empty.
std::string FullPacket() {
  // The four xmp: values are written as attributes of their description and the others as child
  // elements, so a helper that reads this packet has to handle both notations. The dates, title,
  // author and tool differ from those in kInfo, which lets a test tell which side a value came
  // from.
  return XmpMeta(
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
      "<dc:format>application/pdf</dc:format>"
      "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Packet title</rdf:li></rdf:Alt></dc:title>"
      "<dc:creator><rdf:Seq><rdf:li>Packet author</rdf:li></rdf:Seq></dc:creator>"
      "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">Packet subject</rdf:li></rdf:Alt></dc:description>"
      "</rdf:Description>"
      "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
      "xmp:CreateDate=\"2011-05-03T10:20:30+02:00\" xmp:ModifyDate=\"2011-05-04T00:00:00Z\" "
      "xmp:MetadataDate=\"2011-05-04T00:00:00Z\" xmp:CreatorTool=\"Packet tool\"/>"
      "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">"
      "<pdf:Producer>Packet producer</pdf:Producer><pdf:Keywords>packet</pdf:Keywords></rdf:Description>"
      "<rdf:Description rdf:about=\"\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\">"
      "<xmpMM:DocumentID></xmpMM:DocumentID></rdf:Description>"
      "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
      "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance></rdf:Description>");
}

// One Info entry. The bytes are stored as given, so a test can pass text that is not ASCII in its
// PDF encoding, such as "\xFC".
struct InfoValue {
  const char* key;
  std::string bytes;
};
// No value here equals its counterpart in FullPacket: "Info title" stands against "Packet title",
// and the dates are from 1999 instead of 2011. A sync that takes the wrong side therefore shows up
// as a wrong value.
const std::vector<InfoValue> kInfo = {
    {"Title", "Info title"},
    {"Author", "Info author"},
    {"Subject", "Info subject"},
    {"Keywords", "info"},
    {"Creator", "Info tool"},
    {"Producer", "Info producer"},
    {"CreationDate", "D:19990101000000Z"},
    {"ModDate", "D:19990102000000Z"},
};

// A fixed clock and fixed UUIDs, the template directory, and a document.
class MetadataRegenTest : public ::testing::Test {
 protected:
  // Expected packets contain the literal time 2024-06-01T12:34:56Z and a literal identifier, so
  // the clock and the UUID source must be fixed before a helper runs.
  void SetUp() override { pdfxmp_test::UseFixedClockAndUuids(); }
  void TearDown() override {
    // The helper goes first, while the fixed clock and the document it points to are still in
    // place.
    helper.reset();
    pdfxmp_test::RestoreClockAndUuids();
  }

  // Starts a table row with an empty document. Tests that loop over rows call it so that no Info
  // entry, stream or object count carries over from the row before.
  void Reset() {
    // The helper holds a raw pointer to the database inside the document, so it must be gone
    // before the next line destroys that document.
    helper.reset();
    docHolder = std::make_unique<pdfxmp_test::TestDocument>();
    // Without this refresh the raw pointer would still name the document that was just destroyed.
    doc = docHolder.get();
  }
  void SetInfo(const std::vector<InfoValue>& values) {
    for (const InfoValue& v : values) doc->SetInfoString(v.key, v.bytes);
  }
  // A recording helper bound to the document, as the one-call entry point
  // makes it; the packet is not read yet.
  CRecordingHelper& MakeHelper(bool fixing) {
    // Replaces the previous helper, so a reference returned by an earlier call dangles from here
    // on. The metadata entry is read at this moment, so the document's stream has to be set before
    // the call.
    helper = std::make_unique<CRecordingHelper>(&doc->db, doc->MetadataEntry(), ePDFA1b);
    helper->m_bFixing = fixing;
    return *helper;
  }

  // The stream the catalog's /Metadata names, or null.
  CPdfStreamObj* MetadataStream() { return PdfItemCast<CPdfStreamObj>(doc->db.Resolve(doc->MetadataEntry())); }
  std::string MetadataBytes() {
    CPdfStreamObj* s = MetadataStream();
    // A missing stream and an empty one both give an empty string. A test that compares two
    // results has to check separately that something was written.
    return s ? s->GetDecodedBytes() : std::string();
  }

  // Reads the written packet back with a fresh helper: the findings of
  // loading it, and the helper with its slots filled.
  std::unique_ptr<CRecordingHelper> Reload() {
    auto reader = std::make_unique<CRecordingHelper>(&doc->db, doc->MetadataEntry(), ePDFA1b);
    // These checks are EXPECT and not ASSERT because the ASSERT macros return without a value and
    // cannot be used in a function that returns one. After a failure the caller still receives the
    // reader.
    EXPECT_TRUE(reader->LoadMetaData(doc->MetadataEntry()));
    EXPECT_NE(0, CMetadataHelperBase::ParseMetadata(reader->m_pMetadataDoc, &reader->m_metadataNodes));
    return reader;
  }

  // Declared before the raw pointer, which is initialised from it, and before the helper, which is
  // thus destroyed first. A test that needs only one document can use this one without calling
  // Reset.
  std::unique_ptr<pdfxmp_test::TestDocument> docHolder = std::make_unique<pdfxmp_test::TestDocument>();
  pdfxmp_test::TestDocument* doc = docHolder.get();
  std::unique_ptr<CRecordingHelper> helper;
};

// The raw texts of the twelve standard properties (first items of arrays);
// "<absent>" for a missing one.
std::vector<std::wstring> StandardValues(MetadataNodesToSet& nodes) {
  // Gives one text per slot in slot order, so two packets can be compared with a single vector
  // comparison even if one uses attributes and the other elements.
  std::vector<std::wstring> values;
  for (int i = 0; i < MetadataNodesToSet::kEntryCount; ++i) {
    MetadataNodesToSet::NodeEntry& e = nodes.entries[i];
    // Tested first, so the comparison with pDesc below is reached only for a property that was
    // found.
    if (e.pNode == nullptr) {
      values.push_back(L"<absent>");
    } else if (e.pNode == e.pDesc) {
      // A slot whose node is the description itself stands for a property in attribute notation.
      // The text then has to be fetched from the description by name, as there is no element of
      // its own.
      values.push_back(GetPropertyAttrubute(e.pNode, e.name));
    } else if (i == MetadataNodesToSet::eTitle || i == MetadataNodesToSet::eCreator ||
               i == MetadataNodesToSet::eDescription) {
      // Title, creator and description hold their text in an rdf:li inside an rdf:Alt or rdf:Seq,
      // so reading the property element's own text would miss it.
      values.push_back(GetArrayNode(e.pNode));
    } else {
      values.push_back(GetTextNode(e.pNode));
    }
  }
  return values;
}

std::string SaveCompact(const CQueltXmlDocument& d) {
  std::ostringstream out;
  // The indent of -1 gives output without line breaks or indentation between elements, so expected
  // texts can be written as one run. The result still starts with the XML declaration.
  d.Save(out, -1);
  return out.str();
}

// --- Packing ------------------------------------------------------------------------------------

TEST(MetadataPackTest, WrapsTextAndRemovesEveryProcessingInstruction) {
  // The body column is what must be left between header and padding once the instructions are
  // gone. White space next to a removed instruction stays: the line feed after the declaration in
  // the first row is still there in its result.
  struct Row {
    const char* label;
    std::string xml;
    std::string body;
  };
  // The fourth row shows why removal has to look again at the joined text. Taking "<?a?>" out of
  // "<<?a?>?b?>x" leaves "<?b?>x", which is an instruction itself and must go too, leaving "x". In
  // "<<<?a?>b" the join gives "<<b", which opens nothing, so it stays.
  const Row rows[] = {
      {"declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a/>\n", "\n<a/>\n"},
      {"instruction in the body", "<a><?pi data?><b/></a>", "<a><b/></a>"},
      {"adjacent instructions", "<?a?><?b?>c", "c"},
      {"a removal that forms a new one", "<<?a?>?b?>x", "x"},
      {"unterminated instruction stays", "<a/><?open", "<a/><?open"},
      {"lone end marks stay", "a?>b", "a?>b"},
      {"empty", "", ""},
      // Marks inside comments and CDATA are text: removing a span between
      // them would cut across elements.
      {"marks inside a comment and a CDATA section",
       "<a><!--<?--><b/><c><![CDATA[?>]]></c></a>", "<a><!--<?--><b/><c><![CDATA[?>]]></c></a>"},
      {"instruction after a comment", "<!--x--><?pi?><a/>", "<!--x--><a/>"},
      {"unterminated comment stays", "<a/><!--<?x?>", "<a/><!--<?x?>"},
      {"text runs around instructions", "ab<?x?>cd<a>e<?y?></a>f", "abcd<a>e</a>f"},
      // A removal that puts "<" before "!--" forms no comment: only markup
      // as written opens one.
      {"a removal before a comment opener", "<<?a?>!--<?b?>-->", "<!---->"},
      {"\"<!\" that opens no section", "<!DOCTYPE r><?p?><!-<?a?>-><r/>", "<!DOCTYPE r><!--><r/>"},
      {"unterminated CDATA section stays", "<a/><![CDATA[<?x?>", "<a/><![CDATA[<?x?>"},
      {"instructions around a comment", "<?a?><!--<?b?>--><?c?>", "<!--<?b?>-->"},
      {"\"<\" in front of an instruction", "<<<?a?>b", "<<b"},
      {"\"<\" at the very end", "a<?b?><", "a<"},
      {"\"<!\" at the very end", "a<!", "a<!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::string text = row.xml;
    // Packs in place: the string that goes in as bare XML comes out as the complete packet.
    CMetadataHelperBase::PackMetadata(text);
    EXPECT_EQ(text, kHeader + row.body + WrittenPadding() + kTrailer);
  }
  // The rows above take the padding from the same support function, so a change of its length
  // would pass unnoticed there. This pins the length to a number.
  EXPECT_EQ(WrittenPadding().size(), 1020u);
}

// --- The one-call synchronisation ---------------------------------------------------------------

TEST_F(MetadataRegenTest, DocumentWithoutMetadataGetsANewStreamFromTheTemplate) {
  // Subject, Creator and Producer are left out on purpose of the check: the packet expected below
  // has no dc:description, xmp:CreatorTool or pdf:Producer, so a template slot without an Info
  // value must vanish.
  SetInfo({{"Title", "Ein Titel \xFC"},  // PDFDocEncoding u-umlaut
           {"Author", "An author"},
           {"Keywords", "a, b"},
           {"CreationDate", "D:20110503122030+02'00'"},
           {"ModDate", "D:20110503122030+02'00'"}});
  // Counted after the Info entries are set, so that only objects added by the sync make a
  // difference.
  const size_t objectsBefore = doc->db.GetObjectCount();
  ASSERT_TRUE(SyncMetadataDocInfo(&doc->db, false));

  // The catalog refers to one new object holding an unfiltered stream.
  auto* ref = PdfItemCast<CPdfReferenceObject>(doc->MetadataEntry());
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(doc->db.GetObjectCount(), objectsBefore + 1);
  CPdfStreamObj* stream = MetadataStream();
  ASSERT_NE(stream, nullptr);
  CPdfDictionary* dict = stream->GetStreamDictionary();
  // Guards the two index accesses that follow. Further entries are tolerated only if their key is
  // Length.
  ASSERT_GE(dict->GetSize(), 2u);
  EXPECT_STREQ(dict->GetKeyAt(0), "Subtype");
  EXPECT_TRUE(dict->GetItemAt(0)->IsEqual(CPdfNamedObject("XML")));
  EXPECT_STREQ(dict->GetKeyAt(1), "Type");
  EXPECT_TRUE(dict->GetItemAt(1)->IsEqual(CPdfNamedObject("Metadata")));
  // Anything else is the object library's length bookkeeping.
  for (size_t i = 2; i < dict->GetSize(); ++i) EXPECT_STREQ(dict->GetKeyAt(i), "Length");
  // Without a filter the packet remains readable as plain text inside the PDF file, also for
  // programs that only scan the bytes.
  EXPECT_EQ(dict->GetDictionaryItem("Filter"), nullptr);
  EXPECT_EQ(stream->getContentKind(), eStreamContentFinal);
  EXPECT_TRUE(stream->isStreamImported());

  // Shows each conversion. The title byte FC becomes the UTF-8 pair C3 BC, and
  // D:20110503122030+02'00' becomes 2011-05-03T12:20:30+02:00 with its offset kept. ModifyDate is
  // not the 2011 ModDate from Info but the fixed clock's time, which MetadataDate shares. The
  // identifier comes from the fixed UUID source.
  const std::string expected = WrittenPacket(
      "\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "  <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "    <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
      "      <xmp:CreateDate>2011-05-03T12:20:30+02:00</xmp:CreateDate>\n"
      "      <xmp:ModifyDate>2024-06-01T12:34:56Z</xmp:ModifyDate>\n"
      "      <xmp:MetadataDate>2024-06-01T12:34:56Z</xmp:MetadataDate>\n"
      "    </rdf:Description>\n"
      "    <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
      "      <dc:format>application/pdf</dc:format>\n"
      "      <dc:title>\n"
      "        <rdf:Alt>\n"
      "          <rdf:li xml:lang=\"x-default\">Ein Titel \xC3\xBC</rdf:li>\n"
      "        </rdf:Alt>\n"
      "      </dc:title>\n"
      "      <dc:creator>\n"
      "        <rdf:Seq>\n"
      "          <rdf:li>An author</rdf:li>\n"
      "        </rdf:Seq>\n"
      "      </dc:creator>\n"
      "    </rdf:Description>\n"
      "    <rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
      "      <pdf:Keywords>a, b</pdf:Keywords>\n"
      "    </rdf:Description>\n"
      "    <rdf:Description rdf:about=\"\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\">\n"
      "      <xmpMM:DocumentID>uuid:A0A1A2A3-A4A5-A6A7-A8A9-AAABACADAEAF</xmpMM:DocumentID>\n"
      "    </rdf:Description>\n"
      "  </rdf:RDF>\n"
      "</x:xmpmeta>\n");
  EXPECT_EQ(MetadataBytes(), expected);

  // Read back: no wrapper finding, and both sides agree.
  std::unique_ptr<CRecordingHelper> reader = Reload();
  EXPECT_EQ(reader->findings, Findings{});
  // The comparison adds to the same findings list that loading filled, so the list has to be empty
  // before and after it.
  reader->MatchDocInfoToMetadata(true, false);
  EXPECT_EQ(reader->findings, Findings{});
  std::wstring v;
  EXPECT_TRUE(reader->GetDocInfoField("CreationDate", v, nullptr));
  // The creation date in Info keeps its original form, while ModDate below has moved to the
  // clock's time. Both sides must carry the new modification time, or the comparison above would
  // have reported a difference.
  EXPECT_EQ(v, L"D:20110503122030+02'00'");
  EXPECT_TRUE(reader->GetDocInfoField("ModDate", v, nullptr));
  EXPECT_EQ(v, L"D:20240601123456Z");
}

// Both directions: after the fixing sync a comparison finds nothing, and
// the side that was to win did.
TEST_F(MetadataRegenTest, InfoAndPacketAgreeAfterSyncInBothDirections) {
  // Two packets times two preferences give four runs, each on a new document.
  struct Row {
    const char* label;
    std::string packet;
  };
  const Row rows[] = {
      {"hand-made packet", WrapPacket(FullPacket())},
      {"corpus packet", pdfxmp_test::ReadXmpSample("vp-1b-6-7-3-t05-pass-a")},
  };
  for (const Row& row : rows) {
    for (bool preferDocInfo : {false, true}) {
      SCOPED_TRACE(std::string(row.label) + (preferDocInfo ? ", Info preferred" : ", packet preferred"));
      // A sample that came back empty would turn the row into a test of the template, so it stops
      // here.
      ASSERT_FALSE(row.packet.empty());
      Reset();
      SetInfo(kInfo);
      doc->SetMetadataStream(row.packet);
      // This helper does not fix anything. It only reads the title before the sync rewrites the
      // packet, because the corpus sample's title is not spelled out in the test.
      CRecordingHelper& before = MakeHelper(false);
      ASSERT_TRUE(before.LoadMetaData(doc->MetadataEntry()));
      CMetadataHelperBase::ParseMetadata(before.m_pMetadataDoc, &before.m_metadataNodes);
      std::wstring packetTitle;
      before.GetTitle(packetTitle);
      // Dropped before the sync, so that the helper made by the entry point is the only one
      // working on the document.
      helper.reset();

      ASSERT_TRUE(SyncMetadataDocInfo(&doc->db, preferDocInfo));
      std::unique_ptr<CRecordingHelper> reader = Reload();
      EXPECT_EQ(reader->findings, Findings{});
      reader->MatchDocInfoToMetadata(true, false);
      EXPECT_EQ(reader->findings, Findings{});

      std::wstring title;
      reader->GetTitle(title);
      // With Info preferred, both rows end with "Info title". Otherwise the title read beforehand
      // must survive, which is "Packet title" for the hand-made packet.
      EXPECT_EQ(title, preferDocInfo ? L"Info title" : packetTitle);
      std::wstring id;
      reader->GetDocumentID(id);
      // A kept packet gains no identifier (the hand-made one keeps its
      // empty slot).
      EXPECT_EQ(id, L"");
    }
  }
}

// Covers a null database and one without a catalog. The count of 0 at the end shows that a refused
// call has not created a stream that nothing refers to.
TEST_F(MetadataRegenTest, OneCallEntryPointRejectsMissingDocumentParts) {
  EXPECT_FALSE(SyncMetadataDocInfo(nullptr, false));
  CMemoryPdfObjectDataBase noCatalog;
  EXPECT_FALSE(SyncMetadataDocInfo(&noCatalog, false));
  EXPECT_EQ(noCatalog.GetObjectCount(), 0u);
}

// The base helper creates no property: a packet without dc:title keeps
// lacking it, while Info keeps its title.
TEST_F(MetadataRegenTest, BaseHelperDoesNotCreateMissingProperties) {
  // Info has a title and the packet has no slot for it. The sync still succeeds, and the two sides
  // simply stay different in this property.
  doc->SetInfoString("Title", "T");
  doc->SetMetadataStream(WrapPacket(XmpMeta(std::string("<rdf:Description rdf:about=\"\" ") + kDcNs +
                                            "><dc:format>application/pdf</dc:format></rdf:Description>")));
  ASSERT_TRUE(SyncMetadataDocInfo(&doc->db, false));
  std::unique_ptr<CRecordingHelper> reader = Reload();
  std::wstring title;
  EXPECT_FALSE(reader->GetTitle(title));
  EXPECT_TRUE(reader->GetDocInfoField("Title", title, nullptr));
  EXPECT_EQ(title, L"T");
}

// --- The document's packet ----------------------------------------------------------------------

TEST_F(MetadataRegenTest, RegeneratedCorpusPacketsKeepTheirValues) {
  const char* const samples[] = {
      "bfo-pdfa2-6-8-t03-fail", "vp-1b-6-7-2-t07-pass-c",     "vp-1b-6-7-2-t07-pass-j", "vp-1b-6-7-3-t05-pass-a",
      "vp-1b-6-7-8-t05-fail-a", "vp-2b-6-6-2-3-1-t05-pass-l", "vp-1b-6-7-3-t03-fail-a",
  };
  for (const char* id : samples) {
    SCOPED_TRACE(id);
    Reset();
    const std::string packet = pdfxmp_test::ReadXmpSample(id);
    ASSERT_FALSE(packet.empty());
    // Stores the sample as read-through content instead of the default kind, so regeneration is
    // also exercised on a stream held that way.
    doc->SetMetadataStream(packet, eStreamReadThroughContent);
    CRecordingHelper& h = MakeHelper(false);
    ASSERT_TRUE(h.LoadMetaData(doc->MetadataEntry()));
    ASSERT_NE(0, CMetadataHelperBase::ParseMetadata(h.m_pMetadataDoc, &h.m_metadataNodes));
    // Taken before RegenMetadata, which may change the nodes these texts are read from.
    const std::vector<std::wstring> before = StandardValues(h.m_metadataNodes);
    // After regeneration only the flag and the two characters of this copy are used. Its node
    // pointers refer to the document parsed earlier and are not followed again.
    const MetadataNodesToSet original = h.m_metadataNodes;

    // Fixing is off and Info is empty, so nothing may alter a value: the packet is only parsed,
    // serialised and packed again.
    ASSERT_TRUE(h.RegenMetadata(false, false));
    std::unique_ptr<CRecordingHelper> reader = Reload();
    EXPECT_EQ(reader->findings, Findings{});
    EXPECT_EQ(StandardValues(reader->m_metadataNodes), before);
    EXPECT_EQ(reader->m_metadataNodes.bHasPdfaId, original.bHasPdfaId);
    EXPECT_EQ(reader->m_metadataNodes.partChar, original.partChar);
    EXPECT_EQ(reader->m_metadataNodes.conformanceChar, original.conformanceChar);
  }
}

// The instruction sits inside a description, between elements, where it does not stop the packet
// from being used. Packing takes it out of the serialised text.
TEST_F(MetadataRegenTest, ProcessingInstructionsInThePacketBodyAreDropped) {
  doc->SetMetadataStream(WrapPacket(XmpMeta(std::string("<rdf:Description rdf:about=\"\" ") + kDcNs +
                                            "><?app-data keep out?><dc:format>application/pdf</dc:format>"
                                            "</rdf:Description>")));
  CRecordingHelper& h = MakeHelper(false);
  // No explicit load comes before this call, so RegenMetadata has to read the document's packet by
  // itself.
  ASSERT_TRUE(h.RegenMetadata(false, false));
  const std::string bytes = MetadataBytes();
  EXPECT_EQ(bytes.find("app-data"), std::string::npos);
  EXPECT_EQ(bytes.find("<?"), 0u);
  // The search starts at 1 to skip the header at offset 0. If the next mark is exactly a trailer's
  // length from the end, nothing between header and trailer is an instruction.
  EXPECT_EQ(bytes.find("<?", 1), bytes.size() - kTrailer.size());
  std::unique_ptr<CRecordingHelper> reader = Reload();
  EXPECT_EQ(reader->findings, Findings{});
}

// --- Template instead of the packet -----------------------------------------------------------------

// The one-call entry point copies the template only when the packet is not
// usable; what it writes is byte for byte what a helper that holds its
// template from the start writes through the same steps.
TEST_F(MetadataRegenTest, OneCallSyncWritesWhatAHelperHoldingItsTemplateWrites) {
  struct Row {
    const char* label;
    std::optional<std::string> bytes;  // none: no metadata stream
  };
  // The first three rows need the template for different reasons: there is no stream, the XML does
  // not parse, or it parses but a comment among the descriptions stops the walk. The last row
  // checks that a usable packet gives equal output on both paths as well.
  const Row rows[] = {
      {"no packet", std::nullopt},
      {"not well-formed", pdfxmp_test::PacketHeader() + "<x:xmpmeta><rdf:RDF></x:xmpmeta>"},
      {"walk fails", WrapPacket(XmpMeta(std::string("<rdf:Description rdf:about=\"\" ") + kDcNs + "/><!-- c -->"))},
      {"usable packet", WrapPacket(FullPacket())},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::string written[2];
    // Run 0 goes through the entry point and run 1 through a fixing helper. Each gets a new
    // document with the same Info and the same packet, so only the path differs.
    for (int run = 0; run < 2; ++run) {
      Reset();
      SetInfo(kInfo);
      if (row.bytes) doc->SetMetadataStream(*row.bytes);
      if (run == 0) {
        ASSERT_TRUE(SyncMetadataDocInfo(&doc->db, false));
      } else {
        CRecordingHelper& h = MakeHelper(true);
        // Makes sure that run 1 really holds its template before regeneration starts; otherwise
        // both runs might fetch it late and the comparison would prove nothing.
        ASSERT_NE(h.m_pTemplateDoc, nullptr);
        ASSERT_TRUE(h.RegenMetadata(false, false));
      }
      written[run] = MetadataBytes();
    }
    // Two failed runs would both give an empty string and compare equal, so one result must be
    // shown to have content.
    EXPECT_FALSE(written[0].empty());
    EXPECT_EQ(written[0], written[1]);
  }
}

// Replacing the content must not replace the object. Its number, the stream pointer and the object
// count are recorded before the call and compared after it, so other references to the stream
// remain valid.
TEST_F(MetadataRegenTest, UnusablePacketIsReplacedByTheTemplateInTheSameStream) {
  struct Row {
    const char* label;
    std::string bytes;
    std::wstring identifier;
  };
  // Placed ahead of the foreign element in the third row, so the walk has already met the
  // identifier when it fails.
  const std::string mm =
      "<rdf:Description rdf:about=\"\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\">"
      "<xmpMM:DocumentID>uuid:kept</xmpMM:DocumentID></rdf:Description>";
  const Row rows[] = {
      {"no header and no x:xmpmeta", "just some text", kFixedUuid},
      {"not well-formed", pdfxmp_test::PacketHeader() + "<x:xmpmeta><rdf:RDF></x:xmpmeta>", kFixedUuid},
      // A foreign element between descriptions makes the walk fail; the
      // identifier found before it survives in the template.
      {"unexpected node between descriptions", WrapPacket(XmpMeta(mm + "<rdf:Bag/>")), L"uuid:kept"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Reset();
    SetInfo({{"Title", "Info title"}});
    CPdfStreamObj* original = doc->SetMetadataStream(row.bytes);
    const unsigned int number = PdfItemCast<CPdfReferenceObject>(doc->MetadataEntry())->GetObjectNumber();
    const size_t objects = doc->db.GetObjectCount();

    CRecordingHelper& h = MakeHelper(true);
    ASSERT_TRUE(h.RegenMetadata(false, false));
    EXPECT_EQ(doc->db.GetObjectCount(), objects);
    EXPECT_EQ(PdfItemCast<CPdfReferenceObject>(doc->MetadataEntry())->GetObjectNumber(), number);
    EXPECT_EQ(MetadataStream(), original);

    std::unique_ptr<CRecordingHelper> reader = Reload();
    EXPECT_EQ(reader->findings, Findings{});
    // The template brings no PDF/A identification, so falling back to it never adds a claim of
    // conformance.
    EXPECT_EQ(reader->m_metadataNodes.pPdfaIdDesc, nullptr);
    std::wstring v;
    reader->GetTitle(v);
    EXPECT_EQ(v, L"Info title");
    reader->GetDocumentID(v);
    // The first two rows offer no identifier that can be read and get the fixed UUID. The third
    // must keep "uuid:kept", since a new one would cut the link to the document's identity.
    EXPECT_EQ(v, row.identifier);
  }
}

// The template's placeholders that nothing filled are left out of the
// written packet (here nothing is filled: fixing is off).
TEST_F(MetadataRegenTest, UnfilledTemplatePlaceholdersAreNotWritten) {
  // There is no metadata stream and no Info, and the helper does not fix, so the template is
  // written as it stands. Descriptions that lose their placeholders stay as empty elements with
  // their namespace, and dc:format remains because its text is constant.
  CRecordingHelper& h = MakeHelper(false);
  ASSERT_TRUE(h.RegenMetadata(false, false));
  EXPECT_EQ(MetadataBytes(),
            WrittenPacket("\n"
                          "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                          "  <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                          "    <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"/>\n"
                          "    <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                          "      <dc:format>application/pdf</dc:format>\n"
                          "    </rdf:Description>\n"
                          "    <rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"/>\n"
                          "    <rdf:Description rdf:about=\"\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\"/>\n"
                          "  </rdf:RDF>\n"
                          "</x:xmpmeta>\n"));
  // The helper's own template is not changed by writing it.
  MetadataNodesToSet nodes;
  // The template is parsed again after the write. If leaving out the placeholders had removed them
  // from the template itself, the title and creation date slots would be null here and a later
  // write could not fill them.
  CMetadataHelperBase::ParseMetadata(h.GetTemplateSchemasDoc(), &nodes);
  EXPECT_NE(nodes.entries[MetadataNodesToSet::eTitle].pNode, nullptr);
  EXPECT_NE(nodes.entries[MetadataNodesToSet::eCreateDate].pNode, nullptr);
}

TEST_F(MetadataRegenTest, MissingTemplateWritesNothing) {
  const char* tmp = std::getenv("TMPDIR");
  // Has to come before MakeHelper, because the helper looks for its template when it is created.
  // The directory name is chosen so that it does not exist.
  pdfxmp_test::ScopedEnv env("PDFXMP_RESOURCES", std::string(tmp ? tmp : "/tmp") + "/pdfxmp-no-such-dir");
  SetInfo({{"Title", "T"}});
  const size_t objects = doc->db.GetObjectCount();
  CRecordingHelper& h = MakeHelper(true);
  // Confirms the precondition: if a template were found after all, the failure expected next would
  // have no cause.
  ASSERT_EQ(h.GetTemplateSchemasDoc(), nullptr);
  EXPECT_FALSE(h.RegenMetadata(false, false));
  // Neither a link from the catalog nor a new object may remain after the failed call.
  EXPECT_EQ(doc->MetadataEntry(), nullptr);
  EXPECT_EQ(doc->db.GetObjectCount(), objects);
}

// --- Targets --------------------------------------------------------------------------------------

TEST_F(MetadataRegenTest, ExistingTargetThatIsNotAStreamIsLeftAlone) {
  // The catalog refers to a dictionary whose Type claims to be metadata but which is no stream.
  // Writing must refuse it and must not put a new stream in its place, unlike the dangling
  // reference in the next test.
  SetInfo({{"Title", "T"}});
  auto* notAStream = new CPdfDictionary;
  notAStream->AddDictionaryItem("Type", CPdfNamedObject("Metadata"));
  CPdfIndirectObject* record = doc->db.AddObject(notAStream);
  doc->Catalog()->AddDictionaryItem("Metadata", doc->db.GetReference(record));
  // Pointer equality alone would miss a change inside the dictionary, so its content is compared
  // with this copy as well.
  const std::unique_ptr<CPdfDictionary> copy(notAStream->Clone());
  const size_t objects = doc->db.GetObjectCount();

  CRecordingHelper& h = MakeHelper(true);
  // Set by hand to see that a refused write does not clear it. A caller could otherwise take the
  // pending changes for written.
  h.m_bModified = true;
  for (bool useDocumentPacket : {true, false}) {
    SCOPED_TRACE(useDocumentPacket);
    // The target is refused no matter whether the packet or the template would supply the content.
    EXPECT_EQ(h.ApplyMetadataObject(doc->MetadataEntry(), 0, useDocumentPacket), nullptr);
  }
  EXPECT_FALSE(h.RegenMetadata(false, false));
  EXPECT_TRUE(h.m_bModified);
  h.m_bModified = false;

  EXPECT_EQ(record->GetDirectValue(), notAStream);
  EXPECT_TRUE(notAStream->IsEqual(*copy));
  EXPECT_TRUE(doc->MetadataEntry()->IsEqual(doc->db.GetReference(record)));
  EXPECT_EQ(doc->db.GetObjectCount(), objects);
}

TEST_F(MetadataRegenTest, DanglingReferenceIsReplacedByANewStream) {
  // No object 999 exists, so the entry is present but resolves to nothing. This counts as having
  // no stream, and a new one is created and linked.
  doc->SetMetadataEntry(new CPdfReferenceObject(999, 0));
  helper = std::make_unique<CRecordingHelper>(&doc->db, true);
  helper->m_bFixing = true;
  ASSERT_TRUE(helper->RegenMetadata(false, false));
  CPdfStreamObj* stream = MetadataStream();
  ASSERT_NE(stream, nullptr);
  // The helper follows the new stream, so writing again reaches it.
  EXPECT_EQ(helper->m_pMetadataItem, stream);
  // Counted after the first write. The second write must not add an object, which shows that the
  // helper now targets the stream it created and not the dead reference.
  const size_t objects = doc->db.GetObjectCount();
  EXPECT_TRUE(helper->ApplyMetadataObject());
  EXPECT_EQ(doc->db.GetObjectCount(), objects);
  EXPECT_EQ(MetadataStream(), stream);
  std::unique_ptr<CRecordingHelper> reader = Reload();
  EXPECT_EQ(reader->findings, Findings{});
}

// Each row's function adds an owner object and returns its number. A stream or a dictionary can
// carry a Metadata entry; an integer or a number without an object cannot, and then no stream may
// be created either.
TEST_F(MetadataRegenTest, NewStreamIsLinkedFromTheOwnerObject) {
  struct Row {
    const char* label;
    std::function<unsigned int(pdfxmp_test::TestDocument&)> owner;
    bool written;
  };
  const Row rows[] = {
      {"image stream",
       [](pdfxmp_test::TestDocument& d) {
         return d.db.AddObject(d.db.MakeStream(nullptr, "pixels"))->GetObjectNumber();
       },
       true},
      {"page dictionary",
       [](pdfxmp_test::TestDocument& d) { return d.db.AddObject(new CPdfDictionary)->GetObjectNumber(); }, true},
      {"number",
       [](pdfxmp_test::TestDocument& d) { return d.db.AddObject(new CPdfIntegerObject(3))->GetObjectNumber(); }, false},
      {"missing object", [](pdfxmp_test::TestDocument&) { return 999u; }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Reset();
    const unsigned int number = row.owner(*doc);
    // Taken after the owner exists, so the difference afterwards is the new stream alone: 1 when
    // written, 0 when refused.
    const size_t objects = doc->db.GetObjectCount();
    CRecordingHelper& h = MakeHelper(false);
    CPdfItem* written = h.ApplyMetadataObject(nullptr, number, false);
    EXPECT_EQ(written != nullptr, row.written);
    EXPECT_EQ(doc->db.GetObjectCount(), objects + (row.written ? 1 : 0));
    // The link belongs in the named owner. The catalog must not receive one in any row.
    EXPECT_EQ(doc->MetadataEntry(), nullptr);
    if (!row.written) continue;
    CPdfItem* value = doc->db.GetObjectByNumber(number)->GetDirectValue();
    // For a stream the entry goes into the stream's dictionary, for a plain dictionary into the
    // object itself.
    CPdfDictionary* ownerDict = PdfItemCast<CPdfStreamObj>(value)
                                    ? PdfItemCast<CPdfStreamObj>(value)->GetStreamDictionary()
                                    : PdfItemCast<CPdfDictionary>(value);
    ASSERT_NE(ownerDict, nullptr);
    EXPECT_EQ(doc->db.Resolve(ownerDict->GetDictionaryItem("Metadata")), written);
  }

  // Owner 0 is the catalog; a catalog that is no dictionary cannot own it.
  Reset();
  // Leaves the catalog object in place but turns its value into a name, so the lookup succeeds and
  // only the linking is impossible.
  doc->catalog->SetDirectValue(new CPdfNamedObject("Catalog"));
  const size_t objects = doc->db.GetObjectCount();
  EXPECT_EQ(MakeHelper(false).ApplyMetadataObject(nullptr, 0, false), nullptr);
  EXPECT_EQ(doc->db.GetObjectCount(), objects);
}

// A serialiser failure must not leave a half-written packet or a link to an
// empty object.
TEST_F(MetadataRegenTest, SerialisationFailureWritesNothing) {
  // New stream from the template.
  CRecordingHelper& h = MakeHelper(true);
  ASSERT_NE(h.m_templateNodes.pRDF, nullptr);
  // A document node nested inside the tree is something the serialiser cannot write, which makes
  // the failure occur reliably.
  h.m_templateNodes.pRDF->AddChild(new CQueltXmlNode(eDocumentNode, L"", L"", -1));
  const size_t objects = doc->db.GetObjectCount();
  // The count and the missing catalog entry checked next show that serialisation has to succeed
  // before an object is created or linked.
  EXPECT_EQ(h.ApplyMetadataObject(nullptr, 0, false), nullptr);
  EXPECT_EQ(doc->db.GetObjectCount(), objects);
  EXPECT_EQ(doc->MetadataEntry(), nullptr);

  // Existing stream from the document's packet.
  Reset();
  const std::string packet = WrapPacket(XmpMeta(std::string("<rdf:Description rdf:about=\"\" ") + kDcNs + "/>"));
  doc->SetMetadataStream(packet);
  CRecordingHelper& h2 = MakeHelper(true);
  // Loaded by hand so that the parsed document exists and can be given the bad node before the
  // write.
  ASSERT_TRUE(h2.LoadMetaData(doc->MetadataEntry()));
  h2.m_pMetadataDoc->GetRoot()->AddChild(new CQueltXmlNode(eDocumentNode, L"", L"", -1));
  h2.m_bModified = true;
  EXPECT_EQ(h2.ApplyMetadataObject(doc->MetadataEntry(), 0, true), nullptr);
  // The old bytes are complete, so the stream may only be overwritten once the whole new packet is
  // ready. The modified flag also stays set, since nothing has been stored.
  EXPECT_EQ(MetadataBytes(), packet);
  EXPECT_TRUE(h2.m_bModified);
  h2.m_bModified = false;
}

// --- PDF/A identification ---------------------------------------------------------------------------

TEST_F(MetadataRegenTest, PdfaLabelIsRemovedOnlyWhenAsked) {
  // The flag serves as the expected value too: when it is true the description is gone and
  // bHasPdfaId is false, and when it is false the reverse holds. The title must survive in both
  // runs.
  for (bool deleteLabel : {false, true}) {
    SCOPED_TRACE(deleteLabel);
    Reset();
    doc->SetMetadataStream(WrapPacket(FullPacket()));
    CRecordingHelper& h = MakeHelper(false);
    ASSERT_TRUE(h.RegenMetadata(deleteLabel, false));
    std::unique_ptr<CRecordingHelper> reader = Reload();
    EXPECT_EQ(reader->m_metadataNodes.pPdfaIdDesc == nullptr, deleteLabel);
    EXPECT_EQ(reader->m_metadataNodes.bHasPdfaId, !deleteLabel);
    std::wstring title;
    reader->GetTitle(title);
    EXPECT_EQ(title, L"Packet title");
  }
}

// The result column tells whether something was removed, and the last column gives the complete
// document afterwards. A description left with no content disappears entirely, while one shared
// with Dublin Core loses only the identification's namespace declaration, attributes and elements.
TEST_F(MetadataRegenTest, DeletePdfaLabelKeepsEverythingElse) {
  const std::string rdfOpen = "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
  struct Row {
    const char* label;
    std::string xml;
    bool result;
    std::string after;  // compact serialisation without declaration
  };
  const std::string title = "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">T</rdf:li></rdf:Alt></dc:title>";
  const Row rows[] = {
      {"own description",
       XmpMeta(std::string("<rdf:Description rdf:about=\"\" ") + kDcNs + ">" + title +
               "</rdf:Description><rdf:Description rdf:about=\"\" " + kPdfaIdNs +
               "><pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"
               "</rdf:Description>"),
       true, XmpMeta(std::string("<rdf:Description rdf:about=\"\" ") + kDcNs + ">" + title + "</rdf:Description>")},
      {"attribute notation",
       XmpMeta(std::string("<rdf:Description rdf:about=\"\" ") + kPdfaIdNs +
               " pdfaid:part=\"1\" pdfaid:conformance=\"A\"/>"),
       true,
       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>"
       "</x:xmpmeta>"},
      {"shared with another schema",
       XmpMeta(std::string("<rdf:Description rdf:about=\"\" ") + kDcNs + " " + kPdfaIdNs + " pdfaid:part=\"1\">" +
               title + "<pdfaid:conformance>B</pdfaid:conformance></rdf:Description>"),
       true, XmpMeta(std::string("<rdf:Description rdf:about=\"\" ") + kDcNs + ">" + title + "</rdf:Description>")},
      {"bare rdf:RDF root",
       rdfOpen + "<rdf:Description rdf:about=\"\" " + kPdfaIdNs +
           "><pdfaid:part>3</pdfaid:part><pdfaid:conformance>U</pdfaid:conformance>"
           "</rdf:Description></rdf:RDF>",
       true, "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>"},
      // The identification is known by its namespace, not by its prefix.
      {"another prefix, shared with another schema",
       XmpMeta(std::string("<rdf:Description rdf:about=\"\" ") + kDcNs +
               " xmlns:id=\"http://www.aiim.org/pdfa/ns/id/\" id:part=\"1\">" + title +
               "<id:conformance>B</id:conformance></rdf:Description>"),
       true, XmpMeta(std::string("<rdf:Description rdf:about=\"\" ") + kDcNs + ">" + title + "</rdf:Description>")},
      {"usual prefix of another namespace is kept",
       XmpMeta(std::string("<rdf:Description rdf:about=\"\" ") + kDcNs + ">" + title +
               "</rdf:Description><rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://example.com/other/\">"
               "<pdfaid:part>2</pdfaid:part></rdf:Description>"),
       false,
       XmpMeta(std::string("<rdf:Description rdf:about=\"\" ") + kDcNs + ">" + title +
               "</rdf:Description><rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://example.com/other/\">"
               "<pdfaid:part>2</pdfaid:part></rdf:Description>")},
      {"no identification",
       XmpMeta(std::string("<rdf:Description rdf:about=\"\" ") + kDcNs + ">" + title + "</rdf:Description>"), false,
       XmpMeta(std::string("<rdf:Description rdf:about=\"\" ") + kDcNs + ">" + title + "</rdf:Description>")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Reset();
    doc->SetMetadataStream(WrapPacket(row.xml));
    CRecordingHelper& h = MakeHelper(false);
    ASSERT_TRUE(h.LoadMetaData(doc->MetadataEntry()));
    // Needed before the deletion, since parsing fills the record of nodes that DeletePDFALabel
    // then has to keep consistent.
    ASSERT_NE(0, CMetadataHelperBase::ParseMetadata(h.m_pMetadataDoc, &h.m_metadataNodes));
    EXPECT_EQ(h.DeletePDFALabel(true), row.result);
    // Holds for the rows that return false as well: a pdfaid prefix bound to another namespace is
    // not recorded as an identification.
    EXPECT_EQ(h.m_metadataNodes.pPdfaIdDesc, nullptr);
    std::string saved = SaveCompact(*h.m_pMetadataDoc);
    // The offset of 3 skips the two characters of "?>" and one line feed. What follows must begin
    // with the root element, so the packet's header is not part of the saved document.
    saved = saved.substr(saved.find("?>") + 3);  // declaration and its line feed
    // The packet's trailer stays in the epilog of the parsed document.
    EXPECT_EQ(saved, row.after + "\n<?xpacket end=\"w\"?>\n");
    // The record still serves the remaining properties.
    std::wstring t;
    h.GetTitle(t);
    // Rows without a dc:title in their expected text must give an empty string; the others still
    // give "T", so the title's slot remains usable after neighbouring nodes were removed.
    EXPECT_EQ(t, row.after.find("dc:title") != std::string::npos ? L"T" : L"");
    // A second call finds nothing left to remove and reports false, also where the first one
    // returned true.
    EXPECT_FALSE(h.DeletePDFALabel(true));
  }
}

}  // namespace
