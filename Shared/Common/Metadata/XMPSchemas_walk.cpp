// Helpers shared by the declaration and description walks: child lookup,
// declaration texts, rule attributes and the resource node of an item.
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_walk_internal.h"

#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_internal.h"

namespace ids = pdfxmp::ids;

namespace pdfxmp {
namespace xmp {

// Reads extension-schema declarations from an RDF tree in the forms they can take: a resource with
// child elements, a nested rdf:Description, or an element whose attributes are the properties.
// FindResourceNode settles which node carries an item's declaration, and DeclarationParts then
// lists that node's attributes and children as one uniform sequence. ReadRuleAttributes collects
// validation rules and flags, which ApplyOwnRuleFlags merges into a declaration's settings.
// Nothing is cached between calls: edits go straight into the tree, and the listed parts point
// into it.
CQueltXmlNode* FirstChildSkippingComments(const CQueltXmlNode* node) {
  if (!node) return nullptr;
  CQueltXmlNode* child = node->m_pFirstChild;
  SkipComment(child);
  return child;
}

CQueltXmlNode* NextSkippingComments(const CQueltXmlNode* node) {
  if (!node) return nullptr;
  CQueltXmlNode* next = node->m_pNext;
  SkipComment(next);
  return next;
}

std::wstring DeclarationText(const CQueltXmlNode* element) {
  if (!element || !element->m_pFirstChild) return std::wstring();
  return element->m_pFirstChild->m_value;
}

std::wstring DirectText(const CQueltXmlNode* element) {
  CQueltXmlNode* first = element ? element->m_pFirstChild : nullptr;
  return first && first->m_type != eElementNode ? first->m_value : std::wstring();
}

bool HoldsElementContent(const CQueltXmlNode* node) {
  if (!node || node->m_type != eElementNode) return false;
  // The attribute decides before any child is looked at, so an empty element with parseType
  // "Resource" still counts as structured. The cast only satisfies the signature; IsOmittedDesc
  // just reads attributes.
  if (IsOmittedDesc(const_cast<CQueltXmlNode*>(node))) return true;
  CQueltXmlNode* first = FirstChildSkippingComments(node);
  // An empty element with property attributes is a structure in the
  // compact form.
  if (!first) return HasPropertyAttributes(node);
  return first->m_type == eElementNode;
}

CQueltXmlNode* NewTextElement(const std::wstring& name, const std::wstring& text) {
  auto* element = new CQueltXmlNode(eElementNode, name, std::wstring(), -1);
  element->AddChild(new CQueltXmlNode(eTextNode, kTextNodeName, text, -1));
  return element;
}

COwnRuleFlags ReadRuleAttributes(const CQueltXmlNode* node, CXMPSchemas::CValidationRules& rules,
                                 bool keepPredefined) {
  COwnRuleFlags flags;
  for (CQueltXmlAttribute* a = node ? node->m_pFirstAttr : nullptr; a; a = a->m_pNext) {
    std::wstring prefix, rule;
    // "pdfaValidate:status" splits into the prefix and the rule "status"; names without a prefix,
    // or with another one, are passed over.
    if (!SplitName(a->m_name, prefix, rule, L':') || !Is(prefix, kRulePrefix)) continue;
    if (Is(rule, kRulePredefined)) {
      flags.predefinedSeen = true;
      flags.predefined = Is(a->m_value, kTrue);
      if (!keepPredefined) continue;
    }
    if (Is(rule, kRuleStatus)) {
      // Matching is exact. Any other status sets no flag, yet its text is still stored as a rule
      // below.
      if (a->m_value == L"required" || a->m_value == L"recommended") flags.required = true;
      if (a->m_value == L"prohibited" || a->m_value == L"deprecated") flags.prohibited = true;
    }
    rules[rule] = a->m_value;
  }
  return flags;
}

void ApplyOwnRuleFlags(const COwnRuleFlags& flags, bool& predefined, bool& prohibited) {
  if (flags.predefinedSeen) predefined = flags.predefined;
  // Tested last so that prohibition wins: predefined "True" together with status "deprecated" ends
  // as predefined false, prohibited true. The required flag is not applied here.
  if (flags.prohibited) {
    predefined = false;
    prohibited = true;
  }
}

bool IsCompactPart(const CQueltXmlAttribute* a) {
  std::wstring_view prefix, local;
  // This also rejects the default namespace declaration, a plain "xmlns" without a colon;
  // "xmlns:dc" falls to the prefix test below.
  if (!SplitNameView(a->m_name, prefix, local)) return false;
  return !Is(prefix, kXmlnsPrefix) && !Is(prefix, L"rdf") && !Is(prefix, L"xml");
}

bool HasPropertyAttributes(const CQueltXmlNode* node) {
  for (CQueltXmlAttribute* a = node ? node->m_pFirstAttr : nullptr; a; a = a->m_pNext) {
    if (IsCompactPart(a)) return true;
  }
  return false;
}

std::vector<CDeclarationPart> DeclarationParts(CQueltXmlNode* res) {
  std::vector<CDeclarationPart> parts;
  if (!res) return parts;
  for (CQueltXmlAttribute* a = res->m_pFirstAttr; a; a = a->m_pNext) {
    if (!IsCompactPart(a)) continue;
    CDeclarationPart part;
    // Holds the address of the attribute's own name, not a copy, so a later rename shows through
    // the part, and the part must not outlive the attribute.
    part.name = &a->m_name;
    part.attribute = a;
    part.holder = res;
    parts.push_back(part);
  }
  for (CQueltXmlNode* child = FirstChildSkippingComments(res); child; child = NextSkippingComments(child)) {
    CDeclarationPart part;
    part.name = &child->m_name;
    part.element = child;
    part.holder = res;
    parts.push_back(part);
  }
  return parts;
}

namespace {

// The detail of a finding about declaration item `item`: the property
// (pdfaExtension:schemas, pdfaSchema:property, ...) whose array holds it.
CIssueDetail ItemDetail(const CQueltXmlNode* item) {
  CIssueDetail detail;
  detail.At(item);
  const CQueltXmlNode* array = item->m_pParent;
  // Climbs two levels: for an rdf:li in an rdf:Bag under pdfaSchema:property, the property is
  // "pdfaSchema:property".
  if (array && array->m_pParent && array->m_pParent->m_type == eElementNode) detail.property = array->m_pParent->m_name;
  return detail;
}

}  // namespace

// The item must not be null, as its first child is read at once. Repairs happen only when the
// issue report returns true and the registry is in fixing mode; otherwise the tree stays as it was
// and a node is still returned.
CQueltXmlNode* FindResourceNode(CXMPSchemas& reg, CQueltXmlNode* item, bool skipComments) {
  CQueltXmlNode* first = item->m_pFirstChild;
  if (skipComments) SkipComment(first);
  const bool isDescription = first && Is(first->m_name, kRdfDescription);
  if (!IsOmittedDesc(item)) {
    if (isDescription) return first;
    // The compact form: an empty item whose parts are its attributes.
    if (!FirstChildSkippingComments(item) && HasPropertyAttributes(item)) return item;
    // An item without children is read as an empty declaration.
    if (reg.ReportIssue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_MissingParseTypeAttribute,
                        {item->m_name.c_str(), nullptr, nullptr}, ItemDetail(item)) &&
        reg.m_bFix) {
      // A misspelt rdf:parseType goes: an element with two attributes of one
      // name would no longer load.
      item->DeleteAttribute(kRdfParseType);
      item->AddAttribute(kRdfParseType, kParseTypeResource);
    }
    return item;
  }
  // Comments are skipped here whatever skipComments says.
  first = FirstChildSkippingComments(item);
  if (first && Is(first->m_name, kRdfDescription)) {
    if (reg.ReportIssue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_WrongUsingParseTypeAttribute,
                        {item->m_name.c_str(), nullptr, nullptr}, ItemDetail(item)) &&
        reg.m_bFix) {
      // Only once the attribute is gone does the rdf:Description become the resource node; without
      // the repair the item itself is returned.
      item->DeleteAttribute(kRdfParseType);
      return first;
    }
  }
  return item;
}

bool RenameAttribute(CQueltXmlNode* node, CQueltXmlAttribute* a, const std::wstring& name) {
  // The new name often comes from packet text (a schema's preferred
  // prefix): one that is not an XML name would make the packet unreadable.
  std::wstring prefix, local;
  // A second colon fails too: "a:b:c" leaves the local part "b:c", which is no NCName.
  if (SplitName(name, prefix, local, L':') ? !IsXmlNCName(prefix) || !IsXmlNCName(local) : !IsXmlNCName(name)) {
    return false;
  }
  for (CQueltXmlAttribute* other = node->m_pFirstAttr; other; other = other->m_pNext) {
    // The attribute itself is left out of the comparison, so giving it the name it already has
    // succeeds.
    if (other != a && other->m_name == name) return false;
  }
  a->m_name = name;
  return true;
}

void SetDeclarationText(CQueltXmlNode* element, const std::wstring& text) {
  if (element && element->m_pFirstChild) element->m_pFirstChild->m_value = text;
}

}  // namespace xmp
}  // namespace pdfxmp

// Name and value must match exactly, including case. An item with parseType "resource" therefore
// counts as lacking it, which is how FindResourceNode comes to replace a misspelt value.
bool IsOmittedDesc(CQueltXmlNode* node) {
  for (CQueltXmlAttribute* a = node ? node->m_pFirstAttr : nullptr; a; a = a->m_pNext) {
    if (a->m_name == pdfxmp::xmp::kRdfParseType && a->m_value == pdfxmp::xmp::kParseTypeResource) return true;
  }
  return false;
}
