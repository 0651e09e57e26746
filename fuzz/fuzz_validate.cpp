// Fuzz target: a full validation of an arbitrary packet in fixing mode,
// with consent to every finding, for the conformance target the first byte
// picks (all eight over a run), then serialisation into the metadata
// stream, a reload and a second validation. The written packet must load,
// and the second validation must not fail where the first one succeeded.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBaseEx.h"
#include "pdfxmp/host/pdf/MemoryPdfObjectDataBase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The predefined-schema files of the source tree, unless told otherwise.
  setenv("PDFXMP_RESOURCES", PDFXMP_RESOURCES_DIR, 0);
  if (size == 0) return 0;
  const eFileValidationMode mode = static_cast<eFileValidationMode>(data[0] % 8);
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  CMemoryPdfObjectDataBase db;
  db.AddCatalog();
  CPdfIndirectObject* xmp = db.AddObject(db.MakeStream(nullptr, bytes, eStreamReadThroughContent));
  db.GetCatalogDictionary()->AddDictionaryItem("Metadata", db.GetReference(xmp));
  CPdfItem* entry = db.GetCatalogDictionary()->GetDictionaryItem("Metadata");

  bool validated = false;
  {
    CMetadataHelperBaseEx helper(&db, nullptr, mode);
    if (!helper.LoadMetaData(entry)) return 0;
    helper.DoFixing(true);
    validated = helper.ValidateMetadata(true);
    if (!helper.ApplyMetadataObject()) return 0;
  }

  CMetadataHelperBaseEx again(&db, nullptr, mode);
  if (!again.LoadMetaData(entry)) std::abort();  // the written packet must load
  again.DoFixing(true);
  if (!again.ValidateMetadata(true) && validated) std::abort();
  return 0;
}
