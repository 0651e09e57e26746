// The walk over a parsed packet that locates the standard properties, the
// namespace descriptions and the PDF/A identification, and the small name
// and node helpers it is built on.
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"

#include <string_view>

#include "pdfxmp/QueltXmlLib/QueltXml_internal.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataNodeEdit_internal.h"

namespace {

using namespace std::string_view_literals;

// Views of a qualified name's parts, as SplitName splits it: the part after
// the first colon when one follows a non-empty prefix, else the whole name.
std::wstring_view BaseNameView(std::wstring_view name) {
  const size_t pos = name.find(L':');
  return pos != std::wstring_view::npos && pos > 0 ? name.substr(pos + 1) : name;
}

std::wstring_view PrefixView(std::wstring_view name) {
  const size_t pos = name.find(L':');
  return pos != std::wstring_view::npos && pos > 0 ? name.substr(0, pos) : std::wstring_view();
}

using EEntry = MetadataNodesToSet::EEntry;

// The entry names, in EEntry order, made once: every record is filled with
// them, two per helper, and a string is copied faster than a literal is
// measured and copied. Never destroyed, as helpers may be made during exit.
const std::wstring* EntryNames() {
  static const std::wstring* const names = new std::wstring[MetadataNodesToSet::kEntryCount]{
      L"xmp:CreateDate", L"xmp:CreatorTool", L"xmp:ModifyDate",  L"xmp:MetadataDate",
      L"dc:title",       L"dc:creator",      L"dc:description",  L"dc:format",
      L"pdf:Keywords",   L"pdf:Producer",    L"xmpMM:DocumentID", L"xmpMM:InstanceID",
  };
  return names;
}

bool IsElement(const CQueltXmlNode* node) { return node->m_type == eElementNode; }

// Places entry `e` on `node` inside description `desc`; attribute notation
// passes the description itself as `node`.
void RecordEntry(MetadataNodesToSet* nodes, int e, CQueltXmlNode* node, CQueltXmlNode* desc) {
  nodes->entries[e].pNode = node;
  nodes->entries[e].pDesc = desc;
}

// Entry index of an xmp: property by its local name; -1 when it is none.
int XmpEntryByLocalName(std::wstring_view local) {
  if (local == L"CreateDate"sv) return MetadataNodesToSet::eCreateDate;
  if (local == L"CreatorTool"sv) return MetadataNodesToSet::eCreatorTool;
  if (local == L"ModifyDate"sv) return MetadataNodesToSet::eModifyDate;
  if (local == L"MetadataDate"sv) return MetadataNodesToSet::eMetadataDate;
  return -1;
}

int XmpMMEntryByLocalName(std::wstring_view local) {
  if (local == L"DocumentID"sv) return MetadataNodesToSet::eDocumentID;
  if (local == L"InstanceID"sv) return MetadataNodesToSet::eInstanceID;
  return -1;
}

int DcEntryByLocalName(std::wstring_view local) {
  if (local == L"creator"sv) return MetadataNodesToSet::eCreator;
  if (local == L"title"sv) return MetadataNodesToSet::eTitle;
  if (local == L"description"sv) return MetadataNodesToSet::eDescription;
  if (local == L"format"sv) return MetadataNodesToSet::eFormat;
  return -1;
}

int PdfEntryByLocalName(std::wstring_view local) {
  if (local == L"Keywords"sv) return MetadataNodesToSet::eKeywords;
  if (local == L"Producer"sv) return MetadataNodesToSet::eProducer;
  return -1;
}

// The same by the name as written, for names whose prefix nothing binds.
int DcEntryByName(std::wstring_view name) {
  return name.substr(0, 3) == L"dc:"sv ? DcEntryByLocalName(name.substr(3)) : -1;
}

int PdfEntryByName(std::wstring_view name) {
  return name.substr(0, 4) == L"pdf:"sv ? PdfEntryByLocalName(name.substr(4)) : -1;
}

// The parts and levels of PDF/A: 1 to 3 with A, B, U, and PDF/A-4 with E or
// F (or none). A claim of a part that is not checked here is still read, so
// that its packet is walked and kept; the value checks judge the claim.
bool IsValidPart(std::wstring_view v) { return v == L"1"sv || v == L"2"sv || v == L"3"sv || v == L"4"sv; }
bool IsValidConformance(std::wstring_view v) {
  return v == L"B"sv || v == L"A"sv || v == L"U"sv || v == L"E"sv || v == L"F"sv;
}

// The content of a pdfaid:part / pdfaid:conformance element: its first
// child's text. An element without a text or CDATA first child has no value;
// `found` is false then.
std::wstring_view IdentificationElementValue(const CQueltXmlNode* element, bool& found) {
  const CQueltXmlNode* first = element->m_pFirstChild;
  found = first != nullptr && (first->m_type == eTextNode || first->m_type == eCDataNode);
  return found ? std::wstring_view(first->m_value) : std::wstring_view();
}

// The namespaces of the standard properties.
enum class ENs { eOther, eXmp, eDc, ePdf, eXmpMM, ePdfaId };

ENs NamespaceOfUri(std::wstring_view uri) {
  if (uri == L"http://ns.adobe.com/xap/1.0/"sv) return ENs::eXmp;
  if (uri == L"http://purl.org/dc/elements/1.1/"sv) return ENs::eDc;
  if (uri == L"http://ns.adobe.com/pdf/1.3/"sv) return ENs::ePdf;
  if (uri == L"http://ns.adobe.com/xap/1.0/mm/"sv) return ENs::eXmpMM;
  if (uri == L"http://www.aiim.org/pdfa/ns/id/"sv) return ENs::ePdfaId;
  return ENs::eOther;
}

// What a property name of a description stands for: a standard property
// (`entry`), or the part (1) or conformance (2) of the identification.
struct Meaning {
  int entry = -1;
  int identification = 0;
};

Meaning IdentificationByName(std::wstring_view name) {
  Meaning m;
  if (name == L"pdfaid:part"sv) m.identification = 1;
  if (name == L"pdfaid:conformance"sv) m.identification = 2;
  return m;
}

// The meaning of local name `local` in namespace `ns`.
Meaning MeaningInNamespace(ENs ns, std::wstring_view local) {
  Meaning m;
  switch (ns) {
    case ENs::eXmp: m.entry = XmpEntryByLocalName(local); break;
    case ENs::eDc: m.entry = DcEntryByLocalName(local); break;
    case ENs::ePdf: m.entry = PdfEntryByLocalName(local); break;
    case ENs::eXmpMM: m.entry = XmpMMEntryByLocalName(local); break;
    case ENs::ePdfaId:
      if (local == L"part"sv) m.identification = 1;
      if (local == L"conformance"sv) m.identification = 2;
      break;
    case ENs::eOther: break;
  }
  return m;
}

// The namespace that the prefix of `name` is bound to where `node` stands;
// null for an unprefixed name or a prefix no declaration binds.
const std::wstring* UriInScope(const CQueltXmlNode* node, std::wstring_view name) {
  const std::wstring_view prefix = PrefixView(name);
  return prefix.empty() ? nullptr : pdfxmp::NamespaceInScope(node, prefix);
}

// The namespace that a declaration attribute names by its usual prefix
// ("xmlns:xap" is the older prefix of the xmp namespace).
ENs NamespaceOfDeclarationName(std::wstring_view name) {
  if (name == L"xmlns:xmp"sv || name == L"xmlns:xap"sv) return ENs::eXmp;
  if (name == L"xmlns:dc"sv) return ENs::eDc;
  if (name == L"xmlns:pdf"sv) return ENs::ePdf;
  if (name == L"xmlns:xmpMM"sv || name == L"xmlns:xapMM"sv) return ENs::eXmpMM;
  if (name == L"xmlns:pdfaid"sv) return ENs::ePdfaId;
  return ENs::eOther;
}

// An attribute whose prefix no declaration binds is read by its name as
// written; the xmp and xmpMM properties by local name whatever the prefix.
Meaning UndeclaredAttributeMeaning(std::wstring_view name) {
  Meaning m;
  const std::wstring_view local = BaseNameView(name);
  if ((m.entry = XmpEntryByLocalName(local)) >= 0) return m;
  if ((m.entry = PdfEntryByName(name)) >= 0) return m;
  if ((m.entry = XmpMMEntryByLocalName(local)) >= 0) return m;
  return IdentificationByName(name);
}

// A property element whose prefix no declaration binds is read by its name
// as written when the description declares the namespace's usual prefix
// (xmp and xmpMM properties by local name).
Meaning UndeclaredElementMeaning(const CQueltXmlNode* desc, std::wstring_view name) {
  Meaning m;
  const std::wstring_view local = BaseNameView(name);
  for (const CQueltXmlAttribute* a = desc->m_pFirstAttr; a; a = a->m_pNext) {
    switch (NamespaceOfDeclarationName(a->m_name)) {
      case ENs::eXmp: m.entry = XmpEntryByLocalName(local); break;
      case ENs::eDc: m.entry = DcEntryByName(name); break;
      case ENs::ePdf: m.entry = PdfEntryByName(name); break;
      case ENs::eXmpMM: m.entry = XmpMMEntryByLocalName(local); break;
      case ENs::ePdfaId: m = IdentificationByName(name); break;
      case ENs::eOther: break;
    }
    if (m.entry >= 0 || m.identification != 0) return m;
  }
  return m;
}

// Walk state of one CheckRDFDescription call.
struct DescriptionWalk {
  MetadataNodesToSet* nodes;
  CQueltXmlNode* desc;
  CMetadataHelperBase::CDescriptionFields& fields;
  int result = 1;
  // The prefix resolved last where the description stands, and what it is
  // bound to: most names of a description share one prefix.
  std::wstring_view cachedPrefix = {};
  const std::wstring* cachedUri = nullptr;
  bool cached = false;
};

// UriInScope for a name of the description, or of a child of it that does
// not declare that name's prefix again (it resolves as the description does).
const std::wstring* UriAtDescription(DescriptionWalk& w, std::wstring_view name) {
  const std::wstring_view prefix = PrefixView(name);
  if (prefix.empty()) return nullptr;
  if (!w.cached || prefix != w.cachedPrefix) {
    w.cachedPrefix = prefix;
    w.cachedUri = pdfxmp::NamespaceInScope(w.desc, prefix);
    w.cached = true;
  }
  return w.cachedUri;
}

// Records a part or conformance value; false when it is not allowed.
bool RecordIdentification(DescriptionWalk& w, bool isPart, std::wstring_view value) {
  if (isPart) {
    if (!IsValidPart(value)) return false;
    w.fields.partChar = value[0];
  } else {
    if (!IsValidConformance(value)) return false;
    w.fields.conformanceChar = value[0];
  }
  return true;
}

// The record's slot for the description where new properties of `ns` go.
CQueltXmlNode** HomeOf(MetadataNodesToSet* nodes, ENs ns) {
  switch (ns) {
    case ENs::eXmp: return &nodes->pXmpDesc;
    case ENs::eDc: return &nodes->pDcDesc;
    case ENs::ePdf: return &nodes->pPdfDesc;
    case ENs::eXmpMM: return &nodes->pXmpMMDesc;
    case ENs::ePdfaId: return &nodes->pPdfaIdDesc;
    case ENs::eOther: break;
  }
  return nullptr;
}

// Makes the description the home of every namespace it declares itself,
// under whatever prefix.
void RecordDeclarations(DescriptionWalk& w) {
  for (const CQueltXmlAttribute* a = w.desc->m_pFirstAttr; a; a = a->m_pNext) {
    if (PrefixView(a->m_name) != L"xmlns"sv) continue;
    const ENs ns = NamespaceOfUri(a->m_value);
    if (CQueltXmlNode** home = HomeOf(w.nodes, ns)) *home = w.desc;
    if (ns == ENs::eXmp) w.fields.bXmp = true;
    if (ns == ENs::eXmpMM) w.fields.bXmpMM = true;
  }
}

// The property elements of the description, each by the namespace its
// prefix is bound to where it stands. False when the walk stops: an
// identification without a valid value, or an empty dc:description.
bool WalkChildren(DescriptionWalk& w) {
  for (CQueltXmlNode* c = w.desc->m_pFirstChild; c; c = c->m_pNext) {
    if (!IsElement(c)) continue;
    const std::wstring_view name = c->m_name;
    // A child that does not declare the prefix of its name again resolves
    // it as the description does.
    const std::wstring* uri =
        pdfxmp::NamespaceDeclarationOn(c, PrefixView(name)) ? UriInScope(c, name) : UriAtDescription(w, name);
    const Meaning m =
        uri ? MeaningInNamespace(NamespaceOfUri(*uri), BaseNameView(name)) : UndeclaredElementMeaning(w.desc, name);
    if (m.identification != 0) {
      bool hasValue = false;
      const std::wstring_view value = IdentificationElementValue(c, hasValue);
      if (!hasValue || !RecordIdentification(w, m.identification == 1, value)) {
        w.result = 0;
        return false;
      }
      continue;
    }
    if (m.entry < 0) continue;
    // The element is recorded even when empty, so that setters act on it
    // instead of creating a second dc:description beside it.
    RecordEntry(w.nodes, m.entry, c, w.desc);
    if (m.entry == MetadataNodesToSet::eDescription && c->m_pFirstChild == nullptr) {
      w.result = 0;
      return false;
    }
  }
  return true;
}

// The property attributes of the description, read as its elements are.
// The array properties have no attribute form.
void WalkAttributes(DescriptionWalk& w) {
  for (const CQueltXmlAttribute* a = w.desc->m_pFirstAttr; a; a = a->m_pNext) {
    const std::wstring_view name = a->m_name;
    // rdf:about is the most common attribute and never a property.
    if (name == L"rdf:about"sv || name == L"xmlns"sv || PrefixView(name) == L"xmlns"sv) continue;
    const std::wstring* uri = UriAtDescription(w, name);
    const Meaning m =
        uri ? MeaningInNamespace(NamespaceOfUri(*uri), BaseNameView(name)) : UndeclaredAttributeMeaning(name);
    if (m.identification != 0) {
      if (!RecordIdentification(w, m.identification == 1, a->m_value)) {
        w.result = 0;
        return;
      }
    } else if (m.entry >= 0 && m.entry != MetadataNodesToSet::eTitle && m.entry != MetadataNodesToSet::eCreator &&
               m.entry != MetadataNodesToSet::eDescription) {
      RecordEntry(w.nodes, m.entry, w.desc, w.desc);
    }
  }
}

}  // namespace

int pdfxmp::detail::AttributeEntry(const CQueltXmlNode* desc, std::wstring_view name) {
  if (name == L"xmlns"sv || PrefixView(name) == L"xmlns"sv) return -1;
  const std::wstring* uri = UriInScope(desc, name);
  return (uri ? MeaningInNamespace(NamespaceOfUri(*uri), BaseNameView(name)) : UndeclaredAttributeMeaning(name)).entry;
}

bool pdfxmp::detail::IsIdentificationNamespace(const CQueltXmlNode* node, const std::wstring& name,
                                               const std::wstring& value) {
  if (PrefixView(name) == L"xmlns"sv) return NamespaceOfUri(value) == ENs::ePdfaId;
  const std::wstring* uri = UriInScope(node, name);
  return uri ? NamespaceOfUri(*uri) == ENs::ePdfaId : PrefixView(name) == L"pdfaid"sv;
}

int pdfxmp::detail::IdentificationKind(const CQueltXmlNode* node, std::wstring_view name) {
  const std::wstring* uri = UriInScope(node, name);
  const Meaning m = uri ? MeaningInNamespace(NamespaceOfUri(*uri), BaseNameView(name)) : IdentificationByName(name);
  return m.identification;
}

// --- MetadataNodesToSet ---------------------------------------------------------

MetadataNodesToSet::MetadataNodesToSet() { initNodeSet(); }

void MetadataNodesToSet::initNodeSet() {
  bHasPdfaId = false;
  partChar = L' ';
  conformanceChar = L' ';
  pRDF = nullptr;
  pXmpDesc = nullptr;
  pDcDesc = nullptr;
  pPdfDesc = nullptr;
  pXmpMMDesc = nullptr;
  pPdfaIdDesc = nullptr;
  const std::wstring* names = EntryNames();
  for (int i = 0; i < kEntryCount; ++i) {
    entries[i].pNode = nullptr;
    // A record set up before keeps its names: comparing is cheaper than
    // copying them again.
    if (entries[i].name != names[i]) entries[i].name = names[i];
    entries[i].pDesc = nullptr;
  }
}

// --- Packet walk -------------------------------------------------------------------

namespace {

// The rdf:RDF element of a packet rooted at x:xmpmeta (its first child) or at
// rdf:RDF itself; null when the packet has neither shape.
CQueltXmlNode* FindRdfElement(CQueltXmlDocument* doc) {
  CQueltXmlNode* node = doc ? doc->GetRoot() : nullptr;
  if (node && node->m_name == L"x:xmpmeta"sv) {
    node = node->m_pFirstChild;
    while (node && pdfxmp::IsCommentOrInstruction(node)) node = node->m_pNext;
  }
  if (!node || node->m_name != L"rdf:RDF"sv) return nullptr;
  return node;
}

// Gives every absent entry the description of its namespace (which may be
// null) as the place where it is to be created.
void FillDefaultDescriptions(MetadataNodesToSet* nodes) {
  for (int i = 0; i < MetadataNodesToSet::kEntryCount; ++i) {
    if (nodes->entries[i].pDesc) continue;
    CQueltXmlNode* desc = nullptr;
    if (i <= MetadataNodesToSet::eMetadataDate) {
      desc = nodes->pXmpDesc;
    } else if (i <= MetadataNodesToSet::eFormat) {
      desc = nodes->pDcDesc;
    } else if (i <= MetadataNodesToSet::eProducer) {
      desc = nodes->pPdfDesc;
    } else {
      desc = nodes->pXmpMMDesc;
    }
    nodes->entries[i].pDesc = desc;
  }
}

}  // namespace

int CMetadataHelperBase::ParseMetadata(CQueltXmlDocument* doc, MetadataNodesToSet* nodes, IPDFAProgress* /*progress*/) {
  if (!nodes) return 0;
  CDescriptionFields fields;
  int result = 0;
  if (CQueltXmlNode* rdf = FindRdfElement(doc)) {
    nodes->pRDF = rdf;
    result = 1;
    for (CQueltXmlNode* child = rdf->m_pFirstChild; child; child = child->m_pNext) {
      if (pdfxmp::IsCommentOrInstruction(child)) continue;
      if (child->m_name != L"rdf:Description"sv) {
        result = 0;
        break;
      }
      result = CheckRDFDescription(nodes, child, fields);
      if (result == 0) break;
    }
  }
  FillDefaultDescriptions(nodes);
  if (fields.bPdfaId) {
    nodes->bHasPdfaId = true;
    nodes->partChar = fields.partChar;
    nodes->conformanceChar = fields.conformanceChar;
  }
  return result;
}

int CMetadataHelperBase::CheckRDFDescription(MetadataNodesToSet* nodes, CQueltXmlNode* desc,
                                             CDescriptionFields& fields) {
  if (!nodes || !desc) return 0;
  DescriptionWalk w{nodes, desc, fields};
  RecordDeclarations(w);
  if (WalkChildren(w)) WalkAttributes(w);
  // The identification is one whether its two properties share a
  // description or not: the fields gather them over the descriptions.
  if (w.result == 1 && fields.partChar != L' ' && fields.conformanceChar != L' ') fields.bPdfaId = true;
  return w.result;
}

bool IsDateProperty(std::wstring& name) {
  const std::wstring_view local = BaseNameView(name);
  return local == L"CreateDate"sv || local == L"ModifyDate"sv || local == L"MetadataDate"sv;
}

// --- Name helpers --------------------------------------------------------------------

bool SplitName(const std::wstring& name, std::wstring& prefix, std::wstring& base, wchar_t sep) {
  const std::wstring::size_type pos = name.find(sep);
  if (pos != std::wstring::npos && pos > 0) {
    // Copy first: `name` may alias `prefix` or `base`.
    std::wstring before = name.substr(0, pos);
    std::wstring after = name.substr(pos + 1);
    prefix = std::move(before);
    base = std::move(after);
    return true;
  }
  std::wstring whole = name;
  prefix.clear();
  base = std::move(whole);
  return false;
}

std::wstring CombineName(std::wstring& prefix, std::wstring& base) { return prefix + L":" + base; }

std::wstring GetPrefix(const std::wstring& name) { return std::wstring(PrefixView(name)); }

std::wstring GetBaseName(const std::wstring& name) { return std::wstring(BaseNameView(name)); }

// --- Node helpers ----------------------------------------------------------------------

std::wstring GetTextNode(CQueltXmlNode* node) {
  if (!node) return std::wstring();
  // The text is every text and CDATA section of the element, in order;
  // comments and instructions among them are not part of it. An element
  // holding elements has no text of its own.
  std::wstring text;
  for (const CQueltXmlNode* c = node->m_pFirstChild; c; c = c->m_pNext) {
    if (c->m_type == eTextNode || c->m_type == eCDataNode) {
      text += c->m_value;
    } else if (c->m_type == eElementNode) {
      return std::wstring();
    }
  }
  return text;
}

void SetTextNode(CQueltXmlNode* node, std::wstring& value) {
  if (!node) return;
  // Every child goes, not only the first: the element must end up holding
  // exactly the one text child.
  while (CQueltXmlNode* child = node->m_pFirstChild) {
    node->RemoveChild(child);
    delete child;
  }
  node->AddChild(new CQueltXmlNode(eTextNode, L"text", value, -1));
}

std::wstring GetArrayNode(CQueltXmlNode* node) {
  if (!node || !node->m_pFirstChild || !node->m_pFirstChild->m_pFirstChild) return std::wstring();
  return GetTextNode(node->m_pFirstChild->m_pFirstChild);
}

void SetArrayNode(CQueltXmlNode* node, std::wstring& value) {
  if (!node || !node->m_pFirstChild || !node->m_pFirstChild->m_pFirstChild) return;
  SetTextNode(node->m_pFirstChild->m_pFirstChild, value);
}

std::wstring GetPropertyAttrubute(CQueltXmlNode* node, std::wstring& name) {
  return node ? node->GetAttribute(name, std::wstring()) : std::wstring();
}

void SetPropertyAttrubute(CQueltXmlNode* node, std::wstring& name, std::wstring& value) {
  if (!node) return;
  for (CQueltXmlAttribute* a = node->m_pFirstAttr; a; a = a->m_pNext) {
    if (a->m_name == name) {
      a->m_value = value;
      return;
    }
  }
  node->AddAttribute(new CQueltXmlAttribute(name, value, nullptr));
}
