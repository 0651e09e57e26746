// Stream objects: content part, import state and the stream item itself
// (declared in host/PdfObjects.h).
#include "pdfxmp/host/pdf/PdfObjects.h"

#include <ostream>

namespace {

// Entries that describe how the data in the file is encoded or where it
// lives. Data written into a stream is plain and inside the stream, so they
// no longer apply.
const char* const kFilterEntries[] = {"Filter", "DecodeParms", "F", "FFilter", "FDecodeParms", "DL"};

}  // namespace

// ------------------------------------------------------- CPdfStreamBaseExp

CPdfStreamBaseExp::CPdfStreamBaseExp(CPdfDictionary* dict) : m_pDict(dict != nullptr ? dict : new CPdfDictionary) {}

// The copy gets its own clone of the dictionary, because later calls rewrite Length and remove
// filter entries there; sharing it would change the source stream too. Bytes still waiting for
// updateStream are copied as well.
CPdfStreamBaseExp::CPdfStreamBaseExp(const CPdfStreamBaseExp& other)
    : m_pDict(other.m_pDict->Clone()),
      m_content(other.m_content),
      m_pending(other.m_pending),
      m_bHasPending(other.m_bHasPending),
      m_bInMemory(other.m_bInMemory),
      m_contentKind(other.m_contentKind) {}

CPdfStreamBaseExp::~CPdfStreamBaseExp() = default;

// Bytes loaded through SetDecodedBytes alone don't show here: until resetStream or updateStream
// sets m_bInMemory, callers get a shared empty object. It is static so that the returned reference
// stays valid.
const CStreamContentData& CPdfStreamBaseExp::getStreamContentData() const {
  static const CStreamContentData kNotInMemory;
  return m_bInMemory ? m_content : kNotInMemory;
}

void CPdfStreamBaseExp::resetStream() {
  m_content = CStreamContentData();
  m_pending.clear();
  m_bHasPending = false;
  m_bInMemory = true;
  m_contentKind = eStreamContentDecoded;
  RemoveFilterEntries();
  // Must follow the emptying of m_content, whose size it writes: Length becomes 0.
  SetLengthEntry();
}

// Only parks the bytes. Content and dictionary stay as they were until updateStream, and a second
// call before that replaces the first.
void CPdfStreamBaseExp::setStreamData(const std::string& bytes) {
  m_pending = bytes;
  m_bHasPending = true;
}

void CPdfStreamBaseExp::setStreamData(std::string&& bytes) {
  m_pending = std::move(bytes);
  m_bHasPending = true;
}

void CPdfStreamBaseExp::setStreamData(const char* bytes, size_t size) {
  if (bytes == nullptr) size = 0;
  // The explicit size keeps zero bytes inside the data. Null counts as empty data, which is still
  // pending and so empties the stream at the next updateStream.
  m_pending.assign(bytes != nullptr ? bytes : "", size);
  m_bHasPending = true;
}

void CPdfStreamBaseExp::updateStream() {
  if (m_bHasPending) {
    m_content = CStreamContentData(std::move(m_pending));
    // A moved-from string has an unspecified value, so it is cleared explicitly.
    m_pending.clear();
    m_bHasPending = false;
  }
  // Also reached with nothing pending: the content already held then becomes the in-memory data,
  // and the dictionary is adjusted to it.
  m_bInMemory = true;
  RemoveFilterEntries();
  SetLengthEntry();
}

// An unknown kind is refused and the earlier one stays.
bool CPdfStreamBaseExp::setStreamContent(int kind) {
  if (kind != eStreamContentDecoded && kind != eStreamContentFinal) return false;
  m_contentKind = kind;
  return true;
}

void CPdfStreamBaseExp::SetDecodedBytes(std::string bytes) {
  m_content = CStreamContentData(std::move(bytes));
  // With a Filter, Length counts the encoded bytes and must stay: 40 encoded bytes that decode to
  // 100 keep Length 40. Without one, Length becomes 100.
  if (m_pDict->GetDictionaryItem("Filter") == nullptr) SetLengthEntry();
}

void CPdfStreamBaseExp::RemoveFilterEntries() {
  for (const char* key : kFilterEntries) m_pDict->RemoveDictionaryItem(key);
}

void CPdfStreamBaseExp::SetLengthEntry() {
  m_pDict->AddDictionaryItem("Length", new CPdfIntegerObject(static_cast<int64_t>(m_content.getStreamSize())));
}

// ---------------------------------------------------- CPdfStreamImportInfo

void CPdfStreamImportInfo::setStreamImportInfo(bool imported, const CImage_atributes* attributes) {
  m_bImported = imported;
  // Null keeps the attributes from an earlier call.
  if (attributes != nullptr) m_attributes = *attributes;
}

// ----------------------------------------------------------- CPdfStreamObj

CPdfStreamObj::CPdfStreamObj(CPdfDictionary* dict, IPdfObjectDataBase* db)
    : CPdfItem(kKind), CPdfStreamBaseExp(dict), m_pDataBase(db) {}

CPdfStreamObj::CPdfStreamObj(CPdfDictionary* dict, IPdfObjectDataBase* db, std::string decodedBytes)
    : CPdfStreamObj(dict, db) {
  // Runs after the delegated constructor, since it looks up Filter in the dictionary set there.
  SetDecodedBytes(std::move(decodedBytes));
}

CPdfStreamObj::CPdfStreamObj(const CPdfStreamObj& other)
    : CPdfItem(other), CPdfStreamBaseExp(other), CPdfStreamImportInfo(other), m_pDataBase(other.m_pDataBase) {}

CPdfStreamObj::~CPdfStreamObj() = default;

// The owning database and the import state don't take part in the comparison.
bool CPdfStreamObj::IsEqual(const CPdfItem& other) const {
  const auto* o = PdfItemCast<CPdfStreamObj>(&other);
  return o != nullptr && GetStreamDictionary()->IsEqual(*o->GetStreamDictionary()) &&
         GetDecodedBytes() == o->GetDecodedBytes();
}

CPdfStreamObj* CPdfStreamObj::Clone() const { return new CPdfStreamObj(*this); }

int CPdfStreamObj::ReadContent(quelt_basic_stringstream<char>* out, CImage_atributes*) {
  if (out == nullptr) return 0;
  std::ostream& os = *out;
  const std::string& bytes = GetDecodedBytes();
  if (!bytes.empty()) os.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Empty content also gives 1, unless the output stream had already failed.
  return os.good() ? 1 : 0;
}
