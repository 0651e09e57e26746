// Fuzz target: loads arbitrary bytes into a document and saves it.
//
// Besides the sanitizers' findings it checks three invariants: a failed
// load leaves the document untouched, a copy of a loaded document
// serialises exactly like the original, and what is written loads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "pdfxmp/QueltXmlLib/QueltXml.h"

namespace {

std::string Serialise(const CQueltXmlDocument& doc, int step) {
  std::ostringstream out;
  if (!doc.Save(out, step)) return "<not saved>";
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // The first byte's low bit picks the whitespace flag, so that both
  // loading modes see every input.
  const int flags = size > 0 ? (data[0] & 1) : 0;

  CQueltXmlDocument doc;
  doc.SetRoot(new CQueltXmlNode(eElementNode, L"previous", L"", -1));
  const std::string before = Serialise(doc, 2);

  std::istringstream in(bytes);
  if (!doc.Load(in, flags)) {
    if (Serialise(doc, 2) != before) std::abort();
    return 0;
  }

  const std::string saved = Serialise(doc, 2);
  const CQueltXmlDocument copy(doc);
  if (Serialise(copy, 2) != saved) std::abort();

  // Written without indentation, the document loads back (keeping all
  // whitespace) to a tree that is written identically, whatever encoding
  // the input declared: what is written is UTF-8 and says so.
  const std::string flat = Serialise(doc, -1);
  std::istringstream again(flat);
  CQueltXmlDocument reloaded;
  if (!reloaded.Load(again, 1) || Serialise(reloaded, -1) != flat) std::abort();
  return 0;
}
