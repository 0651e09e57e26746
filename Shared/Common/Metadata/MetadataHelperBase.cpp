// Construction and destruction of the metadata helper, loading of the
// template and of the document's metadata stream, and the base issue channel.
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <sstream>

#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBaseEx.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataNodeEdit_internal.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_internal.h"
#include "pdfxmp/host/platform/qpal.h"
#include "pdfxmp/util/QueltStringStream.h"

namespace {

// Capacity, in characters, of the buffer that receives the resources
// directory and the template path; the platform layer is called with it.
constexpr size_t kResourcePathCapacity = 1040;

// The last template file parsed in this process. Every helper starts from
// the template, and reading and parsing it costs about as much as opening a
// small packet, so helpers get a copy of the parsed tree instead. The file is
// parsed again when its path, inode, size or time of last change differ.
struct CachedTemplate {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  struct timespec changed = {0, 0};
  std::unique_ptr<CQueltXmlDocument> doc;

  bool Matches(const std::string& p, const struct stat& st) const {
    return doc && p == path && st.st_dev == device && st.st_ino == inode && st.st_size == size &&
           st.st_mtim.tv_sec == changed.tv_sec && st.st_mtim.tv_nsec == changed.tv_nsec;
  }
};

// A new document holding the template file at `path`: a copy of the cached
// tree, or freshly loaded (then cached). Null when `path` names no regular
// file; without root element when the file is not well-formed.
CQueltXmlDocument* NewTemplateDocument(const wchar_t* path) {
  static std::mutex mutex;
  static CachedTemplate cache;
  const std::string bytes = quelt::pal::ToMBCS(path, 65001);
  struct stat st;
  if (bytes.empty() || ::stat(bytes.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  std::lock_guard<std::mutex> lock(mutex);
  if (cache.Matches(bytes, st)) return new CQueltXmlDocument(*cache.doc);
  auto* doc = new CQueltXmlDocument(std::wstring(path));
  cache.doc = std::make_unique<CQueltXmlDocument>(*doc);
  cache.path = bytes;
  cache.device = st.st_dev;
  cache.inode = st.st_ino;
  cache.size = st.st_size;
  cache.changed = st.st_mtim;
  return doc;
}

// The stream behind a /Metadata entry, or null.
CPdfStreamObj* AsStream(CPdfItem* item) { return PdfItemCast<CPdfStreamObj>(item); }

}  // namespace

// The decoded bytes of `stream`. In-memory content that a writer has not
// finalised is taken directly; everything else goes through ReadContent.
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
  BindDocument();
  CPdfDictionary* catalog = m_pCatalog ? PdfItemCast<CPdfDictionary>(m_pCatalog->GetDirectValue()) : nullptr;
  CPdfItem* entry = catalog ? catalog->GetDictionaryItem("Metadata") : nullptr;
  if (entry == nullptr) return;
  m_pMetadataItem = entry;
  if (LoadMetaData(entry)) ParseMetadata(m_pMetadataDoc, &m_metadataNodes);
}

void CMetadataHelperBase::BindDocument() {
  wchar_t path[kResourcePathCapacity] = {};
  qpal_Directory_GetSupportResourcesDirectory(path, kResourcePathCapacity);
  qpal_Path_Combine(path, L"metadata.xml", kResourcePathCapacity, path);
  // A missing or broken template only matters once a packet has to be made
  // from scratch; construction goes on either way.
  LoadMetadataTemplate(path);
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
  delete m_pTemplateDoc;
}

// --- Template and Info dictionary --------------------------------------------------

bool CMetadataHelperBase::LoadMetadataTemplate(const wchar_t* path) {
  if (m_pTemplateDoc) {
    delete m_pTemplateDoc;
    m_pTemplateDoc = nullptr;
  }
  // The record pointed into the deleted template.
  m_templateNodes.initNodeSet();
  if (path == nullptr) return false;
  m_pTemplateDoc = NewTemplateDocument(path);
  if (m_pTemplateDoc == nullptr || m_pTemplateDoc->GetRoot() == nullptr) return false;
  return ParseMetadata(m_pTemplateDoc, &m_templateNodes) != 0;
}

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
    _WriteIssue(2, pdfxmp::ids::V_MetaObjectCorrect, pdfxmp::ids::PDFA_LOG_MSG_WrongReference, nullptr, nullptr);
    return false;
  }
  if (stream->GetStreamDictionary()->GetDictionaryItem("Filter") != nullptr) {
    // Only PDF/A-1 forbids filters on the metadata stream; later parts
    // merely advise against them.
    const int severity = (m_mode == ePDFA1b || m_mode == ePDFA1a) ? 2 : 1;
    _WriteIssue(severity, pdfxmp::ids::V_MetaObjectCorrect, pdfxmp::ids::PDFA_LOG_MSG_Metadata_HasFilter, nullptr,
                nullptr);
  }
  std::string packet = pdfxmp::detail::ReadStreamBytes(stream);
  if (!CheckPacketProperties(packet)) return false;
  return ParsePacket(packet);
}

bool CMetadataHelperBase::ParsePacket(const std::string& packet) {
  std::istringstream in(packet);
  // The schema records of this helper's packet, when the registry serves it,
  // point into the document that goes now.
  if (XMPSchemasAlive()) {
    CXMPSchemas& reg = XMPSchemas();
    if (reg.m_pRDF && reg.m_pHelper && static_cast<CMetadataHelperBase*>(reg.m_pHelper) == this) reg.m_pRDF->Reset();
  }
  delete m_pMetadataDoc;
  m_pMetadataDoc = nullptr;
  m_metadataNodes.initNodeSet();
  m_pMetadataDoc = new CQueltXmlDocument(in);
  if (m_pMetadataDoc->GetRoot() != nullptr) return true;
  _WriteIssue(2, pdfxmp::ids::V_MetaXMLCorrect, pdfxmp::ids::PDFA_LOG_MSG_Metadata_XMLCorrupted, nullptr, nullptr);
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
