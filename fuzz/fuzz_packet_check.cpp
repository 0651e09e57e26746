// Fuzz target: the XMP packet wrapper check on arbitrary bytes, taken as
// they are and re-encoded as UTF-16 and UTF-32 (both byte orders, with and
// without a byte-order mark). When the check lets parsing go on, the text
// it hands over is UTF-8 starting with the XML declaration, and is parsed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"
#include "pdfxmp/host/pdf/MemoryPdfObjectDataBase.h"
#include "metadata_test_support.h"

namespace {

const char kDeclaration[] = "<?xml version='1.0' encoding='utf-8'?>";

// `text` (wide) in UTF-16 or UTF-32 code units of `width` bytes.
std::string Encode(const std::wstring& text, int width, bool bigEndian, bool bom) {
  std::string out;
  auto put = [&](uint32_t unit) {
    for (int k = 0; k < width; ++k) {
      const int shift = bigEndian ? 8 * (width - 1 - k) : 8 * k;
      out += static_cast<char>((unit >> shift) & 0xFF);
    }
  };
  if (bom) put(0xFEFF);
  for (wchar_t wc : text) {
    const uint32_t cp = static_cast<uint32_t>(wc);
    if (width == 2 && cp >= 0x10000) {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

void Check(std::string packet) {
  CMemoryPdfObjectDataBase db;
  db.AddCatalog();
  pdfxmp_test::CRecordingHelper helper(&db, nullptr, ePDFA2b);
  if (!helper.CheckPacketProperties(packet)) return;
  bool transcoded = false;
  // The report naming the packet's encoding, an error for the PDF/A-2
  // target (the same message, as a warning, says that the header's begin
  // attribute is not the byte-order mark; its value may be "UTF-8" too).
  for (const pdfxmp_test::Finding& f : helper.findings) {
    if (f.message == pdfxmp::ids::PDFA_LOG_MSG_Metadata_NotUTF8 && f.severity == 2 && !f.args.empty() && f.args[0] &&
        f.args[0]->compare(0, 4, L"UTF-") == 0) {
      transcoded = true;
    }
  }
  if (packet.compare(0, sizeof kDeclaration - 1, kDeclaration) != 0) std::abort();
  // Well-formed UTF-8: what the converter reads it writes back unchanged.
  if (transcoded && CQueltMBConv::Ut8Converter()->ToMB(CQueltMBConv::Ut8Converter()->ToWC(packet)) != packet) {
    std::abort();
  }
  std::istringstream in(packet);
  CQueltXmlDocument doc;
  doc.Load(in, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Check(bytes);
  // The first byte picks one of the eight wide encodings for the rest.
  if (size == 0) return 0;
  const int pick = data[0] & 7;
  const std::wstring text = CQueltMBConv::Ut8Converter()->ToWC(bytes.substr(1));
  Check(Encode(text, (pick & 4) ? 4 : 2, (pick & 2) != 0, (pick & 1) != 0));
  return 0;
}
