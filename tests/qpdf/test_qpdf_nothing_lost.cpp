// Nothing lost: corpus files go through a fixing synchronisation and a save;
// read back with qpdf, every object the library did not touch is unchanged
// (compared along the object graph from the trailer), what the library
// wrote is there byte for byte, and `qpdf --check` accepts the output
// whenever it accepted the input.
//
// The set below covers files with and without metadata, encrypted ones,
// cross-reference streams, a huge Info entry, and two variants made here:
// one with object streams, one with a compressed packet. Setting
// PDFXMP_QPDF_ALL_CORPUS=1 runs every corpus file instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "metadata_test_support.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"
#include "pdfxmp/host/qpdf/QpdfDocument.h"
#include "qpdf_test_support.h"

namespace {

using pdfxmp::QpdfDocument;
using namespace qpdf_test;

const char* const kCorpusSet[] = {
    "bfo-pdfa2-6-1-5-t01-pass",   "bfo-pdfa1-6-5-3-t01-pass", "bfo-pdfa2-6-8-t01-pass",   "bfo-pdfa2-6-1-13-t02-fail",
    "vp-2b-6-6-2-1-t01-fail-a",   "vp-2b-6-1-3-t02-fail-a",   "vp-1b-6-1-12-t03-fail-b",  "vp-1b-6-1-5-t01-fail-a",
    "vp-1b-6-7-2-t03-fail-a",     "vp-1b-6-7-11-t02-fail-a",  "vp-2u-6-6-4-t01-fail-a",   "vp-2a-6-7-4-t01-pass-b",
    "vp-1b-6-1-4-t03-fail-a",     "vp-1a-6-8-4-t01-pass-a",
};



// What the library holds after the synchronisation: the packet and the Info
// strings, as bytes.
struct Written {
  std::string packet;
  std::map<std::string, std::string> info;
};

Written WhatTheLibraryHolds(IPdfObjectDataBase* db) {
  Written written;
  auto* catalog = PdfItemCast<CPdfDictionary>(db->GetCatalog()->GetDirectValue());
  if (auto* stream = PdfItemCast<CPdfStreamObj>(db->Resolve(catalog->GetDictionaryItem("Metadata")))) {
    written.packet = stream->GetDecodedBytes();
  }
  if (CPdfIndirectObject* record = db->GetObjectByReference(db->GetInfoReference())) {
    if (auto* info = PdfItemCast<CPdfDictionary>(record->GetDirectValue())) {
      for (size_t i = 0; i < info->GetSize(); ++i) {
        if (auto* s = PdfItemCast<CPdfStringObject>(db->GetDirectObject(info->GetItemAt(i)))) {
          written.info[info->GetKeyAt(i)] = s->GetValue();
        }
      }
    }
  }
  return written;
}

// Runs the fix on `in`, saves to `out` and checks everything that must hold.
void CheckNothingLost(const std::string& in, const std::string& out) {
  std::string error;
  auto doc = QpdfDocument::Open(in, "", &error);
  ASSERT_NE(doc, nullptr) << error;
  if (doc->IsSigned()) return;  // refused on purpose; tested elsewhere
  EXPECT_TRUE(SyncMetadataDocInfo(doc->Database(), false));
  const Written written = WhatTheLibraryHolds(doc->Database());
  ASSERT_TRUE(doc->Save(out, &error)) << error;

  auto before = Load(in);
  auto after = Load(out);
  GraphComparison comparison(*before, *after);
  EXPECT_EQ(comparison.Differences(), std::vector<std::string>());
  EXPECT_GT(comparison.MatchedObjects(), 2u);
  // qpdf raises the version of an encrypted file to what its encryption
  // needs (AES needs 1.6) when the file claims less.
  if (!before->isEncrypted()) {
    EXPECT_EQ(after->getPDFVersion(), before->getPDFVersion());
  }
  EXPECT_EQ(after->isEncrypted(), before->isEncrypted());

  QPDFObjectHandle metadata = after->getRoot().getKey("/Metadata");
  ASSERT_TRUE(metadata.isStream());
  EXPECT_FALSE(written.packet.empty());
  EXPECT_EQ(Bytes(metadata.getRawStreamData()), written.packet);
  EXPECT_TRUE(metadata.getDict().getKey("/Filter").isNull());
  QPDFObjectHandle info = after->getTrailer().getKey("/Info");
  for (const auto& entry : written.info) {
    EXPECT_EQ(info.getKey("/" + entry.first).getStringValue(), entry.second) << entry.first;
  }

  // The library reads its own packet back.
  auto reread = QpdfDocument::Open(out, "", &error);
  ASSERT_NE(reread, nullptr) << error;
  CMetadataHelperBase helper(reread->Database(), true);
  EXPECT_NE(helper.m_pMetadataDoc, nullptr);

  const int inputCheck = QpdfCheck(in);
  if (inputCheck == 0) {
    EXPECT_EQ(QpdfCheck(out), 0);
  } else if (inputCheck == 3) {
    EXPECT_NE(QpdfCheck(out), 2);
  }
}

class NothingLost : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveCorpus()) GTEST_SKIP() << "no corpus at " << CorpusDir();
    pdfxmp_test::UseFixedClockAndUuids();
  }
  void TearDown() override { pdfxmp_test::RestoreClockAndUuids(); }
  TempDir dir;
};

TEST_F(NothingLost, CorpusFilesKeepEveryUntouchedObject) {
  std::vector<CorpusFile> files;
  const char* all = std::getenv("PDFXMP_QPDF_ALL_CORPUS");
  if (all != nullptr && std::string(all) == "1") {
    files = ReadManifest();
  } else {
    for (const char* id : kCorpusSet) files.push_back(CorpusEntry(id));
  }
  for (const CorpusFile& file : files) {
    SCOPED_TRACE(file.id);
    ASSERT_FALSE(file.path.empty());
    CheckNothingLost(file.path, dir.File("out.pdf"));
  }
}

TEST_F(NothingLost, ObjectStreamsAreKeptAndNothingInThemIsLost) {
  for (const char* id : {"bfo-pdfa2-6-1-5-t01-pass", "vp-1b-6-7-2-t03-fail-a"}) {
    SCOPED_TRACE(id);
    auto source = Load(CorpusEntry(id).path);
    const std::string in = dir.File("objstm.pdf");
    WritePdf(*source, in, [](QPDFWriter& w) {
      w.setObjectStreamMode(qpdf_o_generate);
      w.setStreamDataMode(qpdf_s_preserve);
    });
    CheckNothingLost(in, dir.File("out.pdf"));
    EXPECT_GT(CompressedObjects(*Load(dir.File("out.pdf"))), 0u);
  }
}

TEST_F(NothingLost, ACompressedPacketIsReadAndRewrittenPlain) {
  auto source = Load(CorpusEntry("vp-1b-6-7-2-t03-fail-a").path);
  QPDFObjectHandle metadata = source->getRoot().getKey("/Metadata");
  const std::string packet = Bytes(metadata.getStreamData());
  metadata.replaceStreamData(Deflate(packet), QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
  metadata.setFilterOnWrite(false);
  const std::string in = dir.File("flate.pdf");
  WritePdf(*source, in, [](QPDFWriter& w) { w.setStreamDataMode(qpdf_s_preserve); });
  ASSERT_TRUE(Load(in)->getRoot().getKey("/Metadata").getDict().getKey("/Filter").isName());
  CheckNothingLost(in, dir.File("out.pdf"));
}

}  // namespace
