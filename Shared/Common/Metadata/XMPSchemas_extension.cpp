// Extension schemas of a packet (and the predefined-schema file, written in
// the same form): CXMPSchemas::ParseExtensionSchemas with the schema and
// property declarations, CheckSchemaRef, CheckNamespaceStructure,
// AddTypeReferenceToMap and CleanDuplicatedCustomSchemaProperties.
#include <cwctype>
#include <map>
#include <string>
#include <vector>

#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_internal.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_records_internal.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_walk_internal.h"
#include "pdfxmp/Shared/Common/Metadata/XMPValueTypes.h"

namespace ids = pdfxmp::ids;
using namespace pdfxmp::xmp;

namespace {

const wchar_t kContainerName[] = L"schemas";
const wchar_t kSchemaName[] = L"pdfaSchema:schema";
const wchar_t kSchemaNamespace[] = L"pdfaSchema:namespaceURI";
const wchar_t kSchemaPrefix[] = L"pdfaSchema:prefix";
const wchar_t kSchemaProperty[] = L"pdfaSchema:property";
const wchar_t kSchemaValueType[] = L"pdfaSchema:valueType";
const wchar_t kPropertyName[] = L"pdfaProperty:name";
const wchar_t kPropertyValueType[] = L"pdfaProperty:valueType";
const wchar_t kPropertyCategory[] = L"pdfaProperty:category";
const wchar_t kPropertyDescription[] = L"pdfaProperty:description";
const wchar_t kExtensionSchemas[] = L"pdfaExtension:schemas";

using CPropertyMap = CXMPSchemas::CPropertyNameToSchemaPropertyMap;
using CTypeMap = CXMPSchemas::CTypeNameToSchemaValueTypeMap;

// What one schema item declares while it is read. The maps are owned here
// until the item is recorded.
struct CSchemaItem {
  // Read from the item's own attributes before its children, because properties and value types
  // start from these rules.
  CXMPSchemas::CValidationRules rules;
  std::wstring name;       // pdfaSchema:schema
  std::wstring namespaceURI;
  std::wstring prefix;
  CPropertyMap* properties = nullptr;
  CTypeMap* valueTypes = nullptr;
  CPropertyMap* required = nullptr;
  // Cleared once the host agrees to a defect of the item itself; the item is then not recorded. An
  // invalid property does not clear it.
  bool ok = true;

  // Copying is ruled out because the destructor deletes raw pointers: two copies would delete the
  // same maps twice.
  CSchemaItem() = default;
  CSchemaItem(const CSchemaItem&) = delete;
  CSchemaItem& operator=(const CSchemaItem&) = delete;
  // Frees only what was not handed over: StoreOwned nulls the pointers it takes, and deleting null
  // does nothing. An item given up halfway thus needs no extra cleanup.
  ~CSchemaItem() {
    delete properties;
    delete valueTypes;
    delete required;
  }
};

// Stores `value` under `key`, deleting a map that an earlier entry owned.
template <class Map, class Value>
void StoreOwned(Map& map, const std::wstring& key, Value*& value) {
  // The comparison with `value` keeps a map that is stored again under its own key from being
  // deleted just before it is kept.
  auto it = map.find(key);
  if (it != map.end() && it->second != value) delete it->second;
  map[key] = value;
  // `value` is a reference to the caller's pointer, so nulling it ends the caller's ownership.
  value = nullptr;
}

// A finding about the part `part` (a field of the structure at `node`) of
// a declaration within pdfaExtension:schemas.
CIssueDetail DeclarationDetail(const wchar_t* part, const CQueltXmlNode* node) {
  CIssueDetail detail;
  detail.property = kExtensionSchemas;
  detail.field = part ? part : L"";
  detail.At(node);
  return detail;
}

// Reports a missing part of a property declaration; true when the report
// makes the declaration invalid (the host agreed it is missing).
bool PropertyPartMissing(CXMPSchemas& reg, const wchar_t* part, const CQueltXmlNode* node) {
  return reg.ReportIssue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_ProrertyAttributeMissed,
                         {part, nullptr, nullptr}, DeclarationDetail(part, node));
}

// Step 4: one property item of a schema item.
void ReadPropertyItem(CXMPSchemas& reg, CXMPSchemas::CRDFStructure* rdf, CQueltXmlNode* item, CSchemaItem& schema) {
  CXMPSchemas::CSchemaProperty prop;
  prop.rules = schema.rules;
  prop.pNode = item;
  CQueltXmlNode* res = FindResourceNode(reg, item, true);
  const COwnRuleFlags own = ReadRuleAttributes(res, prop.rules, false);
  ApplyOwnRuleFlags(own, prop.predefined, prop.prohibited);
  auto inherited = prop.rules.find(kRulePredefined);
  if (inherited != prop.rules.end()) {
    prop.predefined = Is(inherited->second, kTrue);
    prop.rules.erase(inherited);
  }
  bool hasDescription = false;
  for (const CDeclarationPart& part : DeclarationParts(res)) {
    const std::wstring text = part.Text();
    const std::wstring& name = *part.name;
    if (Is(name, kPropertyName)) {
      prop.name = text;
    } else if (Is(name, kPropertyValueType)) {
      prop.valueType = text;
      std::wstring base;
      bool changed = false;
      if (CheckSchemaValueType(prop.valueType, base, changed)) RecordTypeReference(reg, rdf, base, prop.valueType, res);
      CIssueDetail detail = DeclarationDetail(kPropertyValueType, part.Node());
      detail.found = text;
      detail.canonical = prop.valueType;
      if (changed &&
          reg.ReportIssue(1, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectProrertyValueType,
                          {prop.name.c_str(), text.c_str(), prop.valueType.c_str(), nullptr, nullptr}, detail) &&
          reg.m_bFix) {
        part.SetText(prop.valueType);
      }
    } else if (Is(name, kPropertyCategory)) {
      prop.category = text;
    } else if (Is(name, kPropertyDescription)) {
      prop.pDescriptionNode = part.Node();
      hasDescription = true;
    }
  }
  bool valid = true;
  if (prop.name.empty() && PropertyPartMissing(reg, kPropertyName, res)) valid = false;
  if (prop.valueType.empty() && PropertyPartMissing(reg, kPropertyValueType, res)) valid = false;
  if (prop.category.empty() && PropertyPartMissing(reg, kPropertyCategory, res)) valid = false;
  if (!hasDescription && PropertyPartMissing(reg, kPropertyDescription, res) && reg.m_bFix) {
    res->AddChild(NewTextElement(kPropertyDescription, std::wstring()));
  }
  if (valid) {
    (*schema.properties)[prop.name] = prop;
    if (own.required) {
      if (!schema.required) schema.required = new CPropertyMap;
      (*schema.required)[prop.name] = prop;
    }
  } else if (reg.m_bFix) {
    reg.RemoveNode(item);
  }
}

// The children of the first child of `element` that are items (elements),
// comments skipped; the next item is taken before `read` runs, so `read` may
// take its item out of the tree.
template <class Read>
void ForEachItem(CQueltXmlNode* element, Read read) {
  // The element must have a child. ReadSchemaItem ensures this by skipping children without
  // content.
  CQueltXmlNode* list = element->m_pFirstChild;
  for (CQueltXmlNode* item = FirstChildSkippingComments(list); item;) {
    CQueltXmlNode* next = NextSkippingComments(item);
    if (item->m_type == eElementNode) read(item);
    item = next;
  }
}

// Step 3: one schema item. Returns whether it was recorded.
bool ReadSchemaItem(CXMPSchemas& reg, CXMPSchemas::CRDFStructure* rdf, CQueltXmlNode* item) {
  CSchemaItem schema;
  CQueltXmlNode* res = FindResourceNode(reg, item, true);
  ReadRuleAttributes(res, schema.rules, true);
  for (const CDeclarationPart& part : DeclarationParts(res)) {
    CQueltXmlNode* child = part.element;
    const std::wstring& partName = *part.name;
    if (part.HasContent()) {
      if (Is(partName, kSchemaName)) {
        schema.name = part.Text();
      } else if (Is(partName, kSchemaNamespace)) {
        const std::wstring written = part.Text();
        schema.namespaceURI = written;
        bool noTerminator = false, truncated = false;
        const bool ok = CheckNamespaceStructure(schema.namespaceURI, noTerminator, truncated);
        CIssueDetail detail = DeclarationDetail(kSchemaNamespace, part.Node());
        detail.found = written;
        // The finding shows the URI as written, not as the check shortened it.
        if ((!ok || noTerminator || truncated) &&
            reg.ReportIssue(2, ids::V_MetaXMPNamespaces, ids::PDFA_LOG_MSG_Metadata_IncorrectNamespace,
                            {schema.name.c_str(), written.c_str(), nullptr, nullptr}, detail)) {
          schema.ok = false;
        }
      } else if (Is(partName, kSchemaPrefix)) {
        schema.prefix = part.Text();
      } else if (child && Is(partName, kSchemaProperty)) {
        if (!schema.properties) schema.properties = new CPropertyMap;
        ForEachItem(child, [&](CQueltXmlNode* p) { ReadPropertyItem(reg, rdf, p, schema); });
      } else if (child && Is(partName, kSchemaValueType)) {
        if (!schema.valueTypes) schema.valueTypes = new CTypeMap;
        ForEachItem(child, [&](CQueltXmlNode* v) { ReadValueTypeItem(reg, rdf, v, schema.rules, *schema.valueTypes); });
      }
    }
  }
  const struct {
    const std::wstring& text;
    const wchar_t* part;
  } required[] = {{schema.prefix, kSchemaPrefix}, {schema.namespaceURI, kSchemaNamespace}, {schema.name, kSchemaName}};
  for (const auto& r : required) {
    if (r.text.empty() &&
        reg.ReportIssue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_MissingRequiredSchemaProperty,
                        {r.part, nullptr, nullptr}, DeclarationDetail(r.part, res))) {
      schema.ok = false;
    }
  }
  if (schema.required) {
    if (rdf == &reg.m_predefined) {
      StoreOwned(reg.m_requiredProperties, schema.prefix, schema.required);
    } else {
      StorePacketRequiredProperties(reg, schema.prefix, schema.required);
    }
  }
  if (!schema.ok) return false;
  StoreOwned(rdf->m_schemaProperties, schema.prefix, schema.properties);
  StoreOwned(rdf->m_schemaValueTypes, schema.prefix, schema.valueTypes);
  rdf->m_schemaNodes[schema.prefix] = item;
  rdf->m_prefixToNamespace[schema.prefix] = schema.namespaceURI;
  rdf->m_namespaceToPrefix[schema.namespaceURI] = schema.prefix;
  return true;
}

// Step 2: the container's shape and its schema items. Returns whether every
// schema item was recorded.
bool ReadContainer(CXMPSchemas& reg, CXMPSchemas::CRDFStructure* rdf, CQueltXmlNode* container) {
  CQueltXmlNode* bag = FirstChildSkippingComments(container);
  CIssueDetail detail;
  detail.property = container->m_name;
  detail.expected = kRdfBag;
  if (!bag) {
    // Nothing to read; reported as a missing rdf:Bag.
    detail.At(container);
    reg.ReportIssue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectValueType,
                    {container->m_name.c_str(), L"", nullptr, nullptr}, detail);
    return true;
  }
  detail.At(bag);
  // A text in place of the container is a single value.
  const std::wstring found = bag->m_type == eElementNode ? bag->m_name : L"simple";
  detail.found = bag->m_type == eElementNode ? bag->m_name : bag->m_value;
  if (!Is(bag->m_name, kRdfBag) &&
      reg.ReportIssue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectValueType,
                      {container->m_name.c_str(), found.c_str(), nullptr, nullptr}, detail) &&
      reg.m_bFix) {
    bag->m_name = kRdfBag;
  }
  if (CQueltXmlNode* more = bag->m_pNext) {
    CIssueDetail extra;
    extra.property = container->m_name;
    if (more->m_type == eElementNode) extra.found = more->m_name;
    extra.At(more);
    reg.ReportIssue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_TheOnlyNodeMustBe,
                    {container->m_name.c_str(), nullptr, nullptr}, extra);
  }
  bool ok = true;
  for (CQueltXmlNode* list = bag; list; list = NextSkippingComments(list)) {
    for (CQueltXmlNode* item = FirstChildSkippingComments(list); item;) {
      CQueltXmlNode* next = NextSkippingComments(item);
      if (item->m_type == eElementNode && !ReadSchemaItem(reg, rdf, item)) ok = false;
      item = next;
    }
  }
  return ok;
}

}  // namespace

namespace pdfxmp {
namespace xmp {

// Notes the first use of a type. The null entry under `base` marks it as referenced but not yet
// defined, and a base already present, defined or not, ends the call. The node is filed under the
// full type text, not the base, so of two properties whose types share a base only the first adds
// its node.
void RecordTypeReference(CXMPSchemas& reg, CXMPSchemas::CRDFStructure* rdf, const std::wstring& base,
                         std::wstring& text, CQueltXmlNode* node) {
  if (rdf->m_typeDefinitions.count(base)) return;
  rdf->m_typeDefinitions[base] = nullptr;
  reg.AddTypeReferenceToMap(text, node, rdf);
}

}  // namespace xmp
}  // namespace pdfxmp

bool CXMPSchemas::ParseExtensionSchemas(CQueltXmlNode* carrier, CRDFStructure* rdf) {
  if (!carrier || !rdf) return false;
  // The carrier's own attributes (rdf:about, namespace declarations,
  // properties) are checked by the walk over its description, as those of
  // any description, once every extension schema of the packet is known.
  CQueltXmlNode* container = FirstChildSkippingComments(carrier);
  while (container && !Is(LocalNameView(container->m_name), kContainerName)) container = NextSkippingComments(container);
  if (!container) return false;
  const bool ok = ReadContainer(*this, rdf, container);
  if (rdf == &m_predefined) return ok;
  const bool typesDefined = CheckUsedValueTypes();
  return ok && typesDefined;
}

void CXMPSchemas::AddTypeReferenceToMap(std::wstring& text, CQueltXmlNode* node, CRDFStructure* rdf) {
  // A reference to the map's slot: the vector allocated next is stored in the map through it.
  std::vector<CQueltXmlNode*>*& nodes = rdf->m_typeReferences[text];
  if (!nodes) nodes = new std::vector<CQueltXmlNode*>;
  nodes->push_back(node);
}

// Checks the scheme and the ending of a namespace URI. The flags are only ever set to true, so
// callers must clear them first. An ending other than # or / sets noTerminator; a dot in the last
// segment then also cuts the text there. With "ns:a/b.c" the last slash is at 4 and the dot at 6,
// so the result is "ns:a/b", with both flags set and true returned.
bool CheckNamespaceStructure(std::wstring& uri, bool& noTerminator, bool& truncated) {
  const size_t colon = uri.find(L':');
  // Also catches the empty string, so back() below always has a character to return.
  if (colon == std::wstring::npos) return false;
  for (size_t i = 0; i < colon; ++i) {
    const wchar_t c = uri[i];
    if (!std::iswalnum(static_cast<wint_t>(c)) && c != L'+' && c != L'-' && c != L'.') return false;
  }
  const wchar_t last = uri.back();
  if (last == L'#' || last == L'/') return true;
  noTerminator = true;
  const size_t slash = uri.rfind(L'/');
  const size_t segment = slash == std::wstring::npos ? 0 : slash + 1;
  const size_t dot = uri.find(L'.', segment);
  if (dot == std::wstring::npos) return true;
  truncated = true;
  uri.erase(dot);
  return true;
}

namespace {

// Takes out the schema item `item` whose property declarations were all
// taken out, when it declares nothing else (no property or value-type item
// left): an entry without pdfaSchema:property is no valid schema entry. A
// container left without entries goes with it.
void DropEmptiedSchemaItem(CXMPSchemas& reg, CQueltXmlNode* item) {
  if (!item || reg.IsRemovedNode(item) || !item->m_pParent || !Is(item->m_pParent->m_name, kRdfBag)) return;
  bool declares = false;
  ForEachSubtreeNode(item, [&](const CQueltXmlNode* n) {
    if (n == item || n->m_type != eElementNode) return;
    if (Is(n->m_name, kRdfLi) || Is(n->m_name, L"pdfaSchema:valueType")) declares = true;
    for (CQueltXmlAttribute* a = n->m_pFirstAttr; a; a = a->m_pNext) {
      if (Is(a->m_name, L"pdfaSchema:valueType") || Is(a->m_name, L"pdfaSchema:property")) declares = true;
    }
  });
  if (declares) return;
  CQueltXmlNode* bag = item->m_pParent;
  reg.RemoveNode(item);
  CQueltXmlNode* container = bag->m_pParent;
  if (FirstChildSkippingComments(bag) || !container || !Is(LocalNameView(container->m_name), L"schemas")) return;
  reg.RemoveNode(bag);
  if (!FirstChildSkippingComments(container)) reg.RemoveNode(container);
}

}  // namespace

bool CXMPSchemas::CheckSchemaRef(std::wstring& prefix, std::wstring& namespaceURI) {
  bool noTerminator = false, truncated = false;
  if (!CheckNamespaceStructure(namespaceURI, noTerminator, truncated)) return false;
  if (!noTerminator) return FindPreferredPrefix(*this, prefix, namespaceURI);
  for (const wchar_t* terminator : {L"/", L"#"}) {
    const std::wstring completed = namespaceURI + terminator;
    if (FindPreferredPrefix(*this, prefix, completed)) {
      namespaceURI = completed;
      return true;
    }
  }
  return false;
}

void CXMPSchemas::CleanDuplicatedCustomSchemaProperties() {
  if (!m_pRDF) return;
  for (auto entry = m_pRDF->m_schemaProperties.begin(); entry != m_pRDF->m_schemaProperties.end();) {
    const std::wstring prefix = entry->first;
    CPropertyNameToSchemaPropertyMap* packet = entry->second;
    auto predefinedEntry = m_predefined.m_schemaProperties.find(prefix);
    if (!packet || predefinedEntry == m_predefined.m_schemaProperties.end() || !predefinedEntry->second) {
      ++entry;
      continue;
    }
    CPropertyNameToSchemaPropertyMap& predefined = *predefinedEntry->second;
    for (auto prop = packet->begin(); prop != packet->end();) {
      auto match = predefined.find(prop->first);
      if (match == predefined.end() || !match->second.predefined) {
        ++prop;
        continue;
      }
      CQueltXmlNode* node = prop->second.pNode;
      CIssueDetail detail;
      detail.property = prefix + L":" + prop->first;
      detail.At(node);
      if (ReportIssue(1, ids::V_MetaXMPDuplicatedSchema, ids::PDFA_LOG_MSG_Metadata_CustomSchemaDuplicatesPredefinedOne,
                      {prop->first.c_str(), prefix.c_str(), nullptr, nullptr}, detail) &&
          m_bFix && node && !IsRemovedNode(node)) {
        CQueltXmlNode* parent = node->m_pParent;
        RemoveNode(node);
        // Containers left empty by the removal (the rdf:Seq, then
        // pdfaSchema:property) go too; the schema item keeps its other
        // parts, and nothing at or above a top-level description is taken.
        while (parent && parent->m_type == eElementNode && !parent->m_pFirstChild && parent->m_pParent &&
               parent->m_pParent->m_type == eElementNode && !Is(parent->m_name, kRdfName) &&
               !Is(parent->m_pParent->m_name, kRdfName)) {
          CQueltXmlNode* up = parent->m_pParent;
          RemoveNode(parent);
          parent = up;
        }
      }
      prop = packet->erase(prop);
    }
    if (packet->empty()) {
      delete packet;
      auto schema = m_pRDF->m_schemaNodes.find(prefix);
      if (m_bFix && schema != m_pRDF->m_schemaNodes.end()) DropEmptiedSchemaItem(*this, schema->second);
      m_pRDF->m_schemaNodes.erase(prefix);
      entry = m_pRDF->m_schemaProperties.erase(entry);
    } else {
      ++entry;
    }
  }
}

namespace {

// Per registry, the entries of m_requiredProperties that packets replaced,
// by prefix (null where there was none). The registry is used by one
// thread at a time, and so is this record.
using CReplacedRequired = std::map<std::wstring, CXMPSchemas::CPropertyNameToSchemaPropertyMap*>;

// Never destroyed: the registry, a static too, uses it from its destructor.
std::map<const CXMPSchemas*, CReplacedRequired>& PacketRequiredRecords() {
  static auto* records = new std::map<const CXMPSchemas*, CReplacedRequired>;
  return *records;
}

}  // namespace

void StorePacketRequiredProperties(CXMPSchemas& reg, const std::wstring& prefix,
                                   CXMPSchemas::CPropertyNameToSchemaPropertyMap*& value) {
  CReplacedRequired& replaced = PacketRequiredRecords()[&reg];
  auto it = reg.m_requiredProperties.find(prefix);
  CXMPSchemas::CPropertyNameToSchemaPropertyMap* old = it == reg.m_requiredProperties.end() ? nullptr : it->second;
  if (replaced.emplace(prefix, old).second) {
    // The entry from before the packet now belongs to the record.
  } else if (old != value) {
    delete old;  // this packet's own entry, stored again
  }
  reg.m_requiredProperties[prefix] = value;
  value = nullptr;
}

void ForgetPacketRequiredProperties(CXMPSchemas& reg) {
  auto record = PacketRequiredRecords().find(&reg);
  if (record == PacketRequiredRecords().end()) return;
  for (auto& [prefix, original] : record->second) {
    auto it = reg.m_requiredProperties.find(prefix);
    if (it != reg.m_requiredProperties.end()) {
      delete it->second;
      reg.m_requiredProperties.erase(it);
    }
    if (original) reg.m_requiredProperties[prefix] = original;
  }
  PacketRequiredRecords().erase(record);
  // The identification rules of the target apply to a restored pdfaid entry.
  reg.CorrectPdfaidRules();
}

void DropPacketRequiredRecord(CXMPSchemas& reg) {
  auto record = PacketRequiredRecords().find(&reg);
  if (record == PacketRequiredRecords().end()) return;
  for (auto& entry : record->second) delete entry.second;
  PacketRequiredRecords().erase(record);
}
