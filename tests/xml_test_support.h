// Shared test support for the XML document model tests: a compact text form
// of a subtree, so that one comparison checks a whole tree.
#ifndef PDFXMP_TESTS_XML_TEST_SUPPORT_H
#define PDFXMP_TESTS_XML_TEST_SUPPORT_H

#include <string>

#include "pdfxmp/QueltXmlLib/QueltXml.h"

namespace pdfxmp_test {

// Appends a compact, complete description of the subtree at `node`: kind,
// name, value and attributes of every node, children in brackets. With
// `lines`, every node also shows its line number after '@'.
inline void DumpInto(const CQueltXmlNode* node, bool lines, std::wstring& out) {
  switch (node->m_type) {
    case eElementNode:
      out += L"<" + node->m_name;
      for (const CQueltXmlAttribute* a = node->m_pFirstAttr; a != nullptr; a = a->m_pNext) {
        out += L" " + a->m_name + L"='" + a->m_value + L"'";
      }
      out += L">";
      break;
    case eTextNode: out += L"T'" + node->m_value + L"'"; break;
    case eCDataNode: out += L"D'" + node->m_value + L"'"; break;
    case eProcessingInstructionNode: out += L"?" + node->m_name + L"'" + node->m_value + L"'"; break;
    case eCommentNode: out += L"!'" + node->m_value + L"'"; break;
    case eDocumentNode: out += L"#"; break;
    default: out += L"K" + std::to_wstring(node->m_type); break;
  }
  if (lines) out += L"@" + std::to_wstring(node->m_line);
  if (node->m_pFirstChild != nullptr) {
    out += L"[";
    for (const CQueltXmlNode* c = node->m_pFirstChild; c != nullptr; c = c->m_pNext) {
      if (c != node->m_pFirstChild) out += L" ";
      DumpInto(c, lines, out);
    }
    out += L"]";
  }
}

// The description of DumpInto as UTF-8; "null" for a null node.
inline std::string Dump(const CQueltXmlNode* node, bool lines = false) {
  if (node == nullptr) return "null";
  std::wstring out;
  DumpInto(node, lines, out);
  return CQueltMBConv().ToMB(out);
}

}  // namespace pdfxmp_test

#endif
