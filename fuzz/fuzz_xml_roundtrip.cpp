// Fuzz target: the XML round trip. What loads (in either whitespace mode)
// saves, indented and flat; the flat text loads again, keeping all
// whitespace, to the same tree node for node (kind, name, value and
// attributes in order), and also in the mode the input was loaded in; the
// indented text loads too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "pdfxmp/QueltXmlLib/QueltXml.h"

namespace {

bool SameAttributes(const CQueltXmlAttribute* a, const CQueltXmlAttribute* b) {
  for (; a != nullptr && b != nullptr; a = a->m_pNext, b = b->m_pNext) {
    if (a->m_name != b->m_name || a->m_value != b->m_value) return false;
  }
  return a == nullptr && b == nullptr;
}

// Line numbers are left out: the flat text has other lines. The depth is
// bounded by the loader.
bool SameTree(const CQueltXmlNode* a, const CQueltXmlNode* b) {
  for (; a != nullptr && b != nullptr; a = a->m_pNext, b = b->m_pNext) {
    if (a->m_type != b->m_type || a->m_name != b->m_name || a->m_value != b->m_value) return false;
    if (!SameAttributes(a->m_pFirstAttr, b->m_pFirstAttr) || !SameTree(a->m_pFirstChild, b->m_pFirstChild)) {
      return false;
    }
  }
  return a == nullptr && b == nullptr;
}

bool Reload(const std::string& text, int flags, CQueltXmlDocument& doc) {
  std::istringstream in(text);
  return doc.Load(in, flags);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int flags = size > 0 ? (data[0] & 1) : 0;
  CQueltXmlDocument doc;
  if (!Reload(std::string(reinterpret_cast<const char*>(data), size), flags, doc)) return 0;

  std::ostringstream flat;
  std::ostringstream indented;
  if (!doc.Save(flat, -1) || !doc.Save(indented, 2)) std::abort();

  CQueltXmlDocument again;
  if (!Reload(flat.str(), 1, again) || !SameTree(doc.m_pDocNode, again.m_pDocNode)) {
    std::abort();
  }
  CQueltXmlDocument sameMode;
  if (!Reload(flat.str(), flags, sameMode) || !SameTree(doc.m_pDocNode, sameMode.m_pDocNode)) {
    std::abort();
  }
  CQueltXmlDocument fromIndented;
  if (!Reload(indented.str(), 0, fromIndented)) std::abort();
  return 0;
}
