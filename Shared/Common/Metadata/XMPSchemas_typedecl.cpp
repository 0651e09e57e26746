// Value-type declarations of an extension schema (pdfaSchema:valueType):
// value-type items, their pdfaType:field container and the field items,
// with the type bookkeeping that ties type names to their declarations.
#include <string>

#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_internal.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_walk_internal.h"
#include "pdfxmp/Shared/Common/Metadata/XMPValueTypes.h"

namespace ids = pdfxmp::ids;
using namespace pdfxmp::xmp;

namespace {

const wchar_t kTypeType[] = L"pdfaType:type";
const wchar_t kTypeNamespace[] = L"pdfaType:namespaceURI";
const wchar_t kTypePrefix[] = L"pdfaType:prefix";
const wchar_t kTypeDescription[] = L"pdfaType:description";
const wchar_t kTypeField[] = L"pdfaType:field";
const wchar_t kFieldName[] = L"pdfaField:name";
const wchar_t kFieldValueType[] = L"pdfaField:valueType";
const wchar_t kFieldDescription[] = L"pdfaField:description";

const wchar_t kExtensionSchemas[] = L"pdfaExtension:schemas";

// A finding about a part of a value-type declaration: the field `part` of
// the structure at `node`, within pdfaExtension:schemas.
CIssueDetail DeclarationDetail(const wchar_t* part, const CQueltXmlNode* node) {
  CIssueDetail detail;
  detail.property = kExtensionSchemas;
  detail.field = part;
  detail.At(node);
  return detail;
}

// Reports a part missing from (or empty in) the declaration at `node`; the
// host's consent.
bool TypePartMissing(CXMPSchemas& reg, const wchar_t* part, const CQueltXmlNode* node) {
  // A true result means the finding stands, and ReadValueTypeItem rejects the declaration for a
  // missing prefix, type or namespace only then. When the host declines, the type is kept with
  // that part empty.
  return reg.ReportIssue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_ValueTypeAttributeMissed,
                         {part, nullptr, nullptr}, DeclarationDetail(part, node));
}

bool FieldPartMissing(CXMPSchemas& reg, const wchar_t* part, const CQueltXmlNode* node) {
  return reg.ReportIssue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_FieldAttributeMissed,
                         {part, nullptr, nullptr}, DeclarationDetail(part, node));
}

// Marks the type as not validly defined, so that its uses count as
// undefined. Nothing for a type without a name.
void MarkUndefined(CXMPSchemas::CRDFStructure* rdf, const std::wstring& type) {
  // The entry is set to null, not erased. DefinesType accepts only an entry with a node, so the
  // name then counts as undefined, even if an item was recorded under it earlier.
  if (!type.empty()) rdf->m_typeDefinitions[type] = nullptr;
}

// One field item of a value type.
void ReadFieldItem(CXMPSchemas& reg, CXMPSchemas::CRDFStructure* rdf, CQueltXmlNode* item,
                   CXMPSchemas::CSchemaValueType& type) {
  CXMPSchemas::CSchemaProperty field;
  // The field starts from the rules and the predefined flag of its type, then its own attributes
  // are applied on top. The prohibited flag is not taken over from the type but starts as false.
  field.rules = type.rules;
  field.predefined = type.predefined;
  field.pNode = item;
  CQueltXmlNode* res = FindResourceNode(reg, item, false);
  bool prohibited = false;
  ApplyOwnRuleFlags(ReadRuleAttributes(res, field.rules, false), field.predefined, prohibited);
  field.prohibited = prohibited;
  for (const CDeclarationPart& part : DeclarationParts(res)) {
    // An empty part is skipped, so an empty name or value type leaves its member empty and is
    // reported below just like an absent one.
    if (!part.HasContent()) continue;
    const std::wstring text = part.Text();
    const std::wstring& name = *part.name;
    if (Is(name, kFieldName)) {
      field.name = text;
    } else if (Is(name, kFieldValueType)) {
      field.valueType = text;
      std::wstring base;
      bool changed = false;
      // The check rewrites field.valueType in place: "Bag Text" becomes "bag Text" with base
      // "Text" and changed set. Text with too many tokens makes it return false, and then no
      // reference is recorded and nothing is changed.
      if (CheckSchemaValueType(field.valueType, base, changed)) {
        RecordTypeReference(reg, rdf, base, field.valueType, res);
      }
      CIssueDetail detail = DeclarationDetail(kFieldValueType, part.Node());
      detail.found = text;
      detail.canonical = field.valueType;
      // The canonical text stays in field.valueType whatever the host answers. Only the document
      // waits for both the host's consent and fix mode.
      if (changed &&
          reg.ReportIssue(1, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectFieldValueType,
                          {field.name.c_str(), text.c_str(), field.valueType.c_str(), nullptr, nullptr}, detail) &&
          reg.m_bFix) {
        part.SetText(field.valueType);
      }
    } else if (Is(name, kFieldDescription)) {
      field.pDescriptionNode = part.Node();
    }
  }
  bool valid = true;
  if (field.name.empty() && FieldPartMissing(reg, kFieldName, res)) valid = false;
  if (field.valueType.empty() && FieldPartMissing(reg, kFieldValueType, res)) valid = false;
  // A missing description does not make the field invalid. In fix mode an empty element is added,
  // and the field is still recorded.
  if (!field.pDescriptionNode && FieldPartMissing(reg, kFieldDescription, res) && reg.m_bFix) {
    res->AddChild(NewTextElement(kFieldDescription, std::wstring()));
  }
  if (valid) {
    // Outside fix mode an invalid field is just left out of type.fields; its node stays in the
    // document and the type stays defined. In fix mode one bad field makes the whole type
    // undefined.
    type.fields.push_back(field);
  } else if (reg.m_bFix) {
    MarkUndefined(rdf, type.type);
    reg.RemoveNode(item);
  }
}

// The pdfaType:field element: its attributes, its rdf:Seq and its items.
void ReadFieldElement(CXMPSchemas& reg, CXMPSchemas::CRDFStructure* rdf, CQueltXmlNode* element,
                      CXMPSchemas::CSchemaValueType& type) {
  // The attributes are counted first and deleted in a second loop, because deleting one while
  // following m_pNext would break the walk. Each one found gets its own finding.
  int parseTypes = 0;
  for (CQueltXmlAttribute* a = element->m_pFirstAttr; a; a = a->m_pNext) {
    if (Is(a->m_name, kRdfParseType)) ++parseTypes;
  }
  for (int i = 0; i < parseTypes; ++i) {
    CIssueDetail detail = DeclarationDetail(kTypeField, element);
    detail.found = kParseTypeResource;
    if (reg.ReportIssue(2, ids::V_MetaRDFQualifiedAttribute, ids::PDFA_LOG_MSG_Metadata_IncorrectUsingAttribute,
                        {kParseTypeResource, element->m_name.c_str(), nullptr, nullptr}, detail) &&
        reg.m_bFix) {
      element->DeleteAttribute(kRdfParseType);
    }
  }
  CQueltXmlNode* container = element->m_pFirstChild;
  CIssueDetail detail = DeclarationDetail(kTypeField, element);
  detail.expected = kRdfSeq;
  if (!container) {
    // No container to look at: reported as a wrong one, no fields.
    reg.ReportIssue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_Array_Type,
                    {L"", kRdfSeq, type.type.c_str(), nullptr, nullptr}, detail);
    return;
  }
  if (!Is(container->m_name, kRdfSeq)) {
    // Another RDF array already holds its items in the right shape, so renaming the container is
    // enough to repair it. Anything else has to be wrapped.
    const bool otherArray = Is(container->m_name, kRdfBag) || Is(container->m_name, kRdfAlt);
    // A text in place of the container is a single value.
    const std::wstring found =
        container->m_type == eElementNode ? container->m_name : GetArrayName(CXMPSchemas::eSimple);
    if (container->m_type == eElementNode) detail.found = found;
    if (reg.ReportIssue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_Array_Type,
                        {found.c_str(), kRdfSeq, type.type.c_str(), nullptr, nullptr}, detail) &&
        reg.m_bFix) {
      if (otherArray) {
        container->m_name = kRdfSeq;
      } else {
        // Whatever stood directly under the element becomes one field item.
        auto* seq = new CQueltXmlNode(eElementNode, kRdfSeq, std::wstring(), -1);
        auto* li = new CQueltXmlNode(eElementNode, kRdfLi, std::wstring(), -1);
        // The Resource parse type lets the item hold properties directly. A pdfaField:name and a
        // pdfaField:valueType placed straight under the element thus end up side by side in one
        // rdf:li and are read as one field.
        li->AddAttribute(kRdfParseType, kParseTypeResource);
        seq->AddChild(li);
        // Each pass moves the first remaining child, which keeps the order and ends when the
        // element is empty. The new rdf:Seq must be attached only after this loop, or it would be
        // moved into its own item.
        while (CQueltXmlNode* child = element->m_pFirstChild) {
          element->RemoveChild(child);
          li->AddChild(child);
        }
        element->AddChild(seq);
        // The loop below must read the new sequence, since the old container now lies inside its
        // item. Without a repair, the loop reads the children of the container as it was found.
        container = seq;
      }
    }
  }
  for (CQueltXmlNode* item = FirstChildSkippingComments(container); item;) {
    // The next item is fetched first because ReadFieldItem may remove the current one from the
    // tree.
    CQueltXmlNode* next = NextSkippingComments(item);
    if (item->m_type == eElementNode) ReadFieldItem(reg, rdf, item, type);
    item = next;
  }
}

}  // namespace

namespace pdfxmp {
namespace xmp {

void ReadValueTypeItem(CXMPSchemas& reg, CXMPSchemas::CRDFStructure* rdf, CQueltXmlNode* item,
                       const CXMPSchemas::CValidationRules& schemaRules,
                       CXMPSchemas::CTypeNameToSchemaValueTypeMap& types) {
  CXMPSchemas::CSchemaValueType type;
  type.rules = schemaRules;
  // An inherited predefined rule is turned into the flag and dropped from this type's copy of the
  // rules. Fields therefore receive it through type.predefined, and the schema's own rules stay
  // untouched.
  auto inherited = type.rules.find(kRulePredefined);
  if (inherited != type.rules.end()) {
    type.predefined = Is(inherited->second, kTrue);
    type.rules.erase(inherited);
  }
  type.pNode = item;
  CQueltXmlNode* res = FindResourceNode(reg, item, true);
  ApplyOwnRuleFlags(ReadRuleAttributes(res, type.rules, false), type.predefined, type.prohibited);
  CQueltXmlNode* lastFieldElement = nullptr;
  for (const CDeclarationPart& part : DeclarationParts(res)) {
    CQueltXmlNode* child = part.element;
    const std::wstring text = part.Text();
    const std::wstring& name = *part.name;
    if (Is(name, kTypeType)) {
      type.type = text;
      std::wstring base;
      bool changed = false;
      // A lone "Choice" keyword is expanded here: "Choice of Text" becomes "open Choice of Text"
      // with base "Text". The definition is recorded under the base name, before the other parts
      // are known to be present.
      if (CheckSchemaValueType(type.type, base, changed)) {
        rdf->m_typeDefinitions[base] = item;
        reg.AddTypeReferenceToMap(type.type, item, rdf);
      }
      CIssueDetail detail = DeclarationDetail(kTypeType, part.Node());
      detail.found = text;
      detail.canonical = type.type;
      if (changed &&
          reg.ReportIssue(1, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectProrertyValueType,
                          {kTypeType, text.c_str(), type.type.c_str(), nullptr, nullptr}, detail) &&
          reg.m_bFix) {
        part.SetText(type.type);
      }
    } else if (Is(name, kTypeNamespace)) {
      type.namespaceURI = text;
    } else if (Is(name, kTypePrefix)) {
      type.prefix = text;
    } else if (Is(name, kTypeDescription)) {
      type.pDescriptionNode = part.Node();
    } else if (child && Is(name, kTypeField)) {
      // The fields are read while the parts are still being walked, so they see the type's name
      // only if its part came earlier.
      ReadFieldElement(reg, rdf, child, type);
      lastFieldElement = child;
    }
  }
  bool valid = true;
  // The parts are tested one by one, not in a single condition, so that each missing one gets its
  // own finding.
  if (type.prefix.empty() && TypePartMissing(reg, kTypePrefix, res)) valid = false;
  if (type.type.empty() && TypePartMissing(reg, kTypeType, res)) valid = false;
  if (type.namespaceURI.empty() && TypePartMissing(reg, kTypeNamespace, res)) valid = false;
  if (!type.pDescriptionNode && TypePartMissing(reg, kTypeDescription, res) && reg.m_bFix) {
    // The description goes into the element that declares the type, before
    // its fields when they are there.
    CQueltXmlNode* description = NewTextElement(kTypeDescription, std::wstring());
    // With several field elements the description goes before the last one. It is appended instead
    // when there is no field element, when that element is not a direct child of res, or when the
    // insertion fails.
    if (!lastFieldElement || lastFieldElement->m_pParent != res || !res->InsertChild(description, lastFieldElement)) {
      res->AddChild(description);
    }
  }
  if (valid) {
    // Assignment replaces earlier entries, so a later declaration with the same type name, prefix
    // or namespace wins in the maps keyed by it. The copy is made here because the fields are
    // complete by now.
    types[type.type] = type;
    rdf->m_typePrefixes[type.type] = type.prefix;
    rdf->m_prefixToNamespace[type.prefix] = type.namespaceURI;
    rdf->m_namespaceToPrefix[type.namespaceURI] = type.prefix;
    rdf->m_valueTypeNodes[type.prefix] = item;
  } else if (reg.m_bFix) {
    // Outside fix mode a rejected type is missing from these maps, but its node and its entry in
    // m_typeDefinitions remain.
    MarkUndefined(rdf, type.type);
    reg.RemoveNode(item);
  }
}

}  // namespace xmp
}  // namespace pdfxmp
