// What a finding is about, beside its positional texts: the property (field,
// qualifier) concerned, the values involved and where in the packet it was
// found. Raise sites fill what they know; the rest stays empty.
#ifndef PDFXMP_METADATA_ISSUE_DETAIL_H
#define PDFXMP_METADATA_ISSUE_DETAIL_H

#include <optional>
#include <string>

#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/pdfxmp_export.h"

struct PDFXMP_API CIssueDetail {
  std::wstring property;   // qualified name of the top-level property ("dc:title"), or an Info key ("Info Title")
  std::wstring field;      // qualified name of the structure field concerned
  std::wstring qualifier;  // qualified name of the qualifier concerned ("xml:lang")
  // The values involved; unset when the finding has no such value, empty
  // when the value is there but empty.
  std::optional<std::wstring> found;      // what the packet (or Info) holds
  std::optional<std::wstring> expected;   // what is required instead
  std::optional<std::wstring> canonical;  // the found value in its canonical form
  std::optional<std::wstring> infoValue;  // the Info dictionary's value
  std::optional<std::wstring> xmpValue;   // the packet's value
  int line = 0;         // 1-based line in the packet; 0 when not known
  int column = 0;       // 1-based column in the packet; 0 when not known
  int description = 0;  // 1-based index of the rdf:Description among rdf:RDF's; 0 when none

  // Sets line and column from a parsed node (nothing for a node built in
  // code), and the description index when none is set yet.
  CIssueDetail& At(const CQueltXmlNode* node) {
    if (node && node->m_line > 0) {
      line = node->m_line;
      column = node->m_column > 0 ? node->m_column : 0;
    }
    if (description == 0) description = DescriptionIndex(node);
    return *this;
  }

  // The 1-based index, among the rdf:Description elements of rdf:RDF, of
  // the top-level description that holds `node` (or is it); 0 when `node`
  // stands in none.
  static int DescriptionIndex(const CQueltXmlNode* node) {
    auto isRdf = [](const CQueltXmlNode* n) { return n->m_type == eElementNode && n->m_name == L"rdf:RDF"; };
    while (node && node->m_pParent && !isRdf(node->m_pParent)) node = node->m_pParent;
    if (!node || !node->m_pParent || node->m_type != eElementNode || node->m_name != L"rdf:Description") return 0;
    int index = 0;
    for (const CQueltXmlNode* c = node->m_pParent->m_pFirstChild; c; c = c->m_pNext) {
      if (c->m_type == eElementNode && c->m_name == L"rdf:Description") ++index;
      if (c == node) return index;
    }
    return 0;
  }
};

#endif
