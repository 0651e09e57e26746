// Fuzz target: arbitrary bytes as the Info /Title string (PDFDocEncoding, or
// UTF-16BE / UTF-8 after their byte-order marks) of a document, synchronised
// into its packet (Info preferred) and into the template (no packet). The
// written stream must load and parse, and the title in it and in Info must
// both be the Info text without the characters XML cannot hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pdfxmp/QueltXmlLib/QueltXmlChars_internal.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"
#include "pdfxmp/host/pdf/MemoryPdfObjectDataBase.h"
#include "pdfxmp/host/pdf/UnicodeHelper.h"

namespace {

const char kPacket[] =
    "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
    "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">old</rdf:li></rdf:Alt></dc:title>"
    "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";

// The text the sync must write to both sides: the Info text without the
// characters XML cannot hold; empty when what is left is white space alone
// (Info reads a blank text as empty, the packet loader drops white text).
std::wstring ExpectedTitle(const std::string& bytes) {
  const std::wstring text = pdfxmp::RemoveNonXmlChars(UnicodeHelper::pdfStringToUnicode(bytes));
  return IsWhiteOnly(text) ? std::wstring() : text;
}

// Synchronises a document whose Info /Title holds `bytes`, with or without
// a packet, and checks the written stream.
void RoundTrip(const std::string& bytes, bool withPacket) {
  CMemoryPdfObjectDataBase db;
  db.AddCatalog();
  if (withPacket) {
    CPdfIndirectObject* xmp = db.AddObject(db.MakeStream(nullptr, kPacket, eStreamReadInMemory));
    db.GetCatalogDictionary()->AddDictionaryItem("Metadata", db.GetReference(xmp));
  }
  auto* info = new CPdfDictionary;
  info->AddDictionaryItem("Title", CPdfStringObject(bytes));
  db.AddInfo(info);

  // Without a packet the template stands in; without a template nothing is
  // written and there is nothing to check.
  if (!SyncMetadataDocInfo(&db, true)) return;

  CMetadataHelperBase reread(&db, true);
  if (reread.m_pMetadataDoc == nullptr || reread.m_pMetadataDoc->GetRoot() == nullptr) std::abort();
  std::wstring packetTitle;
  const bool inPacket = reread.GetTitle(packetTitle);
  std::wstring infoTitle;
  const bool inInfo = reread.GetDocInfoField("Title", infoTitle, nullptr);
  const std::wstring expected = ExpectedTitle(bytes);
  if (expected.empty()) {
    // Nothing usable in Info: the packet's title (if any) stands on both
    // sides, or neither side has one.
    if (inPacket != inInfo || packetTitle != infoTitle) std::abort();
    return;
  }
  if (!inPacket || !inInfo || infoTitle != expected) std::abort();
  // The loader drops the whitespace-only pieces the parser delivers before
  // a text has started (white space up to a line break or a reference such
  // as "&lt;"), a matter of its own: the packet's title may lack part of
  // the leading white space, and nothing else.
  const size_t lead = std::min(expected.find_first_not_of(L" \t\r\n"), expected.size());
  const size_t lost = expected.size() - std::min(packetTitle.size(), expected.size());
  if (packetTitle.size() > expected.size() || lost > lead || expected.compare(lost, std::wstring::npos, packetTitle) != 0) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  RoundTrip(bytes, true);
  RoundTrip(bytes, false);
  return 0;
}
