// Access to any property of the served packet by its qualified name, through
// the property index that validation builds (m_usedProperties), and the
// UTF-8 entry points of the validating helper above it.
#include <algorithm>
#include <cstring>
#include <string>

#include "pdfxmp/Shared/Common/Metadata/MetadataDates.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataDates_internal.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBaseEx.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_internal.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_records_internal.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_walk_internal.h"
#include "pdfxmp/host/platform/qpal.h"

using namespace pdfxmp::xmp;

namespace {

// True when `node` stands in the tree below `rdfNode`. The index only holds
// nodes of the served packet, which are either in its tree or held detached
// by the registry until the next validation, so the parent chain is valid.
bool StandsIn(const CQueltXmlNode* node, const CQueltXmlNode* rdfNode) {
  if (!rdfNode) return false;
  for (const CQueltXmlNode* n = node; n; n = n->m_pParent) {
    if (n == rdfNode) return true;
  }
  return false;
}

// The child element of `node` named exactly `name`, or null.
CQueltXmlNode* ChildElement(const CQueltXmlNode* node, const std::wstring& name) {
  for (CQueltXmlNode* c = node->m_pFirstChild; c; c = c->m_pNext) {
    if (c->m_type == eElementNode && c->m_name == name) return c;
  }
  return nullptr;
}

// Whether element `node` holds its value in a container: by the predefined
// shape when there is one, else by what the element holds.
bool HoldsContainer(const std::wstring& arrayName, const CQueltXmlNode* node) {
  if (arrayName.empty()) return HoldsElementContent(node);
  return !Is(arrayName, L"simple");
}

}  // namespace

CQueltXmlNode* CXMPSchemas::SearchPropertyInSchemas(std::wstring& name, std::wstring& prefix, std::wstring& localName,
                                                    bool& attributeNotation) {
  if (!m_pRDF) return nullptr;
  CRDFStructure& rdf = *m_pRDF;
  const bool hasPrefix = SplitName(name, prefix, localName, L':');
  // A recorded property counts only while it stands in the packet.
  auto live = [&rdf, this](const CPropertyNameToNodeAndNotationMap* map,
                           const std::wstring& local) -> const std::pair<CQueltXmlNode*, bool>* {
    if (!map) return nullptr;
    auto it = map->find(local);
    if (it == map->end() || !it->second.first || IsRemovedNode(it->second.first)) return nullptr;
    return StandsIn(it->second.first, rdf.m_pRDFNode) ? &it->second : nullptr;
  };
  const std::pair<CQueltXmlNode*, bool>* entry = nullptr;
  if (hasPrefix) {
    auto schema = rdf.m_usedProperties.find(prefix);
    if (schema != rdf.m_usedProperties.end()) entry = live(schema->second, localName);
  } else {
    for (const auto& schema : rdf.m_usedProperties) {
      entry = live(schema.second, localName);
      if (entry) {
        prefix = schema.first;
        name = prefix + L":" + localName;
        break;
      }
    }
  }
  if (!entry) return nullptr;
  CQueltXmlNode* node = entry->first;
  bool notation = entry->second;
  // A description whose attribute properties were turned into elements after
  // it was indexed holds the property as an element now.
  if (notation && !node->HasAttribute(name)) {
    if (CQueltXmlNode* element = ChildElement(node, name)) {
      node = element;
      notation = false;
    }
  }
  attributeNotation = notation;
  return node;
}

bool CXMPSchemas::GetPropertyByName(std::wstring& name, std::wstring& value) {
  std::wstring prefix, localName;
  bool notation = false;
  CQueltXmlNode* node = SearchPropertyInSchemas(name, prefix, localName, notation);
  if (!node) return false;
  std::wstring arrayName;
  bool isLangAlt = false;
  GetPredefinedPropertyAttributes(prefix, localName, arrayName, isLangAlt);
  if (notation) {
    value = GetPropertyAttrubute(node, name);
  } else if (!HoldsContainer(arrayName, node)) {
    value = GetTextNode(node);
  } else {
    value = GetArrayNode(node);
  }
  return true;
}

bool CXMPSchemas::SetPropertyByName(std::wstring& name, std::wstring& value) {
  std::wstring prefix, localName;
  bool notation = false;
  CQueltXmlNode* node = SearchPropertyInSchemas(name, prefix, localName, notation);
  if (!node) return CreateInNewDescription(*this, name, value, notation) != nullptr;
  std::wstring arrayName;
  bool isLangAlt = false;
  GetPredefinedPropertyAttributes(prefix, localName, arrayName, isLangAlt);
  if (notation) {
    SetPropertyAttrubute(node, name, value);
  } else if (!HoldsContainer(arrayName, node)) {
    SetTextNode(node, value);
  } else {
    SetArrayNode(node, value);
  }
  return true;
}

bool CXMPSchemas::RemoveProperty(std::wstring& name) {
  std::wstring prefix, localName;
  bool notation = false;
  CQueltXmlNode* node = SearchPropertyInSchemas(name, prefix, localName, notation);
  if (!node) return false;
  CRDFStructure& rdf = *m_pRDF;
  if (notation) {
    if (!node->DeleteAttribute(name)) return false;
    // Gone from the packet, so gone from the index too.
    auto schema = rdf.m_usedProperties.find(prefix);
    if (schema != rdf.m_usedProperties.end() && schema->second) schema->second->erase(localName);
  } else {
    // Held detached until the next validation, and no record names it or
    // anything inside it any more.
    const NodeSet gone = SubtreeNodes(node);
    RemoveNode(node);
    ForgetNodes(rdf, gone);
  }
  RereadServedSlots(*this);
  return true;
}

// --- UTF-8 entry points -----------------------------------------------------------------------

bool CMetadataHelperBaseEx::GetPropertyValue(const char* name, char* buffer, unsigned long* size) {
  if (!name || !buffer || !size) return false;
  std::wstring wideName = CQueltMBConv::Ut8Converter()->ToWC(name);
  std::wstring value;
  if (!XMPSchemas().GetPropertyByName(wideName, value)) return false;
  const std::string text = CQueltMBConv::Ut8Converter()->ToMB(value);
  const size_t capacity = static_cast<size_t>(*size);
  if (!IsDateProperty(wideName)) {
    // strncpy_s never writes past `capacity`; a value that does not fit is
    // cut, and the full length tells the caller how much room it needs.
    strncpy_s(buffer, capacity, text.c_str(), std::min(capacity, text.size()));
    *size = static_cast<unsigned long>(text.size());
    return true;
  }
  if (text.empty()) return false;
  bool exact = true;
  const std::string pdfDate = FormatMetaDateToASN(text, exact);
  _SYSTEMTIME st{};
  if (!FormatASNtoST(pdfDate, st)) return false;
  const size_t count = std::min(capacity > 0 ? capacity - 1 : 0, pdfDate.size());
  strncpy_s(buffer, capacity, pdfDate.c_str(), count);
  *size = static_cast<unsigned long>(count + 1);
  return true;
}

bool CMetadataHelperBaseEx::SetPropertyValue(const char* name, const char* value) {
  if (!name) return false;
  std::wstring wideName = CQueltMBConv::Ut8Converter()->ToWC(name);
  CXMPSchemas& reg = XMPSchemas();
  // The packet that changes is the served helper's; it is the one to be
  // written back.
  CMetadataHelperBase* changed = reg.m_pHelper;
  if (!value || !*value) {
    const bool removed = reg.RemoveProperty(wideName);
    if (removed && changed) changed->m_bModified = true;
    return removed;
  }
  std::string text = value;
  if (IsDateProperty(wideName)) {
    // An XMP date is taken as given when complete, a PDF date is converted
    // with its wall clock and offset.
    bool exact = false;
    FormatMetaDateToASN(text, exact);
    if (!exact) {
      _SYSTEMTIME st{};
      if (!FormatASNtoST(text, st)) return false;
      std::string zoned;
      text = PdfDateToXmpDate(text, zoned) ? zoned : FormatASNtoMetaDate(text);
      if (text.empty()) return false;
    }
  }
  std::wstring wideValue = CQueltMBConv::Ut8Converter()->ToWC(text);
  const bool result = reg.SetPropertyByName(wideName, wideValue);
  // A failed call leaves an earlier change marked for writing back.
  if (result && changed) changed->m_bModified = true;
  return result;
}
