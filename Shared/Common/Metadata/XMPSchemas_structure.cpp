// The XMP high-level structure check (x:xmpmeta wrapper, rdf:RDF element and
// their namespace declarations) and the small structure helpers that every
// walk of the validator uses.
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"

#include "pdfxmp/QueltXmlLib/QueltXml_internal.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_internal.h"

using pdfxmp::xmp::Is;

namespace ids = pdfxmp::ids;
namespace xmp = pdfxmp::xmp;

CQueltXmlNode* MakeCorrectRootNode() {
  auto* root = new CQueltXmlNode(eElementNode, xmp::kXmpMetaName, std::wstring(), -1);
  root->AddAttribute(xmp::kXmpMetaNsAttr, xmp::kXmpMetaNamespace);
  root->AddAttribute(xmp::kXmpToolkitAttr, xmp::kXmpToolkitValue);
  return root;
}

namespace {

using pdfxmp::IsCommentOrInstruction;

}  // namespace

void SkipComment(CQueltXmlNode*& node) {
  while (node != nullptr && (IsCommentOrInstruction(node) || Is(node->m_name, xmp::kCommentName))) node = node->m_pNext;
}

bool CheckNameSimilarity(const std::wstring& name, const std::wstring& reference) {
  return reference.find(name) != std::wstring::npos;
}

bool CXMPSchemas::TryToFixNode(CQueltXmlNode* /*node*/, std::wstring& /*name*/) { return false; }

namespace {

// How the root element relates to the expected wrapper.
enum class RootVerdict { kWrapper, kBareRdf, kUnusable };

// The one report that every wrapper finding uses: `found` is written at
// `node` where `expected` is required (both unset for a bare rdf:RDF).
bool ReportWrapper(CXMPSchemas& reg, int severity, const CQueltXmlNode* node,
                   const std::wstring* found = nullptr, const wchar_t* expected = nullptr) {
  CIssueDetail detail;
  detail.At(node);
  if (found != nullptr) detail.found = *found;
  if (expected != nullptr) detail.expected = expected;
  return reg.ReportIssue(severity, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_Incorrect_xmpmeta,
                         {nullptr, nullptr}, detail);
}

// `found`: the node that stands where the structure has no place for it;
// `expected`: what the structure requires there (null: nothing).
bool ReportWrongStructure(CXMPSchemas& reg, const CQueltXmlNode* found, const wchar_t* expected) {
  CIssueDetail detail;
  detail.At(found);
  if (found != nullptr) detail.found = found->m_type == eElementNode ? found->m_name : std::wstring(L"text");
  if (expected != nullptr) detail.expected = expected;
  return reg.ReportIssue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_WrongStructure, {nullptr, nullptr},
                         detail);
}

// Puts a new wrapper in the place of the bare root `root` and moves `root`
// into it, so the wrapper keeps the old root's position among the top-level
// nodes (before a trailing processing instruction, say).
void WrapBareRoot(CQueltXmlDocument* doc, CQueltXmlNode* root) {
  CQueltXmlNode* top = doc->m_pDocNode;
  CQueltXmlNode* wrapper = MakeCorrectRootNode();
  top->InsertChild(wrapper, root);
  top->RemoveChild(root);
  wrapper->AddChild(root);
}

// Step 3: judges (and, with consent in fixing mode, repairs) the name of the
// root `node`.
RootVerdict CheckRootName(CXMPSchemas& reg, CQueltXmlDocument* doc, CQueltXmlNode* node) {
  if (Is(node->m_name, xmp::kXmpMetaName)) return RootVerdict::kWrapper;
  const std::wstring found = node->m_name;
  if (CheckNameSimilarity(node->m_name, xmp::kXmpMetaName)) {
    if (ReportWrapper(reg, 2, node, &found, xmp::kXmpMetaName) && reg.m_bFix) node->m_name = xmp::kXmpMetaName;
    return RootVerdict::kWrapper;
  }
  if (CheckNameSimilarity(node->m_name, xmp::kRdfName)) {
    // Only the document's root element can be wrapped; a node reached past
    // a root element named "comment" stays where it is.
    if (ReportWrapper(reg, 1, node) && reg.m_bFix && node == doc->GetRoot()) WrapBareRoot(doc, node);
    return RootVerdict::kBareRdf;
  }
  ReportWrapper(reg, 2, node, &found, xmp::kXmpMetaName);
  return RootVerdict::kUnusable;
}

// Step 4: the wrapper's attributes and the value of its namespace
// declaration.
void CheckWrapperAttributes(CXMPSchemas& reg, CQueltXmlNode* wrapper) {
  CQueltXmlAttribute* declaration = nullptr;
  for (CQueltXmlAttribute* attr = wrapper->m_pFirstAttr; attr != nullptr; attr = attr->m_pNext) {
    if (Is(attr->m_name, xmp::kXmpMetaNsAttr)) {
      declaration = attr;
    } else if (Is(attr->m_name, xmp::kXmpToolkitAttr)) {
      // accepted
    } else if (CheckNameSimilarity(attr->m_name, xmp::kXmpMetaNsAttr)) {
      declaration = attr;
      const std::wstring found = attr->m_name;
      if (ReportWrapper(reg, 2, wrapper, &found, xmp::kXmpMetaNsAttr) && reg.m_bFix) attr->m_name = xmp::kXmpMetaNsAttr;
    } else if (CheckNameSimilarity(attr->m_name, xmp::kXmpToolkitAttr)) {
      const std::wstring found = attr->m_name;
      if (ReportWrapper(reg, 2, wrapper, &found, xmp::kXmpToolkitAttr) && reg.m_bFix) {
        attr->m_name = xmp::kXmpToolkitAttr;
      }
    }
  }
  if (declaration != nullptr && !Is(declaration->m_value, xmp::kXmpMetaNamespace)) {
    const std::wstring found = declaration->m_name + L"=\"" + declaration->m_value + L"\"";
    const std::wstring expected = std::wstring(xmp::kXmpMetaNsAttr) + L"=\"" + xmp::kXmpMetaNamespace + L"\"";
    if (ReportWrapper(reg, 2, wrapper, &found, expected.c_str()) && reg.m_bFix) {
      declaration->m_value = xmp::kXmpMetaNamespace;
    }
  }
}

// True when nothing but comments and processing instructions follows
// `node`. Every node behind it counts, not only the next: an element behind
// an instruction would otherwise pass, and fail once the instruction is
// dropped when the packet is written. An element named "xpacket" is no such
// instruction.
bool OnlyIgnorableFollows(const CQueltXmlNode* node) {
  for (const CQueltXmlNode* next = node->m_pNext; next != nullptr; next = next->m_pNext) {
    if (!IsCommentOrInstruction(next)) return false;
  }
  return true;
}

// The first node from `node` on that RDF reads (not a comment or an
// instruction), or null.
const CQueltXmlNode* FirstNotIgnorable(const CQueltXmlNode* node) {
  while (node != nullptr && IsCommentOrInstruction(node)) node = node->m_pNext;
  return node;
}

// Step 6: the RDF element must exist and be followed by nothing that RDF
// reads.
bool HasRdfPlace(CQueltXmlNode* node) { return node != nullptr && OnlyIgnorableFollows(node); }

// Step 7: the RDF element's name; false when it is unusable.
bool CheckRdfName(CXMPSchemas& reg, CQueltXmlNode* rdf) {
  if (Is(rdf->m_name, xmp::kRdfName)) return true;
  const std::wstring found = rdf->m_name;
  const bool similar = CheckNameSimilarity(found, xmp::kRdfName);
  CIssueDetail detail;
  detail.At(rdf);
  detail.found = found;
  detail.expected = xmp::kRdfName;
  const bool consent = reg.ReportIssue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_UnexpectedNode,
                                       {found.c_str(), nullptr, nullptr}, detail);
  if (!similar) return false;
  if (consent && reg.m_bFix) rdf->m_name = xmp::kRdfName;
  return true;
}

// Step 8: the RDF namespace declaration, repaired or added.
void CheckRdfAttributes(CXMPSchemas& reg, CQueltXmlNode* rdf) {
  bool found = false;
  for (CQueltXmlAttribute* attr = rdf->m_pFirstAttr; attr != nullptr; attr = attr->m_pNext) {
    if (Is(attr->m_name, xmp::kRdfNsAttr)) {
      found = true;
      if (!Is(attr->m_value, xmp::kRdfNamespace)) {
        CIssueDetail detail;
        detail.At(rdf);
        detail.found = attr->m_value;
        detail.expected = xmp::kRdfNamespace;
        if (reg.ReportIssue(2, ids::V_MetaXMPNamespaces, ids::PDFA_LOG_MSG_Metadata_IncorrectNamespaceFixable,
                            {attr->m_name.c_str(), xmp::kRdfNamespace, nullptr, nullptr}, detail) &&
            reg.m_bFix) {
          attr->m_value = xmp::kRdfNamespace;
        }
      }
    } else if (CheckNameSimilarity(attr->m_name, xmp::kRdfNsAttr)) {
      found = true;
      CIssueDetail detail;
      detail.At(rdf);
      detail.found = attr->m_name;
      detail.expected = xmp::kRdfNsAttr;
      if (reg.ReportIssue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_UnexpectedAttribute,
                          {attr->m_name.c_str(), rdf->m_name.c_str(), nullptr, nullptr}, detail) &&
          reg.m_bFix) {
        attr->m_name = xmp::kRdfNsAttr;
      }
    }
  }
  if (found) return;
  // A declaration on an ancestor (x:xmpmeta) is in scope here as well. One
  // that binds the prefix elsewhere is overridden by a declaration on the
  // RDF element itself.
  const std::wstring* inScope = pdfxmp::NamespaceInScope(rdf, L"rdf");
  CIssueDetail detail;
  detail.At(rdf);
  detail.expected = xmp::kRdfNamespace;
  if (inScope == nullptr) {
    if (reg.ReportIssue(2, ids::V_MetaXMPNamespaces, ids::PDFA_LOG_MSG_Metadata_NamespaceNotFound,
                        {xmp::kRdfNsAttr, xmp::kRdfNamespace, nullptr, nullptr}, detail) &&
        reg.m_bFix) {
      rdf->AddAttribute(xmp::kRdfNsAttr, xmp::kRdfNamespace);
    }
  } else if (!Is(*inScope, xmp::kRdfNamespace)) {
    detail.found = *inScope;
    if (reg.ReportIssue(2, ids::V_MetaXMPNamespaces, ids::PDFA_LOG_MSG_Metadata_IncorrectNamespaceFixable,
                        {xmp::kRdfNsAttr, xmp::kRdfNamespace, nullptr, nullptr}, detail) &&
        reg.m_bFix) {
      rdf->AddAttribute(xmp::kRdfNsAttr, xmp::kRdfNamespace);
    }
  }
}

}  // namespace

CQueltXmlNode* CXMPSchemas::CheckXMPHighLevel(CQueltXmlDocument* doc, bool* reported) {
  bool scratch = false;
  bool& refused = reported != nullptr ? *reported : scratch;
  refused = false;
  if (doc == nullptr) return nullptr;
  CQueltXmlNode* node = doc->GetRoot();
  SkipComment(node);
  if (node == nullptr) return nullptr;

  // Every null result from here on but the last was reported.
  refused = true;
  const RootVerdict verdict = CheckRootName(*this, doc, node);
  if (verdict == RootVerdict::kUnusable) return nullptr;
  if (verdict == RootVerdict::kWrapper) {
    CQueltXmlNode* wrapper = node;
    CheckWrapperAttributes(*this, wrapper);
    if (!OnlyIgnorableFollows(wrapper)) {
      ReportWrongStructure(*this, FirstNotIgnorable(wrapper->m_pNext), nullptr);
      return nullptr;
    }
    node = wrapper->m_pFirstChild;
    SkipComment(node);
  }
  // A bare RDF root (wrapped or not) is itself the RDF element examined next.

  if (!HasRdfPlace(node)) {
    // Nothing where rdf:RDF belongs; another element there (in front of
    // rdf:RDF, say); or something behind it.
    if (node == nullptr) {
      ReportWrongStructure(*this, nullptr, xmp::kRdfName);
    } else if (!CheckNameSimilarity(node->m_name, xmp::kRdfName)) {
      ReportWrongStructure(*this, node, nullptr);
    } else {
      ReportWrongStructure(*this, FirstNotIgnorable(node->m_pNext), nullptr);
    }
    return nullptr;
  }
  if (!CheckRdfName(*this, node)) return nullptr;
  CheckRdfAttributes(*this, node);

  CQueltXmlNode* first = node->m_pFirstChild;
  SkipComment(first);
  refused = false;
  return first;
}
