// A host program built against an installed pdfxmp: the XML model, Base64,
// a helper that must find the installed template without any setting, and
// the host-level API.
#include <pdfxmp/api/Metadata.h>
#include <pdfxmp/pdfxmp.h>
#include <pdfxmp/host/pdf/MemoryPdfObjectDataBase.h>

#include <cstring>
#include <iostream>
#include <sstream>

int main() {
  std::istringstream in("<r a=\"1\"><c>t</c></r>");
  CQueltXmlDocument doc;
  if (!doc.Load(in, 0) || doc.GetRoot() == nullptr) return 1;
  std::ostringstream out;
  if (!doc.Save(out, -1)) return 2;
  char encoded[8];
  if (Base64Encode(encoded, sizeof encoded, "abc", 3) != 4 || std::memcmp(encoded, "YWJj", 4) != 0) return 3;

  CMemoryPdfObjectDataBase db;
  db.AddCatalog();
  CMetadataHelperBase helper(&db, nullptr, static_cast<eFileValidationMode>(0));
  if (helper.GetTemplateSchemasDoc() == nullptr || helper.GetTemplateSchemasDoc()->GetRoot() == nullptr) {
    std::cerr << "template not found\n";
    return 4;
  }
  std::string error;
  std::string title;
  if (!pdfxmp::SetProperty(db, "dc:title", "Consumer", &error) || !pdfxmp::GetProperty(db, "dc:title", title) ||
      title != "Consumer") {
    std::cerr << "set/get failed: " << error << "\n";
    return 5;
  }
  if (!pdfxmp::Check(db).findings.empty()) return 6;
  std::cout << out.str();
  return 0;
}
