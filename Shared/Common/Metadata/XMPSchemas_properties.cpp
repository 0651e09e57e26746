// Property descriptions: CXMPSchemas::ParsePropertyDescription walks one
// rdf:Description in four phases (its attributes, the properties in
// attribute notation, those in element notation with their structured
// values, and the rewrites that give the description one notation), with
// the notation helpers and the predefined-schema lookups around it.
#include <list>
#include <map>
#include <set>
#include <unordered_set>
#include <string>
#include <vector>

#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBaseEx.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_internal.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_walk_internal.h"
#include "pdfxmp/Shared/Common/Metadata/XMPValueTypes.h"

namespace ids = pdfxmp::ids;
using namespace pdfxmp::xmp;

namespace {

const wchar_t kAbout[] = L"about";
const wchar_t kParseType[] = L"parseType";
const wchar_t kContainerName[] = L"schemas";
const wchar_t kInstanceId[] = L"xmpMM:InstanceID";

// Prefixes that PDF/A itself mandates: declaring their namespaces under
// another prefix breaks a requirement, not a recommendation.
const wchar_t* const kMandatedPrefixes[] = {L"pdfaid",   L"pdfaExtension", L"pdfaSchema",
                                             L"pdfaProperty", L"pdfaType", L"pdfaField"};

bool IsMandatedPrefix(const std::wstring& prefix) {
  for (const wchar_t* mandated : kMandatedPrefixes) {
    if (prefix == mandated) return true;
  }
  return false;
}

using CPrefixMap = std::map<std::wstring, std::wstring>;

// The prefixes that the names of `desc`'s attributes, of the elements below
// it and of their attributes use ("" for an unprefixed element name).
std::set<std::wstring> UsedPrefixes(CQueltXmlNode* desc) {
  std::set<std::wstring> used;
  auto addAttributes = [&used](const CQueltXmlNode* node) {
    for (CQueltXmlAttribute* a = node->m_pFirstAttr; a; a = a->m_pNext) {
      const std::wstring prefix = GetPrefix(a->m_name);
      if (!prefix.empty() && !Is(prefix, kXmlnsPrefix)) used.insert(prefix);
    }
  };
  addAttributes(desc);
  std::vector<CQueltXmlNode*> pending;
  for (CQueltXmlNode* c = desc->m_pFirstChild; c; c = c->m_pNext) pending.push_back(c);
  while (!pending.empty()) {
    CQueltXmlNode* node = pending.back();
    pending.pop_back();
    if (node->m_type != eElementNode) continue;
    used.insert(GetPrefix(node->m_name));
    addAttributes(node);
    for (CQueltXmlNode* c = node->m_pFirstChild; c; c = c->m_pNext) pending.push_back(c);
  }
  return used;
}

// Whether an element name or an attribute name at or below `root` uses
// `prefix` where a declaration of `root` or above binds it: elements below
// `root` that declare the prefix again are not looked into.
bool UsedInScope(const CQueltXmlNode* root, const std::wstring& prefix) {
  auto uses = [&prefix](const CQueltXmlNode* node) {
    if (GetPrefix(node->m_name) == prefix) return true;
    for (CQueltXmlAttribute* a = node->m_pFirstAttr; a; a = a->m_pNext) {
      if (GetPrefix(a->m_name) == prefix) return true;
    }
    return false;
  };
  if (uses(root)) return true;
  std::vector<const CQueltXmlNode*> pending;
  for (const CQueltXmlNode* c = root->m_pFirstChild; c; c = c->m_pNext) pending.push_back(c);
  while (!pending.empty()) {
    const CQueltXmlNode* node = pending.back();
    pending.pop_back();
    if (node->m_type != eElementNode) continue;
    bool hidden = false;
    for (CQueltXmlAttribute* a = node->m_pFirstAttr; a && !hidden; a = a->m_pNext) {
      hidden = GetPrefix(a->m_name) == kXmlnsPrefix && GetBaseName(a->m_name) == prefix;
    }
    if (hidden) continue;
    if (uses(node)) return true;
    for (const CQueltXmlNode* c = node->m_pFirstChild; c; c = c->m_pNext) pending.push_back(c);
  }
  return false;
}

// The rdf:value child of a structure (comments skipped), or null.
CQueltXmlNode* QualifiedValue(const CQueltXmlNode* holder) {
  for (CQueltXmlNode* c = FirstChildSkippingComments(holder); c; c = NextSkippingComments(c)) {
    if (Is(c->m_name, kRdfValue)) return c;
  }
  return nullptr;
}

// The prefix that attribute `a` declares (xmlns:<prefix>), or an empty view
// for any other attribute.
std::wstring_view DeclaredPrefix(const CQueltXmlAttribute* a) {
  std::wstring_view prefix, local;
  if (!SplitNameView(a->m_name, prefix, local) || !Is(prefix, kXmlnsPrefix)) return std::wstring_view();
  return local;
}

// The declaration of `prefix` on `node` itself, or null. An unprefixed name
// is bound by no declaration here: the default namespace is not RDF's.
CQueltXmlAttribute* DeclarationOn(const CQueltXmlNode* node, std::wstring_view prefix) {
  return prefix.empty() ? nullptr : pdfxmp::NamespaceDeclarationOn(node, prefix);
}

// The element and attribute names of the tree that holds `node` whose
// prefix is bound to `uri` where they stand, each once and in document
// order, joined by ", ".
std::wstring UsesOfNamespace(const CQueltXmlNode* node, const std::wstring& uri) {
  const CQueltXmlNode* root = node;
  while (root && root->m_pParent && root->m_pParent->m_type == eElementNode) root = root->m_pParent;
  std::vector<std::wstring> names;
  std::set<std::wstring> seen;
  auto note = [&](const std::wstring& name, const CQueltXmlNode* at) {
    std::wstring_view prefix, local;
    if (!SplitNameView(name, prefix, local) || Is(prefix, kXmlnsPrefix)) return;
    const std::wstring* bound = pdfxmp::NamespaceInScope(at, prefix);
    if (bound && *bound == uri && seen.insert(name).second) names.push_back(name);
  };
  std::vector<const CQueltXmlNode*> pending = {root};
  while (!pending.empty()) {
    const CQueltXmlNode* n = pending.back();
    pending.pop_back();
    if (!n || n->m_type != eElementNode) continue;
    note(n->m_name, n);
    for (const CQueltXmlAttribute* a = n->m_pFirstAttr; a; a = a->m_pNext) note(a->m_name, n);
    std::vector<const CQueltXmlNode*> children;
    for (const CQueltXmlNode* c = n->m_pFirstChild; c; c = c->m_pNext) children.push_back(c);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  std::wstring joined;
  for (const std::wstring& name : names) joined += (joined.empty() ? L"" : L", ") + name;
  return joined;
}

// The identification namespaces' findings are answered by whether a claim
// is asked for: theirs are not joined into one for the namespace, so that
// each property keeps a finding of its own.
bool IsIdentificationPrefix(const std::wstring& prefix) { return Is(prefix, L"pdfaid") || Is(prefix, L"pdfuaid"); }

// How a declaration whose prefix is not the preferred one is repaired.
enum class ERenameDeclaration {
  kInPlace,  // the declaration and every use in its scope take the preferred prefix
  kBeside,   // a declaration of the preferred prefix is added beside it, so that uses the walk
             // does not rename keep theirs
};

// Renames every use of prefix `from` (element and attribute names) at and
// below `root` to `to`, where a declaration of `from` on `root` is in
// scope (below an element that declares `from` again, nothing is renamed).
// Nothing is renamed, and false returned, when that would give an element
// two attributes of one name or put a use under another declaration of
// `to` that binds another namespace than `uri`, the one of `from`.
bool RenamePrefixUses(CQueltXmlNode* root, const std::wstring& from, const std::wstring& to, const std::wstring& uri) {
  std::vector<CQueltXmlNode*> scope;
  std::vector<CQueltXmlNode*> pending = {root};
  while (!pending.empty()) {
    CQueltXmlNode* node = pending.back();
    pending.pop_back();
    if (node->m_type != eElementNode) continue;
    if (node != root && DeclarationOn(node, from)) continue;
    const CQueltXmlAttribute* other = node != root ? DeclarationOn(node, to) : nullptr;
    if (other && other->m_value != uri) return false;
    for (CQueltXmlAttribute* a = node->m_pFirstAttr; a; a = a->m_pNext) {
      std::wstring_view prefix, local;
      if (!SplitNameView(a->m_name, prefix, local) || prefix != from) continue;
      const std::wstring renamed = to + L":" + std::wstring(local);
      for (CQueltXmlAttribute* other = node->m_pFirstAttr; other; other = other->m_pNext) {
        if (other->m_name == renamed) return false;
      }
    }
    scope.push_back(node);
    for (CQueltXmlNode* c = node->m_pFirstChild; c; c = c->m_pNext) pending.push_back(c);
  }
  for (CQueltXmlNode* node : scope) {
    std::wstring_view prefix, local;
    if (SplitNameView(node->m_name, prefix, local) && prefix == from) node->m_name = to + L":" + std::wstring(local);
    for (CQueltXmlAttribute* a = node->m_pFirstAttr; a; a = a->m_pNext) {
      if (SplitNameView(a->m_name, prefix, local) && prefix == from) a->m_name = to + L":" + std::wstring(local);
    }
  }
  return true;
}

// Checks declaration `a` (xmlns:<declared>) on `node`: a namespace that no
// schema of the packet or the predefined ones describes, a URI to repair,
// a prefix other than the preferred one. `used()` says whether the prefix
// is used where the declaration is in scope (an unused one is only
// clutter); it is asked only for a namespace that no schema describes.
// `preferred` receives the preferred prefix, empty when no schema describes
// the namespace; `renamed` is set when the uses in the declaration's scope
// were given the preferred prefix. False when the declaration is to be
// deleted.
template <class Used>
bool CheckNamespaceDeclaration(CXMPSchemas& reg, CQueltXmlNode* node, CQueltXmlAttribute* a,
                               const std::wstring& declared, Used used, ERenameDeclaration rename,
                               std::wstring& preferred, int description, bool* renamed = nullptr) {
  preferred = declared;
  std::wstring uri = a->m_value;
  CIssueDetail detail;
  detail.At(node).description = description;
  detail.found = a->m_value;
  if (!reg.CheckSchemaRef(preferred, uri)) {
    preferred.clear();
    const bool inUse = used();
    // One finding per namespace in use lists every use of it in the packet;
    // its answer stands for them all (and for other declarations of it).
    const bool joined = inUse && !IsIdentificationPrefix(declared);
    auto reported = joined ? reg.m_undescribedNamespaces.find(a->m_value) : reg.m_undescribedNamespaces.end();
    bool answer;
    if (reported != reg.m_undescribedNamespaces.end()) {
      answer = reported->second;
    } else {
      if (inUse) detail.property = UsesOfNamespace(node, a->m_value);
      answer = reg.ReportIssue(inUse ? 2 : 1, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_NoSchemaDefinition,
                               {declared.c_str(), nullptr, nullptr}, detail);
      if (joined) reg.m_undescribedNamespaces[a->m_value] = answer;
    }
    // A declaration that values still use stays while fixing may not take
    // them out: they would be left without their namespace.
    return !(answer && reg.m_bFix && (!inUse || reg.m_bAllowRemoval));
  }
  if (uri != a->m_value) {
    detail.expected = uri;
    if (reg.ReportIssue(2, ids::V_MetaXMPNamespaces, ids::PDFA_LOG_MSG_Metadata_IncorrectNamespaceFixable,
                        {declared.c_str(), uri.c_str(), nullptr, nullptr}, detail) &&
        reg.m_bFix) {
      a->m_value = uri;
    }
  }
  if (preferred == declared) return true;
  const bool mandated = IsMandatedPrefix(preferred);
  CIssueDetail prefixDetail;
  prefixDetail.At(node).description = description;
  prefixDetail.found = declared;
  prefixDetail.expected = preferred;
  const bool answer = reg.ReportIssue(mandated ? 2 : 1, ids::V_MetaXMPNamespaces,
                                      mandated ? ids::PDFA_LOG_MSG_Metadata_PrefixNotRequired
                                               : ids::PDFA_LOG_MSG_Metadata_PrefixNotPreferred,
                                      {declared.c_str(), preferred.c_str(), nullptr, nullptr}, prefixDetail);
  if (!answer || !reg.m_bFix) return true;
  const std::wstring name = std::wstring(kXmlnsPrefix) + L":" + preferred;
  if (rename == ERenameDeclaration::kBeside) {
    if (IsXmlNCName(preferred) && !DeclarationOn(node, preferred)) node->AddAttribute(name, a->m_value);
    return true;
  }
  if (!IsXmlNCName(preferred)) return true;
  // A declaration of the preferred prefix of another namespace keeps this
  // one, and its uses, as they are.
  CQueltXmlAttribute* existing = DeclarationOn(node, preferred);
  if (existing && existing->m_value != a->m_value) return true;
  if (!RenamePrefixUses(node, declared, preferred, a->m_value)) return true;
  if (renamed) *renamed = true;
  // A declaration of the preferred prefix that is already there makes
  // this one redundant.
  if (existing) return false;
  a->m_name = name;
  return true;
}

// Declarations met below a top-level description, on property elements or
// deeper: (element, declared prefix) -> preferred prefix, empty when no
// schema describes the namespace. Each is checked once, by the first walk
// that meets it.
using CInnerDeclarations = std::map<std::pair<const CQueltXmlNode*, std::wstring>, std::wstring>;

// The working state of one walk over one rdf:Description.
class CDescriptionWalk {
 public:
  // A description walked on its own (a top-level one, usually): it sees the
  // declarations around rdf:RDF.
  CDescriptionWalk(CXMPSchemas& reg, CQueltXmlNode* desc, CQueltXmlNode* parentProp, bool nested)
      : m_reg(reg), m_desc(desc), m_parentProp(parentProp), m_nested(nested), m_prefixes(reg.m_scopePrefixes),
        m_inner(&m_ownInner), m_index(nested ? 0 : CIssueDetail::DescriptionIndex(desc)) {
    if (parentProp) SplitName(parentProp->m_name, m_parentPrefix, m_parentLocal, L':');
  }

  // A description inside property `parentProp` of the walk `enclosing`: it
  // sees the declarations in scope where it stands.
  CDescriptionWalk(CXMPSchemas& reg, CQueltXmlNode* desc, CQueltXmlNode* parentProp, bool nested,
                   CDescriptionWalk& enclosing)
      : m_reg(reg), m_desc(desc), m_parentProp(parentProp), m_nested(nested), m_prefixes(enclosing.m_prefixes),
        m_inner(enclosing.m_inner), m_index(enclosing.m_index) {
    SplitName(parentProp->m_name, m_parentPrefix, m_parentLocal, L':');
    // Nearest declaration first: an outer one of the same prefix is hidden.
    std::set<std::wstring_view> seen;
    for (CQueltXmlNode* n = desc->m_pParent; n && n != enclosing.m_desc; n = n->m_pParent) {
      for (CQueltXmlAttribute* a = n->m_pFirstAttr; a; a = a->m_pNext) {
        const std::wstring_view declared = DeclaredPrefix(a);
        if (declared.empty() || !seen.insert(declared).second) continue;
        const std::wstring prefix(declared);
        m_prefixes[prefix] = *InnerPreferred(n, a, prefix);
      }
    }
  }

  bool Run() {
    CheckAttributes();
    CheckAttributeProperties();
    CheckElementProperties();
    RewritePending();
    return m_result;
  }

 private:
  bool Fixing() const { return m_reg.m_bFix; }
  bool Repair(bool answer) const { return answer && m_reg.m_bFix; }

  // A PDF/A or PDF/UA identification property (pdfaid:part, pdfuaid:rev,
  // ...) whose value failed its check and was not corrected (the host
  // refused) stays as written: the claim is the document's, reported but
  // never dropped.
  bool KeepsFailedClaim(const std::wstring& pref, const std::wstring& local) const {
    if (m_nested || !Fixing() || !(Is(pref, L"pdfaid") || Is(pref, L"pdfuaid"))) return false;
    return FindDeclaredProperty(m_reg.m_predefined, pref, local) ||
           (m_reg.m_pRDF && FindDeclaredProperty(*m_reg.m_pRDF, pref, local));
  }

  void SetCurrent(const std::wstring& name) {
    if (m_nested) {
      m_reg.m_currentField = name;
    } else {
      m_reg.m_currentProperty = name;
      m_reg.m_currentField.clear();
    }
  }

  // The structure that holds the fields of this walk.
  CQueltXmlNode* StructureOwner(CQueltXmlNode* property) const { return m_nested ? m_desc->m_pParent : property; }

  int DeclarationSeverity(const std::wstring& prefix) {
    if (!m_usedComputed) {
      m_used = UsedPrefixes(m_desc);
      m_usedComputed = true;
    }
    return m_used.count(prefix) ? 2 : 1;
  }

  // The detail of a finding about property (or, in a nested walk, field)
  // `name`, found at `node`.
  CIssueDetail PropertyDetail(const CQueltXmlNode* node, const std::wstring& name) const {
    CIssueDetail detail;
    detail.At(node).description = m_index;
    detail.property = m_nested && !m_reg.m_currentProperty.empty() ? m_reg.m_currentProperty : name;
    if (m_nested) detail.field = name;
    return detail;
  }

  // The detail of a finding about the xml:lang qualifier of array item
  // `item` of the property being walked, whose language is `language`.
  CIssueDetail ItemDetail(const CQueltXmlNode* item, const wchar_t* language) const {
    CIssueDetail detail = PropertyDetail(item, m_nested ? m_reg.m_currentField : m_reg.m_currentProperty);
    detail.qualifier = kXmlLang;
    detail.found = language;
    return detail;
  }

  // --- Phase 1 -----------------------------------------------------------------------
  void CheckAttributes() {
    for (CQueltXmlAttribute* a = m_desc->m_pFirstAttr; a;) {
      CQueltXmlAttribute* next = a->m_pNext;
      // A refused attribute still has the name it came with.
      if (!CheckAttribute(a)) {
        const std::wstring name = a->m_name;
        m_desc->DeleteAttribute(name);
      }
      a = next;
    }
  }

  // One attribute of the description; false when it is to be deleted. The
  // parts of its name are read in place (most attributes are declarations
  // and rdf:about, which need no copy of them).
  bool CheckAttribute(CQueltXmlAttribute* a) {
    std::wstring_view prefix, local;
    const bool hasPrefix = SplitNameView(a->m_name, prefix, local);
    if (!hasPrefix && Is(local, kXmlnsPrefix)) {
      std::wstring uri = a->m_value;
      bool noTerminator = false, truncated = false;
      if (!CheckNamespaceStructure(uri, noTerminator, truncated)) {
        CIssueDetail detail;
        detail.At(m_desc).description = m_index;
        detail.found = a->m_value;
        return !Repair(m_reg.ReportIssue(DeclarationSeverity(L""), ids::V_MetaSchemaEmbedding,
                                         ids::PDFA_LOG_MSG_Metadata_NoSchemaDefinition,
                                         {kXmlnsPrefix, nullptr, nullptr}, detail));
      }
      return true;
    }
    // Settled before a repair renames the attribute under the views.
    const bool about = Is(local, kAbout);
    if (!hasPrefix) {
      const bool rdfName = about || Is(local, kParseType);
      CIssueDetail detail;
      detail.At(m_desc).description = m_index;
      detail.found = a->m_name;
      if (rdfName) detail.expected = std::wstring(L"rdf:") + a->m_name;
      const bool answer = m_reg.ReportIssue(rdfName ? 1 : 2, ids::V_MetaRDFQualifiedAttribute,
                                            ids::PDFA_LOG_MSG_Metadata_UsedNonQualifiedName,
                                            {a->m_name.c_str(), nullptr, nullptr}, detail);
      if (Repair(answer)) {
        if (!rdfName || !RenameAttribute(m_desc, a, about ? kRdfAbout : kRdfParseType)) return false;
      }
    }
    if (about) {
      CheckAbout(a);
      return true;
    }
    if (!hasPrefix || Is(local, kXmlnsPrefix)) return true;
    if (Is(prefix, kXmlnsPrefix)) return CheckDeclaration(a, std::wstring(local));
    if (!m_firstProperty) m_firstProperty = a;
    m_attributeNames.emplace(local);
    return true;
  }

  void CheckAbout(CQueltXmlAttribute* a) {
    if (a->m_value.empty()) return;
    const std::wstring value = a->m_value;
    CIssueDetail detail;
    detail.At(m_desc).description = m_index;
    detail.found = value;
    // A subject URI is valid XMP; PDF/A only recommends the empty one. The
    // recommendation is reported once per value, and its answer stands for
    // every description that repeats the value.
    auto reported = m_reg.m_reportedAbout.find(value);
    bool answer;
    if (reported != m_reg.m_reportedAbout.end()) {
      answer = reported->second;
    } else {
      detail.expected = std::wstring();
      answer = m_reg.ReportIssue(1, ids::V_MetaRDFQualifiedAttribute, ids::PDFA_LOG_MSG_Metadata_IncorrectRDFabout,
                                 {value.c_str(), nullptr, nullptr}, detail);
      m_reg.m_reportedAbout.emplace(value, answer);
    }
    // All top-level descriptions describe one resource: two non-empty
    // subjects that differ break the data model (an empty one agrees with
    // any).
    bool mismatchAnswer = false;
    if (!m_nested && !m_parentProp) {
      if (m_reg.m_firstAbout.empty()) {
        m_reg.m_firstAbout = value;
      } else if (value != m_reg.m_firstAbout) {
        detail.expected = m_reg.m_firstAbout;
        mismatchAnswer = m_reg.ReportIssue(2, ids::V_MetaRDFQualifiedAttribute,
                                           ids::PDFA_LOG_MSG_Metadata_IncorrectRDFabout,
                                           {value.c_str(), nullptr, nullptr}, detail);
      }
    }
    std::wstring uuid = value;
    bool changed = false;
    const bool isUuid = CheckUUID(uuid, changed);
    if (Repair(answer)) {
      a->m_value.clear();
      if (isUuid && m_reg.m_pRDF) m_reg.m_pRDF->m_replacementProperties[kInstanceId] = value;
    } else if (Repair(mismatchAnswer)) {
      // The empty subject agrees with every other description's.
      a->m_value.clear();
    }
  }

  // A declaration xmlns:<declared>; false when it is to be deleted.
  bool CheckDeclaration(CQueltXmlAttribute* a, const std::wstring& declared) {
    std::wstring preferred;
    bool renamed = false;
    const bool keep = CheckNamespaceDeclaration(
        m_reg, m_desc, a, declared, [&] { return DeclarationSeverity(declared) == 2; }, ERenameDeclaration::kInPlace,
        preferred, m_index, &renamed);
    // A declaration here hides one of the same prefix around it; an empty
    // preferred prefix: no schema describes its namespace.
    m_prefixes[declared] = preferred;
    if (renamed) m_prefixes[preferred] = preferred;
    return keep;
  }

  // The preferred prefix of `prefix` as used at `node` (an element of this
  // walk's description or the description itself): null when no
  // declaration binds it there, empty when no schema describes the
  // namespace it is bound to. Declarations between `node` and the
  // description are looked up on the way up.
  const std::wstring* Resolve(const CQueltXmlNode* node, const std::wstring& prefix) {
    for (const CQueltXmlNode* n = node; n && n != m_desc; n = n->m_pParent) {
      if (!n->m_pFirstAttr) continue;
      if (CQueltXmlAttribute* a = DeclarationOn(n, prefix)) return InnerPreferred(n, a, prefix);
    }
    auto known = m_prefixes.find(prefix);
    return known == m_prefixes.end() ? nullptr : &known->second;
  }

  // The preferred prefix for declaration `a` of `prefix` on `n`, below a
  // description (empty when no schema describes its namespace); checked
  // the first time it is met.
  const std::wstring* InnerPreferred(const CQueltXmlNode* n, CQueltXmlAttribute* a, const std::wstring& prefix) {
    auto key = std::make_pair(n, prefix);
    auto done = m_inner->find(key);
    if (done == m_inner->end()) {
      std::wstring preferred;
      // An unknown declaration stays: the uses it binds are reported and
      // removed with their property.
      CheckNamespaceDeclaration(
          m_reg, const_cast<CQueltXmlNode*>(n), a, prefix, [&] { return UsedInScope(n, prefix); },
          ERenameDeclaration::kBeside, preferred, m_index);
      done = m_inner->emplace(std::move(key), std::move(preferred)).first;
    }
    return &done->second;
  }

  // Reports a use of a prefix that resolves to no schema: `known` null when
  // no declaration binds the prefix, empty when no schema describes the
  // namespace it is bound to. `field`, when given, is the field of
  // `property` that uses it; with `qualifier` set, `property` is the name
  // of a qualifier of the property being walked. True when the use is to
  // be removed. `node` carries the use (the property element, or the
  // description of an attribute): a value of a namespace without schema
  // stays unless fixing may take such values out. A use of a namespace
  // whose one finding was reported with its declaration is not reported
  // again: the answer to that finding decides.
  bool ReportUnresolved(const std::wstring* known, const std::wstring& property,
                        const std::wstring* field = nullptr, const CQueltXmlNode* node = nullptr,
                        bool qualifier = false) {
    CIssueDetail detail;
    detail.At(node).description = m_index;
    const std::wstring& top = m_reg.m_currentProperty;
    if (qualifier) {
      detail.property = top;
      if (m_nested) detail.field = m_reg.m_currentField;
      detail.qualifier = property;
    } else if (field) {
      detail.property = top.empty() ? property : top;
      detail.field = *field;
    } else if (m_nested) {
      detail.property = top;
      detail.field = property;
    } else {
      detail.property = property;
    }
    if (node && node->m_type == eElementNode && node != m_desc && !HoldsElementContent(node)) {
      detail.found = DirectText(node);
    }
    if (!known) {
      return Repair(m_reg.ReportIssue(2, ids::V_MetaXMPStructure,
                                      ids::PDFA_LOG_MSG_Metadata_IncorrectDescriptionProperty,
                                      {property.c_str(), nullptr, nullptr}, detail));
    }
    const std::wstring usedPrefix = GetPrefix(field ? *field : property);
    const std::wstring* uri = node ? pdfxmp::NamespaceInScope(node, usedPrefix) : nullptr;
    auto joined = uri ? m_reg.m_undescribedNamespaces.find(*uri) : m_reg.m_undescribedNamespaces.end();
    // A declaration that is gone was taken out with consent to its
    // namespace's finding.
    const bool taken = node && !uri && !IsIdentificationPrefix(usedPrefix);
    if (taken || joined != m_reg.m_undescribedNamespaces.end()) {
      const std::wstring what = field ? *field + L" in " + property : property;
      return Repair(taken || joined->second) && m_reg.MayRemoveUndescribed(what, node, true);
    }
    if (field) {
      return Repair(m_reg.ReportIssue(2, ids::V_MetaSchemaEmbedding,
                                      ids::PDFA_LOG_MSG_Metadata_PropertyFieldShallUseEmbeddedSchema,
                                      {property.c_str(), field->c_str(), nullptr, nullptr}, detail)) &&
             m_reg.MayRemoveUndescribed(*field + L" in " + property, node, true);
    }
    return Repair(m_reg.ReportIssue(2, ids::V_MetaSchemaEmbedding,
                                    ids::PDFA_LOG_MSG_Metadata_PropertyShallUseEmbeddedSchema,
                                    {property.c_str(), nullptr, nullptr}, detail)) &&
           m_reg.MayRemoveUndescribed(property, node, true);
  }

  // --- Phase 2 -----------------------------------------------------------------------
  void CheckAttributeProperties() {
    for (CQueltXmlAttribute* a = m_firstProperty; a && !m_stop;) {
      CQueltXmlAttribute* next = a->m_pNext;
      // A copy: the checks may rename or drop the attribute.
      const std::wstring name = a->m_name;
      if (!CheckAttributeProperty(a, name)) m_desc->DeleteAttribute(name);
      a = next;
    }
  }

  // One attribute, named `name`, from the first property attribute on;
  // false when it is to be deleted.
  bool CheckAttributeProperty(CQueltXmlAttribute* a, const std::wstring& name) {
    SetCurrent(name);
    // RDF attributes, declarations and unqualified names were dealt with
    // by the first phase.
    std::wstring prefix, local;
    if (Is(name, kRdfAbout) || !SplitName(name, prefix, local, L':') || Is(prefix, kXmlnsPrefix)) return true;
    auto known = m_prefixes.find(prefix);
    if (known == m_prefixes.end()) {
      CIssueDetail detail;
      detail.At(m_desc).description = m_index;
      detail.property = m_nested ? m_reg.m_currentProperty : name;
      if (m_nested) detail.field = name;
      detail.found = a->m_value;
      return !Repair(m_reg.ReportIssue(2, ids::V_MetaXMPNamespaces, ids::PDFA_LOG_MSG_Metadata_UnexpectedAttribute,
                                       {name.c_str(), m_desc->m_name.c_str(), nullptr, nullptr}, detail));
    }
    if (known->second.empty()) return !ReportUnresolved(&known->second, name, nullptr, m_desc);
    // The checks only read the prefix; the map keeps it.
    std::wstring& pref = known->second;
    std::wstring value = a->m_value;
    CXMPSchemas::CArrayTypeProp found;
    bool ok;
    if (m_nested) {
      // The attributes of a nested description are fields of its property;
      // an attribute holds a text only, so no node is handed over.
      bool drop = false;
      ok = m_reg.CheckFieldValueType(m_parentPrefix, m_parentLocal, pref, local, found, value, StructureOwner(nullptr),
                                     nullptr, drop);
      if (!ok && drop) {
        m_stop = true;
        m_result = false;
      }
    } else {
      ok = m_reg.CheckPropertyValueType(pref, local, found, value, m_desc, a);
    }
    if (!ok && !KeepsFailedClaim(pref, local)) {
      m_attributeNames.erase(local);
      return false;
    }
    if (Fixing() && prefix != pref && !RenameAttribute(m_desc, a, pref + L":" + local)) return false;
    m_reg.AddPropertyToUsedMap(pref, local, {m_desc, true});
    m_attributeNotation = true;
    return true;
  }

  // --- Phase 3 -----------------------------------------------------------------------
  void CheckElementProperties() {
    CQueltXmlNode* child = FirstChildSkippingComments(m_desc);
    // The extension-schema container has no attribute notation: beside it,
    // the properties of the description may well be attributes.
    CQueltXmlNode* element = child;
    while (element && Is(LocalNameView(element->m_name), kContainerName)) element = NextSkippingComments(element);
    if (m_attributeNotation && element) {
      CIssueDetail detail;
      detail.At(element).description = m_index;
      m_reg.ReportIssue(1, ids::V_MetaXMPDuplicatedSchema, ids::PDFA_LOG_MSG_Metadata_BothNotationUsed,
                        {element->m_name.c_str(), m_reg.m_currentProperty.c_str(), nullptr, nullptr}, detail);
    }
    while (child && !m_stop) {
      CQueltXmlNode* next = NextSkippingComments(child);
      CheckElementProperty(child);
      child = next;
    }
  }

  // Gives the description the element notation: its property attributes
  // become elements at its end. They were checked as attributes already,
  // so the walk only records them where it meets them.
  void MoveToElementNotation() {
    if (m_attributeNotation) {
      CQueltXmlNode* last = nullptr;
      for (CQueltXmlNode* c = m_desc->m_pFirstChild; c; c = c->m_pNext) last = c;
      MoveAttributesToElementNotation(m_desc);
      for (CQueltXmlNode* c = last ? last->m_pNext : m_desc->m_pFirstChild; c; c = c->m_pNext) m_moved.insert(c);
    }
    m_attributeNotation = false;
  }

  // The namespace declarations at and below `root`, an element the walk
  // does not enter (the extension-schema container, a property it rejects):
  // each is checked as one on a property element.
  void CheckDeclarationsWithin(CQueltXmlNode* root) {
    std::vector<CQueltXmlNode*> pending = {root};
    while (!pending.empty()) {
      CQueltXmlNode* n = pending.back();
      pending.pop_back();
      if (n->m_type != eElementNode) continue;
      for (CQueltXmlAttribute* a = n->m_pFirstAttr; a; a = a->m_pNext) {
        const std::wstring_view declared = DeclaredPrefix(a);
        if (!declared.empty()) InnerPreferred(n, a, std::wstring(declared));
      }
      for (CQueltXmlNode* c = n->m_pFirstChild; c; c = c->m_pNext) pending.push_back(c);
    }
  }

  void CheckElementProperty(CQueltXmlNode* x) {
    if (x->m_type != eElementNode) return;
    if (Is(LocalNameView(x->m_name), kContainerName)) {
      if (!m_nested) CheckDeclarationsWithin(x);
      return;
    }
    if (m_moved.count(x)) {
      // A property attribute made an element: checked already.
      std::wstring prefix, local;
      SplitName(x->m_name, prefix, local, L':');
      auto known = m_prefixes.find(prefix);
      if (known != m_prefixes.end() && !known->second.empty()) prefix = known->second;
      m_reg.AddPropertyToUsedMap(prefix, local, {x, false});
      return;
    }
    std::wstring name = x->m_name;
    SetCurrent(name);
    std::wstring prefix, local;
    const bool hasPrefix = SplitName(name, prefix, local, L':');
    bool remove = false;
    std::wstring pref;
    std::wstring lastValue;
    if (m_attributeNotation && m_attributeNames.count(local)) {
      remove = true;
    } else if (!hasPrefix) {
      return;
    } else if (const std::wstring* preferred = Resolve(x, prefix); preferred && !preferred->empty()) {
      pref = *preferred;
      remove = CheckContent(x, pref, local, name, lastValue) && !KeepsFailedClaim(pref, local);
    } else {
      CheckDeclarationsWithin(x);
      if (!ReportUnresolved(preferred, name, nullptr, x)) return;
      remove = true;
    }
    if (!remove && Fixing() && prefix != pref) {
      name = pref + L":" + local;
      x->m_name = name;
    }
    if (!remove && m_attributeNotation && Fixing() && HoldsElementContent(x)) {
      // A structure or an array has no attribute notation: the description
      // takes the element notation instead, and no value is lost.
      MoveToElementNotation();
    }
    if (!remove && m_attributeNotation && Fixing()) {
      // One notation per description: the element is made again in the
      // description's attribute notation. Only when it is really taken
      // out, so a packet that is only checked never holds it twice.
      m_pending.push_back(CReplacingPropertyNotation{name, lastValue, m_desc});
      remove = true;
    }
    if (!remove) {
      m_reg.AddPropertyToUsedMap(pref, local, {x, false});
      return;
    }
    if (!Fixing()) return;
    m_reg.RemoveNode(x);
    if (!FirstChildSkippingComments(m_desc) && !m_attributeNotation && m_pending.empty()) m_result = false;
  }

  // A field value failed its check: `drop` asks for the whole property to
  // go. Returns whether the property element is to be removed.
  bool FieldFailed(bool drop) {
    if (!drop) return false;
    if (m_nested) {
      m_stop = true;
      m_result = false;
    }
    return true;
  }

  // What follows a field check: nothing when it passed; when `drop` asks
  // for the whole property, the property element is to be removed and
  // `stop` ends its structure; otherwise the field value `failed` is
  // removed, in every mode. True when the property element is to be
  // removed.
  bool AfterFieldCheck(bool ok, bool drop, CQueltXmlNode* failed, bool& stop) {
    if (ok) return false;
    if (FieldFailed(drop)) {
      stop = true;
      return true;
    }
    m_reg.RemoveNode(failed);
    return false;
  }

  // The content check of property element `x`; true when `x` is to be
  // removed. `lastValue` receives the last text value read.
  bool CheckContent(CQueltXmlNode* x, std::wstring& pref, std::wstring& local, const std::wstring& name,
                    std::wstring& lastValue) {
    if (m_parentProp && (HoldsElementContent(x) || !x->m_pFirstChild)) {
      // A field of a nested structure holding an array or a structure (or
      // nothing) is checked against the field's own declared type.
      m_reg.m_currentField = name;
      bool drop = false;
      CXMPSchemas::CArrayTypeProp found;
      std::wstring value;
      if (m_reg.CheckFieldValueType(m_parentPrefix, m_parentLocal, pref, local, found, value, StructureOwner(x), x,
                                    drop)) {
        return false;
      }
      FieldFailed(drop);
      return true;
    }
    if (!FirstChildSkippingComments(x) && HasPropertyAttributes(x)) {
      // A structure in the compact form: its fields are attributes. A
      // structure has no attribute notation: when fixing, the description
      // takes the element notation.
      if (Fixing()) MoveToElementNotation();
      return CheckAttributeFields(x, x, pref, local, name);
    }
    if (!x->m_pFirstChild) {
      CXMPSchemas::CArrayTypeProp found;
      std::wstring value;
      return !m_reg.CheckPropertyValueType(pref, local, found, value, x, nullptr);
    }
    if (CQueltXmlNode* value = QualifiedValue(x)) return !CheckQualifiedValue(pref, local, value, x, lastValue);
    bool remove = false;
    for (CQueltXmlNode* g = FirstChildSkippingComments(x); g && !remove;) {
      CQueltXmlNode* next = NextSkippingComments(g);
      CXMPSchemas::CArrayTypeProp found;
      found.arrayType = GetArrayType(g->m_name);
      bool stop = false;
      if (!g->m_pFirstChild && g->m_type == eElementNode && found.arrayType != CXMPSchemas::eSimple) {
        // An empty array holds no value to check; only its kind is compared.
        if (!m_parentProp) CheckStructuredArrayKind(pref, local, found.arrayType, g);
      } else if (!g->m_pFirstChild) {
        remove = CheckTextContent(x, g, pref, local, name, found, lastValue, stop);
      } else if (FirstChildSkippingComments(g) && FirstChildSkippingComments(g)->m_name == kRdfLi) {
        remove = CheckArrayContent(x, g, pref, local, name, found, lastValue);
      } else if (Is(g->m_name, kRdfDescription)) {
        MoveToElementNotation();
        if (CQueltXmlNode* value = QualifiedValue(g)) {
          remove = !CheckQualifiedValue(pref, local, value, g, lastValue);
        } else if (!CDescriptionWalk(m_reg, g, x, true, *this).Run()) {
          remove = true;
        }
        stop = true;
      } else {
        remove = CheckResourceField(x, g, pref, local, name, stop);
      }
      AfterContentNode(g, name, found, next);
      if (stop) break;
      g = next;
    }
    return remove;
  }

  // A text content node `g` of `x`.
  bool CheckTextContent(CQueltXmlNode* x, CQueltXmlNode* g, std::wstring& pref, std::wstring& local,
                        const std::wstring& name, CXMPSchemas::CArrayTypeProp& found, std::wstring& lastValue,
                        bool& stop) {
    std::wstring value = g->m_value;
    lastValue = value;
    if (!m_parentProp) return !m_reg.CheckPropertyValueType(pref, local, found, value, x, nullptr);
    m_reg.m_currentField = name;
    bool drop = false;
    const bool ok = m_reg.CheckFieldValueType(m_parentPrefix, m_parentLocal, pref, local, found, value,
                                              StructureOwner(x), g, drop);
    return AfterFieldCheck(ok, drop, g, stop);
  }

  // An array container `g` of `x`.
  bool CheckArrayContent(CQueltXmlNode* x, CQueltXmlNode* g, std::wstring& pref, std::wstring& local,
                         const std::wstring& name, CXMPSchemas::CArrayTypeProp& found, std::wstring& lastValue) {
    MarkDefaultLanguageItem(g, found);
    bool kindChecked = false;
    for (CQueltXmlNode* item = FirstChildSkippingComments(g); item;) {
      CQueltXmlNode* next = NextSkippingComments(item);
      if (item->m_type != eElementNode) {
        // Text between the items is not an item.
        item = next;
        continue;
      }
      CQueltXmlNode* v = FirstChildSkippingComments(item);
      bool remove = false;
      if (!v && HasPropertyAttributes(item)) {
        // A structured item in the compact form: its fields are attributes.
        if (!kindChecked) {
          kindChecked = true;
          CheckStructuredArrayKind(pref, local, found.arrayType, g);
        }
        remove = CheckAttributeFields(item, item, pref, local, name);
      } else if (!v || v->m_type != eElementNode) {
        std::wstring value = v ? v->m_value : std::wstring();
        lastValue = value;
        if (!m_reg.CheckPropertyValueType(pref, local, found, value, item, nullptr)) {
          m_reg.RemoveNode(item);
          if (!FirstChildSkippingComments(g)) return true;
        }
        // A container replaced by a bare value has no more items to visit.
        if (m_reg.IsRemovedNode(g)) return false;
      } else {
        if (!kindChecked) {
          // The items are structures: the container's kind is compared
          // with the declaration once.
          kindChecked = true;
          CheckStructuredArrayKind(pref, local, found.arrayType, g);
        }
        remove = CheckStructuredItem(x, item, v, pref, local, name, found, lastValue);
      }
      if (remove) return true;
      item = next;
    }
    return false;
  }

  // The kind of an array whose items hold no text (structures, or no item
  // at all) against the property's declaration.
  void CheckStructuredArrayKind(const std::wstring& pref, const std::wstring& local, CXMPSchemas::EArrayType kind,
                                CQueltXmlNode* container) {
    CXMPSchemas::CSchemaProperty* decl = FindDeclaredProperty(m_reg.m_predefined, pref, local);
    if (!decl && m_reg.m_pRDF) decl = FindDeclaredProperty(*m_reg.m_pRDF, pref, local);
    if (decl) CheckContainerKind(m_reg, decl->valueType, kind, container);
  }

  // The x-default items of a language alternative: the first is
  // remembered, later ones are reported and removed on repair.
  void MarkDefaultLanguageItem(CQueltXmlNode* g, CXMPSchemas::CArrayTypeProp& found) {
    for (CQueltXmlNode* item = g->m_pFirstChild; item;) {
      CQueltXmlNode* next = item->m_pNext;
      if (Is(item->m_name, kRdfLi)) {
        bool isDefault = false;
        for (CQueltXmlAttribute* a = item->m_pFirstAttr; a; a = a->m_pNext) {
          if (Is(a->m_name, kXmlLang) && Is(a->m_value, kXDefault)) isDefault = true;
        }
        if (isDefault && !found.pLangAltNode) {
          found.pLangAltNode = item;
        } else if (isDefault && Repair(m_reg.ReportIssue(2, ids::V_MetaXMPStructure,
                                                          ids::PDFA_LOG_MSG_Metadata_NoLanguageQuialifier,
                                                          {kXmlLang, nullptr, nullptr}, ItemDetail(item, kXDefault)))) {
          m_reg.RemoveNode(item);
        }
      }
      item = next;
    }
  }

  // One structured item of an array: its fields (written with
  // rdf:parseType="Resource" or in an rdf:Description), or a qualified
  // value. The item is the structure of its fields. True when `x` is to be
  // removed.
  bool CheckStructuredItem(CQueltXmlNode* x, CQueltXmlNode* item, CQueltXmlNode* v, std::wstring& pref,
                           std::wstring& local, const std::wstring& name, CXMPSchemas::CArrayTypeProp& found,
                           std::wstring& lastValue) {
    CQueltXmlNode* holder = Is(v->m_name, kRdfDescription) ? v : item;
    if (CQueltXmlNode* value = QualifiedValue(holder)) {
      if (!CheckQualifiedValue(pref, local, value, holder, lastValue, item, &found)) {
        m_reg.RemoveNode(item);
      }
      return false;
    }
    for (CQueltXmlNode* e = v; e;) {
      CQueltXmlNode* next = NextSkippingComments(e);
      if (Is(e->m_name, kRdfDescription)) {
        if (!CDescriptionWalk(m_reg, e, x, true, *this).Run()) return true;
      } else if (e->m_type == eElementNode) {
        bool stop = false;
        const bool remove = CheckField(item, e, pref, local, name, stop);
        if (remove || stop) return remove;
        if (!FirstChildSkippingComments(item)) {
          m_result = false;
          return true;
        }
      }
      e = next;
    }
    return false;
  }

  // One field element `e` of the structure `owner` of property `name`. True
  // when the property element is to be removed; `stop` ends the fields of
  // this structure.
  bool CheckField(CQueltXmlNode* owner, CQueltXmlNode* e, std::wstring& pref, std::wstring& local,
                  const std::wstring& name, bool& stop) {
    m_reg.m_currentField = e->m_name;
    std::wstring fieldPrefix, fieldLocal;
    SplitName(e->m_name, fieldPrefix, fieldLocal, L':');
    const std::wstring* known = Resolve(e, fieldPrefix);
    if (!known || known->empty()) {
      stop = true;
      CheckDeclarationsWithin(e);
      return ReportUnresolved(known, name, &e->m_name, e);
    }
    std::wstring fieldPref = *known;
    if (Fixing() && fieldPrefix != fieldPref) e->m_name = fieldPref + L":" + fieldLocal;
    std::wstring value = DirectText(e);
    CQueltXmlNode* fieldNode = HoldsElementContent(e) || !e->m_pFirstChild ? e : e->m_pFirstChild;
    CXMPSchemas::CArrayTypeProp fieldFound;
    bool drop = false;
    const bool ok = m_reg.CheckFieldValueType(pref, local, fieldPref, fieldLocal, fieldFound, value, owner, fieldNode,
                                              drop);
    return AfterFieldCheck(ok, drop, e, stop);
  }

  // The fields of structure `owner` (of property `name`) written as the
  // attributes of `holder`, an empty element. True when the property
  // element is to be removed.
  bool CheckAttributeFields(CQueltXmlNode* owner, CQueltXmlNode* holder, std::wstring& pref, std::wstring& local,
                            const std::wstring& name) {
    for (CQueltXmlAttribute* a = holder->m_pFirstAttr; a;) {
      CQueltXmlAttribute* next = a->m_pNext;
      if (!IsCompactPart(a)) {
        a = next;
        continue;
      }
      // A copy: the checks may rename or drop the attribute.
      const std::wstring fieldName = a->m_name;
      m_reg.m_currentField = fieldName;
      std::wstring fieldPrefix, fieldLocal;
      SplitName(fieldName, fieldPrefix, fieldLocal, L':');
      const std::wstring* known = Resolve(holder, fieldPrefix);
      if (!known || known->empty()) return ReportUnresolved(known, name, &fieldName, holder);
      std::wstring fieldPref = *known;
      std::wstring value = a->m_value;
      CXMPSchemas::CArrayTypeProp fieldFound;
      bool drop = false;
      if (!m_reg.CheckFieldValueType(pref, local, fieldPref, fieldLocal, fieldFound, value, owner, nullptr, drop)) {
        if (FieldFailed(drop)) return true;
        if (Fixing()) holder->DeleteAttribute(fieldName);
      } else if (Fixing() && fieldPrefix != fieldPref) {
        RenameAttribute(holder, a, fieldPref + L":" + fieldLocal);
      }
      a = next;
    }
    return false;
  }

  // A field `g` of a structure written with rdf:parseType="Resource" on
  // `x`. True when `x` is to be removed.
  bool CheckResourceField(CQueltXmlNode* x, CQueltXmlNode* g, std::wstring& pref, std::wstring& local,
                          const std::wstring& name, bool& stop) {
    MoveToElementNotation();
    // Reported once for the structure, not once per field.
    if (!CheckParseTypeAttribute(x) && m_parseTypeReported.insert(x).second &&
        Repair(m_reg.ReportIssue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_MissingParseTypeAttribute,
                                 {name.c_str(), nullptr, nullptr}, PropertyDetail(x, name)))) {
      x->DeleteAttribute(kRdfParseType);  // a misspelt one, which must not stay beside it
      x->AddAttribute(kRdfParseType, kParseTypeResource);
    }
    const bool remove = CheckField(StructureOwner(x), g, pref, local, name, stop);
    if (remove) {
      stop = true;
      return true;
    }
    if (!FirstChildSkippingComments(x)) {
      m_result = false;
      stop = true;
      return true;
    }
    return false;
  }

  // A structure of `x` that holds rdf:value: `value` is checked as the
  // property's value (for an array item, as that item: `item` and its
  // container kind in `found`), the other children of `holder` are
  // qualifiers, whose namespaces must be declared. False when the value
  // does not fit.
  bool CheckQualifiedValue(std::wstring& pref, std::wstring& local, CQueltXmlNode* value, CQueltXmlNode* holder,
                           std::wstring& lastValue, CQueltXmlNode* item = nullptr,
                           CXMPSchemas::CArrayTypeProp* itemFound = nullptr) {
    for (CQueltXmlNode* q = FirstChildSkippingComments(holder); q;) {
      CQueltXmlNode* next = NextSkippingComments(q);
      if (q != value && q->m_type == eElementNode) {
        const std::wstring* known = Resolve(q, GetPrefix(q->m_name));
        if ((!known || known->empty()) && ReportUnresolved(known, q->m_name, nullptr, q, true)) m_reg.RemoveNode(q);
      }
      q = next;
    }
    std::wstring text = DirectText(value);
    lastValue = text;
    CXMPSchemas::CArrayTypeProp simple;
    CXMPSchemas::CArrayTypeProp& found = itemFound ? *itemFound : simple;
    return m_reg.CheckPropertyValueType(pref, local, found, text, item ? item : value, nullptr);
  }

  // The checks after each content node `g` of `x`: the x-default item
  // first, and nothing after an array.
  void AfterContentNode(CQueltXmlNode* g, const std::wstring& name, CXMPSchemas::CArrayTypeProp& found,
                        CQueltXmlNode*& next) {
    CQueltXmlNode* langDefault = found.pLangAltNode;
    if (found.arrayType == CXMPSchemas::eAlt && langDefault && g->m_pFirstChild != langDefault &&
        !m_reg.IsRemovedNode(langDefault) &&
        Repair(m_reg.ReportIssue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_NoLanguageQuialifier,
                                 {name.c_str(), nullptr, nullptr}, ItemDetail(langDefault, kXDefault))) &&
        langDefault->m_pParent == g) {
      g->RemoveChild(langDefault);
      g->InsertChild(langDefault, g->m_pFirstChild);
    }
    if (next && found.arrayType != CXMPSchemas::eSimple &&
        Repair(m_reg.ReportIssue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_ExtraUsageOfArray,
                                 {g->m_name.c_str(), name.c_str(), nullptr}, PropertyDetail(next, name)))) {
      while (CQueltXmlNode* extra = next) {
        next = extra->m_pNext;
        m_reg.RemoveNode(extra);
      }
    }
  }

  // --- Phase 4 -----------------------------------------------------------------------
  void RewritePending() {
    CMetadataHelperBaseEx* helper = m_reg.m_pHelper;
    for (CReplacingPropertyNotation& entry : m_pending) {
      // Without a served helper there is nobody to make the property again;
      // it is then simply left out.
      if (!helper) continue;
      bool attributeNotation = false;
      CQueltXmlNode* desc = entry.pDescription;
      CQueltXmlNode* rdf = m_reg.m_pRDF ? m_reg.m_pRDF->m_pRDFNode : nullptr;
      CQueltXmlNode* node = helper->GenerateMissedPropertyNode(entry.name, entry.value, desc, rdf, attributeNotation);
      std::wstring prefix, local;
      SplitName(entry.name, prefix, local, L':');
      m_reg.AddPropertyToUsedMap(prefix, local, {node, attributeNotation});
    }
    m_pending.clear();
  }

  CXMPSchemas& m_reg;
  CQueltXmlNode* m_desc;
  CQueltXmlNode* m_parentProp;
  bool m_nested;
  std::wstring m_parentPrefix;
  std::wstring m_parentLocal;
  CPrefixMap m_prefixes;                 // declared prefix -> preferred prefix, in scope on the description
  CInnerDeclarations m_ownInner;         // of a top-level walk, shared with the walks below it
  CInnerDeclarations* m_inner;
  int m_index;  // 1-based index of the top-level description among rdf:RDF's; 0 when not known
  std::set<std::wstring> m_attributeNames;  // local names of attribute properties
  CQueltXmlAttribute* m_firstProperty = nullptr;
  bool m_attributeNotation = false;
  std::list<CReplacingPropertyNotation> m_pending;
  std::unordered_set<CQueltXmlNode*> m_moved;  // elements made from property attributes by this walk
  std::unordered_set<CQueltXmlNode*> m_parseTypeReported;  // structures reported for lacking rdf:parseType
  bool m_result = true;
  bool m_stop = false;  // the walk over the children ends early
  bool m_usedComputed = false;
  std::set<std::wstring> m_used;
};

}  // namespace

bool CXMPSchemas::ParsePropertyDescription(CQueltXmlNode* desc, CQueltXmlNode* parentProp, bool nested) {
  if (!desc) return true;
  if (!m_walkingPacket && !parentProp && !nested) pdfxmp::xmp::ForgetPacketWalk(*this);
  return CDescriptionWalk(*this, desc, parentProp, nested).Run();
}

namespace pdfxmp {
namespace xmp {

void ForgetPacketWalk(CXMPSchemas& reg) {
  reg.m_walkingPacket = false;
  reg.m_undescribedNamespaces.clear();
  reg.m_reportedAbout.clear();
  reg.m_firstAbout.clear();
}

void CheckEnclosingDeclarations(CXMPSchemas& reg, CQueltXmlNode* rdfNode) {
  reg.m_scopePrefixes.clear();
  // The walk of a new packet: nothing of it is reported yet.
  ForgetPacketWalk(reg);
  reg.m_walkingPacket = true;
  std::set<std::wstring> seen;
  // Nearest declaration first: an outer one of the same prefix is hidden.
  for (CQueltXmlNode* n = rdfNode; n && n->m_type == eElementNode; n = n->m_pParent) {
    for (CQueltXmlAttribute* a = n->m_pFirstAttr; a;) {
      CQueltXmlAttribute* next = a->m_pNext;
      const std::wstring declared(DeclaredPrefix(a));
      // The packet's own vocabulary is the structure check's business.
      const bool frame = (Is(declared, L"rdf") && Is(a->m_value, kRdfNamespace)) ||
                         (Is(declared, L"x") && Is(a->m_value, kXmpMetaNamespace));
      if (declared.empty() || frame || !seen.insert(declared).second) {
        a = next;
        continue;
      }
      std::wstring preferred;
      bool renamed = false;
      const bool keep = CheckNamespaceDeclaration(
          reg, n, a, declared, [&] { return UsedInScope(n, declared); }, ERenameDeclaration::kInPlace, preferred, 0,
          &renamed);
      reg.m_scopePrefixes[declared] = preferred;
      if (renamed) {
        reg.m_scopePrefixes[preferred] = preferred;
        seen.insert(preferred);
      }
      if (!keep) {
        const std::wstring name = a->m_name;
        n->DeleteAttribute(name);
      }
      a = next;
    }
  }
}

}  // namespace xmp
}  // namespace pdfxmp

void CXMPSchemas::AddPropertyToUsedMap(std::wstring& prefix, std::wstring& name,
                                       std::pair<CQueltXmlNode*, bool> entry) {
  if (!m_pRDF) return;
  CPropertyNameToNodeAndNotationMap*& map = m_pRDF->m_usedProperties[prefix];
  if (!map) map = new CPropertyNameToNodeAndNotationMap;
  (*map)[name] = entry;
}

std::wstring CXMPSchemas::GetSchemaNSBySchemaPrefix(std::wstring& prefix) {
  return m_predefined.m_prefixToNamespace[prefix];
}

bool CXMPSchemas::GetPredefinedPropertyAttributes(std::wstring& prefix, std::wstring& name, std::wstring& arrayName,
                                                  bool& isLangAlt) {
  CSchemaProperty* decl = FindDeclaredProperty(m_predefined, prefix, name);
  if (!decl) return false;
  std::wstring base;
  EArrayType kind = eSimple;
  EChoiceType choice = eNoChoice;
  bool structure = false;
  if (!ParsePropertyType(decl->valueType, base, kind, choice, isLangAlt, structure)) return false;
  arrayName = GetArrayName(kind);
  return true;
}

bool CheckParseTypeAttribute(CQueltXmlNode* node) { return IsOmittedDesc(node); }

namespace {

// A property attribute: not rdf:about, not a namespace declaration.
bool IsPropertyAttribute(const CQueltXmlAttribute* a) {
  return !Is(a->m_name, kRdfAbout) && !Is(a->m_name, kXmlnsPrefix) && GetPrefix(a->m_name) != kXmlnsPrefix;
}

}  // namespace

void MoveAttributesToElementNotation(CQueltXmlNode* desc) {
  if (!desc) return;
  for (CQueltXmlAttribute* a = desc->m_pFirstAttr; a;) {
    CQueltXmlAttribute* next = a->m_pNext;
    if (IsPropertyAttribute(a)) {
      const std::wstring name = a->m_name;
      desc->AddChild(NewTextElement(name, a->m_value));
      desc->DeleteAttribute(name);
    }
    a = next;
  }
}

CQueltXmlNode* CreatePropertyDescriptionNode(const std::wstring& name, const std::wstring& value) {
  auto* desc = new CQueltXmlNode(eElementNode, kRdfDescription, std::wstring(), -1);
  desc->AddAttribute(kRdfAbout, std::wstring());
  desc->AddAttribute(name, value);
  return desc;
}

bool IsAttributeNotationNode(CQueltXmlNode* desc) {
  for (CQueltXmlAttribute* a = desc ? desc->m_pFirstAttr : nullptr; a; a = a->m_pNext) {
    if (IsPropertyAttribute(a)) return true;
  }
  return false;
}

std::wstring GetUsedPrefix(CQueltXmlNode* desc) {
  for (CQueltXmlAttribute* a = desc ? desc->m_pFirstAttr : nullptr; a; a = a->m_pNext) {
    std::wstring prefix, local;
    if (SplitName(a->m_name, prefix, local, L':') && Is(prefix, kXmlnsPrefix)) return local;
  }
  return std::wstring();
}

bool ToBoolean(const std::wstring& text) { return Is(text, kTrue); }
