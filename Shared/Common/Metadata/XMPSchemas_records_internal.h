// Keeping the records of a packet's structure in step with the tree when
// nodes are taken out of it. Not installed.
#ifndef PDFXMP_XMP_SCHEMAS_RECORDS_INTERNAL_H
#define PDFXMP_XMP_SCHEMAS_RECORDS_INTERNAL_H

#include <iterator>
#include <unordered_set>
#include <vector>

#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBaseEx.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"

namespace pdfxmp {
namespace xmp {

using NodeSet = std::unordered_set<const CQueltXmlNode*>;

// Calls `visit` on every node of the subtree of `root`, `root` included
// (none for null). Iterative, so deep trees cannot exhaust the stack.
template <class Visit>
void ForEachSubtreeNode(const CQueltXmlNode* root, Visit visit) {
  std::vector<const CQueltXmlNode*> pending;
  if (root) pending.push_back(root);
  while (!pending.empty()) {
    const CQueltXmlNode* node = pending.back();
    pending.pop_back();
    visit(node);
    for (const CQueltXmlNode* c = node->m_pFirstChild; c; c = c->m_pNext) pending.push_back(c);
  }
}

// Every node of the subtree of `root`, `root` included (none for null).
inline NodeSet SubtreeNodes(const CQueltXmlNode* root) {
  NodeSet nodes;
  ForEachSubtreeNode(root, [&nodes](const CQueltXmlNode* node) { nodes.insert(node); });
  return nodes;
}

// Drops every used-property and used-field record of `rdf` that names a
// node of `gone` (a subtree just taken out), so that nothing later reaches
// it through them. Only addresses are compared.
inline void ForgetNodes(CXMPSchemas::CRDFStructure& rdf, const NodeSet& gone) {
  for (auto& schema : rdf.m_usedProperties) {
    if (!schema.second) continue;
    for (auto it = schema.second->begin(); it != schema.second->end();) {
      it = gone.count(it->second.first) ? schema.second->erase(it) : std::next(it);
    }
  }
  for (auto it = rdf.m_usedFields.begin(); it != rdf.m_usedFields.end();) {
    it = gone.count(it->first) ? rdf.m_usedFields.erase(it) : std::next(it);
  }
}

// Reads the standard property slots of the served helper again from its
// packet, after nodes were taken out of it: a slot must not keep naming a
// removed node, which is freed once the validation is over. Reports
// nothing; does nothing without a served helper or packet.
inline void RereadServedSlots(CXMPSchemas& reg) {
  CMetadataHelperBaseEx* helper = reg.m_pHelper;
  if (helper && helper->m_pMetadataDoc) {
    // The walk only fills what it finds: the old slots are emptied first.
    helper->m_metadataNodes.initNodeSet();
    CMetadataHelperBase::ParseMetadata(helper->m_pMetadataDoc, &helper->m_metadataNodes, nullptr);
  }
}

// The namespace `prefix` stands for: the predefined one, else the one the
// packet's extension schemas declare; empty when neither knows it.
inline std::wstring NamespaceOfPrefix(CXMPSchemas& reg, const std::wstring& prefix) {
  for (const auto* map :
       {&reg.m_predefined.m_prefixToNamespace, reg.m_pRDF ? &reg.m_pRDF->m_prefixToNamespace : nullptr}) {
    if (!map) continue;
    auto it = map->find(prefix);
    if (it != map->end() && !it->second.empty()) return it->second;
  }
  return std::wstring();
}

// Creates the property `name` (prefix:local) holding `value` through the
// served helper, in a new description appended to the served packet's
// rdf:RDF that declares the prefix. Null, with nothing created, without a
// served helper and packet, for a name without prefix or local name, or
// for a prefix whose namespace nobody knows.
inline CQueltXmlNode* CreateInNewDescription(CXMPSchemas& reg, const std::wstring& name, std::wstring& value,
                                             bool& attributeNotation) {
  std::wstring prefix, local;
  if (!reg.m_pHelper || !reg.m_pRDF || !reg.m_pRDF->m_pRDFNode || !SplitName(name, prefix, local, L':') ||
      local.empty()) {
    return nullptr;
  }
  std::wstring ns = NamespaceOfPrefix(reg, prefix);
  if (ns.empty()) return nullptr;
  CQueltXmlNode* desc = nullptr;
  CQueltXmlNode* created =
      reg.m_pHelper->GenerateMissedPropertyNode(name, value, desc, reg.m_pRDF->m_pRDFNode, attributeNotation);
  // The hook declares predefined namespaces only.
  std::wstring declaration = L"xmlns:" + prefix;
  if (desc && GetPropertyAttrubute(desc, declaration).empty()) SetPropertyAttrubute(desc, declaration, ns);
  return created;
}

}  // namespace xmp
}  // namespace pdfxmp

#endif
