// The walk over a parsed packet that locates the standard properties, the
// namespace descriptions and the PDF/A identification, and the small name
// and node helpers it is built on.
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"

#include <string_view>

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

int DcEntryByName(std::wstring_view name) {
  if (name == L"dc:creator"sv) return MetadataNodesToSet::eCreator;
  if (name == L"dc:title"sv) return MetadataNodesToSet::eTitle;
  if (name == L"dc:description"sv) return MetadataNodesToSet::eDescription;
  if (name == L"dc:format"sv) return MetadataNodesToSet::eFormat;
  return -1;
}

int PdfEntryByName(std::wstring_view name) {
  if (name == L"pdf:Keywords"sv) return MetadataNodesToSet::eKeywords;
  if (name == L"pdf:Producer"sv) return MetadataNodesToSet::eProducer;
  return -1;
}

bool IsValidPart(std::wstring_view v) { return v == L"1"sv || v == L"2"sv || v == L"3"sv; }
bool IsValidConformance(std::wstring_view v) { return v == L"B"sv || v == L"A"sv || v == L"U"sv; }

// The content of a pdfaid:part / pdfaid:conformance element: its first
// child's text. An element without a text or CDATA first child has no value;
// `found` is false then.
std::wstring_view IdentificationElementValue(const CQueltXmlNode* element, bool& found) {
  const CQueltXmlNode* first = element->m_pFirstChild;
  found = first != nullptr && (first->m_type == eTextNode || first->m_type == eCDataNode);
  return found ? std::wstring_view(first->m_value) : std::wstring_view();
}

// Walk state of one CheckRDFDescription call.
struct DescriptionWalk {
  MetadataNodesToSet* nodes;
  CQueltXmlNode* desc;
  CMetadataHelperBase::CDescriptionFields& fields;
  int result = 1;
  bool partFound = false;
  bool conformanceFound = false;
};

// Records a part or conformance value; false when it is not allowed.
bool RecordIdentification(DescriptionWalk& w, bool isPart, std::wstring_view value) {
  if (isPart) {
    if (!IsValidPart(value)) return false;
    w.fields.partChar = value[0];
    w.partFound = true;
  } else {
    if (!IsValidConformance(value)) return false;
    w.fields.conformanceChar = value[0];
    w.conformanceFound = true;
  }
  return true;
}

// Records every child element of the description for which `entryOf(name)`
// gives an entry index (the last one wins for each entry).
template <class EntryOf>
void WalkSimpleChildren(DescriptionWalk& w, EntryOf entryOf) {
  for (CQueltXmlNode* c = w.desc->m_pFirstChild; c; c = c->m_pNext) {
    if (!IsElement(c)) continue;
    const int e = entryOf(c->m_name);
    if (e >= 0) RecordEntry(w.nodes, e, c, w.desc);
  }
}

int XmpEntryByName(const std::wstring& name) { return XmpEntryByLocalName(BaseNameView(name)); }
int XmpMMEntryByName(const std::wstring& name) { return XmpMMEntryByLocalName(BaseNameView(name)); }

void WalkDcChildren(DescriptionWalk& w) {
  for (CQueltXmlNode* c = w.desc->m_pFirstChild; c; c = c->m_pNext) {
    if (!IsElement(c)) continue;
    int e = DcEntryByName(c->m_name);
    if (e < 0) continue;
    // The element is recorded even when empty, so that setters act on it
    // instead of creating a second dc:description beside it.
    RecordEntry(w.nodes, e, c, w.desc);
    if (e == MetadataNodesToSet::eDescription && c->m_pFirstChild == nullptr) {
      w.result = 0;
      return;
    }
  }
}


void WalkPdfaIdChildren(DescriptionWalk& w) {
  for (CQueltXmlNode* c = w.desc->m_pFirstChild; c; c = c->m_pNext) {
    if (!IsElement(c)) continue;
    const std::wstring_view name = c->m_name;
    bool isPart = name == L"pdfaid:part"sv;
    if (!isPart && name != L"pdfaid:conformance"sv) continue;
    bool hasValue = false;
    const std::wstring_view value = IdentificationElementValue(c, hasValue);
    if (!hasValue || !RecordIdentification(w, isPart, value)) {
      w.result = 0;
      return;
    }
  }
}

// Applies the first matching rule to one attribute of the description.
// Returns false when the attribute walk must stop at once.
bool ExamineAttribute(DescriptionWalk& w, const CQueltXmlAttribute* attr) {
  const std::wstring_view name = attr->m_name;
  const std::wstring_view local = BaseNameView(name);
  int e = -1;
  if (name == L"xmlns:xmp"sv || name == L"xmlns:xap"sv) {
    w.nodes->pXmpDesc = w.desc;
    WalkSimpleChildren(w, XmpEntryByName);
    w.fields.bXmp = true;
  } else if ((e = XmpEntryByLocalName(local)) >= 0) {
    RecordEntry(w.nodes, e, w.desc, w.desc);
  } else if (name == L"xmlns:dc"sv) {
    w.nodes->pDcDesc = w.desc;
    WalkDcChildren(w);
  } else if (name == L"xmlns:pdf"sv) {
    w.nodes->pPdfDesc = w.desc;
    WalkSimpleChildren(w, PdfEntryByName);
  } else if ((e = PdfEntryByName(name)) >= 0) {
    RecordEntry(w.nodes, e, w.desc, w.desc);
  } else if (name == L"xmlns:xmpMM"sv || name == L"xmlns:xapMM"sv) {
    w.nodes->pXmpMMDesc = w.desc;
    WalkSimpleChildren(w, XmpMMEntryByName);
    w.fields.bXmpMM = true;
  } else if ((e = XmpMMEntryByLocalName(local)) >= 0) {
    RecordEntry(w.nodes, e, w.desc, w.desc);
  } else if (name == L"xmlns:pdfaid"sv) {
    w.nodes->pPdfaIdDesc = w.desc;
    WalkPdfaIdChildren(w);
  } else if (name == L"pdfaid:part"sv || name == L"pdfaid:conformance"sv) {
    if (!RecordIdentification(w, name == L"pdfaid:part"sv, attr->m_value)) {
      w.result = 0;
      return false;
    }
  }
  return true;
}

}  // namespace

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
  if (node && node->m_name == L"x:xmpmeta"sv) node = node->m_pFirstChild;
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
  for (const CQueltXmlAttribute* a = desc->m_pFirstAttr; a; a = a->m_pNext) {
    if (!ExamineAttribute(w, a)) break;
  }
  if (w.result == 1 && w.partFound && w.conformanceFound) fields.bPdfaId = true;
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
  const CQueltXmlNode* first = node->m_pFirstChild;
  if (first && first->m_name == L"text"sv) return first->m_value;
  return std::wstring();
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
