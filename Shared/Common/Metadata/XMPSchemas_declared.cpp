// Declared value checking: property and field values against their
// declarations (CheckPropertyValueType, CheckFieldValueType,
// CheckValueToDeclaration), the shape repairs (GenerateArrayNode) and the
// check for value types that are used but defined nowhere
// (CheckUsedValueTypes).
#include <optional>
#include <string>
#include <vector>

#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_internal.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_walk_internal.h"
#include "pdfxmp/Shared/Common/Metadata/XMPValueTypes.h"
#include "pdfxmp/host/platform/qpal.h"

namespace ids = pdfxmp::ids;
using namespace pdfxmp::xmp;

namespace {

using CSchemaProperty = CXMPSchemas::CSchemaProperty;
using CSchemaValueType = CXMPSchemas::CSchemaValueType;
using CTypeMap = CXMPSchemas::CTypeNameToSchemaValueTypeMap;
using CPropertyMap = CXMPSchemas::CPropertyNameToSchemaPropertyMap;
using EArrayType = CXMPSchemas::EArrayType;

const wchar_t kRuleObject[] = L"object";
const wchar_t kStatusRequired[] = L"required";
const wchar_t kInstanceId[] = L"xmpMM:InstanceID";
const wchar_t kExtensionSchemas[] = L"pdfaExtension:schemas";

// The parts of a value-type text as the strict reader gives them; the base
// type is a view of the declaration's text.
using CDeclaredType = CValueTypeParts;

CDeclaredType ReadDeclaredType(CXMPSchemas& reg, const std::wstring& valueType) {
  return ReadValueTypeParts(reg, valueType);
}

// For maps that hold pointers: null means either no entry or an entry holding null. It uses find,
// so a miss does not insert an empty entry.
template <class Map>
typename Map::mapped_type FindOrNull(Map& map, const std::wstring& key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : it->second;
}

// Expects the name without its prefix, and the first match wins. The result points into
// `type.fields`, so it must not outlive a change to that list.
CSchemaProperty* FindField(CSchemaValueType& type, const std::wstring& name) {
  for (CSchemaProperty& field : type.fields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

// The result points into the map and is not owned by the caller; a null map counts as an empty
// one.
CSchemaValueType* FindInTypeMap(CTypeMap* map, const std::wstring& name) {
  if (!map) return nullptr;
  auto it = map->find(name);
  return it == map->end() ? nullptr : &it->second;
}

// The value-type declaration named `name` in the packet or, failing that, in
// the predefined schemas.
CSchemaValueType* FindValueType(CXMPSchemas& reg, const std::wstring& name) {
  for (CXMPSchemas::CRDFStructure* rdf : {reg.m_pRDF, &reg.m_predefined}) {
    if (!rdf) continue;
    // The name carries no prefix here, so the types of every prefix are searched and the first
    // match in map order is taken.
    for (auto& entry : rdf->m_schemaValueTypes) {
      if (CSchemaValueType* type = FindInTypeMap(entry.second, name)) return type;
    }
  }
  return nullptr;
}

// True when the value type `name` is declared without fields (its
// declaration has no pdfaType:field): it asks for no particular form, and a
// simple value of it is judged as text.
bool HasNoFields(CXMPSchemas& reg, std::wstring_view name) {
  const CSchemaValueType* type = FindValueType(reg, std::wstring(name));
  return type && type->fields.empty();
}

// A finding about the value being checked: its property, its field when a
// field is checked, and where `node` stands in the packet.
CIssueDetail ValueDetail(const CXMPSchemas& reg, const CQueltXmlNode* node) {
  CIssueDetail detail;
  detail.property = reg.m_currentProperty;
  detail.field = reg.m_currentField;
  detail.At(node);
  return detail;
}

// A container kind as a finding's value: the container's element name;
// unset for a single value, which has no container.
std::optional<std::wstring> KindValue(CXMPSchemas::EArrayType kind) {
  if (kind == CXMPSchemas::eSimple) return std::nullopt;
  return GetArrayName(kind);
}

// Reports a container kind that differs from the declared one; the host's
// consent.
bool ReportContainerKind(CXMPSchemas& reg, CXMPSchemas::EArrayType declared, CXMPSchemas::EArrayType found,
                         const CQueltXmlNode* node) {
  const std::wstring d = GetArrayName(declared);
  const std::wstring f = GetArrayName(found);
  CIssueDetail detail = ValueDetail(reg, node);
  detail.found = KindValue(found);
  detail.expected = KindValue(declared);
  return reg.ReportIssue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_Array_Type,
                         {f.c_str(), d.c_str(), reg.m_currentProperty.c_str(), nullptr, nullptr}, detail);
}

// The namespace URI of the extension schema the packet embeds for `prefix`;
// empty when it embeds none. A property of that prefix which the schema
// does not define shows the embedded schema to be incomplete.
std::wstring EmbeddedSchemaNamespace(const CXMPSchemas& reg, const std::wstring& prefix) {
  if (!reg.m_pRDF || !reg.m_pRDF->m_schemaNodes.count(prefix)) return std::wstring();
  auto ns = reg.m_pRDF->m_prefixToNamespace.find(prefix);
  return ns == reg.m_pRDF->m_prefixToNamespace.end() ? std::wstring() : ns->second;
}

// A text as an argument of a finding: null when empty, so that the
// arguments are those of a finding without it.
const wchar_t* EmptyAsNull(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

bool IsStatusRequired(const CXMPSchemas::CValidationRules& rules) {
  auto it = rules.find(kRuleStatus);
  return it != rules.end() && Is(it->second, kStatusRequired);
}

// Declared ahead because CheckValueOrContent, CheckStructureFields and CheckComplexValue call one
// another; `depth` bounds that recursion.
bool CheckComplexValue(CXMPSchemas& reg, CSchemaProperty& decl, CQueltXmlNode* element, int depth);

// Reports the field `name` of a structure whose value type `type` has no
// such field: the declaration found does not define it.
void ReportUndeclaredField(CXMPSchemas& reg, const CSchemaValueType& type, const std::wstring& name,
                           const CQueltXmlNode* node) {
  const std::wstring property = reg.m_currentProperty;
  CIssueDetail detail;
  detail.property = property;
  detail.field = name;
  detail.expected = type.type;  // the value type, whose fields this one is not among
  detail.At(node);
  reg.ReportIssue(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_PropertyFieldShallUseEmbeddedSchema,
                  {property.c_str(), name.c_str(), nullptr, nullptr}, detail);
}

// One value of a field (or of an item of an array field) against `decl`:
// a text is checked as it is, an array or a structure by its parts.
bool CheckValueOrContent(CXMPSchemas& reg, CSchemaProperty& decl, CXMPSchemas::CArrayTypeProp& found,
                         std::wstring& value, CQueltXmlNode* node, int depth) {
  // CheckComplexValue works out the parts itself, so `found` and `value` matter only for a plain
  // text.
  if (HoldsElementContent(node)) return CheckComplexValue(reg, decl, node, depth);
  return reg.CheckValueToDeclaration(decl, found, value, node, nullptr);
}

// The fields held by `holder` (an rdf:li or field element written with
// rdf:parseType="Resource", or an rdf:Description) against the value type
// `typeName`. A structure holding rdf:value is a qualified value: rdf:value
// is checked against `decl` and the other children are its qualifiers.
bool CheckStructureFields(CXMPSchemas& reg, CSchemaProperty& decl, std::wstring_view typeName,
                          CQueltXmlNode* holder, int depth) {
  for (CQueltXmlNode* c = FirstChildSkippingComments(holder); c; c = NextSkippingComments(c)) {
    if (Is(c->m_name, kRdfValue)) {
      CXMPSchemas::CArrayTypeProp found;
      std::wstring value = DirectText(c);
      return CheckValueOrContent(reg, decl, found, value, c, depth);
    }
  }
  CSchemaValueType* type = FindValueType(reg, std::wstring(typeName));
  if (!type) {
    // A structure where the declaration asks for a simple value.
    std::wstring clause, standard;
    SetRuleReference(decl.rules, clause, standard);
    // A structure has no text: the value argument is empty, and the
    // finding names the type that asks for a single value.
    CIssueDetail detail = ValueDetail(reg, holder);
    detail.expected = decl.valueType;
    return !reg.ReportIssue(2, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_IncorrectFieldValue,
                            {L"", reg.m_currentField.c_str(), reg.m_currentProperty.c_str(),
                             clause.c_str(), standard.c_str()},
                            detail);
  }
  const std::wstring outerField = reg.m_currentField;
  // An empty structure is a value like any other (required fields are
  // checked elsewhere); only one emptied by dropped fields fails.
  const bool hadFields = FirstChildSkippingComments(holder) != nullptr || HasPropertyAttributes(holder);
  // Fields in the compact form: attributes of the holder.
  for (CQueltXmlAttribute* a = holder->m_pFirstAttr; a;) {
    CQueltXmlAttribute* next = a->m_pNext;
    if (IsCompactPart(a)) {
      const std::wstring name = a->m_name;
      reg.m_currentField = name;
      CSchemaProperty* fieldDecl = FindField(*type, GetBaseName(name));
      if (!fieldDecl) {
        ReportUndeclaredField(reg, *type, name, holder);
      } else {
        CSchemaProperty copy = *fieldDecl;
        CXMPSchemas::CArrayTypeProp found;
        std::wstring value = a->m_value;
        // A field that does not fit is dropped, as an element field is.
        if (!reg.CheckValueToDeclaration(copy, found, value, holder, a) && reg.m_bFix) holder->DeleteAttribute(name);
      }
    }
    a = next;
  }
  for (CQueltXmlNode* field = FirstChildSkippingComments(holder); field;) {
    CQueltXmlNode* next = NextSkippingComments(field);
    if (field->m_type == eElementNode) {
      reg.m_currentField = field->m_name;
      CSchemaProperty* fieldDecl = FindField(*type, GetBaseName(field->m_name));
      if (!fieldDecl) {
        ReportUndeclaredField(reg, *type, field->m_name, field);
      } else {
        CSchemaProperty copy = *fieldDecl;
        CXMPSchemas::CArrayTypeProp found;
        std::wstring value = DirectText(field);
        CQueltXmlNode* valueNode = HoldsElementContent(field) || !field->m_pFirstChild ? field : field->m_pFirstChild;
        // A nested field that does not fit is dropped, as a field of the
        // property itself is; the structure fails when nothing is left.
        if (!CheckValueOrContent(reg, copy, found, value, valueNode, depth + 1)) reg.RemoveNode(field);
      }
    }
    field = next;
  }
  reg.m_currentField = outerField;
  return !hadFields || FirstChildSkippingComments(holder) != nullptr || HasPropertyAttributes(holder);
}

// A field (or item) element holding an array or a structure, against the
// field's own declared type, within the loader's nesting bound.
bool CheckComplexValue(CXMPSchemas& reg, CSchemaProperty& decl, CQueltXmlNode* element, int depth) {
  if (depth > kMaxXmlNestingDepth) return true;
  const CDeclaredType declared = ReadDeclaredType(reg, decl.valueType);
  if (!declared.readable) return false;
  CQueltXmlNode* content = FirstChildSkippingComments(element);
  if (IsOmittedDesc(element) || !content) return CheckStructureFields(reg, decl, declared.base, element, depth);
  if (Is(content->m_name, kRdfDescription)) return CheckStructureFields(reg, decl, declared.base, content, depth);
  const EArrayType kind = GetArrayType(content->m_name);
  CQueltXmlNode* firstItem = FirstChildSkippingComments(content);
  if (kind == CXMPSchemas::eSimple && !(firstItem && Is(firstItem->m_name, kRdfLi))) {
    return CheckStructureFields(reg, decl, declared.base, element, depth);
  }
  CheckContainerKind(reg, decl.valueType, kind, content);
  // The items are checked as items of the declared kind: a difference has
  // been reported once above.
  CXMPSchemas::CArrayTypeProp found;
  found.arrayType = declared.kind;
  for (CQueltXmlNode* item = firstItem; item;) {
    CQueltXmlNode* next = NextSkippingComments(item);
    if (item->m_type == eElementNode) {
      std::wstring value = DirectText(item);
      // An item that does not fit is dropped, as an item of the property
      // itself is; the array fails when no item is left.
      if (!CheckValueOrContent(reg, decl, found, value, item, depth + 1)) reg.RemoveNode(item);
      if (reg.IsRemovedNode(content)) return true;
    }
    item = next;
  }
  // Likewise an empty array fails only when dropped items emptied it.
  return firstItem == nullptr || FirstChildSkippingComments(content) != nullptr;
}

// A field value against one field declaration: directly, or by its parts
// when the field holds an array or a structure.
bool CheckFieldDeclaration(CXMPSchemas& reg, CSchemaProperty& decl, CXMPSchemas::CArrayTypeProp& found,
                           std::wstring& value, CQueltXmlNode* fieldNode) {
  // Nesting is counted from the field, so each field starts again at depth 0.
  if (HoldsElementContent(fieldNode)) return CheckComplexValue(reg, decl, fieldNode, 0);
  return reg.CheckValueToDeclaration(decl, found, value, fieldNode, nullptr);
}

// Step 4 of the shape check: the container kind found against the declared
// one. `wrapped` tells whether a bare value was found where a container is
// declared (and, in fixing mode with consent, wrapped into one).
bool CheckShape(CXMPSchemas& reg, const CDeclaredType& declared, CXMPSchemas::CArrayTypeProp& found,
                std::wstring& value, CQueltXmlNode* node, CQueltXmlAttribute* attr, bool& wrapped) {
  if (declared.kind == found.arrayType) return true;
  // A bare value where a container is declared has no item whose language
  // could be checked, repaired or not.
  if (found.arrayType == CXMPSchemas::eSimple) wrapped = true;
  std::wstring d = GetArrayName(declared.kind);
  if (!ReportContainerKind(reg, declared.kind, found.arrayType, node) || !reg.m_bFix || !node) {
    return true;
  }
  if (found.arrayType != CXMPSchemas::eSimple) {
    CQueltXmlNode* container = node->m_pParent;
    if (!container || reg.IsRemovedNode(container)) return true;
    if (declared.kind != CXMPSchemas::eSimple) {
      container->m_name = d;
      return true;
    }
    CQueltXmlNode* property = container->m_pParent;
    reg.RemoveNode(container);
    if (property) property->AddChild(new CQueltXmlNode(eTextNode, kTextNodeName, value, -1));
    return true;
  }
  CQueltXmlNode* element = node;
  CQueltXmlNode* bare = node->m_pFirstChild;
  if (node->m_type != eElementNode) {
    // The text node of a field: its element gets the container.
    element = node->m_pParent;
    bare = node;
    if (!element) return true;
  }
  const bool attributeNotation = Is(node->m_name, kRdfDescription) && attr;
  if (attributeNotation) {
    element = new CQueltXmlNode(eElementNode, attr->m_name, std::wstring(), -1);
    node->AddChild(element);
    bare = nullptr;
  }
  GenerateArrayNode(element, bare, d, value, declared.langAlt);
  // In attribute notation the attribute is what fails; the caller drops it.
  return !attributeNotation;
}

// True when the platform knows `code`, or the part of it before the first
// '-'.
bool IsKnownLanguage(const std::wstring& code) {
  // The full code is tried first and then its leading part: "en-XY" is asked for as such and then
  // as "en". A code without a dash gets one try.
  if (qpal_GetLanguageFromName(code.c_str(), nullptr)) return true;
  const size_t dash = code.find(L'-');
  return dash != std::wstring::npos && qpal_GetLanguageFromName(code.substr(0, dash).c_str(), nullptr);
}

// Step 5: the xml:lang of an item of a language alternative.
bool CheckLanguage(CXMPSchemas& reg, const CDeclaredType& declared, CXMPSchemas::CArrayTypeProp& found,
                   std::wstring& value, CQueltXmlNode* node) {
  if (!node || node->m_type != eElementNode) return true;
  bool hasLang = false;
  CIssueDetail detail = ValueDetail(reg, node);
  detail.qualifier = kXmlLang;
  for (CQueltXmlAttribute* a = node->m_pFirstAttr; a; a = a->m_pNext) {
    if (!Is(a->m_name, kXmlLang)) continue;
    hasLang = true;
    if (Is(a->m_value, kXDefault) || IsKnownLanguage(a->m_value)) continue;
    // An unknown language: the code found is shown, and the one a fix
    // writes in its place.
    CIssueDetail unknown = detail;
    unknown.found = a->m_value;
    unknown.expected = kXDefault;
    if (reg.ReportIssue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_NoLanguageQuialifier,
                        {reg.m_currentProperty.c_str(), nullptr, nullptr}, unknown) &&
        reg.m_bFix) {
      a->m_value = kXDefault;
    }
  }
  if (hasLang) return true;
  if (!reg.ReportIssue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_NoLanguageQuialifier,
                       {reg.m_currentProperty.c_str(), nullptr, nullptr}, detail) ||
      !reg.m_bFix) {
    return true;
  }
  if (found.pLangAltNode) return false;
  if (Is(node->m_name, kRdfLi)) {
    node->AddAttribute(kXmlLang, kXDefault);
  } else {
    std::wstring d = GetArrayName(declared.kind);
    GenerateArrayNode(node, nullptr, d, value, true);
  }
  found.pLangAltNode = node;
  return true;
}

}  // namespace

namespace pdfxmp {
namespace xmp {

// Looks up the prefix first and then the local name. The result points into the maps of `rdf`, so
// it is good only until that entry is erased, as CheckUsedValueTypes may do.
CXMPSchemas::CSchemaProperty* FindDeclaredProperty(CXMPSchemas::CRDFStructure& rdf, const std::wstring& prefix,
                                                   const std::wstring& name) {
  CPropertyMap* map = FindOrNull(rdf.m_schemaProperties, prefix);
  if (!map) return nullptr;
  auto it = map->find(name);
  return it == map->end() ? nullptr : &it->second;
}

void CheckContainerKind(CXMPSchemas& reg, const std::wstring& valueType, CXMPSchemas::EArrayType foundKind,
                        CQueltXmlNode* container) {
  const CDeclaredType declared = ReadDeclaredType(reg, valueType);
  if (!declared.readable || declared.kind == foundKind) return;
  const std::wstring d = GetArrayName(declared.kind);
  if (ReportContainerKind(reg, declared.kind, foundKind, container) && reg.m_bFix && container &&
      declared.kind != CXMPSchemas::eSimple && foundKind != CXMPSchemas::eSimple) {
    container->m_name = d;
  }
}

}  // namespace xmp
}  // namespace pdfxmp

// Builds container, rdf:li and text below `parent`. For the value "x" with `langDefault` set, the
// result is a container with one item that is marked x-default and holds "x". A null parent gives
// false before anything is created.
bool GenerateArrayNode(CQueltXmlNode* parent, CQueltXmlNode* oldChild, std::wstring& containerName,
                       std::wstring& value, bool langDefault) {
  if (!parent) return false;
  // Taken out through the registry and not deleted here, since callers may still hold the pointer.
  // A child that belongs to another parent is left alone.
  if (oldChild && oldChild->m_pParent == parent) XMPSchemas().RemoveNode(oldChild);
  auto* container = new CQueltXmlNode(eElementNode, containerName, std::wstring(), -1);
  auto* li = new CQueltXmlNode(eElementNode, kRdfLi, std::wstring(), -1);
  if (langDefault) li->AddAttribute(kXmlLang, kXDefault);
  li->AddChild(new CQueltXmlNode(eTextNode, kTextNodeName, value, -1));
  container->AddChild(li);
  parent->AddChild(container);
  return true;
}

bool CXMPSchemas::CheckValueToDeclaration(CSchemaProperty& decl, CArrayTypeProp& found, std::wstring& value,
                                          CQueltXmlNode* node, CQueltXmlAttribute* attr) {
  CDeclaredType declared = ReadDeclaredType(*this, decl.valueType);
  if (!declared.readable) return false;
  bool ok;
  if (declared.structure && !HasNoFields(*this, declared.base)) {
    CIssueDetail detail = ValueDetail(*this, node);
    detail.found = value;
    detail.expected = decl.valueType;
    ok = !ReportIssue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_WrongValueForTypeWithFields,
                      {decl.valueType.c_str(), nullptr, nullptr}, detail);
  } else {
    const std::wstring_view base = declared.structure ? std::wstring_view(L"Text") : declared.base;
    ok = VerifyValueOfType(*this, value, base, declared.kind, declared.choice, decl.rules, node, attr);
  }
  if (!ok) return false;
  bool wrapped = false;
  ok = CheckShape(*this, declared, found, value, node, attr, wrapped);
  if (ok && declared.langAlt && !wrapped) ok = CheckLanguage(*this, declared, found, value, node);
  return ok;
}

bool CXMPSchemas::CheckPropertyValueType(std::wstring& schemaPrefix, std::wstring& propertyName,
                                         CArrayTypeProp& found, std::wstring& value, CQueltXmlNode* node,
                                         CQueltXmlAttribute* attr) {
  CSchemaProperty* p0 = FindDeclaredProperty(m_predefined, schemaPrefix, propertyName);
  CSchemaProperty* p1 = nullptr;
  bool ok = true;
  if (p0) ok = CheckValueToDeclaration(*p0, found, value, node, attr);
  if (m_pRDF && (!p0 || (ok && !p0->prohibited))) {
    p1 = FindDeclaredProperty(*m_pRDF, schemaPrefix, propertyName);
    if (p1) ok = ok && CheckValueToDeclaration(*p1, found, value, node, attr);
  }
  if (!ok) return false;
  // A declared property of the predefined schemas (or declared by the
  // packet) needs nothing more, and no qualified name.
  if (p0 ? !p0->prohibited && (p0->predefined || p1) : p1 != nullptr) return true;
  const std::wstring q = schemaPrefix + L":" + propertyName;
  CIssueDetail detail;
  detail.property = q;
  detail.At(node);
  if (p0 && p0->prohibited) {
    return !ReportIssue(2, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_PropertyProhibitedOrDeprecated,
                        {q.c_str(), nullptr, nullptr}, detail);
  }
  const std::wstring embedded = EmbeddedSchemaNamespace(*this, schemaPrefix);
  if (!p0 && !p1) {
    // Fixing keeps such a value unless it may take out what no schema
    // describes.
    return !(ReportIssue(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_PropertyShallUseEmbeddedSchema,
                         {q.c_str(), EmptyAsNull(embedded), nullptr}, detail) &&
             MayRemoveUndescribed(q, node));
  }
  if (p0 && !p0->predefined && !p1) {
    const bool instanceId = Is(q, kInstanceId);
    const bool answer = instanceId ? ReportIssue(1, ids::V_MetaSchemaEmbedding,
                                                 ids::PDFA_LOG_MSG_Metadata_Property_xmpMM_InstanceID_Not_Embedded,
                                                 {q.c_str(), EmptyAsNull(embedded), nullptr}, detail)
                                   : ReportIssue(2, ids::V_MetaSchemaEmbedding,
                                                 ids::PDFA_LOG_MSG_Metadata_PropertyShallUseEmbeddedSchema,
                                                 {q.c_str(), EmptyAsNull(embedded), nullptr}, detail);
    if (answer && m_pRDF) m_pRDF->m_propertiesToEmbed[q] = p0->pNode;
  }
  return true;
}

bool CXMPSchemas::CheckFieldValueType(std::wstring& schemaPrefix, std::wstring& propertyName,
                                      std::wstring& fieldPrefix, std::wstring& fieldName, CArrayTypeProp& found,
                                      std::wstring& value, CQueltXmlNode* structNode, CQueltXmlNode* fieldNode,
                                      bool& dropProperty) {
  CRDFStructure noPacket;
  CRDFStructure& packet = m_pRDF ? *m_pRDF : noPacket;
  const std::wstring q = schemaPrefix + L":" + propertyName;
  const std::wstring qf = fieldPrefix + L":" + fieldName;

  // Step 1: the predefined side.
  const bool t0ByField = m_predefined.m_schemaValueTypes.count(fieldPrefix) != 0;
  CTypeMap* t0 = FindOrNull(m_predefined.m_schemaValueTypes, t0ByField ? fieldPrefix : schemaPrefix);
  CPropertyMap* predefinedProps = FindOrNull(m_predefined.m_schemaProperties, schemaPrefix);
  CSchemaProperty* p0 = nullptr;
  CSchemaValueType* v0 = nullptr;
  bool propertyNeedsEmbedding = false;
  std::wstring lastBase;
  if (!predefinedProps || !t0) {
    if (t0 && !t0->empty()) v0 = &t0->begin()->second;
  } else {
    auto it = predefinedProps->find(propertyName);
    p0 = it == predefinedProps->end() ? nullptr : &it->second;
    if (p0) {
      propertyNeedsEmbedding = !p0->predefined && !p0->prohibited;
      if (!p0->prohibited) {
        lastBase = std::wstring(ReadDeclaredType(*this, p0->valueType).base);
        v0 = FindInTypeMap(t0, lastBase);
      }
    }
  }
  bool f0Found = false;
  CSchemaProperty f0;
  if (v0 && v0->prefix == fieldPrefix) {
    if (CSchemaProperty* f = FindField(*v0, fieldName)) {
      f0 = *f;
      f0Found = true;
    }
  }
  bool result = true;
  bool failed = false;
  bool f1Tested = false;
  bool embedded = false;
  std::wstring qualifiedType;
  const bool p0HasObject = p0 && p0->rules.count(kRuleObject);
  if (f0Found) {
    if (p0HasObject) f0.rules[kRuleObject] = p0->rules[kRuleObject];
    if (!f0.prohibited && !CheckFieldDeclaration(*this, f0, found, value, fieldNode)) {
      failed = true;
      if (IsStatusRequired(f0.rules) || p0HasObject) dropProperty = true;
    }
  }

  // Step 2: the packet side.
  if (!failed && !(p0 && p0->prohibited)) {
    auto declared = packet.m_schemaProperties.find(schemaPrefix);
    const bool declaredInPacket = declared != packet.m_schemaProperties.end();
    CPropertyMap* props = declaredInPacket ? declared->second : (t0 && predefinedProps ? predefinedProps : nullptr);
    CTypeMap* packetTypes = FindOrNull(packet.m_schemaValueTypes, fieldPrefix);
    if (!packetTypes) packetTypes = FindOrNull(packet.m_schemaValueTypes, schemaPrefix);
    CTypeMap* types = packetTypes ? packetTypes : t0;
    if (!(f0Found && f0.prohibited) && props && types) {
      auto it = props->find(propertyName);
      if (it != props->end()) {
        CSchemaProperty& p1 = it->second;
        embedded = packet.m_propertiesToEmbed.count(q) || declaredInPacket;
        lastBase = std::wstring(ReadDeclaredType(*this, p1.valueType).base);
        CSchemaValueType* v1 = FindInTypeMap(types, lastBase);
        if (v1 && !v1->predefined) {
          qualifiedType = fieldPrefix + L":" + v1->type;
          propertyNeedsEmbedding = !embedded;
        }
        if (v1 && types == packetTypes && v1->prefix == fieldPrefix) {
          if (CSchemaProperty* f1 = FindField(*v1, fieldName)) {
            f1Tested = true;
            if (!CheckFieldDeclaration(*this, *f1, found, value, fieldNode)) {
              failed = true;
              if (IsStatusRequired(f1->rules)) dropProperty = true;
            }
          }
        }
      }
    }
  }

  // Step 3: findings.
  CIssueDetail detail;
  detail.property = q;
  detail.At(structNode);
  CIssueDetail fieldDetail = detail;
  fieldDetail.field = qf;
  fieldDetail.At(fieldNode);
  const std::wstring embeddedNs = EmbeddedSchemaNamespace(*this, schemaPrefix);
  if (failed) {
    result = false;
  } else if (p0 && p0->prohibited) {
    dropProperty = true;
    result = !ReportIssue(2, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_PropertyProhibitedOrDeprecated,
                          {q.c_str(), nullptr, nullptr}, detail);
  } else if (f0Found && f0.prohibited) {
    result = !ReportIssue(2, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_PropertyFieldProhibitedOrDeprecated,
                          {q.c_str(), qf.c_str(), nullptr, nullptr}, fieldDetail);
  } else if (!p0 && !embedded) {
    const bool answer =
        ReportIssue(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_PropertyShallUseEmbeddedSchema,
                    {q.c_str(), EmptyAsNull(embeddedNs), nullptr}, detail);
    // Fixing keeps the structure unless it may take out what no schema
    // describes.
    if (!answer || MayRemoveUndescribed(q, structNode)) {
      dropProperty = true;
      result = !answer;
    }
  } else {
    if (p0 && propertyNeedsEmbedding && !embedded &&
        ReportIssue(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_PropertyShallUseEmbeddedSchema,
                    {q.c_str(), EmptyAsNull(embeddedNs), nullptr}, detail)) {
      packet.m_propertiesToEmbed[q] = p0->pNode;
    }
    const bool f0NeedsEmbedding = f0Found && !f0.predefined && !f0.prohibited;
    if (f0NeedsEmbedding && !f1Tested) {
      if (ReportIssue(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_PropertyFieldShallUseEmbeddedSchema,
                      {q.c_str(), qf.c_str(), nullptr, nullptr}, fieldDetail)) {
        auto fields = packet.m_fieldsToEmbed.find(qualifiedType);
        if (fields == packet.m_fieldsToEmbed.end()) {
          packet.m_valueTypesToEmbed[qualifiedType] = v0 ? v0->pNode : nullptr;
          packet.m_typePrefixes[qualifiedType] = schemaPrefix;
          packet.m_fieldsToEmbed[qualifiedType] = {{qf, f0.pNode}};
        } else {
          fields->second[qf] = f0.pNode;
        }
      }
    } else if (!f0Found && !f1Tested) {
      // The value type known for the property, when there is one, does not
      // define the field.
      if (!lastBase.empty()) fieldDetail.expected = lastBase;
      result =
          !ReportIssue(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_PropertyFieldShallUseEmbeddedSchema,
                       {q.c_str(), qf.c_str(), nullptr, nullptr}, fieldDetail);
    }
  }

  // Step 4: the fields used by this structured value.
  if (!result) {
    if (dropProperty) packet.m_usedFields.erase(structNode);
    return false;
  }
  auto used = packet.m_usedFields.find(structNode);
  if (used == packet.m_usedFields.end()) {
    packet.m_usedFields[structNode] = {fieldPrefix + L":" + lastBase, {fieldName}};
  } else if (!used->second.second.insert(fieldName).second) {
    CQueltXmlNode* first = structNode ? structNode->m_pFirstChild : nullptr;
    if (!(first && Is(first->m_name, kRdfSeq))) {
      result = !ReportIssue(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_PropertyFieldDuplicated,
                            {q.c_str(), qf.c_str(), nullptr, nullptr}, fieldDetail);
    }
  }
  return result;
}

bool CXMPSchemas::CheckUsedValueTypes() {
  if (!m_pRDF) return true;
  CRDFStructure& rdf = *m_pRDF;
  bool result = true;
  std::vector<std::wstring> undefined;
  for (const auto& entry : rdf.m_typeDefinitions) {
    if (!entry.second && !m_predefined.m_typeDefinitions.count(entry.first)) undefined.push_back(entry.first);
  }
  for (const std::wstring& type : undefined) {
    rdf.m_undefinedTypes.insert(type);
    result = false;
    CIssueDetail detail;
    detail.property = kExtensionSchemas;
    detail.found = type;
    auto uses = rdf.m_typeReferences.find(type);
    if (uses != rdf.m_typeReferences.end() && uses->second && !uses->second->empty()) detail.At(uses->second->front());
    if (!ReportIssue(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_UsedUndefinedCustomValueType,
                     {type.c_str(), nullptr, nullptr}, detail) ||
        !m_bFix) {
      continue;
    }
    auto refs = rdf.m_typeReferences.find(type);
    if (refs == rdf.m_typeReferences.end()) {
      CTracer::instance.TraceWL4(L"Metadata_UsedUndefinedCustomValueType is not fixed2!  : %ld",
                                 static_cast<long>(rdf.m_typeReferences.size()));
    } else if (!refs->second) {
      CTracer::instance.TraceWL4(L"Metadata_UsedUndefinedCustomValueType is not fixed1!  : %ld",
                                 static_cast<long>(rdf.m_typeReferences.size()));
    } else {
      for (CQueltXmlNode* node : *refs->second) {
        if (!IsRemovedNode(node) && node->m_pParent) RemoveNode(node);
      }
      delete refs->second;
      rdf.m_typeReferences.erase(refs);
    }
    for (auto& schema : rdf.m_schemaProperties) {
      if (!schema.second) continue;
      for (auto prop = schema.second->begin(); prop != schema.second->end();) {
        prop = prop->second.valueType == type ? schema.second->erase(prop) : std::next(prop);
      }
    }
    auto prefix = rdf.m_typePrefixes.find(type);
    if (prefix != rdf.m_typePrefixes.end()) {
      auto ns = rdf.m_prefixToNamespace.find(prefix->second);
      if (ns != rdf.m_prefixToNamespace.end()) {
        rdf.m_namespaceToPrefix.erase(ns->second);
        rdf.m_prefixToNamespace.erase(ns);
      }
    }
  }
  return result;
}
