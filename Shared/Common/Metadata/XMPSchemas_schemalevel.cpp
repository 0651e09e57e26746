// Checks over the packet as a whole, run after every description has been
// parsed: replacement properties, embedding of the definitions that PDF/A
// wants described in the packet, required fields of structured values,
// required and recommended properties, and the pdfaid rules of the target.
//
// Records of the packet's structure may name nodes that fixing took out
// earlier in the validation. Such nodes are held detached by the registry
// (RemoveNode), never freed during a validation, so a stale record still
// points at valid memory; but these checks only ever use a recorded node
// after finding its address in the live tree below rdf:RDF (LiveNodes), and
// the records of whatever they take out themselves are dropped at once.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pdfxmp/QueltXmlLib/QueltXml_internal.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBaseEx.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_internal.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_records_internal.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_walk_internal.h"
#include "pdfxmp/Shared/Common/Metadata/XMPValueTypes.h"

namespace ids = pdfxmp::ids;
using namespace pdfxmp::xmp;

namespace {

const wchar_t kExtensionSchemas[] = L"pdfaExtension:schemas";
const wchar_t kSchemaProperty[] = L"pdfaSchema:property";
const wchar_t kSchemaValueType[] = L"pdfaSchema:valueType";
const wchar_t kTypeField[] = L"pdfaType:field";
const wchar_t kRuleDefault[] = L"default";
const wchar_t kRuleConstraint[] = L"constraint";
const wchar_t kStatusRequired[] = L"required";
const wchar_t kStatusRecommended[] = L"recommended";


// The element nodes below `root` in document order (root excluded).
std::vector<CQueltXmlNode*> ElementsInDocumentOrder(CQueltXmlNode* root) {
  std::vector<CQueltXmlNode*> out;
  std::vector<CQueltXmlNode*> pending;
  auto pushChildren = [&pending](CQueltXmlNode* node) {
    std::vector<CQueltXmlNode*> children;
    for (CQueltXmlNode* c = node->m_pFirstChild; c; c = c->m_pNext) children.push_back(c);
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
  };
  if (root) pushChildren(root);
  while (!pending.empty()) {
    CQueltXmlNode* node = pending.back();
    pending.pop_back();
    if (node->m_type != eElementNode) continue;
    out.push_back(node);
    pushChildren(node);
  }
  return out;
}

// The parts of a definition item: its child elements, comments skipped, or
// those of its rdf:Description when that comes first.
std::vector<CQueltXmlNode*> DefinitionParts(const CQueltXmlNode* item) {
  std::vector<CQueltXmlNode*> parts;
  CQueltXmlNode* first = FirstChildSkippingComments(item);
  if (first && Is(first->m_name, kRdfDescription)) first = FirstChildSkippingComments(first);
  for (CQueltXmlNode* c = first; c; c = NextSkippingComments(c)) {
    if (c->m_type == eElementNode) parts.push_back(c);
  }
  return parts;
}

CQueltXmlNode* FindPart(const CQueltXmlNode* item, const wchar_t* name) {
  for (CQueltXmlNode* part : DefinitionParts(item)) {
    if (part->m_name == name) return part;
  }
  return nullptr;
}

CQueltXmlNode* NewElement(const std::wstring& name) {
  return new CQueltXmlNode(eElementNode, name, std::wstring(), -1);
}

// A new item with rdf:parseType="Resource" appended to `list`.
CQueltXmlNode* AppendResourceItem(CQueltXmlNode* list) {
  CQueltXmlNode* item = NewElement(kRdfLi);
  item->AddAttribute(kRdfParseType, kParseTypeResource);
  list->AddChild(item);
  return item;
}

// Appends to `item` a deep copy of every part of the definition `definition`.
void CopyParts(CQueltXmlNode* item, const CQueltXmlNode* definition) {
  for (CQueltXmlNode* part : DefinitionParts(definition)) item->AddChild(new CQueltXmlNode(*part));
}

// Copies the text parts of a predefined schema or value-type definition into
// the new entry `item`, each as an element of the same name with its text.
// The part named `listPart` (pdfaSchema:property, pdfaType:field) is given
// an empty rdf:Seq instead, which is returned (null when the definition has
// no such part). Parts holding neither text nor that list are left out: the
// entry gets them filled or not at all.
CQueltXmlNode* CopyEntryParts(CQueltXmlNode* item, const CQueltXmlNode* definition, const wchar_t* listPart) {
  CQueltXmlNode* list = nullptr;
  for (CQueltXmlNode* part : DefinitionParts(definition)) {
    if (part->m_name == listPart) {
      CQueltXmlNode* copy = NewElement(part->m_name);
      list = NewElement(kRdfSeq);
      copy->AddChild(list);
      item->AddChild(copy);
    } else if (part->m_pFirstChild && part->m_pFirstChild->m_type == eTextNode) {
      item->AddChild(NewTextElement(part->m_name, part->m_pFirstChild->m_value));
    }
  }
  return list;
}

// The predefined value type named `type` whose fields use `prefix`, looked up
// by both (several value types may share one field prefix); null when
// there is none.
const CXMPSchemas::CSchemaValueType* FindPredefinedValueType(CXMPSchemas::CRDFStructure& rdf,
                                                             const std::wstring& prefix, const std::wstring& type) {
  for (const auto& schema : rdf.m_schemaValueTypes) {
    if (!schema.second) continue;
    auto it = schema.second->find(type);
    if (it != schema.second->end() && it->second.prefix == prefix) return &it->second;
  }
  return nullptr;
}

// The status rule of `rules`; null when it has none.
const std::wstring* StatusRule(const CXMPSchemas::CValidationRules& rules) {
  auto it = rules.find(kRuleStatus);
  return it == rules.end() ? nullptr : &it->second;
}

std::wstring RuleText(const CXMPSchemas::CValidationRules& rules, const wchar_t* rule) {
  auto it = rules.find(rule);
  return it == rules.end() ? std::wstring() : it->second;
}

}  // namespace

// --- Record keeping -----------------------------------------------------------------------

namespace {

// The addresses of the nodes of a subtree, sorted: one allocation for the
// whole tree, where a hash set makes one per node.
class LiveSet {
 public:
  explicit LiveSet(const CQueltXmlNode* root) {
    // Room for a typical packet's nodes, so that the vector seldom grows.
    m_nodes.reserve(kTypicalNodeCount);
    ForEachSubtreeNode(root, [this](const CQueltXmlNode* node) { m_nodes.push_back(node); });
    std::sort(m_nodes.begin(), m_nodes.end(), std::less<const CQueltXmlNode*>());
  }
  size_t count(const CQueltXmlNode* node) const {
    return std::binary_search(m_nodes.begin(), m_nodes.end(), node, std::less<const CQueltXmlNode*>()) ? 1 : 0;
  }

 private:
  static constexpr size_t kTypicalNodeCount = 128;
  std::vector<const CQueltXmlNode*> m_nodes;
};

// The live nodes of the served packet: everything below its rdf:RDF.
LiveSet LiveNodes(CXMPSchemas::CRDFStructure& rdf) { return LiveSet(rdf.m_pRDFNode); }

// The top-level description that carries the used property `entry`, when
// the entry's node is live: the node itself in attribute notation, else its
// parent. Null otherwise.
CQueltXmlNode* LiveDescriptionOf(const std::pair<CQueltXmlNode*, bool>& entry, const LiveSet& live,
                                 const CQueltXmlNode* rdfNode) {
  if (!entry.first || !live.count(entry.first)) return nullptr;
  CQueltXmlNode* desc = entry.second ? entry.first : entry.first->m_pParent;
  if (!desc || desc->m_pParent != rdfNode) return nullptr;
  return desc;
}

// The description of the first used property (in key order) of `map` that
// stands live at the top level; null when there is none.
CQueltXmlNode* FirstUsedDescription(const CXMPSchemas::CPropertyNameToNodeAndNotationMap* map, const LiveSet& live,
                                    const CQueltXmlNode* rdfNode) {
  if (!map) return nullptr;
  for (const auto& entry : *map) {
    if (CQueltXmlNode* desc = LiveDescriptionOf(entry.second, live, rdfNode)) return desc;
  }
  return nullptr;
}

// True when `map` records `name` with a live node.
bool UsesLive(const CXMPSchemas::CPropertyNameToNodeAndNotationMap* map, const std::wstring& name,
              const LiveSet& live) {
  if (!map) return false;
  auto it = map->find(name);
  return it != map->end() && it->second.first && live.count(it->second.first);
}

// True when `map` records at least one property with a live node.
bool AnyLive(const CXMPSchemas::CPropertyNameToNodeAndNotationMap* map, const LiveSet& live) {
  if (!map) return false;
  for (const auto& entry : *map) {
    if (entry.second.first && live.count(entry.second.first)) return true;
  }
  return false;
}

// After `desc`'s attribute properties became elements, the used-property
// records that named `desc` in attribute notation now name those elements.
void RebindMovedAttributes(CXMPSchemas::CRDFStructure& rdf, CQueltXmlNode* desc) {
  for (auto& schema : rdf.m_usedProperties) {
    if (!schema.second) continue;
    for (auto& entry : *schema.second) {
      if (entry.second.first != desc || !entry.second.second) continue;
      const std::wstring name = schema.first + L":" + entry.first;
      for (CQueltXmlNode* c = desc->m_pFirstChild; c; c = c->m_pNext) {
        if (c->m_type == eElementNode && c->m_name == name) {
          entry.second = {c, false};
          break;
        }
      }
    }
  }
}

}  // namespace

// --- Replacement properties -------------------------------------------------------------------

bool CXMPSchemas::CheckReplacedProperties() {
  if (!m_pRDF || !m_pHelper || !m_bFix || !m_pRDF->m_pRDFNode) return true;
  CRDFStructure& rdf = *m_pRDF;
  for (const auto& replacement : rdf.m_replacementProperties) {
    std::wstring name = replacement.first;
    std::wstring value = replacement.second;
    std::wstring prefix, local;
    SplitName(name, prefix, local, L':');
    const LiveSet live = LiveNodes(rdf);
    auto used = rdf.m_usedProperties.find(prefix);
    CPropertyNameToNodeAndNotationMap* map = used == rdf.m_usedProperties.end() ? nullptr : used->second;
    if (UsesLive(map, local, live)) continue;
    // A schema whose properties all went is treated as unused: the property
    // then gets a description of its own.
    CQueltXmlNode* desc = FirstUsedDescription(map, live, rdf.m_pRDFNode);
    const bool hadAttributes = desc && IsAttributeNotationNode(desc);
    bool notation = false;
    CQueltXmlNode* node = desc ? m_pHelper->GenerateMissedPropertyNode(name, value, desc, rdf.m_pRDFNode, notation)
                               : CreateInNewDescription(*this, name, value, notation);
    if (!node) continue;
    if (hadAttributes && !IsAttributeNotationNode(desc)) RebindMovedAttributes(rdf, desc);
    AddPropertyToUsedMap(prefix, local, {node, notation});
  }
  return true;
}

// --- Embedding ---------------------------------------------------------------------------------

namespace {

// A new extension-schema block as the first child of the packet's rdf:RDF,
// declaring what the predefined schema block declares; returns its rdf:Bag.
CQueltXmlNode* NewSchemaBlock(CXMPSchemas& reg) {
  CXMPSchemas::CRDFStructure& rdf = *reg.m_pRDF;
  CQueltXmlNode* desc = NewElement(kRdfDescription);
  CQueltXmlNode* predefined = FirstChildSkippingComments(reg.m_predefined.m_pRDFNode);
  if (predefined) {
    for (CQueltXmlAttribute* a = predefined->m_pFirstAttr; a; a = a->m_pNext) {
      // The validator's own rule vocabulary stays in the predefined file.
      if (GetPrefix(a->m_name) == kRulePrefix || a->m_name == std::wstring(kXmlnsPrefix) + L":" + kRulePrefix) continue;
      desc->AddAttribute(a->m_name, a->m_value);
    }
  } else {
    desc->AddAttribute(kRdfAbout, std::wstring());
    for (const auto& ns : kExtensionVocabulary) {
      desc->AddAttribute(std::wstring(kXmlnsPrefix) + L":" + ns[0], ns[1]);
    }
  }
  rdf.m_pRDFNode->InsertChild(desc, rdf.m_pRDFNode->m_pFirstChild);
  CQueltXmlNode* schemas = NewElement(kExtensionSchemas);
  desc->AddChild(schemas);
  CQueltXmlNode* bag = NewElement(kRdfBag);
  schemas->AddChild(bag);
  return bag;
}

}  // namespace

bool CXMPSchemas::CheckPropertiesForEmbedding() {
  if (!m_pRDF || !m_pRDF->m_pRDFNode) return true;
  CRDFStructure& rdf = *m_pRDF;
  for (const auto& entry : rdf.m_propertiesToEmbed) {
    std::wstring prefix, local;
    SplitName(entry.first, prefix, local, L':');
    auto predefinedSchema = m_predefined.m_schemaNodes.find(prefix);
    // Without the predefined definitions there is nothing to copy.
    if (!entry.second || predefinedSchema == m_predefined.m_schemaNodes.end() || !predefinedSchema->second) continue;
    const LiveSet live = LiveNodes(rdf);
    CQueltXmlNode* propertyList = nullptr;
    auto schema = rdf.m_schemaNodes.find(prefix);
    if (schema != rdf.m_schemaNodes.end() && live.count(schema->second)) {
      CQueltXmlNode* part = FindPart(schema->second, kSchemaProperty);
      propertyList = FirstChildSkippingComments(part);
    } else {
      CQueltXmlNode* bag = nullptr;
      for (const auto& other : rdf.m_schemaNodes) {
        if (live.count(other.second) && other.second->m_pParent) {
          bag = other.second->m_pParent;
          break;
        }
      }
      if (!bag) bag = NewSchemaBlock(*this);
      CQueltXmlNode* item = AppendResourceItem(bag);
      rdf.m_schemaNodes[prefix] = item;
      propertyList = CopyEntryParts(item, predefinedSchema->second, kSchemaProperty);
    }
    if (!propertyList) continue;
    CopyParts(AppendResourceItem(propertyList), entry.second);
  }
  return true;
}

bool CXMPSchemas::CheckValueTypesForEmbedding() {
  if (!m_pRDF || !m_pRDF->m_pRDFNode) return true;
  CRDFStructure& rdf = *m_pRDF;
  std::set<std::wstring> embedded;
  for (const auto& entry : rdf.m_valueTypesToEmbed) {
    std::wstring prefix, type;
    SplitName(entry.first, prefix, type, L':');
    // Already declared by the packet (or embedded by this run): several
    // value types may share a prefix, so the name decides too.
    if (embedded.count(entry.first) || FindPredefinedValueType(rdf, prefix, type)) continue;
    const CSchemaValueType* definition = FindPredefinedValueType(m_predefined, prefix, type);
    if (!definition || !definition->pNode) continue;
    auto user = rdf.m_typePrefixes.find(entry.first);
    if (user == rdf.m_typePrefixes.end()) continue;
    auto schema = rdf.m_schemaNodes.find(user->second);
    const LiveSet live = LiveNodes(rdf);
    if (schema == rdf.m_schemaNodes.end() || !live.count(schema->second)) continue;
    CQueltXmlNode* propertyPart = FindPart(schema->second, kSchemaProperty);
    if (!propertyPart) continue;
    // One value-type list per schema entry: a second type joins the first.
    CQueltXmlNode* typesPart = FindPart(schema->second, kSchemaValueType);
    CQueltXmlNode* typeList = typesPart ? FirstChildSkippingComments(typesPart) : nullptr;
    if (!typeList) {
      if (!typesPart) {
        typesPart = NewElement(kSchemaValueType);
        propertyPart->m_pParent->InsertChildAfter(typesPart, propertyPart);
      }
      typeList = NewElement(kRdfSeq);
      typesPart->AddChild(typeList);
    }
    CQueltXmlNode* item = AppendResourceItem(typeList);
    // Recorded under the type's prefix unless a schema entry holds it.
    rdf.m_schemaNodes.emplace(prefix, item);
    embedded.insert(entry.first);
    CQueltXmlNode* fieldList = CopyEntryParts(item, definition->pNode, kTypeField);
    auto fields = rdf.m_fieldsToEmbed.find(entry.first);
    if (!fieldList || fields == rdf.m_fieldsToEmbed.end()) continue;
    for (const auto& field : fields->second) {
      if (field.second) CopyParts(AppendResourceItem(fieldList), field.second);
    }
  }
  return true;
}

// --- Required fields ----------------------------------------------------------------------------

namespace {

// The name a structured value is reported under: its own, or for an item of
// an array that of the property holding the array.
std::wstring ValueName(const CQueltXmlNode* value) {
  if (Is(value->m_name, kRdfLi) && value->m_pParent && value->m_pParent->m_pParent) {
    return value->m_pParent->m_pParent->m_name;
  }
  return value->m_name;
}

// What a finding of missing fields is about: the top-level property that
// holds the structured value, the field when the value is a field's, and
// where the value stands.
CIssueDetail MissingFieldsDetail(const CQueltXmlNode* rdf, const CQueltXmlNode* value, const std::wstring& valueName) {
  CIssueDetail detail;
  const CQueltXmlNode* top = value;
  while (top && top->m_pParent && top->m_pParent->m_pParent != rdf) top = top->m_pParent;
  if (top && top->m_pParent && top->m_pParent->m_pParent == rdf) {
    detail.property = top->m_name;
    if (valueName != top->m_name) detail.field = valueName;
  }
  detail.At(value);
  return detail;
}

// Where the fields of a structured value sit: in the value itself, or in
// its rdf:Description.
CQueltXmlNode* FieldHolder(CQueltXmlNode* value) {
  CQueltXmlNode* first = FirstChildSkippingComments(value);
  return first && Is(first->m_name, kRdfDescription) ? first : value;
}

// Takes out a structured value that cannot be completed, and with it a
// parent that is left holding nothing (no child, no attribute property).
// Every node that went joins `gone` and leaves the packet's records.
void RemoveIncompleteValue(CXMPSchemas& reg, CQueltXmlNode* value, NodeSet& gone) {
  CQueltXmlNode* parent = value->m_pParent;
  NodeSet subtree = SubtreeNodes(value);
  reg.RemoveNode(value);
  if (parent && parent != reg.m_pRDF->m_pRDFNode && !FirstChildSkippingComments(parent) &&
      !IsAttributeNotationNode(parent)) {
    subtree.insert(parent);
    reg.RemoveNode(parent);
  }
  gone.insert(subtree.begin(), subtree.end());
  ForgetNodes(*reg.m_pRDF, subtree);
}

}  // namespace

bool CXMPSchemas::CheckRequiredFieldsInUsedProperties() {
  if (!m_pRDF || !m_pRDF->m_pRDFNode) return true;
  CRDFStructure& rdf = *m_pRDF;
  // Nothing structured was used: no walk over the packet.
  if (rdf.m_usedFields.empty()) return true;
  // Document order, and only values still in the packet: a record whose node
  // went (or lies in a subtree that went) is never looked at.
  NodeSet gone;
  bool removedAny = false;
  for (CQueltXmlNode* value : ElementsInDocumentOrder(rdf.m_pRDFNode)) {
    if (gone.count(value)) continue;
    auto used = rdf.m_usedFields.find(value);
    if (used == rdf.m_usedFields.end() || used->second.second.empty()) continue;
    const std::wstring typeName = used->second.first;
    const std::set<std::wstring> present = used->second.second;
    std::wstring prefix, local;
    SplitName(typeName, prefix, local, L':');
    auto types = m_predefined.m_schemaValueTypes.find(prefix);
    if (types == m_predefined.m_schemaValueTypes.end() || !types->second) continue;
    auto type = types->second->find(local);
    if (type == types->second->end()) continue;
    const std::wstring valueName = ValueName(value);
    // Taken before any removal: the value's place in the packet.
    const CIssueDetail detail = MissingFieldsDetail(rdf.m_pRDFNode, value, valueName);
    CQueltXmlNode* holder = FieldHolder(value);
    std::wstring missing, clause, standard;
    bool removed = false;
    for (const CSchemaProperty& field : type->second.fields) {
      if (present.count(field.name)) continue;
      const std::wstring* status = StatusRule(field.rules);
      if (!status || *status != kStatusRequired) continue;
      if (!missing.empty()) missing += L", ";
      missing += field.name;
      if (!m_bFix || removed) continue;
      SetRuleReference(field.rules, clause, standard);
      auto defaultRule = field.rules.find(kRuleDefault);
      const std::wstring fieldName = prefix + L":" + field.name;
      if (defaultRule != field.rules.end()) {
        if (holder != value && IsAttributeNotationNode(holder)) {
          holder->AddAttribute(fieldName, defaultRule->second);
        } else {
          holder->AddChild(NewTextElement(fieldName, defaultRule->second));
        }
        continue;
      }
      RemoveIncompleteValue(*this, value, gone);
      removed = true;
      removedAny = true;
    }
    if (missing.empty()) continue;
    ReportIssue(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_MissedRequiredFieldInPropValueType,
                {valueName.c_str(), typeName.c_str(), missing.c_str(), clause.c_str(), standard.c_str()}, detail);
  }
  if (removedAny) RereadServedSlots(*this);
  return true;
}

// --- Required properties ---------------------------------------------------------------------

namespace {

// The namespace URI of schema `prefix`: the predefined one, else the one
// the packet declares for it; empty when neither knows it.
std::wstring SchemaNamespace(const CXMPSchemas& reg, const std::wstring& prefix) {
  for (const CXMPSchemas::CRDFStructure* rdf : {&reg.m_predefined, static_cast<const CXMPSchemas::CRDFStructure*>(reg.m_pRDF)}) {
    if (!rdf) continue;
    auto ns = rdf->m_prefixToNamespace.find(prefix);
    if (ns != rdf->m_prefixToNamespace.end() && !ns->second.empty()) return ns->second;
  }
  return std::wstring();
}

// True when the qualified `name` written at `node` is `local` of namespace `uri`.
bool NamesProperty(const CQueltXmlNode* node, const std::wstring& name, const std::wstring& uri,
                   const std::wstring& local) {
  const size_t colon = name.find(L':');
  if (colon == std::wstring::npos || name.compare(colon + 1, std::wstring::npos, local) != 0) return false;
  const std::wstring* bound = pdfxmp::NamespaceInScope(node, std::wstring_view(name).substr(0, colon));
  return bound && *bound == uri;
}

// Where the packet writes a property that the walk did not take (an empty
// or refused value): the node, its text when it is one, and the 1-based
// index of its description. `node` null: the packet does not write it.
struct WrittenProperty {
  const CQueltXmlNode* node = nullptr;
  std::optional<std::wstring> text;
  int description = 0;
};

WrittenProperty FindWrittenProperty(const CXMPSchemas& reg, const std::wstring& prefix, const std::wstring& local) {
  WrittenProperty found;
  const std::wstring uri = SchemaNamespace(reg, prefix);
  if (uri.empty() || !reg.m_pRDF || !reg.m_pRDF->m_pRDFNode) return found;
  int index = 0;
  for (const CQueltXmlNode* desc = reg.m_pRDF->m_pRDFNode->m_pFirstChild; desc; desc = desc->m_pNext) {
    if (desc->m_type != eElementNode || !Is(desc->m_name, kRdfDescription)) continue;
    ++index;
    for (const CQueltXmlAttribute* a = desc->m_pFirstAttr; a; a = a->m_pNext) {
      if (!NamesProperty(desc, a->m_name, uri, local)) continue;
      found = {desc, a->m_value, index};
      return found;
    }
    for (const CQueltXmlNode* c = desc->m_pFirstChild; c; c = c->m_pNext) {
      if (c->m_type != eElementNode || !NamesProperty(c, c->m_name, uri, local)) continue;
      found.node = c;
      found.description = index;
      bool holdsElement = false;
      for (const CQueltXmlNode* g = c->m_pFirstChild; g; g = g->m_pNext) holdsElement |= g->m_type == eElementNode;
      if (!holdsElement) found.text = c->GetNodeContent();
      return found;
    }
  }
  return found;
}

// The one value a "constraint" rule of the form "^value$" allows; unset for
// any other rule.
std::optional<std::wstring> OnlyAllowedValue(const CXMPSchemas::CValidationRules& rules) {
  auto constraint = rules.find(kRuleConstraint);
  if (constraint == rules.end()) return std::nullopt;
  const std::wstring& c = constraint->second;
  if (c.size() < 3 || c.front() != L'^' || c.back() != L'$' || c.find(L'|') != std::wstring::npos) return std::nullopt;
  return c.substr(1, c.size() - 2);
}

// Reports the missing required or recommended property `name` of schema
// `prefix` by its status; returns whether it was reported, with the answer
// in `consent`. A property the packet writes with a value the walk did not
// take is reported as such, with that value.
bool ReportMissingProperty(CXMPSchemas& reg, const std::wstring& status, const std::wstring& name,
                           const std::wstring& prefix, const CXMPSchemas::CValidationRules& rules, bool& consent) {
  const bool required = Is(status, kStatusRequired);
  if (!required && !Is(status, kStatusRecommended)) return false;
  CIssueDetail detail;
  detail.property = prefix + L":" + name;
  detail.expected = OnlyAllowedValue(rules);
  const WrittenProperty written = FindWrittenProperty(reg, prefix, name);
  if (written.node) {
    detail.found = written.text ? *written.text : std::wstring();
    detail.description = written.description;
    detail.At(written.node);
  }
  consent = reg.ReportIssue(required ? 2 : 1, ids::V_MetaSchemaEmbedding,
                            required ? ids::PDFA_LOG_MSG_Metadata_MissedRequiredPropertyOfTheSchema
                                     : ids::PDFA_LOG_MSG_Metadata_MissedRecommendedPropertyOfTheSchema,
                            {name.c_str(), prefix.c_str(), nullptr, nullptr}, detail);
  return true;
}

// The required properties of schema `prefix`, which the packet does not
// use: reported, and in fixing mode with consent added to a new description
// declaring the schema. False when one could not be added or the schema is
// not predefined.
bool AddToNewDescription(CXMPSchemas& reg, const std::wstring& prefix,
                         const CXMPSchemas::CPropertyNameToSchemaPropertyMap& required) {
  CXMPSchemas::CRDFStructure& rdf = *reg.m_pRDF;
  auto props = reg.m_predefined.m_schemaProperties.find(prefix);
  auto ns = reg.m_predefined.m_prefixToNamespace.find(prefix);
  if (props == reg.m_predefined.m_schemaProperties.end() || !props->second ||
      ns == reg.m_predefined.m_prefixToNamespace.end() || ns->second.empty() || !IsXmlNCName(prefix)) {
    return false;
  }
  bool result = true;
  std::unique_ptr<CQueltXmlNode> desc(
      CreatePropertyDescriptionNode(std::wstring(kXmlnsPrefix) + L":" + prefix, ns->second));
  std::vector<std::pair<std::wstring, CQueltXmlNode*>> added;
  // Several required properties, none of them written: one finding for the
  // schema, naming them all; the answer holds for each.
  std::wstring names;
  int count = 0;
  bool anyWritten = false;
  for (const auto& property : required) {
    auto definition = props->second->find(property.first);
    const std::wstring* status = definition == props->second->end() ? nullptr : StatusRule(definition->second.rules);
    if (!status || !Is(*status, kStatusRequired)) continue;
    anyWritten |= FindWrittenProperty(reg, prefix, property.first).node != nullptr;
    names += (count++ ? L", " : L"") + property.first;
  }
  const bool aggregated = count > 1 && !anyWritten;
  bool aggregatedConsent = false;
  if (aggregated) {
    aggregatedConsent =
        reg.ReportIssue(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_MissedRequiredPropertyOfTheSchema,
                        {names.c_str(), prefix.c_str(), nullptr, nullptr});
  }
  for (const auto& property : required) {
    auto definition = props->second->find(property.first);
    if (definition == props->second->end()) continue;
    const std::wstring* status = StatusRule(definition->second.rules);
    bool consent = false;
    if (status && aggregated && Is(*status, kStatusRequired)) {
      consent = aggregatedConsent;
    } else if (!status ||
               !ReportMissingProperty(reg, *status, property.first, prefix, definition->second.rules, consent)) {
      continue;
    }
    if (!reg.m_bFix || !consent) continue;
    std::wstring base;
    CXMPSchemas::EArrayType kind = CXMPSchemas::eSimple;
    CXMPSchemas::EChoiceType choice = CXMPSchemas::eNoChoice;
    bool langAlt = false, structure = false;
    if (!reg.ParsePropertyType(definition->second.valueType, base, kind, choice, langAlt, structure) ||
        kind != CXMPSchemas::eSimple) {
      result = false;
      continue;
    }
    CQueltXmlNode* element =
        NewTextElement(prefix + L":" + property.first, RuleText(definition->second.rules, kRuleDefault));
    desc->AddChild(element);
    added.emplace_back(property.first, element);
  }
  // Only a description that received a property joins the packet: the host
  // refused everything else, and an empty one would be added anew by every
  // later fixing run.
  if (added.empty()) return result;
  if (!rdf.m_pRDFNode) return false;
  rdf.m_pRDFNode->AddChild(desc.release());
  std::wstring schemaPrefix = prefix;
  for (auto& entry : added) reg.AddPropertyToUsedMap(schemaPrefix, entry.first, {entry.second, false});
  return result;
}

// The required properties of the used schema `prefix` (used properties in
// `map`) that the packet lacks: reported, and in fixing mode with consent
// added, in its notation, to the description of the schema's first used
// property. False when there was no description to add one to.
bool AddToUsedDescription(CXMPSchemas& reg, const std::wstring& prefix,
                          const CXMPSchemas::CPropertyNameToSchemaPropertyMap& required,
                          const CXMPSchemas::CPropertyNameToNodeAndNotationMap* map, const LiveSet& live) {
  bool result = true;
  for (const auto& property : required) {
    if (UsesLive(map, property.first, live)) continue;
    const std::wstring* status = StatusRule(property.second.rules);
    if (!status) break;
    bool consent = false;
    if (!ReportMissingProperty(reg, *status, property.first, prefix, property.second.rules, consent)) continue;
    if (!reg.m_bFix || !consent) continue;
    CQueltXmlNode* desc = FirstUsedDescription(map, live, reg.m_pRDF->m_pRDFNode);
    if (!desc || !Is(desc->m_name, kRdfDescription)) {
      result = false;
      continue;
    }
    const std::wstring name = prefix + L":" + property.first;
    const std::wstring text = RuleText(property.second.rules, kRuleDefault);
    std::wstring schemaPrefix = prefix;
    std::wstring local = property.first;
    if (IsAttributeNotationNode(desc)) {
      desc->AddAttribute(name, text);
      reg.AddPropertyToUsedMap(schemaPrefix, local, {desc, true});
    } else {
      CQueltXmlNode* element = NewTextElement(name, text);
      desc->AddChild(element);
      reg.AddPropertyToUsedMap(schemaPrefix, local, {element, false});
    }
  }
  return result;
}

}  // namespace

bool CXMPSchemas::CheckRequiredProperties() {
  if (!m_pRDF) return true;
  CRDFStructure& rdf = *m_pRDF;
  bool result = true;
  // One set for every schema: the additions below only add nodes, and each
  // is recorded under the schema being completed, whose records are not
  // looked at again.
  const LiveSet live = LiveNodes(rdf);
  for (const auto& required : m_requiredProperties) {
    if (!required.second) continue;
    auto used = rdf.m_usedProperties.find(required.first);
    const CPropertyNameToNodeAndNotationMap* map = used == rdf.m_usedProperties.end() ? nullptr : used->second;
    const bool added = AnyLive(map, live) ? AddToUsedDescription(*this, required.first, *required.second, map, live)
                                          : AddToNewDescription(*this, required.first, *required.second);
    if (!added) result = false;
  }
  return result;
}

// --- PDF/A identification rules --------------------------------------------------------------

void CXMPSchemas::CorrectPdfaidRules() {
  LoadConfAbbreviations();
  const CConfAbbr& target = ConfAbbreviations()[m_predefinedMode];
  const struct {
    const wchar_t* property;
    const std::wstring& text;
  } rows[] = {{L"conformance", target.conformance}, {L"part", target.part}};
  // The copies kept as required properties get the same rules, so that a
  // missing identification is added with the target's text.
  for (auto* map : {&m_predefined.m_schemaProperties, &m_requiredProperties}) {
    auto schema = map->find(L"pdfaid");
    if (schema == map->end() || !schema->second) continue;
    for (const auto& row : rows) {
      auto property = schema->second->find(row.property);
      if (property == schema->second->end()) continue;
      property->second.rules[kRuleDefault] = row.text;
      property->second.rules[kRuleConstraint] = L"^" + row.text + L"$";
    }
  }
}
