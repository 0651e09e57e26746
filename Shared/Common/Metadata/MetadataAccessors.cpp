// Getters and setters of the standard XMP properties through a
// MetadataNodesToSet record.
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"

#include <cwctype>

#include "pdfxmp/Shared/Common/Metadata/MetadataDates.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataDates_internal.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataNodeEdit_internal.h"

namespace {

using Entry = MetadataNodesToSet::NodeEntry;

bool IsAttributeNotation(const Entry& e) { return e.pNode != nullptr && e.pNode == e.pDesc; }

CQueltXmlNode* FirstElementChild(const CQueltXmlNode* node) {
  CQueltXmlNode* child = node ? node->m_pFirstChild : nullptr;
  while (child && child->m_type != eElementNode) child = child->m_pNext;
  return child;
}

CQueltXmlNode* NextElement(const CQueltXmlNode* node) {
  CQueltXmlNode* next = node->m_pNext;
  while (next && next->m_type != eElementNode) next = next->m_pNext;
  return next;
}

const wchar_t kRdfValue[] = L"rdf:value";

// The element that holds the value of the property element `node`: for a
// value with qualifiers (rdf:parseType="Resource", an rdf:Description
// inside, or property attributes) the element that carries its rdf:value,
// as an element or as an attribute; else the element itself.
CQueltXmlNode* ValueHolder(CQueltXmlNode* node) {
  if (node == nullptr) return nullptr;
  CQueltXmlNode* scope = node;
  CQueltXmlNode* first = FirstElementChild(node);
  if (first && first->m_name == std::wstring_view(L"rdf:Description")) scope = first;
  if (scope->HasAttribute(kRdfValue)) return scope;
  for (CQueltXmlNode* c = FirstElementChild(scope); c; c = NextElement(c)) {
    if (c->m_name == std::wstring_view(kRdfValue)) return c;
  }
  return node;
}

// The value text of a holder that ValueHolder gave.
std::wstring HeldText(CQueltXmlNode* holder) {
  std::wstring value;
  if (holder != nullptr && holder->GetAttribute(kRdfValue, &value)) return value;
  return GetTextNode(holder);
}

void SetHeldText(CQueltXmlNode* holder, std::wstring& value) {
  if (holder == nullptr) return;
  if (holder->HasAttribute(kRdfValue)) {
    std::wstring name = kRdfValue;
    SetPropertyAttrubute(holder, name, value);
  } else {
    SetTextNode(holder, value);
  }
}

bool IsDefaultLanguage(const CQueltXmlNode* item) {
  std::wstring lang;
  if (!item->GetAttribute(L"xml:lang", &lang)) return false;
  static const wchar_t kDefault[] = L"x-default";
  if (lang.size() != sizeof kDefault / sizeof kDefault[0] - 1) return false;
  for (size_t i = 0; i < lang.size(); ++i) {
    if (static_cast<wchar_t>(std::towlower(lang[i])) != kDefault[i]) return false;
  }
  return true;
}

// The name of the attribute that carries entry `index` in attribute
// notation. The packet walk reads attributes by namespace, so the attribute
// may be written "xap:CreateDate" or "p:Producer" while the entry is named
// "xmp:CreateDate" or "pdf:Producer"; reading or writing under the entry's
// own name would then miss the value (or add a second attribute with an
// undeclared prefix). The exact name wins when it stands for the entry;
// otherwise the last attribute that does, as the walk recorded it.
std::wstring CarrierAttributeName(const Entry& e, int index) {
  if (e.pNode->HasAttribute(e.name) && pdfxmp::detail::AttributeEntry(e.pNode, e.name) == index) return e.name;
  std::wstring found = e.name;
  for (const CQueltXmlAttribute* a = e.pNode->m_pFirstAttr; a; a = a->m_pNext) {
    if (pdfxmp::detail::AttributeEntry(e.pNode, a->m_name) == index) found = a->m_name;
  }
  return found;
}

}  // namespace

std::wstring pdfxmp::detail::PropertyText(const Entry& e, int index) {
  if (e.pNode == nullptr) return std::wstring();
  if (IsAttributeNotation(e)) {
    std::wstring name = CarrierAttributeName(e, index);
    return GetPropertyAttrubute(e.pNode, name);
  }
  return HeldText(ValueHolder(e.pNode));
}

namespace {

using pdfxmp::detail::PropertyText;

// Unlinks and deletes the property element of `e`. A node that is not a
// child of some element (which the packet walk never records) is left alone
// rather than deleted while something else may still own it.
void RemovePropertyElement(Entry& e) {
  CQueltXmlNode* node = e.pNode;
  if (node == nullptr || node == e.pDesc) return;
  if (node->m_pParent && node->m_pParent->RemoveChild(node)) delete node;
  e.pNode = nullptr;
}

const wchar_t* ContainerOf(int index) { return index == MetadataNodesToSet::eCreator ? L"rdf:Seq" : L"rdf:Alt"; }

// The item of an array property that stands for its value: in a language
// alternative the x-default item, else the first; in the creator sequence
// the first. Null when the property has no container named for it or no
// rdf:li in it.
CQueltXmlNode* ValueItem(const Entry& e, int index) {
  if (e.pNode == nullptr) return nullptr;
  CQueltXmlNode* box = FirstElementChild(e.pNode);
  if (box == nullptr || box->m_name != ContainerOf(index)) return nullptr;
  CQueltXmlNode* first = FirstElementChild(box);
  if (first == nullptr || first->m_name != std::wstring_view(L"rdf:li")) return nullptr;
  if (index == MetadataNodesToSet::eCreator) return first;
  for (CQueltXmlNode* item = first; item; item = NextElement(item)) {
    if (item->m_name == std::wstring_view(L"rdf:li") && IsDefaultLanguage(item)) return item;
  }
  return first;
}

}  // namespace

std::wstring pdfxmp::detail::ArrayPropertyText(const Entry& e, int index) {
  return HeldText(ValueHolder(ValueItem(e, index)));
}

std::wstring pdfxmp::detail::ItemText(CQueltXmlNode* item) { return HeldText(ValueHolder(item)); }

namespace {

bool GetSimple(MetadataNodesToSet& nodes, int index, std::wstring& value) {
  const Entry& e = nodes.entries[index];
  if (e.pNode == nullptr) return false;
  value = PropertyText(e, index);
  return true;
}

bool GetArray(MetadataNodesToSet& nodes, int index, std::wstring& value) {
  const Entry& e = nodes.entries[index];
  if (e.pNode == nullptr) return false;
  if (CQueltXmlNode* item = ValueItem(e, index)) value = HeldText(ValueHolder(item));
  return true;
}

// Date properties come back in PDF date form; a text that does not convert
// to a valid date leaves `value` as it was.
bool GetDate(MetadataNodesToSet& nodes, int index, std::wstring& value) {
  const Entry& e = nodes.entries[index];
  if (e.pNode == nullptr) return false;
  PropertyDateToPdfDate(PropertyText(e, index), value);
  return true;
}

}  // namespace

// --- Base hook ------------------------------------------------------------------

CQueltXmlNode* CMetadataHelperBase::GenerateMissedPropertyNode(std::wstring /*name*/, std::wstring& /*value*/,
                                                               CQueltXmlNode*& /*pDesc*/, CQueltXmlNode* /*pRDF*/,
                                                               bool& /*attributeNotation*/) {
  return nullptr;
}

// --- Setters ----------------------------------------------------------------------

namespace {

// Simple-text setter of entry `index`; an empty value removes the property,
// a missing one is handed to the helper's creation hook.
void SetSimpleProperty(CMetadataHelperBase& helper, MetadataNodesToSet* nodes, int index, std::wstring& value) {
  if (nodes == nullptr) return;
  Entry& e = nodes->entries[index];
  CQueltXmlNode* node = e.pNode;
  if (value.empty()) {
    if (node == nullptr) return;
    if (node == e.pDesc) {
      node->DeleteAttribute(CarrierAttributeName(e, index));
    } else {
      RemovePropertyElement(e);
    }
    return;
  }
  if (node == nullptr) {
    // The record catches up with the new node at the next packet walk.
    bool attributeNotation = false;
    helper.GenerateMissedPropertyNode(e.name, value, e.pDesc, nodes->pRDF, attributeNotation);
    return;
  }
  if (node == e.pDesc) {
    std::wstring name = CarrierAttributeName(e, index);
    SetPropertyAttrubute(node, name, value);
  } else {
    SetHeldText(ValueHolder(node), value);
  }
}

// Array setter of entry `index`: writes the first rdf:li only.
void SetArrayProperty(CMetadataHelperBase& helper, MetadataNodesToSet* nodes, int index, std::wstring& value) {
  if (nodes == nullptr) return;
  Entry& e = nodes->entries[index];
  if (value.empty()) {
    RemovePropertyElement(e);
    return;
  }
  if (e.pNode == nullptr) {
    // The record's dc description goes by reference, so a description the
    // hook creates is reused by the next array setter.
    bool attributeNotation = false;
    helper.GenerateMissedPropertyNode(e.name, value, nodes->pDcDesc, nodes->pRDF, attributeNotation);
    return;
  }
  if (CQueltXmlNode* item = ValueItem(e, index)) SetHeldText(ValueHolder(item), value);
}

}  // namespace

void CMetadataHelperBase::SetCreateDate(MetadataNodesToSet* nodes, std::wstring& value) {
  SetSimpleProperty(*this, nodes, MetadataNodesToSet::eCreateDate, value);
}
void CMetadataHelperBase::SetCreatorTool(MetadataNodesToSet* nodes, std::wstring& value) {
  SetSimpleProperty(*this, nodes, MetadataNodesToSet::eCreatorTool, value);
}
void CMetadataHelperBase::SetModifyDate(MetadataNodesToSet* nodes, std::wstring& value) {
  SetSimpleProperty(*this, nodes, MetadataNodesToSet::eModifyDate, value);
}
void CMetadataHelperBase::SetMetadataDate(MetadataNodesToSet* nodes, std::wstring& value) {
  SetSimpleProperty(*this, nodes, MetadataNodesToSet::eMetadataDate, value);
}
void CMetadataHelperBase::SetTitle(MetadataNodesToSet* nodes, std::wstring& value) {
  SetArrayProperty(*this, nodes, MetadataNodesToSet::eTitle, value);
}
void CMetadataHelperBase::SetAuthor(MetadataNodesToSet* nodes, std::wstring& value) {
  SetArrayProperty(*this, nodes, MetadataNodesToSet::eCreator, value);
}
void CMetadataHelperBase::SetSubject(MetadataNodesToSet* nodes, std::wstring& value) {
  SetArrayProperty(*this, nodes, MetadataNodesToSet::eDescription, value);
}
void CMetadataHelperBase::SetKeywords(MetadataNodesToSet* nodes, std::wstring& value) {
  SetSimpleProperty(*this, nodes, MetadataNodesToSet::eKeywords, value);
}
void CMetadataHelperBase::SetProducer(MetadataNodesToSet* nodes, std::wstring& value) {
  SetSimpleProperty(*this, nodes, MetadataNodesToSet::eProducer, value);
}
void CMetadataHelperBase::SetDocumentID(MetadataNodesToSet* nodes, std::wstring& value) {
  SetSimpleProperty(*this, nodes, MetadataNodesToSet::eDocumentID, value);
}
void CMetadataHelperBase::SetInstanceID(MetadataNodesToSet* nodes, std::wstring& value) {
  SetSimpleProperty(*this, nodes, MetadataNodesToSet::eInstanceID, value);
}

// --- Free getters -------------------------------------------------------------------

bool GetAuthor(MetadataNodesToSet& nodes, std::wstring& value) {
  return GetArray(nodes, MetadataNodesToSet::eCreator, value);
}
bool GetTitle(MetadataNodesToSet& nodes, std::wstring& value) {
  return GetArray(nodes, MetadataNodesToSet::eTitle, value);
}
bool GetSubject(MetadataNodesToSet& nodes, std::wstring& value) {
  return GetArray(nodes, MetadataNodesToSet::eDescription, value);
}
bool GetKeywords(MetadataNodesToSet& nodes, std::wstring& value) {
  return GetSimple(nodes, MetadataNodesToSet::eKeywords, value);
}
bool GetCreator(MetadataNodesToSet& nodes, std::wstring& value) {
  return GetSimple(nodes, MetadataNodesToSet::eCreatorTool, value);
}
bool GetProducer(MetadataNodesToSet& nodes, std::wstring& value) {
  return GetSimple(nodes, MetadataNodesToSet::eProducer, value);
}
bool GetDocumentID(MetadataNodesToSet& nodes, std::wstring& value) {
  return GetSimple(nodes, MetadataNodesToSet::eDocumentID, value);
}
bool GetCreationDate(MetadataNodesToSet& nodes, std::wstring& value) {
  return GetDate(nodes, MetadataNodesToSet::eCreateDate, value);
}
bool GetModDate(MetadataNodesToSet& nodes, std::wstring& value) {
  return GetDate(nodes, MetadataNodesToSet::eModifyDate, value);
}

// --- Member getters -------------------------------------------------------------------

bool CMetadataHelperBase::GetAuthor(std::wstring& value) {
  value.clear();
  return ::GetAuthor(m_metadataNodes, value);
}
bool CMetadataHelperBase::GetTitle(std::wstring& value) {
  value.clear();
  return ::GetTitle(m_metadataNodes, value);
}
bool CMetadataHelperBase::GetSubject(std::wstring& value) {
  value.clear();
  return ::GetSubject(m_metadataNodes, value);
}
bool CMetadataHelperBase::GetKeywords(std::wstring& value) {
  value.clear();
  return ::GetKeywords(m_metadataNodes, value);
}
bool CMetadataHelperBase::GetCreator(std::wstring& value) {
  value.clear();
  return ::GetCreator(m_metadataNodes, value);
}
bool CMetadataHelperBase::GetProducer(std::wstring& value) {
  value.clear();
  return ::GetProducer(m_metadataNodes, value);
}
bool CMetadataHelperBase::GetDocumentID(std::wstring& value) {
  value.clear();
  return ::GetDocumentID(m_metadataNodes, value);
}
bool CMetadataHelperBase::GetCreationDate(std::wstring& value) {
  value.clear();
  return ::GetCreationDate(m_metadataNodes, value);
}
bool CMetadataHelperBase::GetModDate(std::wstring& value) {
  value.clear();
  return ::GetModDate(m_metadataNodes, value);
}
