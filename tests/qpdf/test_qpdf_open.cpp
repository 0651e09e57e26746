// Opening files with the host over qpdf: errors for bad input, and what the
// object database shows of real and built documents.
#include <gtest/gtest.h>

#include <qpdf/QPDFWriter.hh>

#include <string>
#include <vector>

#include "pdfxmp/host/pdf/PdfObjectDataBase.h"
#include "pdfxmp/host/pdf/PdfObjects.h"
#include "pdfxmp/host/qpdf/QpdfDocument.h"
#include "pdfxmp/host/qpdf/QpdfObjectDataBase_internal.h"
#include "qpdf_test_support.h"

namespace {

using pdfxmp::CQpdfObjectDataBase;
using pdfxmp::QpdfDocument;
using namespace qpdf_test;

// Null in gives null out, and so does a record whose value is of another type, so callers can
// chain lookups and test once at the end.
CPdfDictionary* DictionaryOf(CPdfIndirectObject* record) {
  return record != nullptr ? PdfItemCast<CPdfDictionary>(record->GetDirectValue()) : nullptr;
}

// Null when the database has no catalog record or the record holds something other than a
// dictionary; DictionaryOf covers both cases.
CPdfDictionary* Catalog(IPdfObjectDataBase* db) { return DictionaryOf(db->GetCatalog()); }

// Goes from the trailer's /Info reference to its record and then to the dictionary. The corpus
// test counts on null here where qpdf sees no Info dictionary.
CPdfDictionary* Info(IPdfObjectDataBase* db) { return DictionaryOf(db->GetObjectByReference(db->GetInfoReference())); }

std::string StringEntry(IPdfObjectDataBase* db, CPdfDictionary* dict, const char* key) {
  const auto* s = dict != nullptr ? PdfItemCast<CPdfStringObject>(db->GetDirectObject(dict->GetDictionaryItem(key)))
                                  : nullptr;
  return s != nullptr ? s->GetValue() : "<none>";
}

// The catalog's /Metadata value is resolved before the cast, since it is normally a reference to a
// stream object. Null when there is no catalog or the value does not lead to a stream.
CPdfStreamObj* MetadataStream(IPdfObjectDataBase* db) {
  CPdfDictionary* catalog = Catalog(db);
  return catalog != nullptr ? PdfItemCast<CPdfStreamObj>(db->Resolve(catalog->GetDictionaryItem("Metadata")))
                            : nullptr;
}

TEST(QpdfOpen, BadInputGivesOneLineReasons) {
  TempDir dir;
  WriteBytes(dir.File("empty.pdf"), "");
  WriteBytes(dir.File("text.pdf"), "This is a plain text file.\n");
  WriteBytes(dir.File("header-only.pdf"), "%PDF-1.4\n");
  // PdfText numbers the objects by their place in the list, starting at 1, so "2 0 R" names the
  // second text. Where a second argument is given, it supplies the trailer entries, /Root
  // included.
  const std::string whole = PdfText({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
  // The catalog text alone has 33 characters, and the file header and "1 0 obj" stand before it,
  // so 40 bytes end inside the first object. The header is found, but no trailer is left to
  // recover.
  WriteBytes(dir.File("truncated.pdf"), whole.substr(0, 40));
  // Here /Root leads to the number 42, while the next file has no /Root at all. Both must give the
  // same reason, because what counts is whether a catalog dictionary can be reached.
  WriteBytes(dir.File("no-catalog.pdf"), PdfText({"42"}));
  WriteBytes(dir.File("no-root.pdf"), PdfText({"<< /Type /Catalog >>"}, "/Info 1 0 R"));
  // "missing.pdf" is deliberately not written above, and the empty name makes dir.File give the
  // directory itself. The wording after "cannot open the file:" is the system's own error text.
  const struct {
    const char* name;
    std::string expected;
  } rows[] = {
      {"missing.pdf", "cannot open the file: No such file or directory"},
      {"", "cannot open the file: Is a directory"},
      {"empty.pdf", "not a PDF file (the file is empty)"},
      {"text.pdf", "not a PDF file (no %PDF- header)"},
      {"header-only.pdf", "damaged beyond repair: unable to find trailer dictionary while recovering damaged file"},
      {"truncated.pdf", "damaged beyond repair: unable to find trailer dictionary while recovering damaged file"},
      {"no-catalog.pdf", "no catalog (the trailer has no /Root dictionary)"},
      {"no-root.pdf", "no catalog (the trailer has no /Root dictionary)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string error;
    EXPECT_EQ(QpdfDocument::Open(dir.File(row.name), "", &error), nullptr);
    EXPECT_EQ(error, row.expected);
    // Without an error string the result is the same.
    EXPECT_EQ(QpdfDocument::Open(dir.File(row.name)), nullptr);
    // The same bytes in memory fail for the same reason.
    if (!FileExists(dir.File(row.name)) || *row.name == '\0') continue;
    // Only rows with file bytes behind them get this far: the missing file and the directory have
    // nothing to hand over in memory.
    std::string memoryError;
    EXPECT_EQ(QpdfDocument::OpenMemory(ReadBytes(dir.File(row.name)), "-", "", &memoryError), nullptr);
    EXPECT_EQ(memoryError, row.expected);
  }
  // A device is never read (a pipe could block).
  std::string error;
  // Reading this device would give zero bytes and so the reason for an empty file. The different
  // text expected here shows that the kind of file is checked before its content.
  EXPECT_EQ(QpdfDocument::Open("/dev/null", "", &error), nullptr);
  EXPECT_EQ(error, "not a regular file");
}

// A document opened from bytes in memory reads as the same file opened by
// its path, and keeps the bytes it was opened from.
TEST(QpdfOpen, BytesInMemoryReadAsTheFile) {
  TempDir dir;
  // The trailer entries are spelled out because /Info has to be there too; /Root must then be
  // repeated, as it is not added to a given list.
  const std::string pdf = PdfText({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                                   "<< /Title (From a pipe) >>"},
                                  "/Root 1 0 R /Info 3 0 R");
  WriteBytes(dir.File("doc.pdf"), pdf);
  std::string error;
  auto fromFile = QpdfDocument::Open(dir.File("doc.pdf"), "", &error);
  ASSERT_NE(fromFile, nullptr) << error;
  auto fromMemory = QpdfDocument::OpenMemory(pdf, "-", "", &error);
  ASSERT_NE(fromMemory, nullptr) << error;
  for (QpdfDocument* doc : {fromFile.get(), fromMemory.get()}) {
    EXPECT_EQ(StringEntry(doc->Database(), Info(doc->Database()), "Title"), "From a pipe");
    // The input must come back byte for byte by either way of opening, not as a rewritten form of
    // the document.
    EXPECT_EQ(doc->InputBytes(), pdf);
    // The bytes were written in one go, with no incremental update appended, so they count as one
    // revision.
    EXPECT_EQ(doc->Revisions(), 1);
  }
}

TEST(QpdfOpen, TheHeaderIsLookedForInTheFirstKilobyte) {
  TempDir dir;
  const std::string pdf = PdfText({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
  // "%PDF-" is five bytes long and must lie wholly inside the searched range. With 5 bytes left
  // after the junk it fills the range exactly; with 4 left its "-" falls outside and the header is
  // not found.
  const struct {
    size_t junk;
    std::string error;
  } rows[] = {
      {0, ""},
      {pdfxmp::kHeaderSearchBytes - 5, ""},
      {pdfxmp::kHeaderSearchBytes - 4, "not a PDF file (no %PDF- header)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.junk);
    const std::string path = dir.File("offset.pdf");
    WriteBytes(path, std::string(row.junk, '*') + pdf);
    std::string error;
    auto doc = QpdfDocument::Open(path, "", &error);
    // The string starts empty, so the rows that succeed also check that a successful open leaves
    // no message behind.
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(doc != nullptr, row.error.empty());
  }
}

// A document with Info /Title (Secret title), encrypted with AES-128 for
// the user password "user" and the owner password "owner".
void WriteEncrypted(const std::string& path) {
  auto qpdf = NewPdf();
  // Info goes in as an indirect object because the helper above reaches it through the trailer's
  // reference.
  qpdf->getTrailer().replaceKey(
      "/Info", qpdf->makeIndirectObject(QPDFObjectHandle::parse("<< /Title (Secret title) /Custom (kept) >>")));
  WritePdf(*qpdf, path, [](QPDFWriter& w) {
    w.setStaticID(false);
    // The six flags before qpdf_r3p_full grant the single permissions; the last two ask for the
    // metadata to be encrypted as well and for AES instead of RC4.
    w.setR4EncryptionParametersInsecure("user", "owner", true, true, true, true, true, true, qpdf_r3p_full, true,
                                        true);
  });
}

TEST(QpdfOpen, EncryptedFilesNeedTheirPassword) {
  TempDir dir;
  const std::string path = dir.File("encrypted.pdf");
  WriteEncrypted(path);
  // An empty password and a wrong one both fail, but with different reasons, so a caller can tell
  // when to ask for a password and when to ask again. Either real password must give the decrypted
  // title.
  const struct {
    const char* password;
    std::string error;
    std::string title;
  } rows[] = {
      {"", "the file is encrypted and needs a password", ""},
      {"wrong", "the file is encrypted and the password is wrong", ""},
      {"user", "", "Secret title"},
      {"owner", "", "Secret title"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.password);
    std::string error;
    auto doc = QpdfDocument::Open(path, row.password, &error);
    EXPECT_EQ(error, row.error);
    ASSERT_EQ(doc != nullptr, row.error.empty());
    if (doc) {
      EXPECT_EQ(StringEntry(doc->Database(), Info(doc->Database()), "Title"), row.title);
    }
  }
}

// Every corpus file opens; its catalog, its Info strings and its decoded
// metadata packet are what qpdf and the manifest say.
TEST(QpdfOpen, CorpusFilesShowCatalogInfoAndPacket) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus at " << CorpusDir();
  const std::vector<CorpusFile> files = ReadManifest();
  // With an empty manifest the loop below would check nothing and the test would still pass.
  ASSERT_FALSE(files.empty());
  for (const CorpusFile& file : files) {
    SCOPED_TRACE(file.id);
    std::string error;
    auto doc = QpdfDocument::Open(file.path, "", &error);
    ASSERT_NE(doc, nullptr) << error;
    IPdfObjectDataBase* db = doc->Database();
    ASSERT_NE(Catalog(db), nullptr);

    CPdfStreamObj* metadata = MetadataStream(db);
    EXPECT_EQ(metadata != nullptr, file.hasMetadata);
    if (metadata != nullptr) {
      // The content is handed over decoded, yet the stream dictionary keeps its /Filter entry.
      // Whether the file stored the packet compressed can therefore still be read from it.
      EXPECT_EQ(metadata->GetStreamDictionary()->GetDictionaryItem("Filter") != nullptr, file.filtered);
      EXPECT_EQ(metadata->GetDecodedBytes().size(), file.packetBytes);
      EXPECT_TRUE(metadata->isInMemory());
      EXPECT_EQ(metadata->getStreamContentData().getStreamSize(), file.packetBytes);
    }

    // qpdf's own view of the trailer serves as the reference. For a file without /Info this is a
    // null object, isDictionary() is false, and the bridged dictionary must be null too.
    QPDFObjectHandle info = doc->Qpdf().getTrailer().getKey("/Info");
    CPdfDictionary* bridged = Info(db);
    ASSERT_EQ(bridged != nullptr, info.isDictionary());
    if (bridged == nullptr) continue;
    for (const std::string& key : info.getKeys()) {
      QPDFObjectHandle value = info.getKey(key);
      if (value.isString()) {
        // qpdf's keys carry the leading slash and the bridged ones do not, so "/Title" is looked
        // up as "Title".
        EXPECT_EQ(StringEntry(db, bridged, key.c_str() + 1), value.getStringValue()) << key;
      }
    }
  }
}

TEST(QpdfOpen, ObjectsAreBroughtOverWhenFirstReached) {
  TempDir dir;
  const std::string path = dir.File("lazy.pdf");
  WriteBytes(path, PdfText({"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>",
                            "<< /Type /Pages /Kids [] /Count 0 >>", "<< /Title (T) >>",
                            "<< /Type /Metadata /Subtype /XML /Length 3 >>\nstream\nxyz\nendstream"},
                           "/Root 1 0 R /Info 3 0 R"));
  QPDF qpdf;
  qpdf.processFile(path.c_str());
  CQpdfObjectDataBase db(qpdf);
  // The record count shows what has been brought over: 0 at the start, 1 after the catalog, 2
  // after Info, 3 after the metadata stream. The page tree, object 2, is not reached and is not
  // counted.
  EXPECT_EQ(db.GetRecordCount(), 0u);
  CPdfDictionary* catalog = DictionaryOf(db.GetCatalog());
  ASSERT_NE(catalog, nullptr);
  EXPECT_EQ(db.GetRecordCount(), 1u);
  const CPdfReferenceObject* info = db.GetInfoReference();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->GetObjectNumber(), 3u);
  // Reading the reference gives the object number without loading the object behind it, so the
  // count stays at 1.
  EXPECT_EQ(db.GetRecordCount(), 1u);
  EXPECT_EQ(StringEntry(&db, DictionaryOf(db.GetObjectByReference(info)), "Title"), "T");
  EXPECT_EQ(db.GetRecordCount(), 2u);
  // The same record each time.
  EXPECT_EQ(db.GetObjectByNumber(3), db.GetObjectByReference(info));
  const auto* stream = PdfItemCast<CPdfStreamObj>(db.Resolve(catalog->GetDictionaryItem("Metadata")));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->GetDecodedBytes(), "xyz");
  EXPECT_EQ(db.GetRecordCount(), 3u);
  // Bringing objects over is only reading and must not mark the document as changed.
  EXPECT_FALSE(db.HasChanges());
}

TEST(QpdfOpen, NullsAndReferencesToNothingAreAbsent) {
  TempDir dir;
  const std::string path = dir.File("nulls.pdf");
  // Three ways to be null: /A directly, /B through object 99, which does not exist, and /C through
  // object 3, whose value is null. /H leads to a real string in object 4 as the counterexample.
  WriteBytes(path, PdfText({"<< /Type /Catalog /Pages 2 0 R /A null /B 99 0 R /C 3 0 R /D [null 99 0 R 3 0 R] "
                            "/E << /F null /G 1 >> /H 4 0 R >>",
                            "<< /Type /Pages /Kids [] /Count 0 >>", "null", "(four)"}));
  QPDF qpdf;
  qpdf.processFile(path.c_str());
  CQpdfObjectDataBase db(qpdf);
  CPdfDictionary* catalog = DictionaryOf(db.GetCatalog());
  ASSERT_NE(catalog, nullptr);
  std::vector<std::string> keys;
  for (size_t i = 0; i < catalog->GetSize(); ++i) keys.push_back(catalog->GetKeyAt(i));
  // /A, /B and /C are gone, since a dictionary entry with a null value counts as absent in PDF.
  // The rest come in sorted order, not in the order of the file.
  EXPECT_EQ(keys, (std::vector<std::string>{"D", "E", "H", "Pages", "Type"}));
  // Arrays keep their positions: a null stays, references stay references
  // (which resolve to nothing).
  auto* array = PdfItemCast<CPdfArrayObject>(catalog->GetDictionaryItem("D"));
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->GetSize(), 3u);
  EXPECT_TRUE(array->GetItem(0)->IsEqual(CPdfNullObject()));
  EXPECT_TRUE(array->GetItem(1)->IsEqual(CPdfReferenceObject(99, 0)));
  EXPECT_EQ(db.GetDirectObject(array->GetItem(1)), nullptr);
  EXPECT_EQ(db.GetDirectObject(array->GetItem(2)), nullptr);
  auto* inner = PdfItemCast<CPdfDictionary>(catalog->GetDictionaryItem("E"));
  ASSERT_NE(inner, nullptr);
  // The rule holds in nested dictionaries too: /F is dropped and only /G is left.
  EXPECT_EQ(inner->GetSize(), 1u);
  EXPECT_TRUE(inner->GetDictionaryItem("G")->IsEqual(CPdfIntegerObject(1)));
  EXPECT_EQ(StringEntry(&db, catalog, "H"), "four");
  // Object numbers of null or missing objects have no record.
  EXPECT_EQ(db.GetObjectByNumber(3), nullptr);
  EXPECT_EQ(db.GetObjectByNumber(99), nullptr);
  // Object 4 exists with generation 0, so asking for generation 1 finds nothing. Number 0 belongs
  // to the head of the free list and names no object.
  EXPECT_EQ(db.GetObjectByNumber(4, 1), nullptr);
  EXPECT_EQ(db.GetObjectByNumber(0), nullptr);
  EXPECT_NE(db.GetObjectByNumber(4), nullptr);
}

// Depth of the innermost array of a value made of nested one-element arrays.
size_t ArrayDepth(const CPdfItem* item) {
  size_t depth = 0;
  // The cast gives null for anything but an array, which ends the loop: "[[1]]" gives 2, a plain
  // number 0.
  while (const auto* array = PdfItemCast<CPdfArrayObject>(item)) {
    ++depth;
    item = array->GetItem(0);
  }
  return depth;
}

TEST(QpdfOpen, NestingIsBroughtOverUpToTheLimit) {
  TempDir dir;
  // One value just fits and the next is one level too deep, so a limit shifted by one in either
  // direction fails the test.
  for (const size_t levels : {size_t{pdfxmp::kMaxBridgedNesting} - 1, size_t{pdfxmp::kMaxBridgedNesting}}) {
    SCOPED_TRACE(levels);
    const std::string path = dir.File("deep.pdf");
    WriteBytes(path, PdfText({"<< /Type /Catalog /Pages 2 0 R /Deep " + std::string(levels, '[') + "1" +
                                  std::string(levels, ']') + " >>",
                              "<< /Type /Pages /Kids [] /Count 0 >>"}));
    QPDF qpdf;
    qpdf.processFile(path.c_str());
    CQpdfObjectDataBase db(qpdf);
    CPdfDictionary* catalog = DictionaryOf(db.GetCatalog());
    ASSERT_NE(catalog, nullptr);
    // The catalog is level 0; an array at the limit becomes null.
    const CPdfItem* deep = catalog->GetDictionaryItem("Deep");
    // Both values end at the same depth. If the limit were 3, "[[1]]" would have its arrays on
    // levels 1 and 2 and stay whole, while "[[[1]]]" would have its third array on level 3 and
    // come over as "[[null]]".
    EXPECT_EQ(ArrayDepth(deep), pdfxmp::kMaxBridgedNesting - 1);
    const CPdfItem* innermost = deep;
    while (const auto* array = PdfItemCast<CPdfArrayObject>(innermost)) innermost = array->GetItem(0);
    if (levels < pdfxmp::kMaxBridgedNesting) {
      EXPECT_TRUE(innermost->IsEqual(CPdfIntegerObject(1)));
    } else {
      EXPECT_TRUE(innermost->IsEqual(CPdfNullObject()));
    }
  }
}

// qpdf reads an object whose whole value is a reference ("3 0 obj 3 0 R
// endobj") as its first number; such chains and loops therefore end at once.
TEST(QpdfOpen, ObjectsWhoseValueIsAReferenceDoNotLoop) {
  TempDir dir;
  const std::string path = dir.File("loops.pdf");
  // Object 3 refers to itself, 4 and 5 refer to each other, and 6 refers to the string in 7.
  WriteBytes(path, PdfText({"<< /Type /Catalog /Pages 2 0 R /A 3 0 R /B 4 0 R /C 6 0 R >>",
                            "<< /Type /Pages /Kids [] /Count 0 >>", "3 0 R", "5 0 R", "4 0 R", "7 0 R", "(seven)"}));
  QPDF qpdf;
  // These objects are malformed, and qpdf would otherwise print its warnings about them among the
  // test output.
  qpdf.setSuppressWarnings(true);
  qpdf.processFile(path.c_str());
  CQpdfObjectDataBase db(qpdf);
  CPdfDictionary* catalog = DictionaryOf(db.GetCatalog());
  ASSERT_NE(catalog, nullptr);
  const struct {
    const char* key;
    int64_t value;
  } rows[] = {{"A", 3}, {"B", 5}, {"C", 7}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key);
    CPdfItem* value = db.GetDirectObject(catalog->GetDictionaryItem(row.key));
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(value->IsEqual(CPdfIntegerObject(row.value)));
  }
}

TEST(QpdfOpen, MetadataIsDecodedThroughEveryFilter) {
  const std::string packet = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'/>"
                             "<?xpacket end='w'?>";
  const struct {
    const char* name;
    std::string encoded;
    bool filtered;
  } rows[] = {
      {"none", packet, false},
      {"flate", Deflate(packet), true},
      {"hex of flate", HexEncode(Deflate(packet)), true},
  };
  TempDir dir;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = dir.File(std::string(row.name) + ".pdf");
    auto built = NewPdf();
    // Runs parallel to the rows, which is why the index comes from the row's address; the loop
    // must therefore bind by reference. Filters apply from left to right, so the hex layer, put on
    // last, is taken off first.
    const char* filters[] = {"null", "/FlateDecode", "[/ASCIIHexDecode /FlateDecode]"};
    AddMetadata(*built, row.encoded, QPDFObjectHandle::parse(filters[&row - rows]));
    // Without this the writer could recode the streams, and the file would no longer hold the
    // filters under test.
    WritePdf(*built, path, [](QPDFWriter& w) { w.setStreamDataMode(qpdf_s_preserve); });
    auto doc = QpdfDocument::Open(path);
    ASSERT_NE(doc, nullptr);
    CPdfStreamObj* stream = MetadataStream(doc->Database());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetDecodedBytes(), packet);
    EXPECT_EQ(stream->GetStreamDictionary()->GetDictionaryItem("Filter") != nullptr, row.filtered);
  }
}

TEST(QpdfOpen, StreamsBeyondTheLimitOrWithUnknownFiltersComeWithoutContent) {
  TempDir dir;
  const std::string path = dir.File("limits.pdf");
  const std::string packet(1000, 'p');
  WriteBytes(path, PdfText({"<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R /Odd 4 0 R >>",
                            "<< /Type /Pages /Kids [] /Count 0 >>",
                            "<< /Length 1000 >>\nstream\n" + packet + "\nendstream",
                            "<< /Length 3 /Filter /JBIG2Decode >>\nstream\nabc\nendstream"}));
  // The limit is inclusive: 1000 decoded bytes pass a limit of 1000 and fail one of 999.
  const struct {
    size_t limit;
    bool unreadable;
    std::string reason;
  } rows[] = {{1000, false, ""},
              {999, true, "its decoded data is larger than the limit of 999 bytes"},
              {pdfxmp::kMaxBridgedStreamBytes, false, ""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.limit);
    QPDF qpdf;
    qpdf.processFile(path.c_str());
    CQpdfObjectDataBase db(qpdf, row.limit);
    CPdfDictionary* catalog = DictionaryOf(db.GetCatalog());
    ASSERT_NE(catalog, nullptr);
    auto* stream = PdfItemCast<CPdfStreamObj>(db.Resolve(catalog->GetDictionaryItem("Metadata")));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(db.IsUnreadableStream(3), row.unreadable);
    EXPECT_EQ(db.UnreadableStreamReason(3), row.reason);
    // Over the limit the content is empty, not cut short. The stream object itself is still there,
    // so only IsUnreadableStream tells it from a stream that is really empty.
    EXPECT_EQ(stream->GetDecodedBytes(), row.unreadable ? "" : packet);
    auto* odd = PdfItemCast<CPdfStreamObj>(db.Resolve(catalog->GetDictionaryItem("Odd")));
    ASSERT_NE(odd, nullptr);
    // The three bytes are far below each limit used here; this stream is unreadable in every row
    // because of its filter alone, and its reason says so.
    EXPECT_TRUE(db.IsUnreadableStream(4));
    EXPECT_EQ(db.UnreadableStreamReason(4), "its stream data cannot be decoded: its filter is not supported");
    EXPECT_EQ(odd->GetDecodedBytes(), "");
  }
}

}  // namespace
