// Construction of the helper, the template, and loading of the metadata
// stream; the base issue channel.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "metadata_test_support.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBaseEx.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataNodeEdit_internal.h"

namespace {

namespace ids = pdfxmp::ids;
using pdfxmp_test::CRecordingHelper;
using pdfxmp_test::Finding;
using pdfxmp_test::Findings;
using pdfxmp_test::Issue;
using pdfxmp_test::TestDocument;
using pdfxmp_test::WrapPacket;

// This packet carries a single property, pdf:Producer in attribute form, and no title. Tests that
// load it after or beside the minimal packet can tell the two trees apart: GetProducer yields
// "Second" while GetTitle has to fail.
const char kOtherXmp[] =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" pdf:Producer=\"Second\"/>"
    "</rdf:RDF></x:xmpmeta>";

// The builders below spell out a whole finding, because tests compare findings by equality. The
// argument list counts as well: two entries match a call of _WriteIssue, three a call of
// _WriteIssue1, so a nullptr added or dropped here makes the comparison fail.
Finding WrongReference() {
  return Issue(2, ids::V_MetaObjectCorrect, ids::PDFA_LOG_MSG_WrongReference, {nullptr, nullptr});
}
// The severity is a parameter because it depends on the validation mode: 2 for the ePDFA1 modes
// and 1 for the ePDFA2 and ePDFA3 modes, as FilterSeverityFollowsTarget checks.
Finding HasFilter(int severity) {
  return Issue(severity, ids::V_MetaObjectCorrect, ids::PDFA_LOG_MSG_Metadata_HasFilter, {nullptr, nullptr});
}
// A packet the parser refuses, with the parser's reason.
Finding XmlCorrupted(const wchar_t* reason) {
  // The reason takes the first of the two plain arguments, so this finding has two entries and not
  // the three of a header finding. The text must equal the parser's message word for word, for
  // example "mismatched tag".
  return Issue(2, ids::V_MetaXMLCorrect, ids::PDFA_LOG_MSG_Metadata_XMLCorrupted, {reason, nullptr});
}
// The excerpt is what the loader quotes from the start of the stream. In these tests it is one
// character, L"h" for a stream holding "hello", and an empty string, not null, for an empty
// stream.
Finding MissingHeader(const wchar_t* excerpt) {
  return Issue(2, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectOrMissingXMPpacketHeader,
               {excerpt, nullptr, nullptr});
}
Finding IncorrectTrailer() {
  return Issue(2, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectTrailer, {nullptr, nullptr});
}
Finding NoPad() {
  return Issue(1, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_NoOrIncorrectPad, {nullptr, nullptr});
}

// The result of GetTitle is dropped on purpose: on failure it leaves the string empty, so a
// missing title compares as L"". Tests that must tell a missing title from an empty one call
// GetTitle themselves.
std::wstring Title(CMetadataHelperBase& helper) {
  std::wstring title;
  helper.GetTitle(title);
  return title;
}

// A fresh empty directory, removed with its files at the end.
class TempDir {
 public:
  // mkdtemp replaces the X characters in place, so it needs the writable buffer of the string, and
  // the pointer it returns is copied into m_path before that string goes away. The check is an
  // EXPECT because the ASSERT macros return from the function and cannot be used in a constructor.
  TempDir() {
    std::string pattern = ::testing::TempDir() + "pdfxmp-core-XXXXXX";
    char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    m_path = made ? made : "";
  }
  // The files go first because rmdir only removes an empty directory. Only files made through
  // Write are known here; anything else put into the directory has to be removed by the test
  // itself. A name written twice is listed twice, and the failing second removal is ignored.
  ~TempDir() {
    for (const std::string& f : m_files) std::remove(f.c_str());
    rmdir(m_path.c_str());
  }
  const std::string& path() const { return m_path; }
  // The stream is a temporary, so it is flushed and closed at the end of that statement and a
  // helper can read the whole file as soon as this returns. An existing file of that name is
  // truncated, which the template tests use to change a file under a live helper.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string file = m_path + "/" + name;
    std::ofstream(file, std::ios::binary) << bytes;
    m_files.push_back(file);
    return file;
  }

 private:
  std::string m_path;
  std::vector<std::string> m_files;
};

// LoadMetadataTemplate takes wide paths and findings hold wide text, while the tests build both as
// UTF-8 strings.
std::wstring Wide(const std::string& s) { return CQueltMBConv::Ut8Converter()->ToWC(s); }

// --- Construction ------------------------------------------------------------------------

TEST(MetadataLoadConstruct, ValidationConstructorStoresItemWithoutReading) {
  TestDocument doc;
  doc.SetMetadataStream(WrapPacket(pdfxmp_test::kMinimalXmp));
  doc.SetInfoString("Title", "T");
  CPdfItem* entry = doc.MetadataEntry();
  // The three-argument constructor takes the metadata item as it is given and leaves the packet
  // alone. Reading starts with an explicit LoadMetaData call, so the document and the RDF pointer
  // must still be null here and no finding may exist.
  CRecordingHelper helper(&doc.db, entry, ePDFA2u);
  EXPECT_EQ(helper.m_mode, ePDFA2u);
  EXPECT_EQ(helper.m_pDataBase, &doc.db);
  EXPECT_EQ(helper.m_pCatalog, doc.catalog);
  EXPECT_EQ(helper.m_pDocInfo, doc.Info());
  EXPECT_EQ(helper.m_pMetadataItem, entry);  // the reference, unresolved
  EXPECT_EQ(helper.m_pMetadataDoc, nullptr);
  EXPECT_EQ(helper.m_metadataNodes.pRDF, nullptr);
  EXPECT_FALSE(helper.m_bFixing);
  EXPECT_FALSE(helper.m_bModified);
  EXPECT_TRUE(helper.m_objectName.empty());
  // The template comes from the resources directory and not from the PDF, so it is available
  // although no packet has been read.
  EXPECT_NE(helper.GetTemplateSchemasDoc(), nullptr);
  EXPECT_TRUE(helper.findings.empty());
}

// The two-argument constructor finds the metadata entry through the catalog, loads it and walks
// the tree, so GetTitle works at once. It takes no mode and settles on ePDFA1b. The rows vary how
// the stream delivers its bytes; the outcome has to be the same for each.
TEST(MetadataLoadConstruct, EditingConstructorReadsAndParsesPacket) {
  struct Row {
    const char* label;
    EStreamReadPath path;
    const char* filter;
  } rows[] = {
      {"in memory", eStreamReadInMemory, nullptr},
      {"through content", eStreamReadThroughContent, nullptr},
      {"filtered", eStreamReadInMemory, "FlateDecode"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    TestDocument doc;
    CPdfStreamObj* stream = doc.SetMetadataStream(WrapPacket(pdfxmp_test::kMinimalXmp), r.path, r.filter);
    CRecordingHelper helper(&doc.db, true);
    EXPECT_EQ(helper.m_mode, ePDFA1b);
    EXPECT_EQ(helper.m_pMetadataItem, stream);  // resolved by the load
    ASSERT_NE(helper.m_pMetadataDoc, nullptr);
    EXPECT_NE(helper.m_metadataNodes.pRDF, nullptr);
    EXPECT_EQ(Title(helper), L"A title");
  }
}

TEST(MetadataLoadConstruct, EditingConstructorWithoutUsableMetadata) {
  struct Row {
    const char* label;
    std::function<void(TestDocument&)> setup;
  } rows[] = {
      {"no /Metadata", [](TestDocument&) {}},
      {"broken reference", [](TestDocument& d) { d.SetMetadataEntry(new CPdfReferenceObject(77, 0)); }},
      {"dictionary", [](TestDocument& d) { d.SetMetadataEntry(new CPdfDictionary); }},
      {"not XML", [](TestDocument& d) { d.SetMetadataStream(WrapPacket("<x:xmpmeta><a></x:xmpmeta>")); }},
      {"empty stream", [](TestDocument& d) { d.SetMetadataStream(""); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    TestDocument doc;
    r.setup(doc);
    CRecordingHelper helper(&doc.db, false);
    EXPECT_EQ(helper.m_pMetadataDoc, nullptr);
    EXPECT_EQ(helper.m_metadataNodes.pRDF, nullptr);
    // The string starts with other text to show that a failing GetTitle also clears its output, so
    // a caller never sees an old value.
    std::wstring value = L"stale";
    EXPECT_FALSE(helper.GetTitle(value));
    EXPECT_EQ(value, L"");
  }
  TestDocument doc;
  CRecordingHelper helper(&doc.db, false);
  EXPECT_EQ(helper.m_pMetadataItem, nullptr);
  // An entry that leads nowhere is still remembered as the metadata item.
  doc.SetMetadataEntry(new CPdfReferenceObject(77, 0));
  // A second helper is needed because the entry is looked up during construction; the first one
  // was made before the entry existed and holds null.
  CRecordingHelper broken(&doc.db, false);
  EXPECT_EQ(broken.m_pMetadataItem, doc.MetadataEntry());
}

// Three grades of a missing catalog: none set, one that is no dictionary, and no database at all.
// Construction has to get through each of them and end with a null metadata item or catalog
// pointer instead of following it.
TEST(MetadataLoadConstruct, DocumentsWithoutUsableCatalog) {
  CMemoryPdfObjectDataBase noCatalog;
  CRecordingHelper a(&noCatalog, true);
  EXPECT_EQ(a.m_pCatalog, nullptr);
  EXPECT_EQ(a.m_pMetadataItem, nullptr);

  CMemoryPdfObjectDataBase intCatalog;
  // An integer stands in the place of the catalog. The helper keeps the pointer to it, but finds
  // no /Metadata entry in it, so item and document stay null.
  intCatalog.SetCatalog(intCatalog.AddObject(new CPdfIntegerObject(1)));
  CRecordingHelper b(&intCatalog, true);
  EXPECT_NE(b.m_pCatalog, nullptr);
  EXPECT_EQ(b.m_pMetadataItem, nullptr);
  EXPECT_EQ(b.m_pMetadataDoc, nullptr);

  CRecordingHelper c(nullptr, true);
  EXPECT_EQ(c.m_pCatalog, nullptr);
  EXPECT_EQ(c.m_pDocInfo, nullptr);
  CRecordingHelper d(nullptr, nullptr, ePDFA3a);
  // Loading a null item reports a wrong reference even without a database, so this path must not
  // touch the database pointer.
  EXPECT_FALSE(d.LoadMetaData(nullptr));
  EXPECT_EQ(d.findings, (Findings{WrongReference()}));
}

// --- LoadMetaData ---------------------------------------------------------------------------

TEST(MetadataLoadStream, ResultsAndFindings) {
  const std::string good = WrapPacket(pdfxmp_test::kMinimalXmp);
  struct Row {
    const char* label;
    std::function<void(TestDocument&)> setup;
    // This is the expected return value and also tells whether a parsed document is left in the
    // helper. It is independent of the findings: a filtered stream or one with a damaged wrapper
    // still loads as long as its element can be found and parsed.
    bool loaded;
    // The findings are compared as an ordered list. The filter comes before the parser's
    // complaint, and the wrapper is reported as header, trailer, padding. Padding is only reported
    // when an element was found: "hello" gives two findings, "junk" followed by the minimal packet
    // gives three.
    Findings findings;
  } rows[] = {
      {"in memory", [&](TestDocument& d) { d.SetMetadataStream(good); }, true, {}},
      {"through content", [&](TestDocument& d) { d.SetMetadataStream(good, eStreamReadThroughContent); }, true, {}},
      {"content set by a writer",
       [&](TestDocument& d) {
         // The stream first holds "old" and is then rewritten through the writer calls. The load
         // must see the new bytes, so a reader that went back to the initial data would fail this
         // row.
         CPdfStreamObj* s = d.SetMetadataStream("old");
         s->resetStream();
         s->setStreamData(good);
         s->updateStream();
         s->setStreamContent(eStreamContentFinal);
       },
       true,
       {}},
      {"direct stream", [&](TestDocument& d) { d.SetMetadataEntry(d.db.MakeStream(nullptr, good)); }, true, {}},
      {"filtered", [&](TestDocument& d) { d.SetMetadataStream(good, eStreamReadInMemory, "FlateDecode"); }, true,
       {HasFilter(2)}},
      {"filtered, through content",
       [&](TestDocument& d) { d.SetMetadataStream(good, eStreamReadThroughContent, "FlateDecode"); }, true,
       {HasFilter(2)}},
      {"dictionary", [](TestDocument& d) { d.SetMetadataEntry(new CPdfDictionary); }, false, {WrongReference()}},
      {"reference to dictionary",
       [](TestDocument& d) {
         d.SetMetadataEntry(new CPdfReferenceObject(d.db.GetReference(d.db.AddObject(new CPdfDictionary))));
       },
       false,
       {WrongReference()}},
      {"reference to string",
       [&](TestDocument& d) {
         // The string holds a complete valid packet and is still refused: the type of the resolved
         // object decides, not its content.
         d.SetMetadataEntry(new CPdfReferenceObject(d.db.GetReference(d.db.AddObject(new CPdfStringObject(good)))));
       },
       false,
       {WrongReference()}},
      {"name", [](TestDocument& d) { d.SetMetadataEntry(new CPdfNamedObject("Metadata")); }, false,
       {WrongReference()}},
      {"broken reference", [](TestDocument& d) { d.SetMetadataEntry(new CPdfReferenceObject(77, 0)); }, false, {}},
      {"reference loop",
       [](TestDocument& d) {
         // The record is added empty because its own reference is needed for its value; the value
         // then points back at the record. Such a loop resolves to nothing and is treated like a
         // broken reference: the load fails without a finding. Only an object that resolves to the
         // wrong type is reported as a wrong reference.
         CPdfIndirectObject* rec = d.db.AddObject(nullptr);
         rec->SetDirectValue(new CPdfReferenceObject(d.db.GetReference(rec)));
         d.SetMetadataEntry(new CPdfReferenceObject(d.db.GetReference(rec)));
       },
       false,
       {}},
      {"not XML", [](TestDocument& d) { d.SetMetadataStream(WrapPacket("<x:xmpmeta><a></x:xmpmeta>")); }, false,
       {XmlCorrupted(L"mismatched tag")}},
      {"not XML, filtered",
       [](TestDocument& d) { d.SetMetadataStream(WrapPacket("<x:xmpmeta>&bad;</x:xmpmeta>"), eStreamReadInMemory, "A85"); },
       false,
       {HasFilter(2), XmlCorrupted(L"undefined entity")}},
      {"empty stream", [](TestDocument& d) { d.SetMetadataStream(""); }, false, {MissingHeader(L""), IncorrectTrailer()}},
      {"plain text", [](TestDocument& d) { d.SetMetadataStream("hello"); }, false,
       {MissingHeader(L"h"), IncorrectTrailer()}},
      {"no header, bare element",
       [](TestDocument& d) { d.SetMetadataStream(std::string("junk") + pdfxmp_test::kMinimalXmp); }, true,
       {MissingHeader(L"j"), IncorrectTrailer(), NoPad()}},
      {"header and element without trailer or padding",
       [](TestDocument& d) { d.SetMetadataStream(pdfxmp_test::PacketHeader() + pdfxmp_test::kMinimalXmp); }, true,
       {IncorrectTrailer(), NoPad()}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    TestDocument doc;
    r.setup(doc);
    // This constructor does not read the packet, so whatever is in the findings afterwards comes
    // from the one LoadMetaData call below.
    CRecordingHelper helper(&doc.db, doc.MetadataEntry(), ePDFA1b);
    EXPECT_EQ(helper.LoadMetaData(doc.MetadataEntry()), r.loaded);
    EXPECT_EQ(helper.findings, r.findings);
    EXPECT_EQ(helper.m_pMetadataDoc != nullptr, r.loaded);
    if (r.loaded) {
      EXPECT_NE(helper.m_pMetadataDoc->GetRoot(), nullptr);
      // A successful load moves the item pointer from the entry, which may be a reference, to the
      // stream object behind it.
      EXPECT_EQ(helper.m_pMetadataItem, doc.db.Resolve(doc.MetadataEntry()));
    }
  }
}

TEST(MetadataLoadStream, WhereTheItemPointerEnds) {
  {
    SCOPED_TRACE("non-stream object is kept");
    TestDocument doc;
    CPdfIndirectObject* rec = doc.db.AddObject(new CPdfDictionary);
    doc.SetMetadataEntry(new CPdfReferenceObject(doc.db.GetReference(rec)));
    // The helper starts with a null item, so the pointer checked below can only have been set by
    // the load. The resolved dictionary is stored before its type is rejected.
    CRecordingHelper helper(&doc.db, nullptr, ePDFA1b);
    EXPECT_FALSE(helper.LoadMetaData(doc.MetadataEntry()));
    EXPECT_EQ(helper.m_pMetadataItem, rec->GetDirectValue());
  }
  {
    SCOPED_TRACE("unresolvable item leaves it alone");
    TestDocument doc;
    doc.SetMetadataEntry(new CPdfReferenceObject(77, 0));
    // The marker is never read as metadata. Its address shows whether the load has overwritten the
    // item pointer: here it must survive, because nothing was resolved that could replace it.
    CPdfDictionary marker;
    CRecordingHelper helper(&doc.db, &marker, ePDFA1b);
    EXPECT_FALSE(helper.LoadMetaData(doc.MetadataEntry()));
    EXPECT_EQ(helper.m_pMetadataItem, &marker);
    EXPECT_TRUE(helper.findings.empty());
  }
  {
    SCOPED_TRACE("null item");
    TestDocument doc;
    CPdfDictionary marker;
    CRecordingHelper helper(&doc.db, &marker, ePDFA1b);
    // A null item differs from one that cannot be resolved: null is stored over the marker and a
    // wrong reference is reported, while the broken reference above changes nothing and stays
    // silent.
    EXPECT_FALSE(helper.LoadMetaData(nullptr));
    EXPECT_EQ(helper.m_pMetadataItem, nullptr);
    EXPECT_EQ(helper.findings, (Findings{WrongReference()}));
  }
}

// The same filtered stream is loaded once for each listed mode. The filter finding has severity 2
// for ePDFA1a and ePDFA1b and severity 1 for the other six, and in no case does it stop the load.
TEST(MetadataLoadStream, FilterSeverityFollowsTarget) {
  struct Row {
    eFileValidationMode mode;
    int severity;
  } rows[] = {{ePDFA1b, 2}, {ePDFA1a, 2}, {ePDFA2b, 1}, {ePDFA2a, 1},
              {ePDFA2u, 1}, {ePDFA3b, 1}, {ePDFA3a, 1}, {ePDFA3u, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.mode));
    TestDocument doc;
    doc.SetMetadataStream(WrapPacket(pdfxmp_test::kMinimalXmp), eStreamReadInMemory, "FlateDecode");
    CRecordingHelper helper(&doc.db, doc.MetadataEntry(), r.mode);
    EXPECT_TRUE(helper.LoadMetaData(doc.MetadataEntry()));
    EXPECT_EQ(helper.findings, (Findings{HasFilter(r.severity)}));
    // The decoded packet is read and parsed all the same.
    CMetadataHelperBase::ParseMetadata(helper.m_pMetadataDoc, &helper.m_metadataNodes);
    // GetTitle reads through the node record, which LoadMetaData leaves empty. Without the
    // ParseMetadata call above, the title would be missing although the document is loaded.
    EXPECT_EQ(Title(helper), L"A title");
  }
}

TEST(MetadataLoadStream, RefusedFindingDoesNotStopReading) {
  TestDocument doc;
  doc.SetMetadataStream(WrapPacket(pdfxmp_test::kMinimalXmp), eStreamReadThroughContent, "FlateDecode");
  CRecordingHelper helper(&doc.db, doc.MetadataEntry(), ePDFA1b);
  // Refuse makes the channel answer false for this message. The finding is still recorded, and the
  // load carries on because it does not make reading depend on the answer.
  helper.Refuse(ids::PDFA_LOG_MSG_Metadata_HasFilter);
  EXPECT_TRUE(helper.LoadMetaData(doc.MetadataEntry()));
  EXPECT_EQ(helper.findings, (Findings{HasFilter(2)}));
  EXPECT_NE(helper.m_pMetadataDoc, nullptr);
}

TEST(MetadataLoadStream, SecondLoadReplacesDocumentAndResetsRecord) {
  TestDocument doc;
  doc.SetMetadataStream(WrapPacket(pdfxmp_test::kMinimalXmp));
  CRecordingHelper helper(&doc.db, doc.MetadataEntry(), ePDFA1b);
  ASSERT_TRUE(helper.LoadMetaData(doc.MetadataEntry()));
  // Loading and walking are separate steps: this fills the record with pointers into the tree just
  // loaded. They become stale once that tree is replaced, which is why the next load has to clear
  // them.
  CMetadataHelperBase::ParseMetadata(helper.m_pMetadataDoc, &helper.m_metadataNodes);
  ASSERT_EQ(Title(helper), L"A title");

  // The record is empty until the next walk.
  doc.SetMetadataStream(WrapPacket(kOtherXmp));
  ASSERT_TRUE(helper.LoadMetaData(doc.MetadataEntry()));
  EXPECT_EQ(helper.m_metadataNodes.pRDF, nullptr);
  for (const auto& e : helper.m_metadataNodes.entries) EXPECT_EQ(e.pNode, nullptr);
  std::wstring value;
  // The new tree is already in place, yet the lookup fails because it goes through the cleared
  // record and not through the document.
  EXPECT_FALSE(helper.GetTitle(value));
  CMetadataHelperBase::ParseMetadata(helper.m_pMetadataDoc, &helper.m_metadataNodes);
  EXPECT_TRUE(helper.GetProducer(value));
  EXPECT_EQ(value, L"Second");
  // The first packet had a title and this one has none, so success here would mean that a pointer
  // or value of the first load had survived.
  EXPECT_FALSE(helper.GetTitle(value));
  EXPECT_TRUE(helper.findings.empty());
}

// A helper that only reads its packet may hand the parsed document to the
// next parse on the thread: a parse of the same text takes it (once), a
// parse of another text drops it.
TEST(MetadataLoadStream, AHandedOverPacketIsTakenOnlyByAParseOfTheSameText) {
  TestDocument doc;
  doc.SetMetadataStream(WrapPacket(pdfxmp_test::kMinimalXmp));
  const CQueltXmlDocument* handed = nullptr;
  {
    pdfxmp::detail::ScopedPacketHandOver handOver;
    CRecordingHelper reader(&doc.db, true);
    // The pointer is kept only to compare addresses; the reader gives up the document in the Offer
    // call below.
    handed = reader.m_pMetadataDoc;
    ASSERT_NE(handed, nullptr);
    // Offer moves the parsed tree out of the reader. Its document pointer and its node record must
    // be cleared together, since the record points into that tree. The tree then outlives both the
    // reader and handOver, which leave scope before the next load.
    handOver.Offer(reader);
    EXPECT_EQ(reader.m_pMetadataDoc, nullptr);
    EXPECT_EQ(reader.m_metadataNodes.pRDF, nullptr);
  }
  CRecordingHelper taker(&doc.db, doc.MetadataEntry(), ePDFA1b);
  ASSERT_TRUE(taker.LoadMetaData(doc.MetadataEntry()));
  // Equal addresses prove that the tree was taken over and not parsed again. The node record does
  // not travel with it, so the taker has to walk the tree itself.
  EXPECT_EQ(taker.m_pMetadataDoc, handed);
  CMetadataHelperBase::ParseMetadata(taker.m_pMetadataDoc, &taker.m_metadataNodes);
  EXPECT_EQ(Title(taker), L"A title");
  CRecordingHelper next(&doc.db, doc.MetadataEntry(), ePDFA1b);
  ASSERT_TRUE(next.LoadMetaData(doc.MetadataEntry()));
  // The taker is still alive and still owns the handed-over tree, so its address cannot have been
  // reused. A different pointer therefore means a fresh parse, and that the offer was good for one
  // taker only.
  EXPECT_NE(next.m_pMetadataDoc, handed);

  // Handed over, then a packet of other text is parsed: that text's tree.
  TestDocument other;
  other.SetMetadataStream(WrapPacket(kOtherXmp));
  {
    pdfxmp::detail::ScopedPacketHandOver handOver;
    CRecordingHelper reader(&doc.db, true);
    handOver.Offer(reader);
  }
  // The offered tree belongs to the minimal packet. If the next parse took it without comparing
  // the text, this reader would find "A title" and no producer, the reverse of what is checked
  // below.
  CRecordingHelper otherReader(&other.db, other.MetadataEntry(), ePDFA1b);
  ASSERT_TRUE(otherReader.LoadMetaData(other.MetadataEntry()));
  CMetadataHelperBase::ParseMetadata(otherReader.m_pMetadataDoc, &otherReader.m_metadataNodes);
  std::wstring value;
  EXPECT_TRUE(otherReader.GetProducer(value));
  EXPECT_EQ(value, L"Second");
  EXPECT_FALSE(otherReader.GetTitle(value));
}

// A failed load has two outcomes for a document loaded earlier. If the wrapper check finds no
// element, the old document and its record stay usable. Once the text has reached the parser, the
// old document is gone, even when the parse fails.
TEST(MetadataLoadStream, LoadStoppedByWrapperKeepsPreviousDocument) {
  TestDocument doc;
  doc.SetMetadataStream(WrapPacket(pdfxmp_test::kMinimalXmp));
  CRecordingHelper helper(&doc.db, doc.MetadataEntry(), ePDFA1b);
  ASSERT_TRUE(helper.LoadMetaData(doc.MetadataEntry()));
  CMetadataHelperBase::ParseMetadata(helper.m_pMetadataDoc, &helper.m_metadataNodes);
  CQueltXmlDocument* first = helper.m_pMetadataDoc;

  doc.SetMetadataStream("no packet here");
  EXPECT_FALSE(helper.LoadMetaData(doc.MetadataEntry()));
  // Document and record are kept as a pair: the pointer is unchanged and the title can still be
  // read without another walk.
  EXPECT_EQ(helper.m_pMetadataDoc, first);
  EXPECT_EQ(Title(helper), L"A title");

  // A packet that passes the wrapper but does not parse drops the old one.
  doc.SetMetadataStream(WrapPacket("<x:xmpmeta><rdf:RDF></x:xmpmeta>"));
  // The load stopped by the wrapper left its findings in the list; they have to go so that the
  // comparison below sees only those of the next load.
  helper.ClearFindings();
  EXPECT_FALSE(helper.LoadMetaData(doc.MetadataEntry()));
  EXPECT_EQ(helper.findings, (Findings{XmlCorrupted(L"mismatched tag")}));
  EXPECT_EQ(helper.m_pMetadataDoc, nullptr);
  EXPECT_EQ(helper.m_metadataNodes.pRDF, nullptr);
  std::wstring value;
  EXPECT_FALSE(helper.GetTitle(value));
}

TEST(MetadataLoadStream, LargeGarbagePacket) {
  // 50 MB without a header and without "x:xmpmeta": refused after the
  // wrapper check, without trying to parse it.
  std::string garbage(50u << 20, '\0');
  // A fixed seed makes the text the same on each run. Unsigned arithmetic wraps, which the
  // generator relies on. The output is letters only, so no "<" or ":" can form an element by
  // chance. The first step gives x = 3554416254; shifted by 16 that is 54236, a multiple of 26, so
  // the text starts with 'a'.
  unsigned int x = 12345;
  for (char& c : garbage) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>('a' + (x >> 16) % 26);
  }
  TestDocument doc;
  doc.SetMetadataStream(garbage, eStreamReadThroughContent);
  CRecordingHelper helper(&doc.db, doc.MetadataEntry(), ePDFA2b);
  EXPECT_FALSE(helper.LoadMetaData(doc.MetadataEntry()));
  // Only the first character is quoted from the 50 MB. No padding finding follows, because no
  // element was found whose padding could be judged.
  EXPECT_EQ(helper.findings, (Findings{MissingHeader(Wide(garbage.substr(0, 1)).c_str()), IncorrectTrailer()}));
  EXPECT_EQ(helper.m_pMetadataDoc, nullptr);

  // The same garbage behind a valid header and element start reaches the
  // parser, which rejects it.
  TestDocument wrapped;
  // Ten megabytes of letters are valid character data, so the parser has to read through all of
  // them. The error is the "<" directly before the closing tag, which cannot start any markup.
  wrapped.SetMetadataStream(WrapPacket("<x:xmpmeta>" + garbage.substr(0, 10u << 20) + "<</x:xmpmeta>"));
  CRecordingHelper second(&wrapped.db, wrapped.MetadataEntry(), ePDFA2b);
  EXPECT_FALSE(second.LoadMetaData(wrapped.MetadataEntry()));
  EXPECT_EQ(second.findings, (Findings{XmlCorrupted(L"not well-formed (invalid token)")}));
}

// --- Template ---------------------------------------------------------------------------------

TEST(MetadataLoadTemplate, DefaultTemplateIsLoadedAndWalked) {
  TestDocument doc;
  CRecordingHelper helper(&doc.db, nullptr, ePDFA1b);
  ASSERT_NE(helper.GetTemplateSchemasDoc(), nullptr);
  EXPECT_NE(helper.GetTemplateSchemasDoc()->GetRoot(), nullptr);
  MetadataNodesToSet* t = helper.GetTemplateMetadataFields();
  // The getter returns the helper's own template record. It is separate from the record of the
  // document's packet, which must stay empty while no packet has been loaded.
  ASSERT_EQ(t, &helper.m_templateNodes);
  EXPECT_NE(t->pRDF, nullptr);
  EXPECT_NE(t->pDcDesc, nullptr);
  EXPECT_EQ(helper.m_metadataNodes.pRDF, nullptr);
}

TEST(MetadataLoadTemplate, MissingResourcesDirectory) {
  TempDir empty;
  // The variable has to be set before the helper is constructed, since the helper looks for its
  // template in that directory. Declared after the directory, it is also destroyed before the
  // directory is removed.
  pdfxmp_test::ScopedEnv env("PDFXMP_RESOURCES", empty.path());
  TestDocument doc;
  doc.SetMetadataStream(WrapPacket(pdfxmp_test::kMinimalXmp));
  CRecordingHelper helper(&doc.db, true);
  EXPECT_EQ(helper.GetTemplateSchemasDoc(), nullptr);
  EXPECT_EQ(helper.GetTemplateMetadataFields()->pRDF, nullptr);
  EXPECT_NE(helper.m_pMetadataDoc, nullptr);  // the document's packet does not need it
  EXPECT_FALSE(helper.LoadMetadataTemplate(Wide(empty.path() + "/metadata.xml").c_str()));
  EXPECT_FALSE(helper.LoadMetadataTemplate(nullptr));
}

TEST(MetadataLoadTemplate, BrokenTemplateFile) {
  TempDir dir;
  dir.Write("metadata.xml", "<x:xmpmeta><rdf:RDF>");
  pdfxmp_test::ScopedEnv env("PDFXMP_RESOURCES", dir.path());
  TestDocument doc;
  CRecordingHelper helper(&doc.db, nullptr, ePDFA1b);
  // The file can be read, so a document object exists, but its text is cut off and there is no
  // root. Code that uses the template must therefore check the root as well as the document
  // pointer. A broken template is not reported as a finding.
  ASSERT_NE(helper.GetTemplateSchemasDoc(), nullptr);
  EXPECT_EQ(helper.GetTemplateSchemasDoc()->GetRoot(), nullptr);
  EXPECT_TRUE(helper.findings.empty());
}

TEST(MetadataLoadTemplate, ReloadingReplacesTemplateAndRecord) {
  TempDir dir;
  const std::wstring good = Wide(std::string(PDFXMP_RESOURCES_DIR) + "/metadata.xml");
  // The root is neither x:xmpmeta nor rdf:RDF. The text is accepted as XML, but the walk does not
  // find the expected structure.
  const std::wstring odd = Wide(dir.Write("odd.xml", "<foo><rdf:RDF/></foo>"));
  // Here rdf:RDF is itself the root, without an x:xmpmeta around it, and the walk accepts that.
  // The one description declares only the pdf namespace, so its slot is filled and the dc slot
  // stays null.
  const std::wstring bare = Wide(dir.Write("bare.xml", std::string("<rdf:RDF xmlns:rdf=\"r\">"
                                                                   "<rdf:Description xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"/></rdf:RDF>")));
  const std::wstring missing = Wide(dir.path() + "/missing.xml");
  TestDocument doc;
  CRecordingHelper helper(&doc.db, nullptr, ePDFA1b);

  EXPECT_TRUE(helper.LoadMetadataTemplate(bare.c_str()));
  EXPECT_NE(helper.m_templateNodes.pPdfDesc, nullptr);
  EXPECT_EQ(helper.m_templateNodes.pDcDesc, nullptr);

  // Not the expected shape: loaded, but the walk fails.
  EXPECT_FALSE(helper.LoadMetadataTemplate(odd.c_str()));
  ASSERT_NE(helper.GetTemplateSchemasDoc(), nullptr);
  EXPECT_NE(helper.GetTemplateSchemasDoc()->GetRoot(), nullptr);
  // Nothing may still point into the template that was replaced.
  EXPECT_EQ(helper.m_templateNodes.pPdfDesc, nullptr);

  EXPECT_TRUE(helper.LoadMetadataTemplate(good.c_str()));
  EXPECT_NE(helper.m_templateNodes.pDcDesc, nullptr);
  // The result false covers two states. After odd.xml a template document exists with an empty
  // record; after a missing file there is no document either, and the good template loaded just
  // before is gone.
  EXPECT_FALSE(helper.LoadMetadataTemplate(missing.c_str()));
  EXPECT_EQ(helper.GetTemplateSchemasDoc(), nullptr);
  EXPECT_EQ(helper.m_templateNodes.pRDF, nullptr);
  EXPECT_EQ(helper.m_templateNodes.pDcDesc, nullptr);
  for (const auto& e : helper.m_templateNodes.entries) {
    EXPECT_EQ(e.pNode, nullptr);
    EXPECT_EQ(e.pDesc, nullptr);
  }
}

// Two helpers on one document, both given the template file at `path`: the
// first reads it, the second takes it from the cache while it is unchanged.
struct TwoTemplateHelpers {
  explicit TwoTemplateHelpers(const std::string& path) : wide(Wide(path)) {}
  // The order matters: the first helper reads the file and fills the cache for the second. If the
  // first load fails, the second is not tried.
  bool Load() { return first.LoadMetadataTemplate(wide.c_str()) && second.LoadMetadataTemplate(wide.c_str()); }

  std::wstring wide;
  // The document is declared before the helpers because they are built from the address of its
  // database. Members are destroyed in reverse order, so it also outlives both of them.
  TestDocument doc;
  CRecordingHelper first{&doc.db, nullptr, ePDFA1b};
  CRecordingHelper second{&doc.db, nullptr, ePDFA1b};
};

TEST(MetadataLoadTemplate, ParsedTemplateIsSharedOnlyWhileTheFileIsUnchanged) {
  TempDir dir;
  const std::string path = dir.Write("t.xml", "<rdf:RDF xmlns:rdf=\"r\"><rdf:Description xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"/></rdf:RDF>");
  TwoTemplateHelpers helpers(path);
  ASSERT_TRUE(helpers.Load());
  CRecordingHelper& first = helpers.first;
  CRecordingHelper& second = helpers.second;
  const std::wstring& wide = helpers.wide;
  // Each helper owns its tree: editing one template leaves the other alone.
  ASSERT_NE(first.GetTemplateSchemasDoc(), second.GetTemplateSchemasDoc());
  // The root of one tree is renamed in place. Had the second helper been given the cached tree
  // itself instead of a copy, the new name would show up there too.
  first.GetTemplateSchemasDoc()->GetRoot()->m_name = L"changed";
  EXPECT_EQ(second.GetTemplateSchemasDoc()->GetRoot()->m_name, L"rdf:RDF");

  // The same size and a new time of change, then a new size: both are read again.
  dir.Write("t.xml", "<rdf:RDF xmlns:rdf=\"r\"><rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\"/></rdf:RDF>");
  // UTIME_OMIT leaves the access time alone, and the modification time is set to a fixed value.
  // The change is then visible whatever the clock resolution of the file system, even if both
  // writes fall within one tick.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  ASSERT_TRUE(first.LoadMetadataTemplate(wide.c_str()));
  EXPECT_EQ(first.m_templateNodes.pPdfDesc, nullptr);
  EXPECT_NE(first.m_templateNodes.pDcDesc, nullptr);
  dir.Write("t.xml", "<rdf:RDF xmlns:rdf=\"r\"><rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"/></rdf:RDF>");
  // The same modification time is set again, so that time alone cannot reveal this change. The xmp
  // text is three bytes shorter than the dc text, and this difference in size has to be enough for
  // the file to be read again.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  ASSERT_TRUE(first.LoadMetadataTemplate(wide.c_str()));
  EXPECT_EQ(first.m_templateNodes.pDcDesc, nullptr);
  EXPECT_NE(first.m_templateNodes.pXmpDesc, nullptr);
}

TEST(MetadataLoadTemplate, ACopiedTemplateGetsTheRecordOfItsOwnTree) {
  // The record of a template taken from the cache points into the helper's
  // own copy, at the nodes a walk over that copy finds: every slot, for a
  // template whose nodes sit behind comments, text and other siblings.
  TempDir dir;
  const std::string path = dir.Write(
      "t.xml",
      "<!--c--><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"r\">"
      "<rdf:Description xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" pdf:Producer=\"P\"/>"
      "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><!--c--><dc:format>f</dc:format><dc:title>t</dc:title></rdf:Description>"
      "<rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:CreateDate=\"2020\"><xmp:ModifyDate>2021</xmp:ModifyDate>"
      "</rdf:Description>"
      "<rdf:Description xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"><pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"
      "</rdf:Description></rdf:RDF></x:xmpmeta>");
  TwoTemplateHelpers helpers(path);
  ASSERT_TRUE(helpers.Load());
  CRecordingHelper& first = helpers.first;
  CRecordingHelper& second = helpers.second;
  for (CRecordingHelper* helper : {&first, &second}) {
    SCOPED_TRACE(helper == &first ? "freshly read" : "from the cache");
    MetadataNodesToSet walked;
    // A second walk over the helper's own tree gives the expected record; it goes into a local
    // record so that the helper's stays untouched. The comparison is by address, so a record still
    // pointing into the cached tree or into the other helper's copy would fail.
    ASSERT_EQ(CMetadataHelperBase::ParseMetadata(helper->GetTemplateSchemasDoc(), &walked), 1);
    const MetadataNodesToSet& got = helper->m_templateNodes;
    EXPECT_EQ(got.pRDF, walked.pRDF);
    EXPECT_EQ(got.pXmpDesc, walked.pXmpDesc);
    EXPECT_EQ(got.pDcDesc, walked.pDcDesc);
    EXPECT_EQ(got.pPdfDesc, walked.pPdfDesc);
    EXPECT_EQ(got.pXmpMMDesc, walked.pXmpMMDesc);
    EXPECT_EQ(got.pPdfaIdDesc, walked.pPdfaIdDesc);
    for (int i = 0; i < MetadataNodesToSet::kEntryCount; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got.entries[i].pNode, walked.entries[i].pNode);
      EXPECT_EQ(got.entries[i].pDesc, walked.entries[i].pDesc);
      EXPECT_EQ(got.entries[i].name, walked.entries[i].name);
    }
    EXPECT_TRUE(got.bHasPdfaId);
    EXPECT_EQ(got.partChar, L'2');
    EXPECT_EQ(got.conformanceChar, L'B');
    EXPECT_NE(got.pPdfaIdDesc, nullptr);
    EXPECT_NE(got.entries[MetadataNodesToSet::eFormat].pNode, nullptr);
    // The producer is written as an attribute, so it has no element of its own and its slot points
    // at the description that carries it. Properties written as elements, such as the format, have
    // a node of their own.
    EXPECT_EQ(got.entries[MetadataNodesToSet::eProducer].pNode, got.pPdfDesc);
  }
  EXPECT_NE(first.m_templateNodes.pRDF, second.m_templateNodes.pRDF);
}

// What `helper` writes from its template into the document's metadata
// stream (a new one when the document has none): the stream's bytes.
std::string WrittenFromTemplate(TestDocument& doc, CMetadataHelperBase& helper) {
  // Failures come back as text instead of stopping the test, so they appear in the comparison of
  // the caller. The entry is resolved only after the write, because the write may have given the
  // document a new stream.
  if (helper.ApplyMetadataObject(doc.MetadataEntry(), 0, false) == nullptr) return "<nothing written>";
  CPdfStreamObj* stream = PdfItemCast<CPdfStreamObj>(doc.db.Resolve(doc.MetadataEntry()));
  return stream ? stream->GetDecodedBytes() : "<no stream>";
}

TEST(MetadataLoadTemplate, TemplateCopiedOnFirstUseIsTheOneOfConstruction) {
  // The editing constructor copies the template only when the document has
  // no packet that loads; a helper that copies it later still writes the
  // template as the file was when the helper was made, byte for byte what a
  // helper that copied it at once writes. A helper made after the file
  // changed reads the new one.
  TempDir dir;
  const std::string templateBytes =
      pdfxmp_test::ReadFileBytes(std::string(PDFXMP_RESOURCES_DIR) + "/metadata.xml");
  ASSERT_FALSE(templateBytes.empty());
  const std::string changedBytes =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"r\">"
      "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"><pdf:Producer>changed</pdf:Producer></rdf:Description>"
      "</rdf:RDF></x:xmpmeta>";
  const std::string changedWritten =
      pdfxmp_test::WrittenPacket("\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n  <rdf:RDF xmlns:rdf=\"r\">\n"
                                 "    <rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
                                 "      <pdf:Producer>changed</pdf:Producer>\n    </rdf:Description>\n"
                                 "  </rdf:RDF>\n</x:xmpmeta>\n");
  const std::string path = dir.Write("metadata.xml", templateBytes);
  pdfxmp_test::ScopedEnv env("PDFXMP_RESOURCES", dir.path());
  struct Row {
    const char* label;
    const char* packet;  // null: no metadata stream
    bool copiedAtConstruction;
  } rows[] = {
      {"no packet", nullptr, true},
      {"packet that is not well-formed", "<x:xmpmeta><rdf:RDF></x:xmpmeta>", true},
      {"packet that loads", pdfxmp_test::kMinimalXmp, false},
  };
  // Each version of the file gets its own modification time. The first row uses 1000000001 for the
  // template and 1000000002 for the changed file, the next row continues with 1000000003. Without
  // this, a quick rewrite could look unchanged to the cache.
  long long second = 1000000000;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    // The previous row left the changed text in the file, so the original template has to be
    // restored first.
    dir.Write("metadata.xml", templateBytes);
    struct timespec times[2] = {{0, UTIME_OMIT}, {++second, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    auto makeDocument = [&r](TestDocument& doc) {
      if (r.packet != nullptr) doc.SetMetadataStream(WrapPacket(r.packet));
    };
    // The reference: a helper that copies the template as it is constructed.
    TestDocument referenceDoc;
    makeDocument(referenceDoc);
    CRecordingHelper reference(&referenceDoc.db, nullptr, ePDFA1b);
    ASSERT_NE(reference.m_pTemplateDoc, nullptr);
    // The reference helper was built without an item and has read nothing. It loads the same
    // packet here so that both helpers write from the same starting point.
    if (r.packet != nullptr) reference.LoadMetaData(referenceDoc.MetadataEntry());
    const std::string expected = WrittenFromTemplate(referenceDoc, reference);

    TestDocument doc;
    makeDocument(doc);
    CRecordingHelper helper(&doc.db, true);
    // The member is read directly because asking for the template through its getter could itself
    // cause the copy that is being checked for.
    EXPECT_EQ(helper.m_pTemplateDoc != nullptr, r.copiedAtConstruction);
    EXPECT_EQ(helper.m_pMetadataDoc != nullptr, !r.copiedAtConstruction);

    // The file changes before the helper first uses its template.
    dir.Write("metadata.xml", changedBytes);
    times[1].tv_sec = ++second;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    // The file already holds the changed text. Equal bytes show that the late copy is made from
    // the template as it was at construction and not from a new read of the path.
    EXPECT_EQ(WrittenFromTemplate(doc, helper), expected);

    TestDocument laterDoc;
    makeDocument(laterDoc);
    CRecordingHelper later(&laterDoc.db, true);
    EXPECT_EQ(WrittenFromTemplate(laterDoc, later), changedWritten);
    ASSERT_NE(later.GetTemplateSchemasDoc(), nullptr);
    EXPECT_NE(later.GetTemplateMetadataFields()->entries[MetadataNodesToSet::eProducer].pNode, nullptr);
  }
}

// CMetadataHelperBaseEx is used directly here: right after construction it has no template copy,
// and it puts the part and conformance of its mode into the copy it makes. For ePDFA2u the written
// packet must contain part 2 and conformance U.
TEST(MetadataLoadTemplate, ValidatingHelperCopiesTheTemplateOfConstructionForItsMode) {
  // The validating helper copies the template when it first uses it, with
  // the PDF/A identification of its mode, as the file was when the helper
  // was made: byte for byte what a helper that copied it at once writes.
  TempDir dir;
  const std::string templateBytes =
      pdfxmp_test::ReadFileBytes(std::string(PDFXMP_RESOURCES_DIR) + "/metadata.xml");
  ASSERT_FALSE(templateBytes.empty());
  const std::string path = dir.Write("metadata.xml", templateBytes);
  pdfxmp_test::ScopedEnv env("PDFXMP_RESOURCES", dir.path());
  struct Row {
    eFileValidationMode mode;
    const char* part;
    const char* conformance;
  } rows[] = {{ePDFA1b, "<pdfaid:part>1</pdfaid:part>", "<pdfaid:conformance>B</pdfaid:conformance>"},
              {ePDFA2u, "<pdfaid:part>2</pdfaid:part>", "<pdfaid:conformance>U</pdfaid:conformance>"},
              {ePDFA3a, "<pdfaid:part>3</pdfaid:part>", "<pdfaid:conformance>A</pdfaid:conformance>"}};
  long long second = 2000000000;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.part);
    dir.Write("metadata.xml", templateBytes);
    struct timespec times[2] = {{0, UTIME_OMIT}, {++second, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    TestDocument referenceDoc;
    CMetadataHelperBaseEx reference(&referenceDoc.db, nullptr, r.mode);
    // Asking for the template makes the reference helper copy it now, while the file still has its
    // original text.
    ASSERT_NE(reference.GetTemplateSchemasDoc(), nullptr);
    const std::string expected = WrittenFromTemplate(referenceDoc, reference);
    EXPECT_NE(expected.find(r.part), std::string::npos) << expected;
    EXPECT_NE(expected.find(r.conformance), std::string::npos) << expected;

    TestDocument doc;
    CMetadataHelperBaseEx helper(&doc.db, nullptr, r.mode);
    EXPECT_EQ(helper.m_pTemplateDoc, nullptr);
    // A helper whose first use of the template is the write-back on
    // destruction writes the same packet.
    TestDocument destroyedDoc;
    {
      // With the modified flag set, the destructor writes the packet. That is the first use of the
      // template in this helper, so the copy is made during destruction. The document is declared
      // outside the block because it has to receive the stream.
      CMetadataHelperBaseEx destroyed(&destroyedDoc.db, nullptr, r.mode);
      destroyed.m_bModified = true;
    }
    // The file changes before the helper first uses its template.
    dir.Write("metadata.xml", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
    times[1].tv_sec = ++second;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(WrittenFromTemplate(doc, helper), expected);
    // The helper is gone by now, so the result is read straight from the stream its destructor put
    // into the document.
    CPdfStreamObj* written = PdfItemCast<CPdfStreamObj>(destroyedDoc.db.Resolve(destroyedDoc.MetadataEntry()));
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->GetDecodedBytes(), expected);
  }
}

TEST(MetadataLoadTemplate, TemplatePathAtBufferLimit) {
  // The resources directory and the template path share one buffer of 1040
  // characters with the terminator: a path of 1039 characters still fits,
  // one of 1040 does not, and the helper then goes on without a template.
  const std::string name = "/metadata.xml";
  const std::string templateBytes =
      pdfxmp_test::ReadFileBytes(std::string(PDFXMP_RESOURCES_DIR) + "/metadata.xml");
  ASSERT_FALSE(templateBytes.empty());
  struct Row {
    size_t pathLength;
    bool loaded;
  } rows[] = {{1039, true}, {1040, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.pathLength);
    TempDir base;
    // Nest directories (each name well below the file-system limit) until
    // the directory has the wanted length.
    const size_t dirLength = r.pathLength - name.size();
    std::string dir = base.path();
    std::vector<std::string> made;
    while (dir.size() < dirLength) {
      // One character of the remaining length goes to the slash. From a base of 30 characters,
      // four components of 200 reach 834; the last 192 are a slash and 191 letters, which gives
      // 1026. If exactly one character were left, there would be no room for a name, and the check
      // below stops the test.
      const size_t component = std::min<size_t>(200, dirLength - dir.size() - 1);
      ASSERT_GT(component, 0u);
      dir += "/" + std::string(component, 'd');
      ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
      made.push_back(dir);
    }
    ASSERT_EQ(dir.size(), dirLength);
    const std::string file = dir + name;
    std::ofstream(file, std::ios::binary) << templateBytes;
    {
      pdfxmp_test::ScopedEnv env("PDFXMP_RESOURCES", dir);
      TestDocument doc;
      CRecordingHelper helper(&doc.db, nullptr, ePDFA1b);
      EXPECT_EQ(helper.GetTemplateSchemasDoc() != nullptr, r.loaded);
      EXPECT_EQ(helper.GetTemplateMetadataFields()->pRDF != nullptr, r.loaded);
    }
    // This file was not created through TempDir::Write, so it has to be removed here. The
    // directories follow from the innermost outwards, as rmdir needs each to be empty; the base
    // directory is left to its own destructor.
    std::remove(file.c_str());
    for (auto it = made.rbegin(); it != made.rend(); ++it) rmdir(it->c_str());
  }
}

// --- Destruction -----------------------------------------------------------------------------

TEST(MetadataLoadDestroy, ModifiedPacketIsWrittenBack) {
  TestDocument doc;
  doc.SetMetadataStream(WrapPacket(pdfxmp_test::kMinimalXmp), eStreamReadThroughContent);
  {
    CRecordingHelper helper(&doc.db, true);
    std::wstring title = L"Changed in place";
    // The title is changed in the parsed tree only; the stream still has the old text. Setting the
    // flag below is what makes the destructor write the tree back, and the test sets it by hand.
    helper.SetTitle(&helper.m_metadataNodes, title);
    helper.m_bModified = true;
  }
  CRecordingHelper reader(&doc.db, true);
  EXPECT_EQ(Title(reader), L"Changed in place");
}

TEST(MetadataLoadDestroy, UnmodifiedPacketIsLeftAlone) {
  TestDocument doc;
  const std::string packet = WrapPacket(pdfxmp_test::kMinimalXmp);
  CPdfStreamObj* stream = doc.SetMetadataStream(packet);
  {
    CRecordingHelper helper(&doc.db, true);
    std::wstring title = L"Not written";
    helper.SetTitle(&helper.m_metadataNodes, title);
  }
  // The tree was edited just as in the test above, but the flag was left unset. The stream must be
  // identical byte for byte, so the packet may not even be rewritten with equal content.
  EXPECT_EQ(stream->GetDecodedBytes(), packet);
}

// --- Issue channel ------------------------------------------------------------------------------

TEST(MetadataLoadIssues, BaseChannelConsentsToEverything) {
  TestDocument doc;
  // The plain base class is used here because its channel has no recorder behind it. Each of the
  // four calls returns true, which stands for consent, whatever the severity and arguments.
  CMetadataHelperBase base(&doc.db, nullptr, ePDFA1b);
  EXPECT_TRUE(base._WriteIssue(2, ids::V_MetaObjectCorrect, ids::PDFA_LOG_MSG_WrongReference, nullptr, nullptr));
  EXPECT_TRUE(base._WriteIssue1(1, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_NotUTF8, L"x", nullptr,
                                nullptr));
  EXPECT_TRUE(base._WriteIssue2(2, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_IncorrectValue, L"a", L"",
                                nullptr, nullptr));
  EXPECT_TRUE(base._WriteIssue3(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_WrongStructure, L"a", L"b",
                                L"c", L"d", L"e"));
  // A base helper loading a broken stream reports into the void.
  doc.SetMetadataEntry(new CPdfDictionary);
  EXPECT_FALSE(base.LoadMetaData(doc.MetadataEntry()));
}

TEST(MetadataLoadIssues, RecordingHostAnswersPerMessage) {
  TestDocument doc;
  CRecordingHelper helper(&doc.db, nullptr, ePDFA1b);
  helper.Refuse(ids::PDFA_LOG_MSG_Metadata_HasFilter);
  // The calls go through a reference to the base class, the way the loading code reaches the
  // channel, so the test covers the overrides of the recording helper.
  CMetadataHelperBase& channel = helper;
  EXPECT_FALSE(channel._WriteIssue(1, ids::V_MetaObjectCorrect, ids::PDFA_LOG_MSG_Metadata_HasFilter, nullptr,
                                   nullptr));
  EXPECT_TRUE(channel._WriteIssue2(2, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_IncorrectValue, L"a", L"",
                                   nullptr, nullptr));
  // Both calls are in the list, in order, including the refused one: the answer to the caller and
  // the recording are independent. The second entry has all four arguments of _WriteIssue2, with
  // the empty string kept as it was passed.
  EXPECT_EQ(helper.findings,
            (Findings{HasFilter(1), Issue(2, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_IncorrectValue,
                                          {L"a", L"", nullptr, nullptr})}));
  // Null and empty arguments stay apart.
  EXPECT_NE(helper.findings[1], Issue(2, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_IncorrectValue,
                                      {L"a", nullptr, nullptr, nullptr}));
}

}  // namespace
