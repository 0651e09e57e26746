// Fuzz target: the XMP high-level structure check, the extension-schema
// parsing and the property parsing in fixing mode on an arbitrary packet,
// served by a helper that consents to every repair, against a small set of
// predefined schemas. The repaired tree must still serialise, and
// serialise again after a second structure check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBaseEx.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_internal.h"
#include "pdfxmp/host/pdf/MemoryPdfObjectDataBase.h"
#include "schema_test_support.h"

namespace {

// Walks the descriptions below rdf:RDF as the packet parse does: first the
// extension schemas, then every description (removing one whose walk says
// so). The next sibling is taken before a description is handled.
void ParseDescriptions(CXMPSchemas& reg, CQueltXmlNode* first) {
  for (CQueltXmlNode* d = first; d; d = d->m_pNext) {
    if (d->m_name == L"rdf:Description" && pdfxmp_test::CarriesSchemas(d)) reg.ParseExtensionSchemas(d, reg.m_pRDF);
  }
  reg.CleanDuplicatedCustomSchemaProperties();
  for (CQueltXmlNode* d = first; d;) {
    CQueltXmlNode* next = d->m_pNext;
    if (d->m_name == L"rdf:Description" && !reg.ParsePropertyDescription(d, nullptr, false)) reg.RemoveNode(d);
    d = next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static pdfxmp_test::ScopedPredefinedSchemas predefined;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  CQueltXmlDocument doc;
  if (!doc.Load(in, 0)) return 0;

  CMemoryPdfObjectDataBase db;
  db.AddCatalog();
  {
    CMetadataHelperBaseEx helper(&db, nullptr, ePDFA2b);
    helper.m_bFixing = true;
    CXMPSchemas& reg = XMPSchemas();
    reg.SetCurrentParams(&helper, &helper.m_rdf);
    if (CQueltXmlNode* first = reg.CheckXMPHighLevel(&doc)) {
      helper.m_rdf.m_pRDFNode = first->m_pParent;
      ParseDescriptions(reg, first);
    }
    std::ostringstream once;
    const bool saved = doc.Save(once, 2);
    reg.CheckXMPHighLevel(&doc);
    std::ostringstream twice;
    if (saved && !doc.Save(twice, 2)) std::abort();
  }
  return 0;
}
