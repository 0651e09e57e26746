// Fixing mode: describing what the packet uses without describing it. Before
// the properties of a packet are walked, every top-level property that
// neither the predefined schemas nor the packet's extension schemas declare
// is looked at: a property of a well-known namespace gets the declaration of
// the known-schemas file (resources/XMP_known_extension_schemas.xml), a
// simple text of any other namespace a declaration as Text, each with the
// host's consent. The declarations go into the packet's extension schemas,
// so that the walk keeps the values instead of taking them out. A value
// that fits no declaration (a structure or an array of a namespace without
// a known schema) is left to the walk.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/QueltXmlLib/QueltXml_internal.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_internal.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_walk_internal.h"
#include "pdfxmp/Shared/Common/Metadata/XMPValueTypes.h"
#include "pdfxmp/host/platform/qpal.h"

namespace ids = pdfxmp::ids;
using namespace pdfxmp::xmp;

namespace {

using CRDFStructure = CXMPSchemas::CRDFStructure;
using CSchemaProperty = CXMPSchemas::CSchemaProperty;
using CSchemaValueType = CXMPSchemas::CSchemaValueType;

// Capacity, in characters, of the buffers that receive the resources
// directory and the file's path.
constexpr size_t kResourcePathCapacity = 1040;

const wchar_t kContainerName[] = L"schemas";
const wchar_t kIdentificationNamespace[] = L"http://www.aiim.org/pdfa/ns/id/";
const wchar_t kSchemaName[] = L"pdfaSchema:schema";
const wchar_t kSchemaNamespace[] = L"pdfaSchema:namespaceURI";
const wchar_t kSchemaPrefix[] = L"pdfaSchema:prefix";
const wchar_t kSchemaProperty[] = L"pdfaSchema:property";
const wchar_t kSchemaValueType[] = L"pdfaSchema:valueType";
const wchar_t kExtensionSchemas[] = L"pdfaExtension:schemas";

// The texts of a declaration made for a property no schema describes.
const wchar_t kDeclaredText[] = L"Text";
const wchar_t kDeclaredCategory[] = L"external";
const wchar_t kDeclaredDescription[] =
    L"Declared as Text by the fixer: no known schema describes this property";
const wchar_t kDeclaredSchemaName[] = L"Properties declared by the fixer for the namespace ";

CQueltXmlNode* NewElement(const wchar_t* name) { return new CQueltXmlNode(eElementNode, name, std::wstring(), -1); }

// The known-schemas file, parsed: the document and its declarations.
struct CKnownSchemas {
  std::unique_ptr<CQueltXmlDocument> doc;
  CRDFStructure rdf;
};

// Reads the known-schemas file from the support resources directory. A
// missing or broken file gives no known schemas: only the Text rule applies.
std::unique_ptr<CKnownSchemas> LoadKnownSchemas(CXMPSchemas& reg) {
  auto known = std::make_unique<CKnownSchemas>();
  wchar_t directory[kResourcePathCapacity] = {};
  wchar_t path[kResourcePathCapacity] = {};
  qpal_Directory_GetSupportResourcesDirectory(directory, kResourcePathCapacity);
  qpal_Path_Combine(directory, KnownSchemasFileName(), kResourcePathCapacity, path);
  if (qpal_File_Exists(path) == 0) return known;
  known->doc = std::make_unique<CQueltXmlDocument>(std::wstring(path));
  ServedHelperAside quiet(reg);
  CQueltXmlNode* carrier = known->doc->GetRoot() ? reg.CheckXMPHighLevel(known->doc.get()) : nullptr;
  if (carrier) {
    known->rdf.m_pRDFNode = carrier->m_pParent;
    reg.ParseExtensionSchemas(carrier, &known->rdf);
  }
  return known;
}

// The shape of a property value as written.
enum class EShape { kText, kArray, kStructure, kOther };

EShape ShapeOf(const CQueltXmlNode* element) {
  CQueltXmlNode* first = FirstChildSkippingComments(element);
  while (first && first->m_type != eElementNode) first = NextSkippingComments(first);
  if (!first) return IsOmittedDesc(const_cast<CQueltXmlNode*>(element)) || HasPropertyAttributes(element)
                        ? EShape::kStructure
                        : EShape::kText;
  if (IsOmittedDesc(const_cast<CQueltXmlNode*>(element)) || Is(first->m_name, kRdfDescription)) {
    return EShape::kStructure;
  }
  if (GetArrayType(first->m_name) != CXMPSchemas::eSimple) return EShape::kArray;
  return EShape::kOther;
}

// One top-level property of the packet that nothing declares.
struct CCandidate {
  std::wstring written;   // the name as the first check reports it
  std::wstring local;
  CQueltXmlNode* element = nullptr;  // null for an attribute
  std::wstring text;                 // the value of an attribute or a simple element
  EShape shape = EShape::kText;
};

// Everything to declare for one namespace.
struct CNamespacePlan {
  std::wstring uri;
  std::wstring prefix;        // the prefix the declarations get
  bool declaredByPacket = false;  // the packet's extension schemas have an entry for it
  bool knownNamespace = false;    // a schema describes the namespace, not these properties
  std::wstring writtenPrefix;     // the prefix its first property is written with
  std::vector<CCandidate> candidates;
};

// The value type named `name` of the known schemas, or null.
const CSchemaValueType* KnownValueType(const CKnownSchemas& known, std::wstring_view name) {
  for (const auto& entry : known.rdf.m_schemaValueTypes) {
    if (!entry.second) continue;
    auto it = entry.second->find(std::wstring(name));
    if (it != entry.second->end()) return &it->second;
  }
  return nullptr;
}

// True when `text` is a value of `base` as written, with no rewriting.
bool TextFits(std::wstring_view base, const std::wstring& text) {
  std::wstring value = text;
  bool changed = false;
  return MatchesBaseType(value, base, changed) && !changed;
}

// True when every field of the structure `holder` (its element fields and
// compact attributes) is a simple text that a field of `type` declares.
bool StructureFits(const CSchemaValueType& type, CXMPSchemas& reg, const CQueltXmlNode* holder) {
  auto fieldFits = [&](const std::wstring& name, const CQueltXmlNode* at, const std::wstring& text) {
    std::wstring prefix, local;
    if (!SplitName(name, prefix, local, L':')) return false;
    const std::wstring* uri = pdfxmp::NamespaceInScope(at, prefix);
    if (!uri || *uri != type.namespaceURI) return false;
    for (const CSchemaProperty& field : type.fields) {
      if (field.name != local) continue;
      const CValueTypeParts parts = ReadValueTypeParts(reg, field.valueType);
      return parts.readable && parts.kind == CXMPSchemas::eSimple && TextFits(parts.base, text);
    }
    return false;
  };
  for (CQueltXmlAttribute* a = holder->m_pFirstAttr; a; a = a->m_pNext) {
    if (IsCompactPart(a) && !fieldFits(a->m_name, holder, a->m_value)) return false;
  }
  for (CQueltXmlNode* f = FirstChildSkippingComments(holder); f; f = NextSkippingComments(f)) {
    if (f->m_type != eElementNode) continue;
    if (HoldsElementContent(f) || f->m_pFirstAttr || !fieldFits(f->m_name, f, DirectText(f))) return false;
  }
  return true;
}

// True when the value of `c` fits the declared `valueType` of the known
// schemas as it is written: the same shape, every text a value of its type
// without rewriting, every field declared.
bool Fits(CXMPSchemas& reg, const CKnownSchemas& known, const std::wstring& valueType, const CCandidate& c) {
  const CValueTypeParts parts = ReadValueTypeParts(reg, valueType);
  if (!parts.readable || !parts.hasBase) return false;
  const CSchemaValueType* structure = KnownValueType(known, parts.base);
  if (structure) {
    if (parts.kind != CXMPSchemas::eSimple || c.shape != EShape::kStructure || !c.element) return false;
    CQueltXmlNode* first = FirstChildSkippingComments(c.element);
    const CQueltXmlNode* holder = first && Is(first->m_name, kRdfDescription) ? first : c.element;
    return StructureFits(*structure, reg, holder);
  }
  if (parts.kind == CXMPSchemas::eSimple) return c.shape == EShape::kText && TextFits(parts.base, c.text);
  if (c.shape != EShape::kArray) return false;
  CQueltXmlNode* container = FirstChildSkippingComments(c.element);
  if (!container || GetArrayType(container->m_name) != parts.kind || NextSkippingComments(container)) return false;
  for (CQueltXmlNode* item = FirstChildSkippingComments(container); item; item = NextSkippingComments(item)) {
    if (item->m_type != eElementNode) continue;
    if (!Is(item->m_name, kRdfLi) || HoldsElementContent(item)) return false;
    bool lang = false;
    for (CQueltXmlAttribute* a = item->m_pFirstAttr; a; a = a->m_pNext) {
      if (!Is(a->m_name, kXmlLang)) return false;
      lang = true;
    }
    if (parts.langAlt != lang || !TextFits(parts.base, DirectText(item))) return false;
  }
  return true;
}

// The prefix a declaration of `uri` gets: the one the packet or the
// predefined schemas prefer, else the one the packet writes (empty when
// that prefix already stands for another namespace).
std::wstring PlanPrefix(CXMPSchemas& reg, std::wstring& uri, const std::wstring& written, bool& known) {
  std::wstring preferred = written;
  std::wstring completed = uri;
  known = reg.CheckSchemaRef(preferred, completed);
  if (known) {
    uri = completed;
    return preferred;
  }
  for (const CRDFStructure* rdf : {static_cast<const CRDFStructure*>(&reg.m_predefined),
                                   static_cast<const CRDFStructure*>(reg.m_pRDF)}) {
    if (!rdf) continue;
    auto it = rdf->m_prefixToNamespace.find(written);
    if (it != rdf->m_prefixToNamespace.end() && !it->second.empty() && it->second != uri) return std::wstring();
  }
  return written;
}

// Collects the top-level properties of `desc` that nothing declares into
// `plans` (by namespace, in the order met).
void CollectUndeclared(CXMPSchemas& reg, CQueltXmlNode* desc, std::vector<CNamespacePlan>& plans,
                       std::map<std::wstring, size_t>& planOf, std::set<std::wstring>& seen) {
  auto consider = [&](const std::wstring& name, const CQueltXmlNode* at, CQueltXmlNode* element,
                      const std::wstring& text, bool qualifier) {
    std::wstring prefix, local;
    if (!SplitName(name, prefix, local, L':') || prefix.empty() || local.empty()) return;
    if (Is(prefix, L"rdf") || Is(prefix, L"xml") || Is(prefix, kXmlnsPrefix)) return;
    const std::wstring* bound = pdfxmp::NamespaceInScope(at, prefix);
    // The identification is PDF/A's own: its values are not redeclared.
    if (!bound || bound->empty() || *bound == kIdentificationNamespace) return;
    std::wstring uri = *bound;
    bool known = false;
    const std::wstring planPrefix = PlanPrefix(reg, uri, prefix, known);
    // A qualifier needs a schema only for its namespace.
    if (planPrefix.empty() || (qualifier && known)) return;
    if (FindDeclaredProperty(reg.m_predefined, planPrefix, local) ||
        (reg.m_pRDF && FindDeclaredProperty(*reg.m_pRDF, planPrefix, local))) {
      return;
    }
    // The first check names a property of an unknown namespace as written.
    CCandidate c;
    c.written = known ? planPrefix + L":" + local : name;
    if (!seen.insert(planPrefix + L":" + local).second) return;
    c.local = local;
    c.element = element;
    c.text = text;
    c.shape = element ? ShapeOf(element) : EShape::kText;
    auto existing = planOf.find(uri);
    CNamespacePlan* plan = existing == planOf.end() ? nullptr : &plans[existing->second];
    if (!plan) {
      planOf.emplace(uri, plans.size());
      plans.push_back(CNamespacePlan());
      plan = &plans.back();
      plan->uri = uri;
      plan->prefix = planPrefix;
      plan->knownNamespace = known;
      plan->writtenPrefix = prefix;
      plan->declaredByPacket = reg.m_pRDF && reg.m_pRDF->m_schemaNodes.count(planPrefix) &&
                               reg.m_pRDF->m_prefixToNamespace[planPrefix] == uri;
    }
    plan->candidates.push_back(std::move(c));
  };
  for (CQueltXmlAttribute* a = desc->m_pFirstAttr; a; a = a->m_pNext) {
    if (IsCompactPart(a)) consider(a->m_name, desc, nullptr, a->m_value, false);
  }
  for (CQueltXmlNode* x = FirstChildSkippingComments(desc); x; x = NextSkippingComments(x)) {
    if (x->m_type != eElementNode || Is(LocalNameView(x->m_name), kContainerName)) continue;
    consider(x->m_name, x, x, ShapeOf(x) == EShape::kText ? DirectText(x) : std::wstring(), false);
    // The qualifiers of a qualified value: simple texts beside rdf:value.
    CQueltXmlNode* first = FirstChildSkippingComments(x);
    CQueltXmlNode* holder = first && Is(first->m_name, kRdfDescription) ? first : x;
    bool qualified = false;
    for (CQueltXmlNode* q = FirstChildSkippingComments(holder); q; q = NextSkippingComments(q)) {
      qualified = qualified || Is(q->m_name, kRdfValue);
    }
    if (!qualified || (holder == x && !IsOmittedDesc(x))) continue;
    for (CQueltXmlNode* q = FirstChildSkippingComments(holder); q; q = NextSkippingComments(q)) {
      if (q->m_type == eElementNode && !Is(q->m_name, kRdfValue) && ShapeOf(q) == EShape::kText) {
        consider(q->m_name, q, q, DirectText(q), true);
      }
    }
  }
}

// A new property declaration: `local` as Text.
CQueltXmlNode* TextDeclaration(const std::wstring& local) {
  CQueltXmlNode* li = NewElement(kRdfLi);
  li->AddAttribute(kRdfParseType, kParseTypeResource);
  li->AddChild(NewTextElement(L"pdfaProperty:name", local));
  li->AddChild(NewTextElement(L"pdfaProperty:valueType", kDeclaredText));
  li->AddChild(NewTextElement(L"pdfaProperty:category", kDeclaredCategory));
  li->AddChild(NewTextElement(L"pdfaProperty:description", kDeclaredDescription));
  return li;
}

// The text of the part `name` of a known schema entry (parseType form).
std::wstring PartText(const CQueltXmlNode* item, const wchar_t* name) {
  for (CQueltXmlNode* c = FirstChildSkippingComments(item); c; c = NextSkippingComments(c)) {
    if (c->m_name == name) return DirectText(c);
  }
  return std::wstring();
}

// The rdf:Seq of the part `name` of a schema entry written with
// rdf:parseType="Resource", or null.
CQueltXmlNode* PartList(const CQueltXmlNode* item, const wchar_t* name) {
  for (CQueltXmlNode* c = FirstChildSkippingComments(item); c; c = NextSkippingComments(c)) {
    if (c->m_name != name) continue;
    CQueltXmlNode* list = FirstChildSkippingComments(c);
    return list && Is(list->m_name, kRdfSeq) ? list : nullptr;
  }
  return nullptr;
}

// The schema entry declaring the consented properties of `plan`:
// `properties` (property rdf:li) and `types` (value-type rdf:li), detached.
CQueltXmlNode* SchemaEntry(const CNamespacePlan& plan, const CQueltXmlNode* knownEntry,
                           std::vector<CQueltXmlNode*>& properties, std::vector<CQueltXmlNode*>& types) {
  CQueltXmlNode* item = NewElement(kRdfLi);
  item->AddAttribute(kRdfParseType, kParseTypeResource);
  std::wstring name = knownEntry ? PartText(knownEntry, kSchemaName) : std::wstring();
  if (name.empty()) name = kDeclaredSchemaName + plan.uri;
  item->AddChild(NewTextElement(kSchemaName, name));
  item->AddChild(NewTextElement(kSchemaNamespace, plan.uri));
  item->AddChild(NewTextElement(kSchemaPrefix, plan.prefix));
  CQueltXmlNode* property = NewElement(kSchemaProperty);
  CQueltXmlNode* seq = NewElement(kRdfSeq);
  for (CQueltXmlNode* p : properties) seq->AddChild(p);
  property->AddChild(seq);
  item->AddChild(property);
  if (!types.empty()) {
    CQueltXmlNode* valueType = NewElement(kSchemaValueType);
    CQueltXmlNode* typeSeq = NewElement(kRdfSeq);
    for (CQueltXmlNode* t : types) typeSeq->AddChild(t);
    valueType->AddChild(typeSeq);
    item->AddChild(valueType);
  }
  return item;
}

// Moves the maps of `from` (by prefix, each owned through a pointer) into
// `into`: the map of a new prefix whole, the entries of a prefix `into` has
// already one by one.
template <class ByPrefix>
void MoveOrMergeByPrefix(ByPrefix& into, ByPrefix& from) {
  for (auto& entry : from) {
    if (!entry.second) continue;
    auto*& target = into[entry.first];
    if (!target) {
      target = entry.second;
      entry.second = nullptr;
    } else {
      for (auto& declared : *entry.second) (*target)[declared.first] = declared.second;
    }
  }
}

// Moves the declarations of `from` into the served structure: maps of new
// prefixes whole, entries of prefixes the packet has already one by one.
void MergeDeclarations(CRDFStructure& into, CRDFStructure& from) {
  MoveOrMergeByPrefix(into.m_schemaProperties, from.m_schemaProperties);
  MoveOrMergeByPrefix(into.m_schemaValueTypes, from.m_schemaValueTypes);
  for (const auto& entry : from.m_typeDefinitions) {
    if (entry.second || !into.m_typeDefinitions.count(entry.first)) into.m_typeDefinitions[entry.first] = entry.second;
  }
  for (const auto& entry : from.m_valueTypeNodes) into.m_valueTypeNodes.emplace(entry.first, entry.second);
  for (const auto& entry : from.m_typePrefixes) into.m_typePrefixes.emplace(entry.first, entry.second);
  for (const auto& entry : from.m_prefixToNamespace) {
    into.m_prefixToNamespace[entry.first] = entry.second;
    into.m_namespaceToPrefix[entry.second] = entry.first;
  }
}

// The rdf:Bag of the packet's extension schemas that a new entry joins: the
// one holding a schema entry the packet declares, or null.
CQueltXmlNode* PacketSchemaBag(CXMPSchemas& reg) {
  for (const auto& entry : reg.m_pRDF->m_schemaNodes) {
    CQueltXmlNode* node = entry.second;
    if (!node || reg.IsRemovedNode(node) || !node->m_pParent || !Is(node->m_pParent->m_name, kRdfBag)) continue;
    CQueltXmlNode* container = node->m_pParent->m_pParent;
    if (container && Is(container->m_name, kExtensionSchemas)) return node->m_pParent;
  }
  return nullptr;
}

// Gives `node`, about to be put below `at`, the declarations of the
// extension vocabulary that are not in scope there.
void DeclareVocabulary(CQueltXmlNode* node, const CQueltXmlNode* at) {
  for (const auto& ns : kExtensionVocabulary) {
    const std::wstring* bound = pdfxmp::NamespaceInScope(at, ns[0]);
    if (!bound || *bound != ns[1]) node->AddAttribute(std::wstring(kXmlnsPrefix) + L":" + ns[0], ns[1]);
  }
}

// A detached carrier description about `about` (the packet's subject: all
// descriptions of a packet describe one resource) with an empty
// extension-schema container and the vocabulary's declarations; `bag`
// receives its rdf:Bag.
CQueltXmlNode* NewCarrier(const std::wstring& about, CQueltXmlNode*& bag) {
  CQueltXmlNode* carrier = NewElement(kRdfDescription);
  carrier->AddAttribute(kRdfAbout, about);
  for (const auto& ns : kExtensionVocabulary) {
    carrier->AddAttribute(std::wstring(kXmlnsPrefix) + L":" + ns[0], ns[1]);
  }
  CQueltXmlNode* container = NewElement(kExtensionSchemas);
  carrier->AddChild(container);
  bag = NewElement(kRdfBag);
  container->AddChild(bag);
  return carrier;
}

// The schema entry that declares what `plan` can describe and the host
// consents to (reported as the first check reports it: NoSchemaDefinition
// for a namespace no schema describes, else PropertyShallUseEmbeddedSchema
// per property), detached; null when there is nothing to declare.
CQueltXmlNode* PlannedEntry(CXMPSchemas& reg, const CKnownSchemas& known, const CNamespacePlan& plan) {
  auto knownPrefix = known.rdf.m_namespaceToPrefix.find(plan.uri);
  const std::wstring* kp = knownPrefix == known.rdf.m_namespaceToPrefix.end() ? nullptr : &knownPrefix->second;
  const CQueltXmlNode* knownEntry = nullptr;
  if (kp) {
    auto node = known.rdf.m_schemaNodes.find(*kp);
    if (node != known.rdf.m_schemaNodes.end()) knownEntry = node->second;
  }
  // Declarations joining the packet's own entry need its property list.
  if (plan.declaredByPacket && !PartList(reg.m_pRDF->m_schemaNodes[plan.prefix], kSchemaProperty)) return nullptr;
  // A namespace that no schema describes has one finding, answered for
  // all its properties; the walk reports it with the declaration. The
  // identification namespaces keep a finding per property.
  const bool perNamespace = !plan.knownNamespace && plan.writtenPrefix != L"pdfaid" && plan.writtenPrefix != L"pdfuaid";
  if (perNamespace) {
    CIssueDetail detail;
    detail.found = plan.uri;
    if (!reg.ReportIssue(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_NoSchemaDefinition,
                         {plan.writtenPrefix.c_str(), nullptr, nullptr}, detail)) {
      return nullptr;
    }
  }
  std::vector<CQueltXmlNode*> properties;
  std::vector<CQueltXmlNode*> types;
  std::set<std::wstring> typeNames;
  for (const CCandidate& c : plan.candidates) {
    const CSchemaProperty* decl = kp ? FindDeclaredProperty(const_cast<CRDFStructure&>(known.rdf), *kp, c.local)
                                     : nullptr;
    const bool useKnown = decl && decl->pNode && Fits(reg, known, decl->valueType, c);
    if (!useKnown && c.shape != EShape::kText) continue;  // left to the walk
    const CSchemaValueType* structure =
        useKnown ? KnownValueType(known, ReadValueTypeParts(reg, decl->valueType).base) : nullptr;
    // A structure needs its value type in the entry; an entry that joins
    // the packet's own takes properties only.
    if (structure && (plan.declaredByPacket || !structure->pNode)) continue;
    if (!perNamespace) {
      CIssueDetail detail;
      detail.property = c.written;
      detail.At(c.element);
      if (c.shape == EShape::kText) detail.found = c.text;
      if (!reg.ReportIssue(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_PropertyShallUseEmbeddedSchema,
                           {c.written.c_str(), nullptr, nullptr}, detail)) {
        continue;
      }
    }
    properties.push_back(useKnown ? new CQueltXmlNode(*decl->pNode) : TextDeclaration(c.local));
    if (structure && typeNames.insert(structure->type).second) types.push_back(new CQueltXmlNode(*structure->pNode));
  }
  return properties.empty() ? nullptr : SchemaEntry(plan, knownEntry, properties, types);
}

// Moves the property items of each new entry in `joining` (new entry,
// packet entry) into the packet entry's property list and drops the new
// entry; the packet's entry stays the node recorded for the prefix.
void JoinPacketEntries(CXMPSchemas& reg, CRDFStructure& scratch, CQueltXmlNode* bag,
                       const std::vector<std::pair<CQueltXmlNode*, CQueltXmlNode*>>& joining) {
  for (const auto& [entry, own] : joining) {
    CQueltXmlNode* ownList = own && !reg.IsRemovedNode(own) ? PartList(own, kSchemaProperty) : nullptr;
    CQueltXmlNode* newList = PartList(entry, kSchemaProperty);
    const std::wstring prefix = PartText(entry, kSchemaPrefix);
    if (!ownList || !newList) {
      // Nowhere to put them: nothing of this entry is recorded, and the
      // walk reports the properties as before.
      auto props = scratch.m_schemaProperties.find(prefix);
      if (props != scratch.m_schemaProperties.end()) {
        delete props->second;
        scratch.m_schemaProperties.erase(props);
      }
    } else {
      while (CQueltXmlNode* p = FirstChildSkippingComments(newList)) {
        newList->RemoveChild(p);
        DeclareVocabulary(p, ownList);
        ownList->AddChild(p);
      }
    }
    scratch.m_schemaNodes.erase(prefix);
    bag->RemoveChild(entry);
    delete entry;
  }
}

// Puts the new entries of `carrier` (in its rdf:Bag `bag`) into the
// packet: into `packetBag`, the rdf:Bag of the packet's own extension
// schemas, when it has one, else the carrier itself as the first
// description. Takes `carrier` over.
void AttachEntries(CXMPSchemas& reg, CQueltXmlNode* carrier, CQueltXmlNode* bag, CQueltXmlNode* packetBag) {
  if (!bag->m_pFirstChild) {
    delete carrier;
  } else if (packetBag) {
    while (CQueltXmlNode* item = FirstChildSkippingComments(bag)) {
      bag->RemoveChild(item);
      DeclareVocabulary(item, packetBag);
      packetBag->AddChild(item);
    }
    delete carrier;
  } else {
    CQueltXmlNode* rdf = reg.m_pRDF->m_pRDFNode;
    rdf->InsertChild(carrier, rdf->m_pFirstChild);
  }
}

}  // namespace

const wchar_t* KnownSchemasFileName() { return L"XMP_known_extension_schemas.xml"; }

namespace pdfxmp {
namespace xmp {

void DeclareUndescribedProperties(CXMPSchemas& reg) {
  if (!reg.m_bFix || !reg.m_pHelper || !reg.m_pRDF || !reg.m_pRDF->m_pRDFNode) return;
  CRDFStructure& packet = *reg.m_pRDF;
  std::vector<CNamespacePlan> plans;
  std::map<std::wstring, size_t> planOf;  // namespace -> its plan
  std::set<std::wstring> seen;
  for (CQueltXmlNode* desc = FirstChildSkippingComments(packet.m_pRDFNode); desc; desc = NextSkippingComments(desc)) {
    if (Is(desc->m_name, kRdfDescription) && !reg.IsRemovedNode(desc)) CollectUndeclared(reg, desc, plans, planOf, seen);
  }
  if (plans.empty()) return;
  const std::unique_ptr<CKnownSchemas> known = LoadKnownSchemas(reg);

  // The new entries are built in a carrier of their own and read by the
  // extension-schema reader, which records them as the packet's.
  CQueltXmlNode* bag = nullptr;
  CQueltXmlNode* first = FirstChildSkippingComments(packet.m_pRDFNode);
  CQueltXmlNode* carrier = NewCarrier(first ? first->GetAttribute(kRdfAbout, std::wstring()) : std::wstring(), bag);
  std::vector<std::pair<CQueltXmlNode*, CQueltXmlNode*>> joining;  // new entry, packet entry
  for (const CNamespacePlan& plan : plans) {
    CQueltXmlNode* entry = PlannedEntry(reg, *known, plan);
    if (!entry) continue;
    bag->AddChild(entry);
    if (plan.declaredByPacket) joining.emplace_back(entry, packet.m_schemaNodes[plan.prefix]);
  }
  if (!bag->m_pFirstChild) {
    delete carrier;
    return;
  }
  // Found before the new entries are recorded as the packet's.
  CQueltXmlNode* packetBag = PacketSchemaBag(reg);
  CRDFStructure scratch;
  {
    ServedHelperAside quiet(reg);
    reg.ParseExtensionSchemas(carrier, &scratch);
  }
  JoinPacketEntries(reg, scratch, bag, joining);
  for (const auto& entry : scratch.m_schemaNodes) packet.m_schemaNodes[entry.first] = entry.second;
  MergeDeclarations(packet, scratch);
  AttachEntries(reg, carrier, bag, packetBag);
}

}  // namespace xmp
}  // namespace pdfxmp
