// Fuzz target: arbitrary bytes as a PDF file opened with the host over qpdf,
// synchronised (fixing mode) and saved. Nothing may crash, hang or leak; a
// save that succeeds must give a file that opens again with a catalog whose
// /Metadata is a stream.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"
#include "pdfxmp/host/qpdf/QpdfDocument.h"

namespace {

// A temporary file holding `size` bytes; removed with the object.
class TempInput {
 public:
  TempInput(const uint8_t* data, size_t size) {
    char pattern[] = "/tmp/fuzz_qpdf_openXXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) return;
    m_path = pattern;
    size_t written = 0;
    while (written < size) {
      const ssize_t n = write(fd, data + written, size - written);
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    close(fd);
  }
  ~TempInput() {
    if (!m_path.empty()) {
      unlink(m_path.c_str());
      unlink(Output().c_str());
    }
  }
  const std::string& Path() const { return m_path; }
  std::string Output() const { return m_path + ".out"; }

 private:
  std::string m_path;
};

bool HasMetadataStream(pdfxmp::QpdfDocument& doc) {
  IPdfObjectDataBase* db = doc.Database();
  CPdfIndirectObject* catalog = db->GetCatalog();
  auto* dict = catalog != nullptr ? PdfItemCast<CPdfDictionary>(catalog->GetDirectValue()) : nullptr;
  return dict != nullptr && PdfItemCast<CPdfStreamObj>(db->Resolve(dict->GetDictionaryItem("Metadata"))) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TempInput input(data, size);
  if (input.Path().empty()) return 0;
  std::string error;
  auto doc = pdfxmp::QpdfDocument::Open(input.Path(), "", &error);
  if (doc == nullptr) {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  const bool synced = SyncMetadataDocInfo(doc->Database(), false);
  if (!doc->Save(input.Output(), &error)) return 0;
  auto saved = pdfxmp::QpdfDocument::Open(input.Output(), "", &error);
  if (saved == nullptr || (synced && !HasMetadataStream(*saved))) std::abort();
  return 0;
}
