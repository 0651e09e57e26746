// Regeneration and write-back of the XMP packet: serialising the packet (or
// the template standing in for it), wrapping it in the xpacket header,
// padding and trailer, storing it in a metadata stream, and removing the
// PDF/A identification.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdfxmp/QueltXmlLib/QueltXml_internal.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataNodeEdit_internal.h"

namespace {

// The packet header without and with its byte-order mark (EF BB BF), and
// the writable trailer.
const char kPacketHeader[] = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>";
const char kMarkedPacketHeader[] = "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>";
const char kPacketTrailer[] = "<?xpacket end='w'?>";
// Padding lets a later editor grow the packet in place: ten lines of 100
// blanks, each ended by CR LF (1020 bytes), which also satisfies the
// wrapper check's minimum padding.
constexpr int kPaddingLines = 10;
constexpr size_t kPaddingLineWidth = 100;
// Indentation step of the serialised packet.
constexpr int kSaveIndentStep = 2;

// True when `node` is `top` or lies below it.
bool IsWithin(const CQueltXmlNode* node, const CQueltXmlNode* top) {
  for (; node != nullptr; node = node->m_pParent) {
    if (node == top) return true;
  }
  return false;
}

// Clears every pointer of `nodes` that points at `removed` or into its
// subtree, so that the record never holds a node about to be deleted.
void ForgetNodesWithin(MetadataNodesToSet& nodes, const CQueltXmlNode* removed) {
  CQueltXmlNode** descs[] = {&nodes.pRDF,     &nodes.pXmpDesc,   &nodes.pDcDesc,
                             &nodes.pPdfDesc, &nodes.pXmpMMDesc, &nodes.pPdfaIdDesc};
  for (CQueltXmlNode** p : descs) {
    if (IsWithin(*p, removed)) *p = nullptr;
  }
  for (MetadataNodesToSet::NodeEntry& e : nodes.entries) {
    if (IsWithin(e.pNode, removed)) e.pNode = nullptr;
    if (IsWithin(e.pDesc, removed)) e.pDesc = nullptr;
  }
}

// The identification namespace is recognised by its URI, whatever prefix
// the packet gives it.
bool IsIdentificationAttribute(const CQueltXmlNode* desc, const CQueltXmlAttribute* a) {
  return pdfxmp::detail::IsIdentificationNamespace(desc, a->m_name, a->m_value);
}

bool IsIdentificationElement(const CQueltXmlNode* child) {
  return child->m_type == eElementNode &&
         pdfxmp::detail::IsIdentificationNamespace(child, child->m_name, std::wstring());
}

// True when the description holds anything besides the PDF/A identification:
// another property, or a declaration of another namespace.
bool HoldsMoreThanIdentification(const CQueltXmlNode* desc) {
  for (const CQueltXmlAttribute* a = desc->m_pFirstAttr; a != nullptr; a = a->m_pNext) {
    if (a->m_name != L"rdf:about" && !IsIdentificationAttribute(desc, a)) return true;
  }
  for (const CQueltXmlNode* child = desc->m_pFirstChild; child != nullptr; child = child->m_pNext) {
    if (child->m_type == eElementNode && !IsIdentificationElement(child)) return true;
  }
  return false;
}

// Takes the identification properties and the pdfaid declaration out of a
// description that also carries other properties.
void StripIdentification(MetadataNodesToSet& nodes, CQueltXmlNode* desc) {
  pdfxmp::detail::RemoveChildrenIf(desc, [&nodes](CQueltXmlNode* child) {
    if (!IsIdentificationElement(child)) return false;
    ForgetNodesWithin(nodes, child);
    return true;
  });
  // Judged before any is removed: a declaration goes only with the
  // properties it scopes.
  std::vector<std::wstring> names;
  for (const CQueltXmlAttribute* a = desc->m_pFirstAttr; a != nullptr; a = a->m_pNext) {
    if (IsIdentificationAttribute(desc, a)) names.push_back(a->m_name);
  }
  pdfxmp::detail::RemoveAttributesIf(desc, [&names](const std::wstring& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  });
}

// True when the subtree of `node` carries a value: non-blank text, or an
// attribute other than a language qualifier (a resource reference, say).
bool HasContent(const CQueltXmlNode* node) {
  const CQueltXmlNode* top = node;
  while (node != nullptr) {
    if ((node->m_type == eTextNode || node->m_type == eCDataNode) && !IsWhiteOnly(node->m_value)) return true;
    for (const CQueltXmlAttribute* a = node->m_pFirstAttr; a != nullptr; a = a->m_pNext) {
      if (a->m_name != L"xml:lang") return true;
    }
    if (node->m_pFirstChild != nullptr) {
      node = node->m_pFirstChild;
      continue;
    }
    while (node != top && node->m_pNext == nullptr) node = node->m_pParent;
    node = node == top ? nullptr : node->m_pNext;
  }
  return false;
}

// Removes the template's placeholders that no value was written into, so
// that a written packet never states an empty date, identifier or title.
void PruneEmptyPlaceholders(CQueltXmlDocument& doc) {
  MetadataNodesToSet nodes;
  CMetadataHelperBase::ParseMetadata(&doc, &nodes);
  for (MetadataNodesToSet::NodeEntry& e : nodes.entries) {
    CQueltXmlNode* node = e.pNode;
    if (node == nullptr || node == e.pDesc || node->m_pParent == nullptr || HasContent(node)) continue;
    if (node->m_pParent->RemoveChild(node)) delete node;
  }
}

// Serialises `doc`; false (and `xml` unusable) when the serialiser fails,
// so that a partial text is never written into a stream.
bool Serialise(const CQueltXmlDocument& doc, std::string& xml) {
  std::string text;
  if (!pdfxmp::SaveXmlToString(doc, kSaveIndentStep, text)) return false;
  xml.swap(text);
  return true;
}

// The template as it is written: a copy without unfilled placeholders.
bool SerialiseTemplate(const CQueltXmlDocument& templateDoc, std::string& xml) {
  CQueltXmlDocument copy(templateDoc);
  PruneEmptyPlaceholders(copy);
  return Serialise(copy, xml);
}

// Replaces the stream's content with `bytes` (taken over), unfiltered.
void WriteStreamContent(CPdfStreamObj* stream, std::string bytes) {
  stream->setStreamData(std::move(bytes));
  stream->updateStream();
  stream->setStreamContent(eStreamContentFinal);
  stream->setStreamImportInfo(true, stream->getImageAtributes());
}

// Where the comment or CDATA section that starts at `p` (a "<!") ends: past
// its closing mark, or at `end` when it has none; `p` when none starts
// there. Their content may hold "<?" and "?>" that are not markup: removing
// a span between two of them would cut across elements and corrupt the
// packet.
const char* OpaqueSectionEnd(const char* p, const char* end) {
  static const struct {
    std::string_view open;
    std::string_view close;
  } kSections[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}};
  const std::string_view rest(p, static_cast<size_t>(end - p));
  for (const auto& section : kSections) {
    if (rest.compare(0, section.open.size(), section.open) != 0) continue;
    const size_t close = rest.find(section.close, section.open.size());
    return close == std::string_view::npos ? end : p + close + section.close.size();
  }
  return p;
}

// The first "<" at or after `p` that is followed by "?" or "!", or `end`:
// everything before it is copied as it is.
const char* NextOpener(const char* p, const char* end) {
  for (;;) {
    const auto* lt = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
    if (lt == nullptr || lt + 1 == end) return end;
    if (lt[1] == '?' || lt[1] == '!') return lt;
    p = lt + 1;
  }
}

// Appends `xml` to `out` without every "<?...?>" span outside comments and
// CDATA sections, as often as the removals form new ones ("<<?a?>?b?>"
// loses both), in one pass: a span starts where the text kept so far ends
// in "<" and the next byte is "?". Text up to the next "<?" or "<!" is
// copied in one piece. `out` must not end in "<".
void AppendWithoutProcessingInstructions(const std::string& xml, std::string& out) {
  const char* p = xml.data();
  const char* const end = p + xml.size();
  while (p != end) {
    if (*p == '?' && !out.empty() && out.back() == '<') {
      const size_t close = std::string_view(p + 1, static_cast<size_t>(end - p - 1)).find("?>");
      if (close == std::string_view::npos) {
        out.append(p, static_cast<size_t>(end - p));
        return;
      }
      out.pop_back();
      p += 1 + close + 2;
      continue;
    }
    const char* opener = NextOpener(p, end);
    out.append(p, static_cast<size_t>(opener - p));
    p = opener;
    if (p == end) return;
    if (p[1] == '?') {
      // The "?" is looked at above, with the "<" kept so far.
      out.push_back('<');
      ++p;
      continue;
    }
    // Only markup as written opens a section: the "<" in front of a "!"
    // that a removal brings up is already in `out`, and never looked at.
    const char* after = OpaqueSectionEnd(p, end);
    if (after == p) after = p + 2;
    out.append(p, static_cast<size_t>(after - p));
    p = after;
  }
}

// The padding lines, made once at compile time.
struct Padding {
  char bytes[kPaddingLines * (kPaddingLineWidth + 2)];
};

constexpr Padding MakePadding() {
  Padding padding{};
  size_t n = 0;
  for (int line = 0; line < kPaddingLines; ++line) {
    for (size_t i = 0; i < kPaddingLineWidth; ++i) padding.bytes[n++] = ' ';
    padding.bytes[n++] = '\r';
    padding.bytes[n++] = '\n';
  }
  return padding;
}

constexpr Padding kPadding = MakePadding();

// `xml` packed behind `header`: without processing instructions, followed
// by the padding and the trailer.
template <size_t N>
std::string Packed(const std::string& xml, const char (&header)[N]) {
  std::string packed;
  packed.reserve(N - 1 + xml.size() + sizeof kPadding.bytes + sizeof kPacketTrailer - 1);
  packed.append(header, N - 1);
  AppendWithoutProcessingInstructions(xml, packed);
  packed.append(kPadding.bytes, sizeof kPadding.bytes);
  packed.append(kPacketTrailer, sizeof kPacketTrailer - 1);
  return packed;
}

// The packed text with the byte-order mark inside the header.
std::string PackWithMark(const std::string& xml) { return Packed(xml, kMarkedPacketHeader); }

// Whether the packet walk succeeds on `doc`. The record it fills is thrown
// away; one per thread is reused, so that its names are not made anew.
bool WalkSucceeds(CQueltXmlDocument* doc) {
  thread_local MetadataNodesToSet scratch;
  scratch.initNodeSet();
  return CMetadataHelperBase::ParseMetadata(doc, &scratch) != 0;
}

// The text for an existing metadata stream: the document's packet when it
// is wanted and parses, otherwise the template.
bool SerialiseForStream(CMetadataHelperBase& h, CPdfItem* metadataItem, bool useDocumentPacket, std::string& xml) {
  if (useDocumentPacket) {
    if (h.m_pMetadataDoc == nullptr) h.LoadMetaData(metadataItem);
    useDocumentPacket = h.m_pMetadataDoc != nullptr && WalkSucceeds(h.m_pMetadataDoc);
  }
  if (useDocumentPacket) return Serialise(*h.m_pMetadataDoc, xml);
  pdfxmp::detail::EnsureTemplate(h);
  return h.m_pTemplateDoc != nullptr && SerialiseTemplate(*h.m_pTemplateDoc, xml);
}

// The dictionary that is to hold the new /Metadata entry: the stream
// dictionary or dictionary of object `ownerObjectNumber`, or the catalog for
// 0. Null for any other kind.
CPdfDictionary* FindMetadataOwner(CMetadataHelperBase& h, unsigned int ownerObjectNumber) {
  CPdfItem* value = nullptr;
  if (ownerObjectNumber != 0) {
    CPdfIndirectObject* record = h.m_pDataBase->GetObjectByNumber(ownerObjectNumber, 0);
    value = record != nullptr ? record->GetDirectValue() : nullptr;
    if (CPdfStreamObj* stream = PdfItemCast<CPdfStreamObj>(value)) return stream->GetStreamDictionary();
  } else if (h.m_pCatalog != nullptr) {
    value = h.m_pCatalog->GetDirectValue();
  }
  return PdfItemCast<CPdfDictionary>(value);
}

// Serialises the template into a new metadata stream linked from the owner.
// Nothing is created or linked unless the text is ready.
CPdfItem* WriteNewMetadataStream(CMetadataHelperBase& h, unsigned int ownerObjectNumber) {
  CPdfDictionary* owner = FindMetadataOwner(h, ownerObjectNumber);
  pdfxmp::detail::EnsureTemplate(h);
  if (owner == nullptr || h.m_pTemplateDoc == nullptr) return nullptr;
  std::string xml;
  if (!SerialiseTemplate(*h.m_pTemplateDoc, xml)) return nullptr;
  std::string bytes = PackWithMark(xml);

  CPdfIndirectObject* record = h.m_pDataBase->NewObject();
  if (record == nullptr) return nullptr;
  CPdfDictionary* dict = new CPdfDictionary;
  dict->AddDictionaryItem("Subtype", CPdfNamedObject("XML"));
  dict->AddDictionaryItem("Type", CPdfNamedObject("Metadata"));
  CPdfStreamObj* stream = new CPdfStreamObj(dict, h.m_pDataBase);
  record->SetDirectValue(stream);

  // The previous entry is deleted by the replacement; the helper must not
  // keep pointing at it.
  const CPdfItem* previous = owner->GetDictionaryItem("Metadata");
  const bool ownerIsCatalog =
      h.m_pCatalog != nullptr && PdfItemCast<CPdfDictionary>(h.m_pCatalog->GetDirectValue()) == owner;
  owner->AddDictionaryItem("Metadata", h.m_pDataBase->GetReference(record));
  if (ownerIsCatalog || (previous != nullptr && previous == h.m_pMetadataItem)) h.m_pMetadataItem = stream;

  WriteStreamContent(stream, std::move(bytes));
  return stream;
}

}  // namespace

void CMetadataHelperBase::PackMetadata(std::string& xml) {
  std::string packed = Packed(xml, kPacketHeader);
  xml.swap(packed);
}

bool CMetadataHelperBase::DeletePDFALabel(bool fromDocumentPacket) {
  if (!fromDocumentPacket) pdfxmp::detail::EnsureTemplate(*this);
  MetadataNodesToSet& nodes = fromDocumentPacket ? m_metadataNodes : m_templateNodes;
  CQueltXmlDocument* doc = fromDocumentPacket ? m_pMetadataDoc : m_pTemplateDoc;
  CQueltXmlNode* desc = nodes.pPdfaIdDesc;
  if (desc == nullptr || doc == nullptr) return false;
  if (HoldsMoreThanIdentification(desc)) {
    StripIdentification(nodes, desc);
    nodes.pPdfaIdDesc = nullptr;
    return true;
  }
  CQueltXmlNode* parent = desc->m_pParent;
  if (parent == nullptr) return false;
  ForgetNodesWithin(nodes, desc);
  if (!parent->RemoveChild(desc)) return false;
  delete desc;
  nodes.pPdfaIdDesc = nullptr;
  return true;
}

bool CMetadataHelperBase::RegenMetadata(bool deletePdfaLabel, bool preferDocInfo) {
  if (m_pCatalog == nullptr) return false;
  const unsigned int ownerNumber = m_pCatalog->GetObjectNumber();
  CPdfItem* item = nullptr;
  if (CPdfDictionary* catalog = PdfItemCast<CPdfDictionary>(m_pCatalog->GetDirectValue())) {
    item = catalog->GetDictionaryItem("Metadata");
  }
  if (item != nullptr && LoadMetaData(item)) {
    const bool ok = ParseMetadata(m_pMetadataDoc, &m_metadataNodes) != 0;
    MatchDocInfoToMetadata(ok, preferDocInfo);
    if (deletePdfaLabel || !ok) DeletePDFALabel(ok);
    return ApplyMetadataObject(item, ownerNumber, ok) != nullptr;
  }
  MatchDocInfoToMetadata(false, preferDocInfo);
  DeletePDFALabel(false);
  return ApplyMetadataObject(item, ownerNumber, false) != nullptr;
}

CPdfItem* CMetadataHelperBase::ApplyMetadataObject(CPdfItem* metadataItem, unsigned int ownerObjectNumber,
                                                   bool useDocumentPacket) {
  if (m_pDataBase == nullptr) return nullptr;
  CPdfItem* object = metadataItem != nullptr ? m_pDataBase->Resolve(metadataItem) : nullptr;
  CPdfItem* written = nullptr;
  if (object != nullptr) {
    std::string xml;
    if (!SerialiseForStream(*this, metadataItem, useDocumentPacket, xml)) return nullptr;
    std::string bytes = PackWithMark(xml);
    CPdfStreamObj* stream = PdfItemCast<CPdfStreamObj>(object);
    if (stream == nullptr) return nullptr;
    stream->resetStream();
    WriteStreamContent(stream, std::move(bytes));
    written = stream;
  } else {
    written = WriteNewMetadataStream(*this, ownerObjectNumber);
    if (written == nullptr) return nullptr;
  }
  m_bModified = false;
  return written;
}

bool CMetadataHelperBase::ApplyMetadataObject() { return ApplyMetadataObject(m_pMetadataItem, 0, true) != nullptr; }

namespace {

// The helper of a sync. It is the library's own, so its template is copied
// only when the document has no usable packet.
CMetadataHelperBase NewSyncHelper(IPdfObjectDataBase* db) {
  pdfxmp::detail::ScopedDeferredTemplate defer;
  return CMetadataHelperBase(db, nullptr, ePDFA1b);
}

}  // namespace

bool SyncMetadataDocInfo(IPdfObjectDataBase* db, bool preferDocInfo) {
  if (db == nullptr) return false;
  try {
    CMetadataHelperBase helper = NewSyncHelper(db);
    helper.m_bFixing = true;
    return helper.RegenMetadata(false, preferDocInfo);
  } catch (...) {
    // Nothing may leave the library through this entry point.
    return false;
  }
}
