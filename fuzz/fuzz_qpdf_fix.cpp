// Fuzz target: the whole fix path through the host over qpdf, on a PDF made
// by qpdf whose /Metadata stream bytes and Info strings come from the input
// (split at every "\n%%\n": the packet, then Title, Author, Subject,
// Keywords, Creator, Producer, CreationDate and ModDate; the first byte
// picks the conformance target and which side the sync prefers). The fixed
// file is saved, and must open again in qpdf without warnings, write again,
// and hold a metadata stream that decodes and loads as XML.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/api/Metadata.h"
#include "pdfxmp/host/qpdf/QpdfDocument.h"

namespace {

const char* const kInfoKeys[] = {"/Title",   "/Author",   "/Subject",      "/Keywords",
                                 "/Creator", "/Producer", "/CreationDate", "/ModDate"};

std::vector<std::string> Split(const std::string& text) {
  static const std::string kSeparator = "\n%%\n";
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(kSeparator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + kSeparator.size();
  }
}

// A temporary folder for the input and the output; removed with the object.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/fuzz_qpdf_fixXXXXXX";
    if (mkdtemp(pattern) != nullptr) m_path = pattern;
  }
  ~TempFolder() {
    if (m_path.empty()) return;
    unlink(Input().c_str());
    unlink(Output().c_str());
    rmdir(m_path.c_str());
  }
  bool Ok() const { return !m_path.empty(); }
  std::string Input() const { return m_path + "/in.pdf"; }
  std::string Output() const { return m_path + "/out.pdf"; }

 private:
  std::string m_path;
};

bool WriteInput(const std::vector<std::string>& parts, const std::string& path) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle metadata = QPDFObjectHandle::newStream(&pdf, parts[0]);
  metadata.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
  metadata.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
  pdf.getRoot().replaceKey("/Metadata", metadata);
  QPDFObjectHandle info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
  for (size_t i = 1; i < parts.size() && i <= sizeof kInfoKeys / sizeof kInfoKeys[0]; ++i) {
    info.replaceKey(kInfoKeys[i - 1], QPDFObjectHandle::newString(parts[i]));
  }
  pdf.getTrailer().replaceKey("/Info", info);
  QPDFWriter writer(pdf, path.c_str());
  writer.setStaticID(true);
  writer.write();
  return true;
}

// What `qpdf --check` asks of the written file: it opens without warnings,
// every object resolves and the whole file can be written again.
void CheckWritten(const std::string& path) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.c_str());
  for (QPDFObjectHandle& object : pdf.getAllObjects()) {
    if (object.isStream()) object.getStreamData(qpdf_dl_generalized);
  }
  QPDFObjectHandle metadata = pdf.getRoot().getKey("/Metadata");
  if (!metadata.isStream()) std::abort();
  const std::shared_ptr<Buffer> bytes = metadata.getStreamData(qpdf_dl_generalized);
  std::istringstream in(std::string(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize()));
  CQueltXmlDocument doc;
  if (!doc.Load(in, 0)) std::abort();
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.write();
  if (pdf.anyWarnings()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  TempFolder folder;
  if (!folder.Ok()) return 0;
  const std::vector<std::string> parts = Split(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  try {
    WriteInput(parts, folder.Input());
  } catch (const std::exception&) {
    return 0;  // qpdf refused to make the file: nothing to fix
  }

  std::string error;
  auto doc = pdfxmp::QpdfDocument::Open(folder.Input(), "", &error);
  if (doc == nullptr) std::abort();  // a file qpdf wrote must open
  pdfxmp::Options options;
  options.flavour = static_cast<pdfxmp::Flavour>((data[0] >> 1) % 9);
  options.preferInfo = (data[0] & 1) != 0;
  const pdfxmp::Report report = pdfxmp::Fix(*doc->Database(), options);
  if (!report.changed) return 0;
  if (!doc->Save(folder.Output(), &error)) std::abort();
  try {
    CheckWritten(folder.Output());
  } catch (const std::exception&) {
    std::abort();
  }
  auto reopened = pdfxmp::QpdfDocument::Open(folder.Output(), "", &error);
  if (reopened == nullptr) std::abort();
  pdfxmp::Check(*reopened->Database(), options);
  return 0;
}
