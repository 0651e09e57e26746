// The schema registry object, its lifetime, the conformance-target table,
// the served-helper state, the removed-node record and the forwarding issue
// channel.
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"

#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBaseEx.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_internal.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_walk_internal.h"

namespace {

// Deletes every owned value of a map of pointers (null values are allowed)
// and empties the map.
template <class Map>
void DeleteValuesAndClear(Map& map) {
  for (auto& entry : map) delete entry.second;
  map.clear();
}

// Registry lifetime as seen by destructors that may run during unload.
// Constant-initialised (no constructor runs), so it is valid before any
// dynamic initialiser and still readable while static destructors run.
enum class RegistryState { kNotBuilt, kAlive, kDestroyed };
RegistryState s_registryState = RegistryState::kNotBuilt;

// Holds the registry so that its end of life can be recorded before its
// members are torn down.
struct RegistryHolder {
  RegistryHolder() { s_registryState = RegistryState::kAlive; }
  ~RegistryHolder() { s_registryState = RegistryState::kDestroyed; }
  CXMPSchemas registry;
};

// The first call builds the registry and then the table, in that order, so
// their destruction runs in the reverse order at unload. Construct-on-first-
// use keeps a static initialiser of another translation unit from reaching
// either object before it is built.
RegistryHolder& Holder() {
  static RegistryHolder g_XMPSchemas;
  return g_XMPSchemas;
}

CConfAbbreviationsMap& Table() {
  Holder();
  static CConfAbbreviationsMap g_ConfAbbreviations;
  return g_ConfAbbreviations;
}

// Builds both objects while the library loads, before any host call. Reads
// nothing from disk.
const bool s_builtAtLoad = (Table(), true);

}  // namespace

CXMPSchemas& XMPSchemas() { return Holder().registry; }

bool XMPSchemasAlive() { return s_registryState == RegistryState::kAlive; }

CConfAbbreviationsMap& ConfAbbreviations() { return Table(); }

// --- CRDFStructure -----------------------------------------------------------------------

CXMPSchemas::CRDFStructure::CRDFStructure() : m_pRDFNode(nullptr) {}

CXMPSchemas::CRDFStructure::~CRDFStructure() {
  // Only the owned objects; the registry is not touched here (this may run
  // during unload, after the registry is gone).
  DeleteValuesAndClear(m_schemaProperties);
  DeleteValuesAndClear(m_schemaValueTypes);
  DeleteValuesAndClear(m_typeReferences);
  DeleteValuesAndClear(m_usedProperties);
}

void CXMPSchemas::CRDFStructure::Reset() {
  DeleteValuesAndClear(m_schemaProperties);
  DeleteValuesAndClear(m_schemaValueTypes);
  DeleteValuesAndClear(m_typeReferences);
  DeleteValuesAndClear(m_usedProperties);
  m_prefixToNamespace.clear();
  m_namespaceToPrefix.clear();
  m_schemaNodes.clear();
  m_valueTypeNodes.clear();
  m_typeDefinitions.clear();
  m_replacementProperties.clear();
  m_propertiesToEmbed.clear();
  m_valueTypesToEmbed.clear();
  m_fieldsToEmbed.clear();
  m_typePrefixes.clear();
  m_pRDFNode = nullptr;
  m_undefinedTypes.clear();
  m_usedFields.clear();
  // A fresh parse of the served packet begins: the removed addresses of the
  // previous one must not make new nodes look removed.
  if (XMPSchemasAlive() && XMPSchemas().m_pRDF == this) XMPSchemas().ClearRemovedNodes();
}

// --- Registry -------------------------------------------------------------------------

CXMPSchemas::CXMPSchemas()
    : m_pHelper(nullptr),
      m_bFix(false),
      m_pPredefinedDoc(nullptr),
      m_pRDF(nullptr),
      m_predefinedMode(static_cast<eFileValidationMode>(0)) {}

CXMPSchemas::~CXMPSchemas() {
  // Nothing here may reach m_pHelper or m_pRDF: at unload the helper they
  // name may already be destroyed.
  delete m_pPredefinedDoc;
  m_pPredefinedDoc = nullptr;
  DropPacketRequiredRecord(*this);
  DeleteValuesAndClear(m_requiredProperties);
  ClearRemovedNodes();
}

void CXMPSchemas::LoadConfAbbreviations() {
  CConfAbbreviationsMap& table = ConfAbbreviations();
  if (!table.empty()) return;
  struct Row {
    eFileValidationMode mode;
    const wchar_t* part;
    const wchar_t* conformance;
  };
  static const Row kRows[] = {
      {ePDFA1b, L"1", L"B"}, {ePDFA1a, L"1", L"A"}, {ePDFA2b, L"2", L"B"}, {ePDFA2a, L"2", L"A"},
      {ePDFA2u, L"2", L"U"}, {ePDFA3b, L"3", L"B"}, {ePDFA3a, L"3", L"A"}, {ePDFA3u, L"3", L"U"},
  };
  for (const Row& row : kRows) table[row.mode] = CConfAbbr{row.part, row.conformance};
}

void CXMPSchemas::SetCurrentParams(CMetadataHelperBaseEx* helper, CRDFStructure* rdf) {
  ClearRemovedNodes();
  m_pHelper = helper;
  m_bFix = helper ? helper->m_bFixing : false;
  m_bAllowRemoval = helper ? helper->m_bAllowRemoval : false;
  m_pRDF = rdf;
}

void CXMPSchemas::ResetCurrentParams() {
  ClearRemovedNodes();
  m_pHelper = nullptr;
  m_bFix = false;
  m_bAllowRemoval = false;
  m_pRDF = nullptr;
}

bool CXMPSchemas::MayRemoveUndescribed(const std::wstring& name, const CQueltXmlNode* node, bool unknownNamespace) {
  if (!m_bFix || m_bAllowRemoval) return true;
  // The identification's own values go as the host's consent to the claim
  // decides.
  if (name.compare(0, 7, L"pdfaid:") == 0) return true;
  if (!m_pHelper) return false;
  std::wstring what = L"a value";
  if (node && node->m_type == eElementNode && node->m_name == L"rdf:li") {
    what = L"an array";
  } else if (node && node->m_type == eElementNode && node->m_name != L"rdf:Description") {
    const CQueltXmlNode* first = node->m_pFirstChild;
    while (first && first->m_type != eElementNode) first = first->m_pNext;
    const bool resource = node->HasAttribute(L"rdf:parseType");
    if (first && (first->m_name == L"rdf:Bag" || first->m_name == L"rdf:Seq" || first->m_name == L"rdf:Alt")) {
      what = L"an array";
    } else if (first || resource) {
      what = L"a structure";
    }
  }
  auto& kept = m_pHelper->m_keptUndescribed;
  for (const auto& entry : kept) {
    if (entry.first == name) return false;
  }
  kept.emplace_back(name, what + (unknownNamespace ? L" of a namespace without a known schema"
                                                   : L" that no schema of the packet describes"));
  return false;
}

bool CXMPSchemas::SearchPreferedPrefix(std::wstring& prefix, std::wstring namespaceURI) {
  return FindPreferredPrefix(*this, prefix, namespaceURI);
}

bool FindPreferredPrefix(CXMPSchemas& reg, std::wstring& prefix, const std::wstring& namespaceURI) {
  bool found = false;
  // The packet first, then the predefined schemas, whose prefix wins. A
  // packet's schema may declare a "prefix" that is no XML name; the
  // namespace is known all the same, but renaming elements and
  // declarations to it would make the written packet unreadable, so the
  // declared prefix stays.
  for (const CXMPSchemas::CRDFStructure* rdf : {static_cast<const CXMPSchemas::CRDFStructure*>(reg.m_pRDF),
                                                static_cast<const CXMPSchemas::CRDFStructure*>(&reg.m_predefined)}) {
    if (!rdf) continue;
    auto it = rdf->m_namespaceToPrefix.find(namespaceURI);
    if (it == rdf->m_namespaceToPrefix.end()) continue;
    if (pdfxmp::xmp::IsXmlNCName(it->second)) prefix = it->second;
    found = true;
  }
  return found;
}

// --- Issue channel ------------------------------------------------------------------------

bool CXMPSchemas::_WriteIssue(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* a1,
                              const wchar_t* a2) {
  if (!m_pHelper) return true;
  return m_pHelper->_WriteIssue(severity, check, message, a1, a2);
}

bool CXMPSchemas::_WriteIssue1(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* a1,
                               const wchar_t* a2, const wchar_t* a3) {
  if (!m_pHelper) return true;
  return m_pHelper->_WriteIssue1(severity, check, message, a1, a2, a3);
}

bool CXMPSchemas::_WriteIssue2(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* a1,
                               const wchar_t* a2, const wchar_t* a3, const wchar_t* a4) {
  if (!m_pHelper) return true;
  return m_pHelper->_WriteIssue2(severity, check, message, a1, a2, a3, a4);
}

bool CXMPSchemas::_WriteIssue3(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* a1,
                               const wchar_t* a2, const wchar_t* a3, const wchar_t* a4, const wchar_t* a5) {
  if (!m_pHelper) return true;
  return m_pHelper->_WriteIssue3(severity, check, message, a1, a2, a3, a4, a5);
}

bool CXMPSchemas::_WriteIssueDetail(int severity, const wchar_t* check, const wchar_t* message,
                                    const wchar_t* const* args, size_t count, const CIssueDetail& detail) {
  if (!m_pHelper) return true;
  return m_pHelper->_WriteIssueDetail(severity, check, message, args, count, detail);
}

// --- Removed nodes ----------------------------------------------------------------------

void CXMPSchemas::RemoveNode(CQueltXmlNode* node) {
  if (!node || m_heldRemovedNodes.count(node)) return;
  if (node->m_pParent) node->m_pParent->RemoveChild(node);
  m_heldRemovedNodes.insert(node);
  m_removedNodes.insert(node);
}

bool CXMPSchemas::IsRemovedNode(const CQueltXmlNode* node) const {
  return m_removedNodes.count(const_cast<CQueltXmlNode*>(node)) != 0;
}

void CXMPSchemas::ClearRemovedNodes() {
  m_removedNodes.clear();
  std::set<CQueltXmlNode*> held;
  held.swap(m_heldRemovedNodes);
  for (CQueltXmlNode* node : held) delete node;
}
