// Loading of the predefined-schema file of a conformance target and the
// entry point that parses a packet (or that file) into a CRDFStructure.
#include <cwchar>

#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_internal.h"
#include "pdfxmp/host/platform/qpal.h"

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

// Sets the served helper, its fixing flag and its structure aside for the
// lifetime of the object, so that what runs meanwhile reports nothing,
// changes nothing and records nothing for the packet.
class ServedHelperAside {
 public:
  explicit ServedHelperAside(CXMPSchemas& reg)
      : m_reg(reg), m_helper(reg.m_pHelper), m_fix(reg.m_bFix), m_rdf(reg.m_pRDF) {
    reg.m_pHelper = nullptr;
    reg.m_bFix = false;
    reg.m_pRDF = nullptr;
  }
  ~ServedHelperAside() {
    m_reg.m_pHelper = m_helper;
    m_reg.m_bFix = m_fix;
    m_reg.m_pRDF = m_rdf;
  }
  ServedHelperAside(const ServedHelperAside&) = delete;
  ServedHelperAside& operator=(const ServedHelperAside&) = delete;

 private:
  CXMPSchemas& m_reg;
  CMetadataHelperBaseEx* m_helper;
  bool m_fix;
  CXMPSchemas::CRDFStructure* m_rdf;
};

// Drops the loaded predefined-schema document and everything parsed from it.
void DiscardPredefined(CXMPSchemas& reg) {
  delete reg.m_pPredefinedDoc;
  reg.m_pPredefinedDoc = nullptr;
  reg.m_predefined.Reset();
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
    DiscardPredefined(reg);
    reg.m_predefinedMode = mode;
  }
  wchar_t directory[kResourcePathCapacity] = {};
  wchar_t path[kResourcePathCapacity] = {};
  qpal_Directory_GetSupportResourcesDirectory(directory, kResourcePathCapacity);
  qpal_Path_Combine(directory, PredefinedSchemasFileName(mode), kResourcePathCapacity, path);
  // A missing or broken file leaves the registry without predefined schemas;
  // the helper is built all the same.
  reg.LoadPredefinedSchemas(path);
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

CQueltXmlDocument* CXMPSchemas::GetPredefinedSchemasDoc(eFileValidationMode mode) {
  if (mode != m_predefinedMode) {
    DiscardPredefined(*this);
    m_predefinedMode = mode;
    return nullptr;
  }
  return m_pPredefinedDoc;
}

bool CXMPSchemas::ParseSchemas(CQueltXmlDocument* doc, CRDFStructure* rdf) {
  CQueltXmlNode* node = CheckXMPHighLevel(doc);
  if (node == nullptr || rdf == nullptr) {
    _WriteIssue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_WrongStructure, nullptr, nullptr);
    return false;
  }
  rdf->m_pRDFNode = node->m_pParent;

  // First pass: extension schemas, so that the properties of the second
  // pass meet every declaration whatever the order of the descriptions.
  for (CQueltXmlNode* next = nullptr; node != nullptr; node = next) {
    next = NextNonComment(node);
    if (node->m_name == xmp::kRdfDescription) {
      for (CQueltXmlNode* child = node->m_pFirstChild; child != nullptr; child = child->m_pNext) {
        if (child->m_name == xmp::kCommentName) continue;
        if (GetBaseName(child->m_name) == kContainerName) ParseExtensionSchemas(node, rdf);
      }
      continue;
    }
    if (!_WriteIssue1(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_UnexpectedNode, node->m_name.c_str(),
                      nullptr, nullptr)) {
      continue;
    }
    if (!m_bFix) continue;
    if (CheckNameSimilarity(node->m_name, xmp::kRdfDescription)) {
      // A misspelt description: the second pass parses it under its name.
      node->m_name = xmp::kRdfDescription;
    } else {
      RemoveNode(node);
    }
  }

  if (rdf == m_pRDF) CleanDuplicatedCustomSchemaProperties();

  // Second pass: the properties of every description.
  CQueltXmlNode* desc = rdf->m_pRDFNode->m_pFirstChild;
  SkipComment(desc);
  for (CQueltXmlNode* next = nullptr; desc != nullptr; desc = next) {
    next = NextNonComment(desc);
    if (desc->m_name != xmp::kRdfDescription) continue;
    if (!ParsePropertyDescription(desc, nullptr, false) && m_bFix) RemoveNode(desc);
  }
  return true;
}

bool CXMPSchemas::ParseXMP(CQueltXmlDocument* doc, CRDFStructure* rdf, bool parse) {
  CQueltXmlNode* node = CheckXMPHighLevel(doc);
  if (node == nullptr) return false;
  if (node->m_name != xmp::kRdfDescription) {
    if (CheckNameSimilarity(node->m_name, xmp::kRdfDescription)) {
      if (_WriteIssue1(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_UnexpectedNode, node->m_name.c_str(),
                       nullptr, nullptr) &&
          m_bFix) {
        node->m_name = xmp::kRdfDescription;
      }
    } else {
      if (m_pHelper == nullptr) return false;
      const bool consent = _WriteIssue1(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_UnexpectedNode,
                                        node->m_name.c_str(), nullptr, nullptr);
      if (consent || !parse) return false;
    }
  }
  if (parse) ParseSchemas(doc, rdf);
  return false;
}
