// Construction and destruction of the metadata helper, loading of the
// template and of the document's metadata stream, and the base issue channel.
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "pdfxmp/QueltXmlLib/QueltXml_internal.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBaseEx.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataNodeEdit_internal.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_internal.h"
#include "pdfxmp/host/platform/qpal.h"
#include "pdfxmp/util/QueltStringStream.h"
#include "pdfxmp/util/StringHelpers.h"

namespace {

// Capacity, in characters, of the buffer that receives the resources
// directory and the template path; the platform layer is called with it.
constexpr size_t kResourcePathCapacity = 1040;

// Where a recorded node sits in its document: its index among its
// siblings at each level, from the document node down. A copy of the
// document has the same node at the same path.
struct NodePath {
  bool present = false;  // false: the slot is null
  std::vector<unsigned> steps;
};

// Calls `fn` on every node slot of a record, in a fixed order.
template <class Fn>
void ForEachSlot(MetadataNodesToSet& nodes, Fn fn) {
  for (CQueltXmlNode** slot : {&nodes.pRDF, &nodes.pXmpDesc, &nodes.pDcDesc, &nodes.pPdfDesc, &nodes.pXmpMMDesc,
                               &nodes.pPdfaIdDesc}) {
    fn(*slot);
  }
  for (MetadataNodesToSet::NodeEntry& e : nodes.entries) {
    fn(e.pNode);
    fn(e.pDesc);
  }
}

NodePath PathOf(const CQueltXmlNode* node) {
  NodePath path;
  if (node == nullptr) return path;
  path.present = true;
  for (; node->m_pParent != nullptr; node = node->m_pParent) {
    unsigned index = 0;
    for (const CQueltXmlNode* c = node->m_pParent->m_pFirstChild; c != node; c = c->m_pNext) ++index;
    path.steps.push_back(index);
  }
  std::reverse(path.steps.begin(), path.steps.end());
  return path;
}

CQueltXmlNode* Follow(CQueltXmlNode* docNode, const NodePath& path) {
  if (!path.present) return nullptr;
  CQueltXmlNode* node = docNode;
  for (unsigned index : path.steps) {
    node = node->m_pFirstChild;
    for (unsigned i = 0; i < index; ++i) node = node->m_pNext;
  }
  return node;
}

// A template file as parsed once in this process. Every helper starts from
// the template, and reading and parsing it costs about as much as opening a
// small packet, so helpers get a copy of the parsed tree instead, with the
// record of its packet walk carried over to the copy (the walk only reads
// the tree, so on a copy it finds the nodes at the same places). A parse is
// never changed once made: helpers that put off their copy keep the parse
// that was current when they were constructed.
struct ParsedTemplate {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  struct timespec changed = {0, 0};
  std::unique_ptr<CQueltXmlDocument> doc;
  // The walk over the tree (when it has a root element): its result, its
  // record and where each recorded node sits.
  int walkResult = 0;
  MetadataNodesToSet nodes;
  std::vector<NodePath> paths;

  bool Matches(const std::string& p, const struct stat& st) const {
    return p == path && st.st_dev == device && st.st_ino == inode && st.st_size == size &&
           st.st_mtim.tv_sec == changed.tv_sec && st.st_mtim.tv_nsec == changed.tv_nsec;
  }

  // A new copy of the tree. With a root element, `*out` receives the record
  // of the walk moved onto the copy (as ParseMetadata fills a fresh record)
  // and `*result` what the walk returned; otherwise both are left alone.
  CQueltXmlDocument* NewCopy(MetadataNodesToSet* out, int* result) const {
    auto* copy = new CQueltXmlDocument(*doc);
    if (copy->GetRoot() == nullptr) return copy;
    *out = nodes;
    size_t k = 0;
    ForEachSlot(*out, [&](CQueltXmlNode*& slot) { slot = Follow(copy->m_pDocNode, paths[k++]); });
    *result = walkResult;
    return copy;
  }
};

using TemplateRef = std::shared_ptr<const ParsedTemplate>;

// A parse a helper has put off copying.
struct DeferredTemplate {
  TemplateRef parsed;
  // Run on the copy once it is made (a validating helper's correction of
  // the PDF/A identification); null for none.
  pdfxmp::detail::TemplateFixup fixup = nullptr;
  int fixupArgument = 0;
};

// The template parse of this process and the parses that helpers have put
// off copying, by helper. Never destroyed: helpers may outlive static
// destruction at unload.
struct TemplateState {
  std::mutex mutex;
  TemplateRef current;
  std::unordered_map<const CMetadataHelperBase*, DeferredTemplate> deferred;
};

TemplateState& Templates() {
  static TemplateState* state = new TemplateState;
  return *state;
}

// Packets up to this size may be handed from one helper to the next (see
// ScopedPacketHandOver); a larger one is parsed again rather than kept.
constexpr size_t kMaxHandedOverPacket = 1 << 20;

// The packet parse a helper on this thread handed over to the next one:
// the text it was made from and the document. While `recording`, the last
// parse on this thread keeps its text, and `parsed` names its document.
struct PacketHandOver {
  bool recording = false;
  const CQueltXmlDocument* parsed = nullptr;
  std::string text;
  std::unique_ptr<CQueltXmlDocument> offered;
};

thread_local PacketHandOver t_packetHandOver;

// Whether helpers constructed now on this thread put off their copy, and
// whether the next one does (cleared by that helper's construction).
thread_local bool t_deferTemplate = false;
thread_local bool t_deferNextTemplate = false;

// The parse of the template file at `path`, read again when its path,
// inode, size or time of last change differ from the current parse (one
// stat per call). Null when `path` names no regular file.
TemplateRef CurrentTemplate(const wchar_t* path) {
  const std::string bytes = quelt::pal::ToMBCS(path, 65001);
  struct stat st;
  if (bytes.empty() || ::stat(bytes.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  TemplateState& state = Templates();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.current && state.current->Matches(bytes, st)) return state.current;
  auto parsed = std::make_shared<ParsedTemplate>();
  parsed->doc = std::make_unique<CQueltXmlDocument>(std::wstring(path));
  if (parsed->doc->GetRoot() != nullptr) {
    parsed->walkResult = CMetadataHelperBase::ParseMetadata(parsed->doc.get(), &parsed->nodes);
    ForEachSlot(parsed->nodes, [&](CQueltXmlNode*& slot) { parsed->paths.push_back(PathOf(slot)); });
  }
  parsed->path = bytes;
  parsed->device = st.st_dev;
  parsed->inode = st.st_ino;
  parsed->size = st.st_size;
  parsed->changed = st.st_mtim;
  state.current = std::move(parsed);
  return state.current;
}

// The parse `helper` put off copying, taken out of the table; an empty
// entry when there is none.
DeferredTemplate TakeDeferredTemplate(const CMetadataHelperBase* helper) {
  TemplateState& state = Templates();
  std::lock_guard<std::mutex> lock(state.mutex);
  auto it = state.deferred.find(helper);
  if (it == state.deferred.end()) return DeferredTemplate();
  DeferredTemplate entry = std::move(it->second);
  state.deferred.erase(it);
  return entry;
}

// The stream behind a /Metadata entry, or null.
CPdfStreamObj* AsStream(CPdfItem* item) { return PdfItemCast<CPdfStreamObj>(item); }

// The PDF type of an object that stands where a stream is required.
const wchar_t* ObjectKindName(const CPdfItem* item) {
  switch (item->GetKind()) {
    case ePdfItemNull: return L"null";
    case ePdfItemBoolean: return L"boolean";
    case ePdfItemInteger: return L"integer";
    case ePdfItemReal: return L"real number";
    case ePdfItemString: return L"string";
    case ePdfItemName: return L"name";
    case ePdfItemArray: return L"array";
    case ePdfItemDictionary: return L"dictionary";
    case ePdfItemReference: return L"reference";
    default: break;
  }
  return L"stream";
}

// A filter entry as PDF writes it: "/FlateDecode", or the array
// "[/ASCII85Decode /FlateDecode]"; what is no name shows its type.
std::wstring FilterText(IPdfObjectDataBase* db, CPdfItem* filter) {
  auto one = [db](CPdfItem* item) -> std::wstring {
    if (db != nullptr && item != nullptr) item = db->Resolve(item);
    if (item == nullptr) return L"null";
    if (const auto* name = PdfItemCast<CPdfNamedObject>(item)) return L"/" + ConvertMultiBytesToWC(name->GetName());
    return ObjectKindName(item);
  };
  CPdfItem* resolved = db != nullptr ? db->Resolve(filter) : filter;
  const auto* array = PdfItemCast<CPdfArrayObject>(resolved);
  if (array == nullptr) return one(resolved);
  std::wstring text = L"[";
  for (size_t i = 0; i < array->GetSize(); ++i) {
    if (i > 0) text += L' ';
    text += one(array->GetItem(i));
  }
  return text + L"]";
}

}  // namespace

// The decoded bytes of `stream`. In-memory content that a writer has not
// finalised is taken directly; everything else goes through ReadContent.
std::string_view pdfxmp::detail::StreamBytesView(CPdfStreamObj* stream, std::string& storage) {
  if (stream->isInMemory() && stream->getContentKind() != eStreamContentFinal) {
    const CStreamContentData& data = stream->getStreamContentData();
    return std::string_view(data.getStream(), data.getStreamSize());
  }
  storage = ReadStreamBytes(stream);
  return storage;
}

std::string pdfxmp::detail::ReadStreamBytes(CPdfStreamObj* stream) {
  std::string packet;
  if (stream->isInMemory() && stream->getContentKind() != eStreamContentFinal) {
    const CStreamContentData& data = stream->getStreamContentData();
    if (data.getStreamSize() != 0) packet.assign(data.getStream(), data.getStreamSize());
    return packet;
  }
  quelt_basic_stringstream<char> out(std::ios_base::in | std::ios_base::out);
  if (stream->ReadContent(&out, nullptr) != 0) packet = out.str();
  return packet;
}

// --- Construction --------------------------------------------------------------------

CMetadataHelperBase::CMetadataHelperBase(IPdfObjectDataBase* db, CPdfItem* metadataItem, eFileValidationMode mode)
    : m_mode(mode), m_pDataBase(db) {
  BindDocument();
  m_pMetadataItem = metadataItem;
}

CMetadataHelperBase::CMetadataHelperBase(IPdfObjectDataBase* db, bool /*unused*/) : m_mode(ePDFA1b), m_pDataBase(db) {
  {
    // A document whose packet loads may never need the template.
    pdfxmp::detail::ScopedDeferredTemplate defer;
    BindDocument();
  }
  CPdfDictionary* catalog = m_pCatalog ? PdfItemCast<CPdfDictionary>(m_pCatalog->GetDirectValue()) : nullptr;
  CPdfItem* entry = catalog ? catalog->GetDictionaryItem("Metadata") : nullptr;
  if (entry != nullptr) {
    m_pMetadataItem = entry;
    if (LoadMetaData(entry)) ParseMetadata(m_pMetadataDoc, &m_metadataNodes);
  }
  // Without a packet the template stands in for it: the helper holds it
  // from the start, as every other helper does.
  if (m_pMetadataDoc == nullptr) pdfxmp::detail::EnsureTemplate(*this);
}

void CMetadataHelperBase::BindDocument() {
  const bool defer = t_deferTemplate || t_deferNextTemplate;
  t_deferNextTemplate = false;
  wchar_t path[kResourcePathCapacity] = {};
  qpal_Directory_GetSupportResourcesDirectory(path, kResourcePathCapacity);
  qpal_Path_Combine(path, L"metadata.xml", kResourcePathCapacity, path);
  // A missing or broken template only matters once a packet has to be made
  // from scratch; construction goes on either way.
  if (defer) {
    TemplateRef parsed = CurrentTemplate(path);
    TemplateState& state = Templates();
    std::lock_guard<std::mutex> lock(state.mutex);
    // An entry left by a helper at this address whose construction threw
    // goes either way.
    if (parsed) {
      DeferredTemplate entry;
      entry.parsed = std::move(parsed);
      state.deferred[this] = std::move(entry);
    } else {
      state.deferred.erase(this);
    }
  } else {
    LoadMetadataTemplate(path);
  }
  m_pCatalog = m_pDataBase ? m_pDataBase->GetCatalog() : nullptr;
  m_pDocInfo = GetDocInfoDict();
}

CMetadataHelperBase::~CMetadataHelperBase() {
  if (m_bModified) {
    try {
      ApplyMetadataObject(m_pMetadataItem, 0, true);
    } catch (...) {
      // Nothing may leave a destructor; the packet then stays unwritten.
    }
  }
  delete m_pMetadataDoc;
  if (m_pTemplateDoc == nullptr) {
    TakeDeferredTemplate(this);
  } else {
    delete m_pTemplateDoc;
  }
}

// --- Template and Info dictionary --------------------------------------------------

bool CMetadataHelperBase::LoadMetadataTemplate(const wchar_t* path) {
  if (m_pTemplateDoc) {
    delete m_pTemplateDoc;
    m_pTemplateDoc = nullptr;
  } else {
    // A copy put off at construction is replaced too.
    TakeDeferredTemplate(this);
  }
  // The record pointed into the deleted template.
  m_templateNodes.initNodeSet();
  if (path == nullptr) return false;
  TemplateRef parsed = CurrentTemplate(path);
  if (parsed == nullptr) return false;
  int walkResult = 0;
  m_pTemplateDoc = parsed->NewCopy(&m_templateNodes, &walkResult);
  if (m_pTemplateDoc->GetRoot() == nullptr) return false;
  return walkResult != 0;
}

CQueltXmlDocument* CMetadataHelperBase::GetTemplateSchemasDoc() {
  pdfxmp::detail::EnsureTemplate(*this);
  return m_pTemplateDoc;
}

MetadataNodesToSet* CMetadataHelperBase::GetTemplateMetadataFields() {
  pdfxmp::detail::EnsureTemplate(*this);
  return &m_templateNodes;
}

void pdfxmp::detail::EnsureTemplate(CMetadataHelperBase& helper) {
  if (helper.m_pTemplateDoc != nullptr) return;
  DeferredTemplate entry = TakeDeferredTemplate(&helper);
  if (entry.parsed == nullptr) return;
  int walkResult = 0;
  helper.m_pTemplateDoc = entry.parsed->NewCopy(&helper.m_templateNodes, &walkResult);
  if (entry.fixup != nullptr) entry.fixup(helper, entry.fixupArgument);
}

void pdfxmp::detail::DeferTemplateOfNextHelper() { t_deferNextTemplate = true; }

bool pdfxmp::detail::FixTemplateWhenCopied(const CMetadataHelperBase& helper, TemplateFixup fixup, int argument) {
  TemplateState& state = Templates();
  std::lock_guard<std::mutex> lock(state.mutex);
  auto it = state.deferred.find(&helper);
  if (it == state.deferred.end()) return false;
  it->second.fixup = fixup;
  it->second.fixupArgument = argument;
  return true;
}

pdfxmp::detail::ScopedPacketHandOver::ScopedPacketHandOver() {
  t_packetHandOver.recording = true;
  t_packetHandOver.parsed = nullptr;
}

pdfxmp::detail::ScopedPacketHandOver::~ScopedPacketHandOver() {
  t_packetHandOver.recording = false;
  t_packetHandOver.parsed = nullptr;
}

void pdfxmp::detail::ScopedPacketHandOver::Offer(CMetadataHelperBase& helper) {
  PacketHandOver& handOver = t_packetHandOver;
  if (helper.m_pMetadataDoc == nullptr || helper.m_pMetadataDoc != handOver.parsed) return;
  handOver.offered.reset(helper.m_pMetadataDoc);
  handOver.parsed = nullptr;
  helper.m_pMetadataDoc = nullptr;
  // The record pointed into the document that went.
  helper.m_metadataNodes.initNodeSet();
}

pdfxmp::detail::ScopedDeferredTemplate::ScopedDeferredTemplate() : m_previous(t_deferTemplate) {
  t_deferTemplate = true;
}

pdfxmp::detail::ScopedDeferredTemplate::~ScopedDeferredTemplate() { t_deferTemplate = m_previous; }

CPdfDictionary* CMetadataHelperBase::GetDocInfoDict() {
  if (m_pDataBase == nullptr) return nullptr;
  const CPdfReferenceObject* ref = m_pDataBase->GetInfoReference();
  if (ref == nullptr) return nullptr;
  CPdfIndirectObject* record = m_pDataBase->GetObjectByReference(ref);
  if (record == nullptr) return nullptr;
  return PdfItemCast<CPdfDictionary>(record->GetDirectValue());
}

// --- Metadata stream ---------------------------------------------------------------------

bool CMetadataHelperBase::LoadMetaData(CPdfItem* item) {
  CPdfItem* object = m_pDataBase ? m_pDataBase->Resolve(item) : nullptr;
  if (item != nullptr && object == nullptr) return false;
  m_pMetadataItem = object;
  CPdfStreamObj* stream = AsStream(object);
  if (stream == nullptr) {
    CIssueDetail detail;
    if (object != nullptr) detail.found = ObjectKindName(object);
    ReportIssue(2, pdfxmp::ids::V_MetaObjectCorrect, pdfxmp::ids::PDFA_LOG_MSG_WrongReference, {nullptr, nullptr},
                detail);
    return false;
  }
  if (CPdfItem* filter = stream->GetStreamDictionary()->GetDictionaryItem("Filter")) {
    // Only PDF/A-1 forbids filters on the metadata stream; later parts
    // merely advise against them.
    const int severity = (m_mode == ePDFA1b || m_mode == ePDFA1a) ? 2 : 1;
    CIssueDetail detail;
    detail.found = FilterText(m_pDataBase, filter);
    ReportIssue(severity, pdfxmp::ids::V_MetaObjectCorrect, pdfxmp::ids::PDFA_LOG_MSG_Metadata_HasFilter,
                {nullptr, nullptr}, detail);
  }
  // The bytes are checked and parsed where the stream holds them; only a
  // stream read through the object library, or a UTF-16/32 packet, is
  // copied (the host's issue channel does not change the stream meanwhile).
  std::string storage;
  std::string transcoded;
  std::string_view packet = pdfxmp::detail::StreamBytesView(stream, storage);
  const std::string_view whole = packet;
  if (!pdfxmp::detail::CheckPacketWrapper(*this, packet, transcoded)) return false;
  // What the check took off: the text in front of `packet` in the bytes it
  // views (the transcoded text for a UTF-16/32 packet).
  const std::string_view base = transcoded.empty() ? whole : std::string_view(transcoded);
  std::string_view before;
  if (packet.data() >= base.data() && packet.data() <= base.data() + base.size()) {
    before = base.substr(0, static_cast<size_t>(packet.data() - base.data()));
  }
  return ParsePacket(packet, before);
}

namespace {

// XMP does not allow a document type declaration. The packet was read with
// the references to its internal entities expanded, so the text is there,
// but it is not written as XMP requires; a reference to an external entity
// was not read at all, and its text is missing.
void ReportDocumentType(CMetadataHelperBase& helper, const CQueltXmlDocument& doc) {
  if (!doc.m_hasDoctype) return;
  CIssueDetail detail;
  detail.line = doc.m_doctypeAt.line;
  detail.column = doc.m_doctypeAt.column;
  helper.ReportIssue(2, pdfxmp::ids::V_MetaXMLCorrect, pdfxmp::ids::PDFA_LOG_MSG_Metadata_XMLCorrupted,
                     {L"DOCTYPE", doc.m_unreadEntity.empty() ? nullptr : doc.m_unreadEntity.c_str()}, detail);
}

// How positions in what the parser read (the declaration put in place of
// the header, then the text) move to the packet: by the lines the wrapper
// check took off in front of the text, and on the text's first line by the
// characters it took off there less those of the declaration.
struct TextOrigin {
  int lines = 0;    // line breaks taken off
  int columns = 0;  // characters to add on the parsed text's first line
};

TextOrigin OriginOf(std::string_view before) {
  const int declaration = static_cast<int>(pdfxmp::detail::PacketDeclaration().size());
  TextOrigin origin;
  origin.columns = -declaration;
  for (size_t i = 0; i < before.size(); ++i) {
    const char c = before[i];
    if (c == '\n' || (c == '\r' && (i + 1 == before.size() || before[i + 1] != '\n'))) {
      ++origin.lines;
      origin.columns = -declaration;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && c != '\r') {
      ++origin.columns;
    }
  }
  return origin;
}

// A position in the parsed text as a position in the packet.
CQueltXmlPosition InPacket(CQueltXmlPosition at, const TextOrigin& origin) {
  if (at.line <= 0) return at;
  if (at.line == 1 && at.column > 0) at.column += origin.columns;
  at.line += origin.lines;
  return at;
}

// Moves the positions of the parsed nodes (and of the document type
// declaration) from the parsed text to the packet. Nodes come in document
// order, so without lines taken off only those of the first line change.
void MoveToPacket(CQueltXmlDocument& doc, const TextOrigin& origin) {
  if (origin.lines == 0 && origin.columns == 0) return;
  doc.m_doctypeAt = InPacket(doc.m_doctypeAt, origin);
  CQueltXmlNode* top = doc.m_pDocNode;
  CQueltXmlNode* node = top ? top->m_pFirstChild : nullptr;
  while (node != nullptr) {
    if (origin.lines == 0 && node->m_line > 1) return;
    const CQueltXmlPosition at = InPacket({node->m_line, node->m_column}, origin);
    node->m_line = at.line;
    node->m_column = at.column;
    if (node->m_pFirstChild != nullptr) {
      node = node->m_pFirstChild;
      continue;
    }
    while (node != top && node->m_pNext == nullptr) node = node->m_pParent;
    node = node == top ? nullptr : node->m_pNext;
  }
}

bool HasElementChild(const CQueltXmlNode* node) {
  for (const CQueltXmlNode* c = node->m_pFirstChild; c != nullptr; c = c->m_pNext) {
    if (c->m_type == eElementNode) return true;
  }
  return false;
}

// White space between elements is no value in RDF, however it is written.
// White space spelt as references ("&#xA;") loads as text, which beside
// element children would read as mixed content: such white-only text
// nodes are removed. A white-only text that is all of an element's content
// is its value and stays.
void DropWhiteSpaceBesideElements(CQueltXmlNode* top) {
  CQueltXmlNode* node = top;
  while (node != nullptr) {
    if (HasElementChild(node)) {
      pdfxmp::detail::RemoveChildrenIf(
          node, [](const CQueltXmlNode* c) { return c->m_type == eTextNode && IsWhiteOnly(c->m_value); });
    }
    if (node->m_pFirstChild != nullptr) {
      node = node->m_pFirstChild;
      continue;
    }
    while (node != top && node->m_pNext == nullptr) node = node->m_pParent;
    node = node == top ? nullptr : node->m_pNext;
  }
}

}  // namespace

bool CMetadataHelperBase::ParsePacket(std::string_view packet, std::string_view before) {
  // The schema records of this helper's packet, when the registry serves it,
  // point into the document that goes now.
  if (XMPSchemasAlive()) {
    CXMPSchemas& reg = XMPSchemas();
    if (reg.m_pRDF && reg.m_pHelper && static_cast<CMetadataHelperBase*>(reg.m_pHelper) == this) reg.m_pRDF->Reset();
  }
  delete m_pMetadataDoc;
  m_pMetadataDoc = nullptr;
  m_metadataNodes.initNodeSet();
  // A document handed over is taken by this parse or dropped: the tree is
  // what parsing the same text makes, so a parse of that text takes it.
  PacketHandOver& handOver = t_packetHandOver;
  std::unique_ptr<CQueltXmlDocument> offered = std::move(handOver.offered);
  if (offered != nullptr && std::string_view(handOver.text) == packet) {
    m_pMetadataDoc = offered.release();
    ReportDocumentType(*this, *m_pMetadataDoc);
    return true;
  }
  // As a document read from a stream: version and encoding empty unless the
  // packet declares them. The bytes are in memory and go to the parser at once.
  m_pMetadataDoc = new CQueltXmlDocument();
  m_pMetadataDoc->m_version.clear();
  m_pMetadataDoc->m_encoding.clear();
  LoadXmlBytes(*m_pMetadataDoc, pdfxmp::detail::PacketDeclaration(), packet, 0);
  const TextOrigin origin = OriginOf(before);
  if (m_pMetadataDoc->GetRoot() != nullptr) {
    MoveToPacket(*m_pMetadataDoc, origin);
    DropWhiteSpaceBesideElements(m_pMetadataDoc->m_pDocNode);
    ReportDocumentType(*this, *m_pMetadataDoc);
    if (handOver.recording) {
      const bool kept = packet.size() <= kMaxHandedOverPacket;
      handOver.text.assign(kept ? packet : std::string_view());
      handOver.parsed = kept ? m_pMetadataDoc : nullptr;
    }
    return true;
  }
  // A failed parse leaves nothing that could be handed over.
  if (handOver.recording) handOver.parsed = nullptr;
  // A parse that loads nothing (a packet without a root element) fails
  // without a reason of its own.
  const std::wstring reason = ConvertMultiBytesToWC(
      m_pMetadataDoc->m_loadError.empty() ? std::string("no element found") : m_pMetadataDoc->m_loadError);
  const CQueltXmlPosition at = InPacket(m_pMetadataDoc->m_loadErrorAt, origin);
  CIssueDetail detail;
  detail.line = at.line;
  detail.column = at.column;
  ReportIssue(2, pdfxmp::ids::V_MetaXMLCorrect, pdfxmp::ids::PDFA_LOG_MSG_Metadata_XMLCorrupted,
              {reason.c_str(), nullptr}, detail);
  delete m_pMetadataDoc;
  m_pMetadataDoc = nullptr;
  return false;
}

// --- Issue channel -------------------------------------------------------------------------

bool CMetadataHelperBase::_WriteIssue(int, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) {
  return true;
}

bool CMetadataHelperBase::_WriteIssue1(int, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                                       const wchar_t*) {
  return true;
}

bool CMetadataHelperBase::_WriteIssue2(int, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                                       const wchar_t*, const wchar_t*) {
  return true;
}

bool CMetadataHelperBase::_WriteIssue3(int, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                                       const wchar_t*, const wchar_t*, const wchar_t*) {
  return true;
}

bool CMetadataHelperBase::_WriteIssueDetail(int severity, const wchar_t* check, const wchar_t* message,
                                            const wchar_t* const* args, size_t count, const CIssueDetail&) {
  const wchar_t* a[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  for (size_t i = 0; i < count && i < 5; ++i) a[i] = args[i];
  switch (count) {
    case 0:
    case 1:
    case 2:
      return _WriteIssue(severity, check, message, a[0], a[1]);
    case 3:
      return _WriteIssue1(severity, check, message, a[0], a[1], a[2]);
    case 4:
      return _WriteIssue2(severity, check, message, a[0], a[1], a[2], a[3]);
    default:
      return _WriteIssue3(severity, check, message, a[0], a[1], a[2], a[3], a[4]);
  }
}

