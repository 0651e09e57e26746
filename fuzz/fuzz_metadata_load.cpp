// Fuzz target: arbitrary bytes as the catalog's /Metadata stream of a
// document with an Info dictionary. Runs the wrapper check, the XML parse,
// the standard-property walk and a fixing synchronisation with write-back,
// then reloads what was written: the written packet must load and parse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"
#include "pdfxmp/host/pdf/MemoryPdfObjectDataBase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CMemoryPdfObjectDataBase db;
  db.AddCatalog();
  CPdfIndirectObject* xmp = db.AddObject(db.MakeStream(nullptr, bytes, eStreamReadThroughContent));
  db.GetCatalogDictionary()->AddDictionaryItem("Metadata", db.GetReference(xmp));
  auto* info = new CPdfDictionary;
  info->AddDictionaryItem("Title", CPdfStringObject("fuzz"));
  db.AddInfo(info);

  const bool synced = SyncMetadataDocInfo(&db, false);
  if (synced) {
    CMetadataHelperBase reread(&db, true);
    if (reread.m_pMetadataDoc == nullptr || reread.m_pMetadataDoc->GetRoot() == nullptr) std::abort();
  }
  return 0;
}
