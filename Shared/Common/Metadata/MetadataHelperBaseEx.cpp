// The validating helper: construction and destruction, which bind the
// process-wide schema registry to the helper and release it again, and the
// hook that creates missing property nodes in their predefined shape.
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBaseEx.h"

#include <vector>

#include "pdfxmp/Shared/Common/Metadata/MetadataNodeEdit_internal.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_internal.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_walk_internal.h"

using pdfxmp::xmp::Is;

namespace {

const wchar_t kPdfaIdPart[] = L"pdfaid:part";
const wchar_t kPdfaIdConformance[] = L"pdfaid:conformance";

// Qualified names of the replacement properties that the packet does not
// use yet: those CheckReplacedProperties is about to add.
std::vector<std::wstring> ReplacementsToAdd(CXMPSchemas::CRDFStructure& rdf) {
  std::vector<std::wstring> names;
  for (const auto& replacement : rdf.m_replacementProperties) {
    std::wstring prefix, local;
    SplitName(replacement.first, prefix, local, L':');
    auto used = rdf.m_usedProperties.find(prefix);
    if (used != rdf.m_usedProperties.end() && used->second && used->second->count(local)) continue;
    names.push_back(replacement.first);
  }
  return names;
}

// A property that fixing added and whose predefined definition must be
// embedded (xmpMM:InstanceID in PDF/A-1, say) is recorded for embedding as
// the property parse records the ones it meets, so that the added property
// and its definition go in together.
void RecordAddedForEmbedding(CXMPSchemas& reg, const std::vector<std::wstring>& added) {
  if (!reg.m_pRDF) return;
  for (const std::wstring& name : added) {
    std::wstring prefix, local;
    SplitName(name, prefix, local, L':');
    auto used = reg.m_pRDF->m_usedProperties.find(prefix);
    if (used == reg.m_pRDF->m_usedProperties.end() || !used->second || !used->second->count(local)) continue;
    if (pdfxmp::xmp::FindDeclaredProperty(*reg.m_pRDF, prefix, local)) continue;
    CXMPSchemas::CSchemaProperty* decl = pdfxmp::xmp::FindDeclaredProperty(reg.m_predefined, prefix, local);
    if (decl && !decl->predefined && !decl->prohibited) reg.m_pRDF->m_propertiesToEmbed[name] = decl->pNode;
  }
}

// The database, after asking that the helper about to be built put off
// copying the template: a validated packet seldom needs it.
IPdfObjectDataBase* DeferringTemplate(IPdfObjectDataBase* db) {
  pdfxmp::detail::DeferTemplateOfNextHelper();
  return db;
}

// Writes the part and conformance letter of `mode` into the identification
// of the helper's template copy. Works on the base alone: a copy put off at
// construction may be made while the base destructor writes the packet back.
void CorrectTemplateCopy(CMetadataHelperBase& helper, int mode) {
  CQueltXmlNode* desc = helper.m_templateNodes.pPdfaIdDesc;
  if (desc == nullptr) return;
  CXMPSchemas::LoadConfAbbreviations();
  const CXMPSchemas::CConfAbbr& row = ConfAbbreviations()[static_cast<eFileValidationMode>(mode)];
  for (CQueltXmlNode* child = desc->m_pFirstChild; child != nullptr; child = child->m_pNext) {
    CQueltXmlNode* text = child->m_pFirstChild;
    if (text == nullptr || text->m_type != eTextNode) continue;
    if (Is(child->m_name, kPdfaIdPart)) {
      text->m_value = row.part;
    } else if (Is(child->m_name, kPdfaIdConformance)) {
      text->m_value = row.conformance;
    }
  }
}

}  // namespace

CMetadataHelperBaseEx::CMetadataHelperBaseEx(IPdfObjectDataBase* db, CPdfItem* metadataItem,
                                             eFileValidationMode mode)
    : CMetadataHelperBase(DeferringTemplate(db), metadataItem, mode), m_rdf(), m_ownTarget(true) {
  XMPSchemas().SetCurrentParams(this, &m_rdf);
  LoadPredefinedSchemasForMode(XMPSchemas(), mode);
  // The template is corrected for the mode when its copy is made.
  if (!pdfxmp::detail::FixTemplateWhenCopied(*this, CorrectTemplateCopy, mode)) CorrectMetadataTemplate(mode);
}

CMetadataHelperBaseEx::CMetadataHelperBaseEx(IPdfObjectDataBase* db, bool b)
    : CMetadataHelperBase(db, b), m_rdf() {
  XMPSchemas().SetCurrentParams(this, &m_rdf);
}

CMetadataHelperBaseEx::~CMetadataHelperBaseEx() {
  // A helper that outlives the registry at unload must not reach it.
  if (XMPSchemasAlive()) XMPSchemas().ResetCurrentParams();
}

CQueltXmlNode* CMetadataHelperBaseEx::GenerateMissedPropertyNode(std::wstring name, std::wstring& value,
                                                                 CQueltXmlNode*& pDesc, CQueltXmlNode* pRDF,
                                                                 bool& attributeNotation) {
  using namespace pdfxmp::xmp;
  CXMPSchemas& reg = XMPSchemas();
  std::wstring prefix, local;
  SplitName(name, prefix, local, L':');
  // A prefix or name that is not an XML name (a packet's schema may declare
  // any text as its prefix) cannot be written as one.
  if (!IsXmlNCName(prefix) || !IsXmlNCName(local)) return nullptr;
  std::wstring arrayName;
  bool isLangAlt = false;
  reg.GetPredefinedPropertyAttributes(prefix, local, arrayName, isLangAlt);
  // A property the predefined schemas do not define has no known shape: it
  // is made a simple one.
  if (arrayName.empty()) arrayName = L"simple";
  if (!pDesc) {
    attributeNotation = false;
    pDesc = CreatePropertyDescriptionNode(std::wstring(kXmlnsPrefix) + L":" + prefix,
                                          reg.GetSchemaNSBySchemaPrefix(prefix));
    if (pRDF) {
      pRDF->AddChild(pDesc);
    }
  } else {
    attributeNotation = IsAttributeNotationNode(pDesc);
    name = prefix + L":" + local;
  }
  if (Is(arrayName, L"simple")) {
    if (attributeNotation) {
      pDesc->AddAttribute(name, value);
      return pDesc;
    }
    CQueltXmlNode* element = NewTextElement(name, value);
    pDesc->AddChild(element);
    return element;
  }
  auto* element = new CQueltXmlNode(eElementNode, name, std::wstring(), -1);
  pDesc->AddChild(element);
  if (attributeNotation) {
    MoveAttributesToElementNotation(pDesc);
    attributeNotation = false;
  }
  GenerateArrayNode(element, nullptr, arrayName, value, isLangAlt);
  return element;
}

void CMetadataHelperBaseEx::DoFixing(bool fix) { m_bFixing = fix; }

void CMetadataHelperBaseEx::CorrectMetadataTemplate(eFileValidationMode mode) {
  pdfxmp::detail::EnsureTemplate(*this);
  CorrectTemplateCopy(*this, mode);
}

bool CMetadataHelperBaseEx::ValidateMetadata(bool checkRequired) {
  CXMPSchemas& reg = XMPSchemas();
  m_rdf.Reset();
  reg.SetCurrentParams(this, &m_rdf);
  // Another helper may have had the registry load another target since.
  if (m_ownTarget) LoadPredefinedSchemasForMode(reg, m_mode);
  const bool ok = reg.ParseSchemas(m_pMetadataDoc, &m_rdf);
  if (ok) {
    const bool adds = reg.m_bFix && reg.m_pHelper;
    const std::vector<std::wstring> added = adds ? ReplacementsToAdd(m_rdf) : std::vector<std::wstring>();
    reg.CheckReplacedProperties();
    RecordAddedForEmbedding(reg, added);
    reg.CheckPropertiesForEmbedding();
    reg.CheckValueTypesForEmbedding();
    reg.CheckRequiredFieldsInUsedProperties();
  }
  if (!ok) return false;
  const bool required = !checkRequired || reg.CheckRequiredProperties();
  // The walk and the checks may have added or removed property nodes: the
  // standard slots are read again in every case, so that none of them keeps
  // pointing at a node that fixing took out (this walk reports nothing).
  m_metadataNodes.initNodeSet();
  const bool walked = ParseMetadata(m_pMetadataDoc, &m_metadataNodes, nullptr) != 0;
  if (!checkRequired) return true;
  return required && walked;
}

bool SyncMetadataDocInfo(IPdfObjectDataBase* db) {
  if (db == nullptr) return false;
  try {
    CMetadataHelperBaseEx helper(db, false);
    // Missing properties are created in their predefined shape: without
    // predefined schemas loaded by an earlier helper, those of the helper's
    // own target (PDF/A-1b) are loaded.
    if (XMPSchemas().m_pPredefinedDoc == nullptr) LoadPredefinedSchemasForMode(XMPSchemas(), helper.m_mode);
    helper.m_bFixing = true;
    return helper.RegenMetadata(false, false);
  } catch (...) {
    // Nothing may leave the library through this entry point.
    return false;
  }
}
