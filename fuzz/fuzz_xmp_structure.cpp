// Fuzz target: the XMP high-level structure check in fixing mode on an
// arbitrary packet, served by a helper that consents to every repair. The
// repaired tree must still serialise, and serialise again after a second
// check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBaseEx.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_internal.h"
#include "pdfxmp/host/pdf/MemoryPdfObjectDataBase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  CQueltXmlDocument doc;
  if (!doc.Load(in, 0)) return 0;

  CMemoryPdfObjectDataBase db;
  db.AddCatalog();
  {
    CMetadataHelperBaseEx helper(&db, nullptr, ePDFA2b);
    helper.m_bFixing = true;
    XMPSchemas().SetCurrentParams(&helper, &helper.m_rdf);
    XMPSchemas().CheckXMPHighLevel(&doc);
    std::ostringstream once;
    const bool saved = doc.Save(once, 2);
    XMPSchemas().CheckXMPHighLevel(&doc);
    std::ostringstream twice;
    if (saved && !doc.Save(twice, 2)) std::abort();
  }
  return 0;
}
