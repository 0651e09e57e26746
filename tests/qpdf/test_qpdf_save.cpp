// Writing documents back with the host over qpdf: only what the library
// changed or created is written, the file is replaced in one step, and
// signed documents are refused.
#include <gtest/gtest.h>

#include <qpdf/QPDFWriter.hh>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "folder_test_support.h"
#include "metadata_test_support.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"
#include "pdfxmp/host/pdf/PdfObjectDataBase.h"
#include "pdfxmp/host/pdf/PdfObjects.h"
#include "pdfxmp/host/qpdf/QpdfDocument.h"
#include "pdfxmp/host/qpdf/QpdfObjectDataBase_internal.h"
#include "qpdf_test_support.h"

namespace {

using pdfxmp::QpdfDocument;
using namespace qpdf_test;

// A null record gives null, so the result of a lookup can be passed straight in and one ASSERT_NE
// at the caller covers a missing record too.
CPdfDictionary* DictionaryOf(CPdfIndirectObject* record) {
  return record != nullptr ? PdfItemCast<CPdfDictionary>(record->GetDirectValue()) : nullptr;
}

// The check is an EXPECT because gtest's ASSERT macros can only be used in functions returning
// void. A failed open therefore still returns null, and each caller has to test the pointer before
// using it.
std::unique_ptr<QpdfDocument> OpenOrFail(const std::string& path, const std::string& password = "") {
  std::string error;
  auto doc = QpdfDocument::Open(path, password, &error);
  EXPECT_NE(doc, nullptr) << path << ": " << error;
  return doc;
}



// qpdf hands the keys out as a sorted set, so expected lists must be in alphabetical order, with
// the leading slash: /Length, /Subtype, /Type.
std::vector<std::string> Keys(QPDFObjectHandle dictionary) {
  std::vector<std::string> keys;
  for (const std::string& k : dictionary.getKeys()) keys.push_back(k);
  return keys;
}

// Opens `in`, runs a fixing synchronisation, saves to `out` and reads the
// result back with qpdf; null (with a failure recorded) when a step fails.
std::unique_ptr<QPDF> SyncAndSave(const std::string& in, const std::string& out, const std::string& password = "") {
  auto doc = OpenOrFail(in, password);
  if (doc == nullptr) return nullptr;
  std::string error;
  // The || stops at the first failure: when the synchronisation returns false nothing is saved,
  // and the message below then ends with an empty error, since only Save fills it.
  if (!SyncMetadataDocInfo(doc->Database(), false) || !doc->Save(out, &error)) {
    ADD_FAILURE() << "sync and save of " << in << " failed: " << error;
    return nullptr;
  }
  // The result is read from the file on disk and not from the open document, with the password of
  // the input, so an encrypted input must yield an output that opens with the same one.
  return Load(out, password);
}

// Fixed clock and identifiers for the synchronisations of these tests.
class QpdfSave : public ::testing::Test {
 protected:
  // The expected dates in these tests, D:20240601123456Z, come from this clock; without it each
  // synchronisation would write a different time.
  void SetUp() override { pdfxmp_test::UseFixedClockAndUuids(); }
  void TearDown() override { pdfxmp_test::RestoreClockAndUuids(); }
  // gtest builds a new fixture object for every test, so tests can reuse names such as in.pdf and
  // out.pdf without seeing each other's files.
  TempDir dir;
};

// catalog 1, pages 2, Info 3 with numbers written with trailing zeros, so
// that any rewrite of an untouched value shows.
std::string SampleText() {
  // /Nested pairs an entry that a test changes with one it leaves alone, which shows whether
  // changing one entry of a direct dictionary disturbs its neighbour.
  return PdfText({"<< /Type /Catalog /Pages 2 0 R /X 0.50 /Nested << /Keep 1.250 /Change (a) >> >>",
                  "<< /Type /Pages /Kids [] /Count 0 >>", "<< /Title (Old) /Custom (keep) /Num 3.10 >>"},
                 "/Root 1 0 R /Info 3 0 R");
}

TEST_F(QpdfSave, OnlyWhatTheLibraryChangedIsWritten) {
  const std::string in = dir.File("in.pdf");
  const std::string out = dir.File("out.pdf");
  WriteBytes(in, SampleText());
  auto doc = OpenOrFail(in);
  ASSERT_NE(doc, nullptr);
  IPdfObjectDataBase* db = doc->Database();
  CPdfDictionary* catalog = DictionaryOf(db->GetCatalog());
  // Info is reached in two steps, from the trailer's reference to the record and from there to the
  // dictionary, while the catalog's record is available directly.
  CPdfDictionary* info = DictionaryOf(db->GetObjectByReference(db->GetInfoReference()));
  ASSERT_NE(catalog, nullptr);
  ASSERT_NE(info, nullptr);
  // Looking up the catalog and Info must not count as a change, so the flag is checked before the
  // first edit.
  EXPECT_FALSE(doc->HasChanges());

  // A UTF-16BE title with its mark, written in place; a changed entry of a
  // direct dictionary; a new metadata stream linked from the catalog.
  const std::string title("\xFE\xFF\x00T\x00\xE9\x04\x10", 8);
  // The length 8 is passed to the string because the text contains zero bytes, at which a plain C
  // string would end: FE FF is the mark, then 00 54, 00 E9 and 04 10 are three characters of two
  // bytes each.
  PdfItemCast<CPdfStringObject>(info->GetDictionaryItem("Title"))->SetValue(title);
  PdfItemCast<CPdfDictionary>(catalog->GetDictionaryItem("Nested"))
      ->AddDictionaryItem("Change", CPdfStringObject("b"));
  // The record has to exist before anything can refer to it: first the new object, then its value,
  // then the reference placed in the catalog.
  CPdfIndirectObject* record = db->NewObject();
  ASSERT_NE(record, nullptr);
  auto* dict = new CPdfDictionary;
  // No /Length is set here, yet the saved stream has one, as the key list checked further down
  // shows.
  dict->AddDictionaryItem("Subtype", CPdfNamedObject("XML"));
  dict->AddDictionaryItem("Type", CPdfNamedObject("Metadata"));
  record->SetDirectValue(new CPdfStreamObj(dict, db, "packet bytes"));
  // qpdf writes only objects that can be reached from the trailer, so without this entry the new
  // stream would not be in the output at all.
  catalog->AddDictionaryItem("Metadata", db->GetReference(record));
  EXPECT_TRUE(doc->HasChanges());

  std::string error;
  ASSERT_TRUE(doc->Save(out, &error)) << error;
  // Saving does not reset the flag: it tells that the document differs from what was opened, not
  // that something is still unsaved.
  EXPECT_TRUE(doc->HasChanges());

  auto saved = Load(out);
  QPDFObjectHandle root = saved->getRoot();
  // unparse gives the number as it stands in the file. A value that had been turned into a number
  // and formatted anew could come out as 0.5.
  EXPECT_EQ(root.getKey("/X").unparse(), "0.50");
  EXPECT_EQ(root.getKey("/Nested").unparse(), "<< /Change (b) /Keep 1.250 >>");
  QPDFObjectHandle savedInfo = saved->getTrailer().getKey("/Info");
  // getStringValue returns the raw bytes of the string, so the mark and the zero bytes are
  // compared as well, with no conversion to UTF-8.
  EXPECT_EQ(savedInfo.getKey("/Title").getStringValue(), title);
  EXPECT_EQ(savedInfo.getKey("/Custom").getStringValue(), "keep");
  EXPECT_EQ(savedInfo.getKey("/Num").unparse(), "3.10");
  QPDFObjectHandle metadata = root.getKey("/Metadata");
  ASSERT_TRUE(metadata.isStream());
  EXPECT_EQ(Keys(metadata.getDict()), (std::vector<std::string>{"/Length", "/Subtype", "/Type"}));
  // Raw data is compared, before any filter is undone, so equality also shows that the packet was
  // stored as plain bytes.
  EXPECT_EQ(Bytes(metadata.getRawStreamData()), "packet bytes");
  EXPECT_EQ(QpdfCheck(out), 0);
}

TEST_F(QpdfSave, AnUntouchedDocumentIsRewrittenWithoutDifferences) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus at " << CorpusDir();
  const CorpusFile file = CorpusEntry("bfo-pdfa2-6-1-5-t01-pass");
  ASSERT_FALSE(file.path.empty());
  auto doc = OpenOrFail(file.path);
  ASSERT_NE(doc, nullptr);
  // Reading everything the library reads changes nothing.
  CMetadataHelperBase helper(doc->Database(), true);
  // Building the helper above reads the metadata through the same database; the flag must stay
  // false after that.
  EXPECT_FALSE(doc->HasChanges());
  const std::string out = dir.File("out.pdf");
  std::string error;
  ASSERT_TRUE(doc->Save(out, &error)) << error;
  auto before = Load(file.path);
  auto after = Load(out);
  AllowedChanges none;
  // With the list of Info keys emptied, a difference in Info is not excused either, unlike in the
  // comparisons made after a synchronisation.
  none.infoKeys.clear();
  GraphComparison comparison(*before, *after, none);
  // Comparing with an empty list, instead of testing for emptiness, makes gtest print the
  // differences found when this fails.
  EXPECT_EQ(comparison.Differences(), std::vector<std::string>());
  // The comparison leaves out the metadata stream's data: it is the same too.
  EXPECT_EQ(Bytes(after->getRoot().getKey("/Metadata").getRawStreamData()),
            Bytes(before->getRoot().getKey("/Metadata").getRawStreamData()));
}

TEST_F(QpdfSave, ANewInfoDictionaryIsRegisteredInTheTrailer) {
  const std::string in = dir.File("in.pdf");
  WriteBytes(in, PdfText({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}));
  auto doc = OpenOrFail(in);
  ASSERT_NE(doc, nullptr);
  IPdfObjectDataBase* db = doc->Database();
  // Without an /Info entry in the trailer the reference is null, so callers have to check it
  // before looking up the record.
  EXPECT_EQ(db->GetInfoReference(), nullptr);
  CPdfIndirectObject* record = db->NewObject();
  ASSERT_NE(record, nullptr);
  auto* info = new CPdfDictionary;
  info->AddDictionaryItem("Title", CPdfStringObject("New"));
  record->SetDirectValue(info);
  // Creating the record and giving it a value does not make it the document's Info; only this call
  // does, and the reference is non-null from then on.
  ASSERT_TRUE(db->SetInfo(record));
  ASSERT_NE(db->GetInfoReference(), nullptr);
  EXPECT_EQ(db->GetInfoReference()->GetObjectNumber(), record->GetObjectNumber());
  // A record of another database is refused.
  CPdfIndirectObject foreign(record->GetObjectNumber(), 0);
  // The foreign record carries the same object number as the accepted one, so a check by number
  // alone would let it through.
  EXPECT_FALSE(db->SetInfo(&foreign));
  const std::string out = dir.File("out.pdf");
  ASSERT_TRUE(doc->Save(out));
  auto saved = Load(out);
  // unparseResolved prints the dictionary itself; plain unparse would give only the reference,
  // whose number is up to the writer.
  EXPECT_EQ(saved->getTrailer().getKey("/Info").unparseResolved(), "<< /Title (New) >>");
}

TEST_F(QpdfSave, AStringObjectOfItsOwnIsWrittenInPlace) {
  const std::string in = dir.File("in.pdf");
  // Object 3 is Info, and its two entries both refer to object 4, the string. Changing the string
  // must therefore show under both keys.
  WriteBytes(in, PdfText({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                          "<< /Title 4 0 R /Subject 4 0 R >>", "(Shared)"},
                         "/Root 1 0 R /Info 3 0 R"));
  auto doc = OpenOrFail(in);
  ASSERT_NE(doc, nullptr);
  IPdfObjectDataBase* db = doc->Database();
  CPdfDictionary* info = DictionaryOf(db->GetObjectByReference(db->GetInfoReference()));
  ASSERT_NE(info, nullptr);
  // The entry holds a reference, so it is resolved first; the cast then applies to the string in
  // object 4.
  auto* title = PdfItemCast<CPdfStringObject>(db->GetDirectObject(info->GetDictionaryItem("Title")));
  ASSERT_NE(title, nullptr);
  // This changes the value of object 4 itself. Putting a new string under /Title instead would cut
  // the tie with /Subject.
  title->SetValue("Changed");
  const std::string out = dir.File("out.pdf");
  ASSERT_TRUE(doc->Save(out));
  auto saved = Load(out);
  QPDFObjectHandle savedInfo = saved->getTrailer().getKey("/Info");
  // Still one object, shared by both entries, with the new text.
  ASSERT_TRUE(savedInfo.getKey("/Title").isIndirect());
  // The two entries are compared with each other and not with number 4, because qpdf numbers the
  // objects anew when it writes.
  EXPECT_EQ(savedInfo.getKey("/Title").getObjGen(), savedInfo.getKey("/Subject").getObjGen());
  EXPECT_EQ(savedInfo.getKey("/Title").getStringValue(), "Changed");
}

TEST_F(QpdfSave, AnInfoDictionaryHeldInTheTrailerItselfIsUsed) {
  const std::string in = dir.File("in.pdf");
  WriteBytes(in, PdfText({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"},
                         "/Root 1 0 R /Info << /Title (Direct) /ModDate (D:20000101000000Z) >>"));
  auto doc = OpenOrFail(in);
  ASSERT_NE(doc, nullptr);
  IPdfObjectDataBase* db = doc->Database();
  // Although Info has no object number in this file, the database still gives a reference for it,
  // and the usual lookup finds the dictionary.
  CPdfDictionary* info = DictionaryOf(db->GetObjectByReference(db->GetInfoReference()));
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->GetDictionaryItem("Title")->IsEqual(CPdfStringObject("Direct")));
  ASSERT_TRUE(SyncMetadataDocInfo(db, false));
  const std::string out = dir.File("out.pdf");
  ASSERT_TRUE(doc->Save(out));
  auto saved = Load(out);
  QPDFObjectHandle savedInfo = saved->getTrailer().getKey("/Info");
  // The synchronised Info leaves the trailer and becomes an object of its own. The title is
  // carried over, and the old /ModDate of the year 2000 gives way to the fixed clock's time.
  EXPECT_TRUE(savedInfo.isIndirect());
  EXPECT_EQ(savedInfo.getKey("/Title").getStringValue(), "Direct");
  EXPECT_EQ(savedInfo.getKey("/ModDate").getStringValue(), "D:20240601123456Z");
}

TEST_F(QpdfSave, ARewrittenStreamIsWrittenUnfiltered) {
  const std::string in = dir.File("in.pdf");
  {
    // The inner block destroys the qpdf object that built the input before the document under test
    // opens the file.
    auto built = NewPdf();
    AddMetadata(*built, Deflate("old packet"), QPDFObjectHandle::newName("/FlateDecode"));
    WritePdf(*built, in);
  }
  auto doc = OpenOrFail(in);
  ASSERT_NE(doc, nullptr);
  IPdfObjectDataBase* db = doc->Database();
  CPdfDictionary* catalog = DictionaryOf(db->GetCatalog());
  auto* stream = PdfItemCast<CPdfStreamObj>(db->Resolve(catalog->GetDictionaryItem("Metadata")));
  ASSERT_NE(stream, nullptr);
  // The content is read through its filter here, which proves that the input really was compressed
  // before it is replaced.
  EXPECT_EQ(stream->GetDecodedBytes(), "old packet");
  stream->resetStream();
  stream->setStreamData(std::string("new packet"));
  stream->updateStream();
  stream->setStreamContent(eStreamContentFinal);
  const std::string out = dir.File("out.pdf");
  ASSERT_TRUE(doc->Save(out));
  auto saved = Load(out);
  QPDFObjectHandle metadata = saved->getRoot().getKey("/Metadata");
  // /Filter must be gone from the dictionary. If /FlateDecode stayed beside the plain bytes, a
  // reader would try to inflate "new packet" and fail.
  EXPECT_EQ(Keys(metadata.getDict()), (std::vector<std::string>{"/Length", "/Subtype", "/Type"}));
  EXPECT_EQ(Bytes(metadata.getRawStreamData()), "new packet");
}

TEST_F(QpdfSave, AStreamWhoseContentWasNotReadIsNeverOverwritten) {
  const std::string in = dir.File("in.pdf");
  const std::string out = dir.File("out.pdf");
  // The metadata stream names a filter whose data the library cannot decode, so its three bytes
  // are never seen as a packet.
  WriteBytes(in, PdfText({"<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                          "<< /Type /Metadata /Subtype /XML /Length 3 /Filter /JBIG2Decode >>\n"
                          "stream\nabc\nendstream"}));
  // An output that already exists makes it visible whether a refused save touches the target.
  WriteBytes(out, "previous output");
  auto doc = OpenOrFail(in);
  ASSERT_NE(doc, nullptr);
  // The synchronisation itself succeeds; the unread stream is noticed only by Save, so its result
  // must be checked even after a successful synchronisation.
  EXPECT_TRUE(SyncMetadataDocInfo(doc->Database(), false));
  std::string error;
  EXPECT_FALSE(doc->Save(out, &error));
  EXPECT_EQ(error, "object 3 0 is not rewritten: its stream data cannot be decoded: its filter is not supported");
  EXPECT_EQ(ReadBytes(out), "previous output");
  // The folder listing also shows that the refused save left no temporary file behind.
  EXPECT_EQ(pdfxmp_test::FolderEntries(dir.Path()), (std::vector<std::string>{"in.pdf", "out.pdf"}));
}

TEST_F(QpdfSave, SyncUpdatesPieceInfoLastModified) {
  const std::string in = dir.File("in.pdf");
  // Two /LastModified dates are present, one directly in /PieceInfo and one in the dictionary of
  // /App, so that the test can tell which of them is updated.
  WriteBytes(in, PdfText({"<< /Type /Catalog /Pages 2 0 R /PieceInfo << /LastModified (D:20000101000000Z) "
                          "/App << /Private (data) /LastModified (D:19990101000000Z) >> >> >>",
                          "<< /Type /Pages /Kids [] /Count 0 >>", "<< /Title (T) /ModDate (D:20000101000000Z) >>"},
                         "/Root 1 0 R /Info 3 0 R"));
  auto saved = SyncAndSave(in, dir.File("out.pdf"));
  ASSERT_NE(saved, nullptr);
  QPDFObjectHandle info = saved->getTrailer().getKey("/Info");
  // The fixed clock's time, in Info and in PieceInfo (but not in the
  // application's own dictionary).
  EXPECT_EQ(info.getKey("/ModDate").getStringValue(), "D:20240601123456Z");
  // qpdf prints dictionary keys in sorted order, which is why /App comes first here although the
  // input has /LastModified first.
  EXPECT_EQ(saved->getRoot().getKey("/PieceInfo").unparse(),
            "<< /App << /LastModified (D:19990101000000Z) /Private (data) >> /LastModified (D:20240601123456Z) >>");
}

TEST_F(QpdfSave, SignedDocumentsAreNotRewritten) {
  const std::string pages = "<< /Type /Pages /Kids [] /Count 0 >>";
  // Each row is a complete set of objects, numbered from 1 in list order, with the expected
  // verdict. Three rows are signed in different ways: through /Perms, through /SigFlags, and
  // through a /Sig field below a parent that has no /FT. The last row's fields 3 and 4 name each
  // other as kids, so the search must end by itself.
  const struct {
    const char* name;
    std::vector<std::string> objects;
    bool isSigned;
  } rows[] = {
      {"perms", {"<< /Type /Catalog /Pages 2 0 R /Perms << /DocMDP 3 0 R >> >>", pages, "<< /Type /Sig >>"}, true},
      {"sigflags", {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /SigFlags 3 >> >>", pages}, true},
      {"signature field among kids",
       {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R] >> >>", pages,
        "<< /T (parent) /Kids [4 0 R] >>", "<< /T (sig) /FT /Sig /Parent 3 0 R >>"},
       true},
      {"text field only",
       {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R] /SigFlags 0 >> >>", pages,
        "<< /T (name) /FT /Tx >>"},
       false},
      {"looping kids",
       {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R] >> >>", pages, "<< /T (a) /Kids [4 0 R] >>",
        "<< /T (b) /Kids [3 0 R] >>"},
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string in = dir.File("in.pdf");
    const std::string out = dir.File("out.pdf");
    WriteBytes(in, PdfText(row.objects));
    auto doc = OpenOrFail(in);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->IsSigned(), row.isSigned);
    // An unsigned document must leave the error string empty, so one expected text serves both
    // outcomes.
    const std::string refusal = row.isSigned ? "the document is signed: rewriting it would invalidate its "
                                               "signatures (incremental saving is not supported)"
                                             : "";
    std::string error;
    EXPECT_EQ(doc->Save(out, &error), !row.isSigned);
    EXPECT_EQ(error, refusal);
    EXPECT_EQ(FileExists(out), !row.isSigned);
    // Into memory alike: nothing written there either.
    std::string bytes, memoryError;
    // The refusal applies to both ways of saving, with the same message, and the buffer stays
    // empty just as no file appears on disk.
    EXPECT_EQ(doc->SaveToMemory(bytes, &memoryError), !row.isSigned);
    EXPECT_EQ(memoryError, refusal);
    EXPECT_EQ(bytes.empty(), row.isSigned);
    // All rows share one output path. Without the removal, a file written for an unsigned row
    // would still be there when a later signed row checks that none exists.
    std::remove(out.c_str());
  }
}

TEST_F(QpdfSave, AFieldTreeTooLargeToSearchCountsAsSigned) {
  // Fields are searched from the end of the list; the signature field is
  // the first, so it is found only when every field is visited.
  const struct {
    // The rows sit on both sides of the limit. With exactly kMaxVisitedFields fields the answer is
    // exact, signed or not; with one more the search gives up and the document counts as signed
    // although it has only text fields.
    size_t fields;
    bool signatureField;
    bool isSigned;
  } rows[] = {
      {pdfxmp::kMaxVisitedFields, true, true},
      {pdfxmp::kMaxVisitedFields, false, false},
      {pdfxmp::kMaxVisitedFields + 1, false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.fields) + (row.signatureField ? " with signature" : ""));
    std::string fields = row.signatureField ? "<< /FT /Sig >>" : "<< /FT /Tx >>";
    // Counting starts at 1 because the first field is already in the string, so the array ends up
    // with row.fields entries.
    for (size_t i = 1; i < row.fields; ++i) fields += "<< /FT /Tx >>";
    const std::string in = dir.File("fields.pdf");
    WriteBytes(in, PdfText({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] >> >>",
                            "<< /Type /Pages /Kids [] /Count 0 >>"}));
    auto doc = OpenOrFail(in);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->IsSigned(), row.isSigned);
  }
}

TEST_F(QpdfSave, SignedCorpusFilesAreRefused) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus at " << CorpusDir();
  for (const char* id : {"vp-2b-6-1-12-t01-pass-a", "vp-2b-6-1-12-t01-fail-a", "vp-2b-6-1-12-t02-fail-c",
                         "vp-1b-6-9-t01-fail-b"}) {
    SCOPED_TRACE(id);
    const CorpusFile file = CorpusEntry(id);
    ASSERT_FALSE(file.path.empty());
    auto doc = OpenOrFail(file.path);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->IsSigned());
    // The result is ignored on purpose: whatever the synchronisation did, the save after it has to
    // be refused.
    SyncMetadataDocInfo(doc->Database(), false);
    std::string error;
    EXPECT_FALSE(doc->Save(dir.File("out.pdf"), &error));
    // Only the opening words are compared: "the document is signed" is 22 characters long.
    EXPECT_EQ(error.compare(0, 22, "the document is signed"), 0) << error;
    EXPECT_FALSE(FileExists(dir.File("out.pdf")));
  }
}

TEST_F(QpdfSave, SavingInPlaceReplacesTheFile) {
  const std::string path = dir.File("doc.pdf");
  WriteBytes(path, SampleText());
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  auto doc = OpenOrFail(path);
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(SyncMetadataDocInfo(doc->Database(), false));
  std::string error;
  ASSERT_TRUE(doc->Save(path, &error)) << error;
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  // Different inode numbers show that a new file took over the name. Had the old file been
  // overwritten, the number would be the same; and since the new file is complete before the old
  // one is replaced, both exist at once and cannot share a number.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(pdfxmp_test::FolderEntries(dir.Path()), std::vector<std::string>{"doc.pdf"});
  auto saved = Load(path);
  EXPECT_TRUE(saved->getRoot().getKey("/Metadata").isStream());
  EXPECT_EQ(saved->getTrailer().getKey("/Info").getKey("/Title").getStringValue(), "Old");
  // The document still reads from the file it opened and saves again.
  ASSERT_TRUE(doc->Save(path, &error)) << error;
}

TEST_F(QpdfSave, WriteFailuresAreReported) {
  const std::string in = dir.File("in.pdf");
  WriteBytes(in, SampleText());
  auto doc = OpenOrFail(in);
  ASSERT_NE(doc, nullptr);
  // The rows cover a folder that does not exist, a target that is itself a folder, and an empty
  // name. One open document serves all three, so a failed save must not prevent the next attempt.
  const struct {
    std::string path;
    std::string error;
  } rows[] = {
      {dir.File("missing/out.pdf"),
       "cannot create a temporary file in " + dir.File("missing") + ": No such file or directory"},
      {dir.Path(), "not a regular file: " + dir.Path()},
      {"", "empty file name"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    std::string error;
    EXPECT_FALSE(doc->Save(row.path, &error));
    EXPECT_EQ(error, row.error);
  }
  EXPECT_EQ(pdfxmp_test::FolderEntries(dir.Path()), std::vector<std::string>{"in.pdf"});
}

TEST_F(QpdfSave, EncryptionIsKept) {
  const std::string in = dir.File("in.pdf");
  {
    auto built = NewPdf();
    built->getTrailer().replaceKey("/Info", built->makeIndirectObject(QPDFObjectHandle::parse("<< /Title (T) >>")));
    WritePdf(*built, in, [](QPDFWriter& w) {
      w.setStaticID(false);
      // The user password is not empty, so the file cannot be opened without one. The last two
      // flags encrypt the metadata as well and select AES.
      w.setR4EncryptionParametersInsecure("user", "owner", true, true, true, true, true, true, qpdf_r3p_full, true,
                                          true);
    });
  }
  const std::string out = dir.File("out.pdf");
  // The password serves twice, to open the input and to read the output back, so a non-null result
  // already shows that the user password still works.
  auto saved = SyncAndSave(in, out, "user");
  ASSERT_NE(saved, nullptr);
  std::string openError;
  // An output saved without encryption would open here with the empty password; the null result
  // rules that out.
  EXPECT_EQ(QpdfDocument::Open(out, "", &openError), nullptr);
  EXPECT_EQ(openError, "the file is encrypted and needs a password");
  EXPECT_TRUE(saved->isEncrypted());
  EXPECT_EQ(saved->getTrailer().getKey("/Info").getKey("/Title").getStringValue(), "T");
  EXPECT_TRUE(saved->getRoot().getKey("/Metadata").isStream());
}


TEST_F(QpdfSave, ObjectStreamsAndTheVersionAreKept) {
  const std::string in = dir.File("in.pdf");
  {
    WriteBytes(dir.File("plain.pdf"), SampleText());
    auto plain = Load(dir.File("plain.pdf"));
    WritePdf(*plain, in, [](QPDFWriter& w) {
      w.setObjectStreamMode(qpdf_o_generate);
      // Object streams need PDF 1.5 or later, and qpdf turns them off when an earlier version is
      // forced, so the version chosen here has to be high enough for the line before it.
      w.forcePDFVersion("1.6");
    });
  }
  auto input = Load(in);
  // This makes sure the input has objects in object streams; otherwise the test would say nothing
  // about keeping them.
  ASSERT_GT(CompressedObjects(*input), 0u);
  auto saved = SyncAndSave(in, dir.File("out.pdf"));
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->getPDFVersion(), "1.6");
  EXPECT_GT(CompressedObjects(*saved), 0u);
  // The default set of allowed changes is used, because the synchronisation is expected to alter
  // some of the metadata; the rest of the two object graphs must agree.
  EXPECT_EQ(GraphComparison(*input, *saved).Differences(), std::vector<std::string>());
}

// catalog 1, pages 2, one page 3, Info 4: a document qpdf can linearize.
std::string OnePageText(const std::string& title) {
  // The title goes into a literal PDF string without escaping, so callers must not pass
  // backslashes or unbalanced parentheses.
  return PdfText({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>", "<< /Title (" + title + ") >>"},
                 "/Root 1 0 R /Info 4 0 R");
}

TEST_F(QpdfSave, ALinearizedInputIsWrittenLinearized) {
  const std::string plain = dir.File("plain.pdf");
  WriteBytes(plain, OnePageText("T"));
  const std::string linearized = dir.File("linearized.pdf");
  auto built = Load(plain);
  WritePdf(*built, linearized, [](QPDFWriter& w) { w.setLinearization(true); });
  // A linearized file whose page tree lost its pages (the same length, so
  // that it still counts as linearized): qpdf cannot linearize it again.
  std::string bytes = ReadBytes(linearized);
  // The search text is 7 characters long, so kids + 7 is the first byte after the bracket.
  // Everything up to the closing bracket becomes spaces: " 3 0 R ", for example, turns into 7
  // spaces. No byte moves, so the offsets in the cross-reference data and the file length recorded
  // for linearization still hold.
  const size_t kids = bytes.find("/Kids [");
  ASSERT_NE(kids, std::string::npos);
  const size_t kidsEnd = bytes.find(']', kids);
  bytes.replace(kids + 7, kidsEnd - kids - 7, std::string(kidsEnd - kids - 7, ' '));
  const std::string pageless = dir.File("pageless.pdf");
  WriteBytes(pageless, bytes);
  // The two flags tell whether the input is linearized and whether the output must be; dropped is
  // the reason reported when the first holds but not the second. A file that was never linearized
  // has nothing to drop, so its reason is empty.
  const struct {
    std::string in;
    bool linearized;
    bool written;
    std::string dropped;
  } rows[] = {{plain, false, false, ""},
              {linearized, true, true, ""},
              {pageless, true, false, "no pages found while calculating linearization data"}};
  // Saved to a file, and into memory from a document opened from memory.
  for (const auto& row : rows)
   for (const bool memory : {false, true}) {
    SCOPED_TRACE(row.in + (memory ? " in memory" : ""));
    // The premise of the row is checked first, above all for the pageless file, which must still
    // pass as linearized after its bytes were edited.
    ASSERT_EQ(Load(row.in)->isLinearized(), row.linearized);
    std::string error;
    auto doc = memory ? QpdfDocument::OpenMemory(ReadBytes(row.in), "-", "", &error) : OpenOrFail(row.in);
    ASSERT_NE(doc, nullptr) << error;
    ASSERT_TRUE(SyncMetadataDocInfo(doc->Database(), false));
    const std::string out = dir.File("out.pdf");
    if (memory) {
      std::string bytes;
      ASSERT_TRUE(doc->SaveToMemory(bytes, &error)) << error;
      WriteBytes(out, bytes);
    } else {
      // For the pageless input the save has to succeed as well: failing to linearize costs only
      // the linearization, not the output, and the reason is then available from
      // DroppedLinearization.
      ASSERT_TRUE(doc->Save(out, &error)) << error;
    }
    EXPECT_EQ(doc->DroppedLinearization(), row.dropped);
    auto saved = Load(out);
    EXPECT_TRUE(saved->getRoot().getKey("/Metadata").isStream());
    EXPECT_EQ(saved->isLinearized(), row.written);
    // The linearization data can only be checked in a file that has it, so the other rows skip
    // this.
    if (row.written) {
      EXPECT_TRUE(saved->checkLinearization());
    }
    EXPECT_EQ(QpdfCheck(out), 0);
  }
}

// The revisions of a file are its newest cross-reference section and the
// earlier ones its /Prev chain leads to; saving writes one, with the newest
// values.
TEST_F(QpdfSave, IncrementalUpdatesAreMergedIntoOneRevision) {
  // Objects 1 to 4 and the free entry 0 make /Size 5. Each update replaces object 4, the Info
  // dictionary, and keeps that size because no object is added.
  const std::string original = OnePageText("First");
  const std::string once = AppendUpdate(original, {{4, "<< /Title (Second) >>"}}, "/Root 1 0 R /Info 4 0 R /Size 5");
  const std::string twice = AppendUpdate(once, {{4, "<< /Title (Third) >>"}}, "/Root 1 0 R /Info 4 0 R /Size 5");
  WriteBytes(dir.File("plain.pdf"), original);
  auto plain = Load(dir.File("plain.pdf"));
  // A linearized file has two cross-reference sections joined by /Prev although it was written in
  // one go. It must count as one revision, and as two after a real update.
  WritePdf(*plain, dir.File("linearized.pdf"), [](QPDFWriter& w) { w.setLinearization(true); });
  const std::string linearized = ReadBytes(dir.File("linearized.pdf"));
  auto lin = Load(dir.File("linearized.pdf"));
  // qpdf numbers the objects anew when writing, so the numbers of Info and the catalog are read
  // from the result; 4 and 1 hold only for the original text.
  const QPDFObjGen linInfo = lin->getTrailer().getKey("/Info").getObjGen();
  const std::string linRoot = std::to_string(lin->getRoot().getObjectID());
  const std::string linUpdated =
      AppendUpdate(linearized, {{linInfo.getObj(), "<< /Title (Second) >>"}},
                   "/Root " + linRoot + " 0 R /Info " + std::to_string(linInfo.getObj()) + " 0 R /Size " +
                       std::to_string(lin->getTrailer().getKey("/Size").getIntValue()));
  // An update whose /Prev leads to a cross-reference stream.
  WritePdf(*plain, dir.File("streams.pdf"), [](QPDFWriter& w) { w.setObjectStreamMode(qpdf_o_generate); });
  // With object streams qpdf writes its cross-reference data as a stream, while the Info number
  // and the size for the update are again taken from the written file.
  auto streams = Load(dir.File("streams.pdf"));
  const int streamsInfo = streams->getTrailer().getKey("/Info").getObjectID();
  const std::string streamsUpdated = AppendUpdate(
      ReadBytes(dir.File("streams.pdf")), {{streamsInfo, "<< /Title (Second) >>"}},
      "/Root " + std::to_string(streams->getRoot().getObjectID()) + " 0 R /Info " + std::to_string(streamsInfo) +
          " 0 R /Size " + std::to_string(streams->getTrailer().getKey("/Size").getIntValue()));
  // A /Prev that leads nowhere, or back to its own section, is no history.
  std::string nowhere = original;
  // The 7 characters replaced are "/Size 5". They stand in the trailer, behind the cross-reference
  // table, so the longer text does not shift the table or the objects.
  nowhere.replace(nowhere.find("/Size 5"), 7, "/Size 5 /Prev 9");
  std::string selfPrev = original;
  // Ten characters lead past "startxref" and its line end to the offset, and stoul stops at the
  // first character that is not a digit. The offset stays right after the insertion below, which
  // happens behind the table.
  const std::string self = selfPrev.substr(selfPrev.rfind("startxref") + 10);
  selfPrev.replace(selfPrev.find("/Size 5"), 7, "/Size 5 /Prev " + std::to_string(std::stoul(self)));
  const struct {
    const char* name;
    std::string bytes;
    int revisions;
    std::string title;
  } rows[] = {
      {"original", original, 1, "First"},
      {"one update", once, 2, "Second"},
      {"two updates", twice, 3, "Third"},
      {"linearized", linearized, 1, "First"},
      {"linearized, updated", linUpdated, 2, "Second"},
      {"cross-reference stream, updated", streamsUpdated, 2, "Second"},
      {"prev to nowhere", nowhere, 1, "First"},
      {"prev to itself", selfPrev, 1, "First"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string in = dir.File("in.pdf");
    WriteBytes(in, row.bytes);
    auto doc = OpenOrFail(in);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->Revisions(), row.revisions);
    // The count is known as soon as the document is open, but merging is something a save does, so
    // this is false until then, even for files with several revisions.
    EXPECT_FALSE(doc->MergedRevisions());
    ASSERT_TRUE(SyncMetadataDocInfo(doc->Database(), false));
    const std::string out = dir.File("out.pdf");
    std::string error;
    ASSERT_TRUE(doc->Save(out, &error)) << error;
    EXPECT_EQ(doc->MergedRevisions(), row.revisions > 1);
    // The title must be the one from the newest update, also after the synchronisation: "Third"
    // for the file updated twice.
    EXPECT_EQ(Load(out)->getTrailer().getKey("/Info").getKey("/Title").getStringValue(), row.title);
    auto saved = OpenOrFail(out);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->Revisions(), 1);
  }
}

// A file read by qpdf as it needs it (too large to read whole) counts its
// revisions from the file, also after it was replaced by a save in place.
TEST_F(QpdfSave, TheRevisionsOfALargeFileAreCountedFromTheFile) {
  // 65 << 20 is 68,157,440 bytes, or 65 MiB. The filler is the data of object 5, which the catalog
  // refers to.
  std::string filler(65 << 20, ' ');
  const std::string base = PdfText({"<< /Type /Catalog /Pages 2 0 R /Filler 5 0 R >>",
                                    "<< /Type /Pages /Kids [] /Count 0 >>", "<< /Title (First) >>", "<< >>",
                                    "<< /Length " + std::to_string(filler.size()) + " >>\nstream\n" + filler +
                                        "\nendstream"},
                                   "/Root 1 0 R /Info 3 0 R");
  const std::string path = dir.File("large.pdf");
  WriteBytes(path, AppendUpdate(base, {{3, "<< /Title (Second) >>"}}, "/Root 1 0 R /Info 3 0 R /Size 6"));
  auto doc = OpenOrFail(path);
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(SyncMetadataDocInfo(doc->Database(), false));
  std::string error;
  ASSERT_TRUE(doc->Save(path, &error)) << error;
  EXPECT_TRUE(doc->MergedRevisions());
  // The path now names a file with a single revision, but the open document still answers for the
  // one it was opened from, which had the original and one update.
  EXPECT_EQ(doc->Revisions(), 2);
  auto saved = OpenOrFail(path);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->Revisions(), 1);
  EXPECT_EQ(Load(path)->getTrailer().getKey("/Info").getKey("/Title").getStringValue(), "Second");
}

}  // namespace
