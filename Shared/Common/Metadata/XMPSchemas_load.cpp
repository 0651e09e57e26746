// Loading of the predefined-schema file of a conformance target and the
// entry point that parses a packet (or that file) into a CRDFStructure.
#include <sys/stat.h>

#include <cwchar>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_internal.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_walk_internal.h"
#include "pdfxmp/host/platform/qpal.h"

using pdfxmp::xmp::Is;
using pdfxmp::xmp::LocalNameView;
using pdfxmp::xmp::ServedHelperAside;

namespace ids = pdfxmp::ids;
namespace xmp = pdfxmp::xmp;

namespace {

// Capacity, in characters, of the buffers that receive the resources
// directory and the file's path.
constexpr size_t kResourcePathCapacity = 1040;

// The local name of the extension-schema container element.
const wchar_t kContainerName[] = L"schemas";

// The next sibling of `node` that is not a comment, or null.
CQueltXmlNode* NextNonComment(CQueltXmlNode* node) {
  CQueltXmlNode* next = node->m_pNext;
  SkipComment(next);
  return next;
}

// Reports `node`, a child of rdf:RDF that is no rdf:Description; the
// answer is the consent to repair it. Text there is found as itself.
bool ReportUnexpectedNode(CXMPSchemas& reg, const CQueltXmlNode* node) {
  CIssueDetail detail;
  detail.At(node);
  const bool text = node->m_type == eTextNode || node->m_type == eCDataNode;
  detail.found = text ? node->m_value : node->m_name;
  detail.expected = xmp::kRdfDescription;
  return reg.ReportIssue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_UnexpectedNode,
                         {node->m_name.c_str(), nullptr, nullptr}, detail);
}

using CRequiredMap = std::map<std::wstring, CXMPSchemas::CPropertyNameToSchemaPropertyMap>;

// What identifies the content of a file on disk: a parsed copy is used
// again only while the file is unchanged.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  struct timespec changed = {0, 0};

  bool operator==(const FileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

bool StampOf(const std::wstring& path, FileStamp& stamp) {
  const std::string bytes = quelt::pal::ToMBCS(path, 65001);
  struct stat st;
  if (bytes.empty() || ::stat(bytes.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.changed = st.st_mtim;
  return true;
}

// A predefined-schema file as the registry read it for a conformance
// target: the document, what was parsed from it and the required and
// recommended properties it names (by value, rules as read).
struct CParsedFile {
  std::wstring path;
  FileStamp stamp;
  std::unique_ptr<CQueltXmlDocument> doc;
  std::unique_ptr<CXMPSchemas::CRDFStructure> predefined = std::make_unique<CXMPSchemas::CRDFStructure>();
  CRequiredMap required;
  // Prefixes the file itself maps to an empty namespace; any other such
  // entry was added by a lookup of an unknown prefix.
  std::set<std::wstring> emptyPrefixes;
};

// The registry's own load that it currently holds, so that it can be set
// aside whole when another PDF/A part is asked for. `doc` and `rdfNode`
// tell that the registry's predefined state is still that load.
struct CLiveLoad {
  bool valid = false;
  CQueltXmlDocument* doc = nullptr;
  CQueltXmlNode* rdfNode = nullptr;
  CParsedFile file;  // path, stamp, required and empty prefixes; no document
};

// Parsed files of the parts not currently loaded, by path. A switch between
// PDF/A parts (documents of mixed flavours) then restores the other part's
// file instead of reading and parsing it again. Bounded: a host that points
// the resources directory elsewhere only replaces entries.
constexpr size_t kMaxParkedFiles = 6;

CLiveLoad& LiveLoad() {
  static CLiveLoad live;
  return live;
}

std::map<std::wstring, CParsedFile>& ParkedFiles() {
  static std::map<std::wstring, CParsedFile> parked;
  return parked;
}

// Exchanges the whole content of two structures.
void SwapStructures(CXMPSchemas::CRDFStructure& a, CXMPSchemas::CRDFStructure& b) {
  a.m_prefixToNamespace.swap(b.m_prefixToNamespace);
  a.m_namespaceToPrefix.swap(b.m_namespaceToPrefix);
  a.m_schemaNodes.swap(b.m_schemaNodes);
  a.m_valueTypeNodes.swap(b.m_valueTypeNodes);
  a.m_schemaProperties.swap(b.m_schemaProperties);
  a.m_schemaValueTypes.swap(b.m_schemaValueTypes);
  a.m_typeDefinitions.swap(b.m_typeDefinitions);
  a.m_typeReferences.swap(b.m_typeReferences);
  a.m_usedProperties.swap(b.m_usedProperties);
  a.m_replacementProperties.swap(b.m_replacementProperties);
  a.m_propertiesToEmbed.swap(b.m_propertiesToEmbed);
  a.m_valueTypesToEmbed.swap(b.m_valueTypesToEmbed);
  a.m_fieldsToEmbed.swap(b.m_fieldsToEmbed);
  a.m_typePrefixes.swap(b.m_typePrefixes);
  std::swap(a.m_pRDFNode, b.m_pRDFNode);
  a.m_undefinedTypes.swap(b.m_undefinedTypes);
  a.m_usedFields.swap(b.m_usedFields);
}

CRequiredMap CopyRequired(const std::map<std::wstring, CXMPSchemas::CPropertyNameToSchemaPropertyMap*>& from) {
  CRequiredMap copy;
  for (const auto& entry : from) {
    if (entry.second) copy[entry.first] = *entry.second;
  }
  return copy;
}

void DeleteRequired(CXMPSchemas& reg) {
  DropPacketRequiredRecord(reg);
  for (auto& entry : reg.m_requiredProperties) delete entry.second;
  reg.m_requiredProperties.clear();
}

// Drops the loaded predefined-schema document and everything parsed from it,
// the required and recommended properties included: those of another PDF/A
// part, or of a packet's own extension schemas, are not required of the
// documents validated from now on.
void DiscardPredefined(CXMPSchemas& reg) {
  LiveLoad().valid = false;
  delete reg.m_pPredefinedDoc;
  reg.m_pPredefinedDoc = nullptr;
  reg.m_predefined.Reset();
  DeleteRequired(reg);
}

// Notes that the registry holds its own fresh load of `file`.
void RecordLiveLoad(CXMPSchemas& reg, CParsedFile&& file) {
  CLiveLoad& live = LiveLoad();
  live.valid = false;
  if (!reg.m_pPredefinedDoc || !reg.m_pPredefinedDoc->GetRoot() || !reg.m_predefined.m_pRDFNode) return;
  file.required = CopyRequired(reg.m_requiredProperties);
  file.emptyPrefixes.clear();
  for (const auto& entry : reg.m_predefined.m_prefixToNamespace) {
    if (entry.second.empty()) file.emptyPrefixes.insert(entry.first);
  }
  live.file = std::move(file);
  live.doc = reg.m_pPredefinedDoc;
  live.rdfNode = reg.m_predefined.m_pRDFNode;
  live.valid = true;
}

// Empties the registry's predefined state. When it is the registry's own
// load of a file, the parsed file is kept for a later switch back, as it
// was read: what packets added since (required properties of their own
// extension schemas, lookups of unknown prefixes) is left out.
void SetPredefinedAside(CXMPSchemas& reg) {
  CLiveLoad& live = LiveLoad();
  if (!live.valid || live.doc != reg.m_pPredefinedDoc || live.rdfNode != reg.m_predefined.m_pRDFNode) {
    DiscardPredefined(reg);
    return;
  }
  live.valid = false;
  auto& parked = ParkedFiles();
  if (parked.size() >= kMaxParkedFiles) parked.clear();
  CParsedFile& file = parked[live.file.path];
  file = std::move(live.file);
  if (!file.predefined) file.predefined = std::make_unique<CXMPSchemas::CRDFStructure>();
  auto& namespaces = reg.m_predefined.m_prefixToNamespace;
  for (auto it = namespaces.begin(); it != namespaces.end();) {
    it = it->second.empty() && !file.emptyPrefixes.count(it->first) ? namespaces.erase(it) : std::next(it);
  }
  file.doc.reset(reg.m_pPredefinedDoc);
  reg.m_pPredefinedDoc = nullptr;
  file.predefined->Reset();
  SwapStructures(*file.predefined, reg.m_predefined);
  DeleteRequired(reg);
}

// Gives the registry (whose predefined state is empty) the parked file at
// `path` when the file is unchanged on disk. False when there is none.
bool RestoreParked(CXMPSchemas& reg, const std::wstring& path, const FileStamp& stamp) {
  auto& parked = ParkedFiles();
  auto it = parked.find(path);
  if (it == parked.end()) return false;
  CParsedFile file = std::move(it->second);
  parked.erase(it);
  if (!(file.stamp == stamp)) return false;
  reg.m_pPredefinedDoc = file.doc.release();
  SwapStructures(reg.m_predefined, *file.predefined);
  for (const auto& entry : file.required) {
    reg.m_requiredProperties[entry.first] = new CXMPSchemas::CPropertyNameToSchemaPropertyMap(entry.second);
  }
  reg.CorrectPdfaidRules();
  CLiveLoad& live = LiveLoad();
  live.doc = reg.m_pPredefinedDoc;
  live.rdfNode = reg.m_predefined.m_pRDFNode;
  live.file = std::move(file);
  live.valid = true;
  return true;
}

}  // namespace

const wchar_t* PredefinedSchemasFileName(eFileValidationMode mode) {
  switch (mode) {
    case ePDFA1b:
    case ePDFA1a:
      return L"PDFA_XMP_1.xml";
    case ePDFA3b:
    case ePDFA3a:
    case ePDFA3u:
      return L"PDFA_XMP_3.xml";
    default:
      return L"PDFA_XMP_2.xml";
  }
}

void LoadPredefinedSchemasForMode(CXMPSchemas& reg, eFileValidationMode mode) {
  // Targets of one PDF/A part (2b and 2u, say) share one file: it is loaded
  // once and only the mode it serves changes.
  if (reg.m_pPredefinedDoc != nullptr &&
      std::wcscmp(PredefinedSchemasFileName(mode), PredefinedSchemasFileName(reg.m_predefinedMode)) == 0) {
    if (mode != reg.m_predefinedMode) {
      reg.m_predefinedMode = mode;
      reg.CorrectPdfaidRules();
    }
    return;
  }
  if (mode != reg.m_predefinedMode) {
    SetPredefinedAside(reg);
    reg.m_predefinedMode = mode;
  }
  wchar_t directory[kResourcePathCapacity] = {};
  wchar_t path[kResourcePathCapacity] = {};
  qpal_Directory_GetSupportResourcesDirectory(directory, kResourcePathCapacity);
  qpal_Path_Combine(directory, PredefinedSchemasFileName(mode), kResourcePathCapacity, path);
  CParsedFile file;
  file.path = path;
  const bool stamped = StampOf(file.path, file.stamp);
  if (stamped && reg.m_pPredefinedDoc == nullptr && RestoreParked(reg, file.path, file.stamp)) return;
  // A missing or broken file leaves the registry without predefined schemas;
  // the helper is built all the same.
  reg.LoadPredefinedSchemas(path);
  if (stamped) RecordLiveLoad(reg, std::move(file));
}

bool CXMPSchemas::LoadPredefinedSchemas(const wchar_t* path) {
  LoadConfAbbreviations();
  DiscardPredefined(*this);
  if (path == nullptr || qpal_File_Exists(path) == 0) return false;
  m_pPredefinedDoc = new CQueltXmlDocument(std::wstring(path));
  if (m_pPredefinedDoc->GetRoot() == nullptr) return false;
  // The file is data of the library, not of the host's document: its own
  // findings (its carrier declares the extension vocabulary before any
  // schema is known, for one) never reach the host, and it is never fixed.
  bool result = false;
  {
    ServedHelperAside aside(*this);
    result = ParseSchemas(m_pPredefinedDoc, &m_predefined);
  }
  CorrectPdfaidRules();
  return result;
}

void ForgetParkedSchemaFiles() { ParkedFiles().clear(); }

CQueltXmlDocument* CXMPSchemas::GetPredefinedSchemasDoc(eFileValidationMode mode) {
  if (mode != m_predefinedMode) {
    SetPredefinedAside(*this);
    m_predefinedMode = mode;
    return nullptr;
  }
  return m_pPredefinedDoc;
}

bool CXMPSchemas::ParseSchemas(CQueltXmlDocument* doc, CRDFStructure* rdf) {
  // A packet requires what its own schemas and the predefined ones say, and
  // nothing that an earlier packet's schemas added.
  if (rdf != &m_predefined) ForgetPacketRequiredProperties(*this);
  bool refused = false;
  CQueltXmlNode* node = CheckXMPHighLevel(doc, &refused);
  if (node == nullptr || rdf == nullptr) {
    // What the structure check refused it has reported already.
    if (!refused) {
      CIssueDetail detail;
      detail.expected = xmp::kRdfDescription;
      ReportIssue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_WrongStructure, {nullptr, nullptr}, detail);
    }
    return false;
  }
  rdf->m_pRDFNode = node->m_pParent;

  // First pass: extension schemas, so that the properties of the second
  // pass meet every declaration whatever the order of the descriptions.
  for (CQueltXmlNode* next = nullptr; node != nullptr; node = next) {
    next = NextNonComment(node);
    if (Is(node->m_name, xmp::kRdfDescription)) {
      for (CQueltXmlNode* child = node->m_pFirstChild; child != nullptr; child = child->m_pNext) {
        if (Is(child->m_name, xmp::kCommentName)) continue;
        if (Is(LocalNameView(child->m_name), kContainerName)) ParseExtensionSchemas(node, rdf);
      }
      continue;
    }
    if (!ReportUnexpectedNode(*this, node)) continue;
    if (!m_bFix) continue;
    if (CheckNameSimilarity(node->m_name, xmp::kRdfDescription)) {
      // A misspelt description: the second pass parses it under its name.
      node->m_name = xmp::kRdfDescription;
    } else {
      RemoveNode(node);
    }
  }

  if (rdf == m_pRDF) {
    CleanDuplicatedCustomSchemaProperties();
    xmp::DeclareUndescribedProperties(*this);
  }

  // Second pass: the properties of every description, in the scope of the
  // declarations around them.
  xmp::CheckEnclosingDeclarations(*this, rdf->m_pRDFNode);
  CQueltXmlNode* desc = rdf->m_pRDFNode->m_pFirstChild;
  SkipComment(desc);
  for (CQueltXmlNode* next = nullptr; desc != nullptr; desc = next) {
    next = NextNonComment(desc);
    if (!Is(desc->m_name, xmp::kRdfDescription)) continue;
    if (!ParsePropertyDescription(desc, nullptr, false) && m_bFix) RemoveNode(desc);
  }
  m_scopePrefixes.clear();
  xmp::ForgetPacketWalk(*this);
  return true;
}

bool CXMPSchemas::ParseXMP(CQueltXmlDocument* doc, CRDFStructure* rdf, bool parse) {
  CQueltXmlNode* node = CheckXMPHighLevel(doc);
  if (node == nullptr) return false;
  if (!Is(node->m_name, xmp::kRdfDescription)) {
    if (CheckNameSimilarity(node->m_name, xmp::kRdfDescription)) {
      if (ReportUnexpectedNode(*this, node) && m_bFix) {
        node->m_name = xmp::kRdfDescription;
      }
    } else {
      if (m_pHelper == nullptr) return false;
      const bool consent = ReportUnexpectedNode(*this, node);
      if (consent || !parse) return false;
    }
  }
  if (parse) ParseSchemas(doc, rdf);
  return false;
}
