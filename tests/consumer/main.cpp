// A host program built against an installed pdfxmp: the XML model, Base64,
// a helper that must find the installed template without any setting, and
// a PDF file synchronised through the host over qpdf, and the host-level API.
#include <pdfxmp/api/Metadata.h>
#include <pdfxmp/pdfxmp.h>
#include <pdfxmp/host/pdf/MemoryPdfObjectDataBase.h>
#include <pdfxmp/host/qpdf/QpdfDocument.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// A minimal PDF: catalog and empty page tree, with a correct
// cross-reference table.
std::string MinimalPdf() {
  const std::string objects[] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
  std::string text = "%PDF-1.4\n";
  std::string xref = "xref\n0 3\n0000000000 65535 f \n";
  for (int i = 0; i < 2; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", text.size());
    xref += line;
    text += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t start = text.size();
  return text + xref + "trailer\n<< /Root 1 0 R /Size 3 >>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
}

// Opens a small file, synchronises it and saves it: the result has a packet.
int SyncThroughQpdf() {
  std::string error;
  if (pdfxmp::QpdfDocument::Open("/nonexistent/in.pdf", "", &error) != nullptr || error.empty()) return 5;
  char dir[] = "/tmp/pdfxmp-consumerXXXXXX";
  if (mkdtemp(dir) == nullptr) return 6;
  const std::string in = std::string(dir) + "/in.pdf";
  const std::string out = std::string(dir) + "/out.pdf";
  std::ofstream(in, std::ios::binary) << MinimalPdf();
  int result = 0;
  auto doc = pdfxmp::QpdfDocument::Open(in, "", &error);
  if (!doc || !SyncMetadataDocInfo(doc->Database(), false) || !doc->Save(out, &error)) {
    std::cerr << "qpdf host: " << error << "\n";
    result = 7;
  } else {
    auto saved = pdfxmp::QpdfDocument::Open(out, "", &error);
    CPdfIndirectObject* catalog = saved ? saved->Database()->GetCatalog() : nullptr;
    auto* dict = catalog ? PdfItemCast<CPdfDictionary>(catalog->GetDirectValue()) : nullptr;
    if (!dict || !PdfItemCast<CPdfStreamObj>(saved->Database()->Resolve(dict->GetDictionaryItem("Metadata")))) {
      result = 8;
    }
  }
  unlink(in.c_str());
  unlink(out.c_str());
  rmdir(dir);
  return result;
}

}  // namespace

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
  if (const int failed = SyncThroughQpdf()) return failed;
  std::string error;
  std::string title;
  if (!pdfxmp::SetProperty(db, "dc:title", "Consumer", &error) || !pdfxmp::GetProperty(db, "dc:title", title) ||
      title != "Consumer") {
    std::cerr << "set/get failed: " << error << "\n";
    return 9;
  }
  // The template written without a claim lacks the PDF/A identification,
  // which a fix asked to claim 2b adds; the fixed document then checks clean.
  pdfxmp::Options claim;
  claim.claim = pdfxmp::Flavour::A2b;
  if (!pdfxmp::Fix(db, claim).changed || !pdfxmp::Check(db).findings.empty() ||
      pdfxmp::ReadProperties(db).claim != "2b") {
    return 10;
  }
  std::cout << out.str();
  return 0;
}
