#include "pdfxmp/host/qpdf/QpdfObjectDataBase_internal.h"

#include <qpdf/Pipeline.hh>

#include <climits>
#include <exception>
#include <utility>
#include <vector>

namespace pdfxmp {

namespace {

// Stream dictionary entries that describe how the data is stored in the
// file. qpdf keeps them in step with the data it writes (/Length always; the
// others when data is replaced), so they are never copied over one by one.
const char* const kStreamDataEntries[] = {"Length", "Filter", "DecodeParms", "F", "FFilter", "FDecodeParms", "DL"};

bool IsStreamDataEntry(const std::string& key) {
  for (const char* entry : kStreamDataEntries) {
    if (key == entry) return true;
  }
  return false;
}

// Whether the two stream dictionaries describe the data's encoding alike
// (everything but /Length).
bool SameEncoding(const CPdfDictionary& before, const CPdfDictionary& after) {
  for (const char* entry : kStreamDataEntries) {
    if (std::string(entry) == "Length") continue;
    const CPdfItem* b = before.GetDictionaryItem(entry);
    const CPdfItem* a = after.GetDictionaryItem(entry);
    if ((b == nullptr) != (a == nullptr) || (b != nullptr && !b->IsEqual(*a))) return false;
  }
  return true;
}

bool HasFilter(QPDFObjectHandle dictionary) {
  QPDFObjectHandle filter = dictionary.getKey("/Filter");
  return filter.isName() || (filter.isArray() && filter.getArrayNItems() > 0);
}

// Whether `value` is null, following a reference. A reference whose object
// qpdf fails to read is not taken for null: it stays, and resolves to
// nothing when followed.
bool IsNull(QPDFObjectHandle value) {
  try {
    return value.isNull();
  } catch (...) {
    return false;
  }
}

// A byte count as a reader takes it in: whole mebibytes with the exact
// count beside them, or bytes.
std::string SizeText(size_t bytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  if (bytes < kMiB || bytes % kMiB != 0) return std::to_string(bytes) + " bytes";
  return std::to_string(bytes / kMiB) + " MiB (" + std::to_string(bytes) + " bytes)";
}

std::string ObjectName(QPDFObjGen og) {
  return "object " + std::to_string(og.getObj()) + " " + std::to_string(og.getGen());
}

// Collects decoded stream data up to a limit; past it, records the overflow
// and makes qpdf give up on the stream.
class BoundedBuffer : public Pipeline {
 public:
  explicit BoundedBuffer(size_t limit) : Pipeline("bounded buffer", nullptr), m_limit(limit) {}
  void write(unsigned char const* data, size_t len) override {
    if (len > m_limit - m_bytes.size()) {
      m_bExceeded = true;
      throw std::length_error("decoded stream data larger than the limit");
    }
    m_bytes.append(reinterpret_cast<const char*>(data), len);
  }
  void finish() override {}
  std::string& Bytes() { return m_bytes; }
  bool Exceeded() const { return m_bExceeded; }

 private:
  size_t m_limit;
  std::string m_bytes;
  bool m_bExceeded = false;
};

}  // namespace

struct CQpdfObjectDataBase::Record {
  explicit Record(QPDFObjGen id)
      : og(id), object(static_cast<unsigned int>(id.getObj()), static_cast<unsigned int>(id.getGen())) {}
  QPDFObjGen og;
  CPdfIndirectObject object;
  // The value as brought over or last committed; null for a created object.
  std::unique_ptr<CPdfItem> original;
  // Made by NewObject and not committed yet.
  bool created = false;
  // A stream brought over without its content, and why.
  bool unreadable = false;
  std::string unreadableReason;
};

CQpdfObjectDataBase::CQpdfObjectDataBase(QPDF& qpdf, size_t maxStreamBytes)
    : m_qpdf(qpdf), m_maxStreamBytes(maxStreamBytes) {}

CQpdfObjectDataBase::~CQpdfObjectDataBase() = default;

// ------------------------------------------------------ IPdfObjectDataBase

CPdfIndirectObject* CQpdfObjectDataBase::NewObject() {
  try {
    // The number is taken in qpdf at once, so that it can be referred to;
    // the value is written by Commit. The stand-in is not null: qpdf drops
    // dictionary entries that refer to a null object.
    const QPDFObjGen og = m_qpdf.makeIndirectObject(QPDFObjectHandle::newDictionary()).getObjGen();
    auto record = std::make_unique<Record>(og);
    record->created = true;
    CPdfIndirectObject* result = &record->object;
    m_records[og] = std::move(record);
    return result;
  } catch (...) {
    return nullptr;
  }
}

CPdfReferenceObject CQpdfObjectDataBase::GetReference(const CPdfIndirectObject* record) {
  if (record == nullptr) return CPdfReferenceObject(0, 0);
  return CPdfReferenceObject(record->GetObjectNumber(), record->GetGeneration());
}

CPdfIndirectObject* CQpdfObjectDataBase::GetObjectByNumber(unsigned int objectNumber, unsigned int generation) {
  if (objectNumber == 0 || objectNumber > INT_MAX || generation > INT_MAX) return nullptr;
  Record* record = Bridge(QPDFObjGen(static_cast<int>(objectNumber), static_cast<int>(generation)));
  return record != nullptr ? &record->object : nullptr;
}

CPdfItem* CQpdfObjectDataBase::GetDirectObject(CPdfItem* item) { return FollowReferences(this, item); }

CPdfItem* CQpdfObjectDataBase::Resolve(CPdfItem* item) { return GetDirectObject(item); }

CPdfIndirectObject* CQpdfObjectDataBase::GetObjectByReference(const CPdfReferenceObject* reference) {
  if (reference == nullptr) return nullptr;
  return GetObjectByNumber(reference->GetObjectNumber(), reference->GetGeneration());
}

const CPdfReferenceObject* CQpdfObjectDataBase::GetInfoReference() {
  if (!m_bInfoRead) {
    m_bInfoRead = true;
    try {
      QPDFObjectHandle info = TrailerObject("/Info");
      if (info.isInitialized() && !info.isNull()) {
        m_pInfoReference = std::make_unique<CPdfReferenceObject>(static_cast<unsigned int>(info.getObjectID()),
                                                                 static_cast<unsigned int>(info.getGeneration()));
      }
    } catch (...) {
      m_pInfoReference.reset();
    }
  }
  return m_pInfoReference.get();
}

bool CQpdfObjectDataBase::SetInfo(CPdfIndirectObject* record) {
  try {
    QPDFObjectHandle trailer = m_qpdf.getTrailer();
    if (record == nullptr) {
      trailer.removeKey("/Info");
      m_pInfoReference.reset();
    } else {
      const Record* own = Find(record);
      if (own == nullptr) return false;
      trailer.replaceKey("/Info", m_qpdf.getObject(own->og));
      m_pInfoReference = std::make_unique<CPdfReferenceObject>(GetReference(record));
    }
    m_bInfoRead = true;
    m_bInfoChanged = true;
    return true;
  } catch (...) {
    return false;
  }
}

CPdfIndirectObject* CQpdfObjectDataBase::GetCatalog() {
  try {
    QPDFObjectHandle root = TrailerObject("/Root");
    if (!root.isInitialized()) return nullptr;
    Record* record = Bridge(root.getObjGen());
    return record != nullptr ? &record->object : nullptr;
  } catch (...) {
    return nullptr;
  }
}

// ----------------------------------------------------------------- state

bool CQpdfObjectDataBase::HasChanges() const {
  if (m_bCommitted || m_bInfoChanged) return true;
  for (const auto& entry : m_records) {
    const Record& record = *entry.second;
    const CPdfItem* value = record.object.GetDirectValue();
    if (record.created) return true;
    if ((value == nullptr) != (record.original == nullptr)) return true;
    if (value != nullptr && !value->IsEqual(*record.original)) return true;
  }
  return false;
}

bool CQpdfObjectDataBase::IsUnreadableStream(unsigned int objectNumber, unsigned int generation) const {
  if (objectNumber > INT_MAX || generation > INT_MAX) return false;
  const auto it = m_records.find(QPDFObjGen(static_cast<int>(objectNumber), static_cast<int>(generation)));
  return it != m_records.end() && it->second->unreadable;
}

std::string CQpdfObjectDataBase::UnreadableStreamReason(unsigned int objectNumber, unsigned int generation) {
  if (GetObjectByNumber(objectNumber, generation) == nullptr) return std::string();
  const Record* record = m_records.at(QPDFObjGen(static_cast<int>(objectNumber), static_cast<int>(generation))).get();
  return record->unreadableReason;
}

CQpdfObjectDataBase::Record* CQpdfObjectDataBase::Find(const CPdfIndirectObject* record) const {
  if (record == nullptr || record->GetObjectNumber() > INT_MAX || record->GetGeneration() > INT_MAX) return nullptr;
  const auto it = m_records.find(
      QPDFObjGen(static_cast<int>(record->GetObjectNumber()), static_cast<int>(record->GetGeneration())));
  return it != m_records.end() && &it->second->object == record ? it->second.get() : nullptr;
}

QPDFObjectHandle CQpdfObjectDataBase::TrailerObject(const char* key) {
  QPDFObjectHandle trailer = m_qpdf.getTrailer();
  QPDFObjectHandle value = trailer.getKey(key);
  if (value.isNull()) return QPDFObjectHandle();
  if (!value.isIndirect()) {
    // The trailer must refer to these objects indirectly; a file that holds
    // one directly gets it as an object of its own, with the same value.
    value = m_qpdf.makeIndirectObject(value);
    trailer.replaceKey(key, value);
  }
  return value;
}

// ------------------------------------------------------ qpdf -> library

CQpdfObjectDataBase::Record* CQpdfObjectDataBase::Bridge(QPDFObjGen og) {
  const auto it = m_records.find(og);
  if (it != m_records.end()) return it->second.get();
  try {
    QPDFObjectHandle object = m_qpdf.getObject(og);
    if (!object.isInitialized() || object.isNull()) return nullptr;
    auto record = std::make_unique<Record>(og);
    CPdfItem* value = object.isStream() ? ToStream(object, *record) : ToItem(object, 0);
    if (value == nullptr) return nullptr;
    record->object.SetDirectValue(value);
    record->original.reset(value->Clone());
    Record* result = record.get();
    m_records[og] = std::move(record);
    return result;
  } catch (...) {
    return nullptr;
  }
}

CPdfItem* CQpdfObjectDataBase::ToItem(QPDFObjectHandle object, unsigned int depth) {
  switch (object.getTypeCode()) {
    case ::ot_boolean:
      return new CPdfBooleanObject(object.getBoolValue());
    case ::ot_integer:
      return new CPdfIntegerObject(object.getIntValue());
    case ::ot_real:
      return new CPdfRealObject(object.getNumericValue());
    case ::ot_string:
      return new CPdfStringObject(object.getStringValue());
    case ::ot_name:
      return new CPdfNamedObject(object.getName().substr(1).c_str());
    case ::ot_dictionary:
      return depth < kMaxBridgedNesting ? ToDictionary(object, depth) : nullptr;
    case ::ot_array: {
      if (depth >= kMaxBridgedNesting) return nullptr;
      auto array = std::make_unique<CPdfArrayObject>();
      for (QPDFObjectHandle element : object.aitems()) {
        CPdfItem* item = element.isIndirect()
                             ? new CPdfReferenceObject(static_cast<unsigned int>(element.getObjectID()),
                                                       static_cast<unsigned int>(element.getGeneration()))
                             : ToItem(element, depth + 1);
        // Arrays keep their positions: what cannot be brought over is null.
        array->AddItem(item != nullptr ? item : new CPdfNullObject);
      }
      return array.release();
    }
    default:
      return new CPdfNullObject;
  }
}

CPdfDictionary* CQpdfObjectDataBase::ToDictionary(QPDFObjectHandle dictionary, unsigned int depth) {
  auto result = std::make_unique<CPdfDictionary>();
  for (auto entry : dictionary.ditems()) {
    QPDFObjectHandle value = entry.second;
    // A reference to a missing or null object makes the entry absent, like
    // a direct null.
    if (IsNull(value)) continue;
    const std::string key = entry.first.substr(1);
    if (value.isIndirect()) {
      result->AddDictionaryItem(key.c_str(), new CPdfReferenceObject(static_cast<unsigned int>(value.getObjectID()),
                                                                     static_cast<unsigned int>(value.getGeneration())));
    } else if (CPdfItem* item = ToItem(value, depth + 1)) {
      result->AddDictionaryItem(key.c_str(), item);
    }
  }
  return result.release();
}

CPdfStreamObj* CQpdfObjectDataBase::ToStream(QPDFObjectHandle stream, Record& record) {
  CPdfDictionary* dictionary = ToDictionary(stream.getDict(), 0);
  BoundedBuffer data(m_maxStreamBytes);
  bool filtered = false;
  bool ok = false;
  try {
    ok = stream.pipeStreamData(&data, &filtered, 0, qpdf_dl_all, true, false);
  } catch (...) {
    ok = false;
  }
  if (data.Exceeded()) {
    record.unreadableReason = "its decoded data is larger than the limit of " + SizeText(m_maxStreamBytes);
  } else if (!ok) {
    record.unreadableReason = "its stream data cannot be decoded";
  } else if (!filtered && HasFilter(stream.getDict())) {
    record.unreadableReason = "its stream data cannot be decoded: its filter is not supported";
  }
  record.unreadable = !record.unreadableReason.empty();
  auto* result = new CPdfStreamObj(dictionary, this, record.unreadable ? std::string() : std::move(data.Bytes()));
  result->setInMemory(true);
  return result;
}

// ------------------------------------------------------ library -> qpdf

QPDFObjectHandle CQpdfObjectDataBase::ToQpdf(const CPdfItem& item, unsigned int depth) {
  if (depth > kMaxBridgedNesting) return QPDFObjectHandle::newNull();
  switch (item.GetKind()) {
    case ePdfItemBoolean:
      return QPDFObjectHandle::newBool(static_cast<const CPdfBooleanObject&>(item).GetValue());
    case ePdfItemInteger:
      return QPDFObjectHandle::newInteger(static_cast<const CPdfIntegerObject&>(item).GetValue());
    case ePdfItemReal:
      return QPDFObjectHandle::newReal(static_cast<const CPdfRealObject&>(item).GetValue(), 6, true);
    case ePdfItemString:
      // Bytes as they are: PDFDocEncoding or UTF-16BE with its mark.
      return QPDFObjectHandle::newString(static_cast<const CPdfStringObject&>(item).GetValue());
    case ePdfItemName:
      return QPDFObjectHandle::newName("/" + static_cast<const CPdfNamedObject&>(item).GetName());
    case ePdfItemReference: {
      const auto& reference = static_cast<const CPdfReferenceObject&>(item);
      if (reference.GetObjectNumber() == 0 || reference.GetObjectNumber() > INT_MAX ||
          reference.GetGeneration() > INT_MAX) {
        return QPDFObjectHandle::newNull();
      }
      return m_qpdf.getObject(static_cast<int>(reference.GetObjectNumber()),
                              static_cast<int>(reference.GetGeneration()));
    }
    case ePdfItemArray: {
      const auto& array = static_cast<const CPdfArrayObject&>(item);
      QPDFObjectHandle result = QPDFObjectHandle::newArray();
      for (size_t i = 0; i < array.GetSize(); ++i) result.appendItem(ToQpdf(*array.GetItem(i), depth + 1));
      return result;
    }
    case ePdfItemDictionary: {
      QPDFObjectHandle result = QPDFObjectHandle::newDictionary();
      SetDictionaryEntries(result, static_cast<const CPdfDictionary&>(item), false, depth);
      return result;
    }
    case ePdfItemStream:
      // Streams exist only as objects of their own: a stream inside another
      // value becomes a new object, referred to from there.
      return NewStream(static_cast<const CPdfStreamObj&>(item));
    default:
      return QPDFObjectHandle::newNull();
  }
}

void CQpdfObjectDataBase::SetDictionaryEntries(QPDFObjectHandle target, const CPdfDictionary& entries,
                                               bool streamDictionary, unsigned int depth) {
  for (size_t i = 0; i < entries.GetSize(); ++i) {
    const std::string key = entries.GetKeyAt(i);
    if (streamDictionary && IsStreamDataEntry(key)) continue;
    target.replaceKey("/" + key, ToQpdf(*entries.GetItemAt(i), depth + 1));
  }
}

QPDFObjectHandle CQpdfObjectDataBase::NewStream(const CPdfStreamObj& stream) {
  // The library's streams hold decoded data: it is written unfiltered.
  QPDFObjectHandle result = m_qpdf.newStream(stream.GetDecodedBytes());
  SetDictionaryEntries(result.getDict(), *stream.GetStreamDictionary(), true, 0);
  return result;
}

// ------------------------------------------------------------------ commit

bool CQpdfObjectDataBase::Commit(std::string* error) {
  // Created objects first: entries that refer to them are written after
  // their values are in place.
  for (const bool created : {true, false}) {
    for (auto& entry : m_records) {
      if (entry.second->created != created) continue;
      try {
        if (!CommitRecord(*entry.second, error)) return false;
      } catch (const std::exception& e) {
        if (error != nullptr) *error = ObjectName(entry.first) + " could not be written: " + e.what();
        return false;
      }
    }
  }
  return true;
}

bool CQpdfObjectDataBase::CommitRecord(Record& record, std::string* error) {
  const CPdfItem* value = record.object.GetDirectValue();
  const CPdfItem* before = record.original.get();
  const bool same =
      !record.created && (value == nullptr ? before == nullptr : before != nullptr && value->IsEqual(*before));
  if (same) return true;
  QPDFObjectHandle target = m_qpdf.getObject(record.og);
  const auto* beforeDict = PdfItemCast<CPdfDictionary>(before);
  const auto* afterDict = PdfItemCast<CPdfDictionary>(value);
  const auto* beforeStream = PdfItemCast<CPdfStreamObj>(before);
  const auto* afterStream = PdfItemCast<CPdfStreamObj>(value);
  if (beforeDict != nullptr && afterDict != nullptr && target.isDictionary()) {
    WriteDictionary(target, *beforeDict, *afterDict, false, 0);
  } else if (beforeStream != nullptr && afterStream != nullptr && target.isStream()) {
    if (!WriteStream(target, record, *beforeStream, *afterStream, error)) return false;
  } else if (afterStream != nullptr) {
    if (record.unreadable) {
      if (error != nullptr) *error = ObjectName(record.og) + " is not replaced: " + record.unreadableReason;
      return false;
    }
    // qpdf holds streams only as objects of their own: the new stream is
    // made as one and then takes this object's number.
    const QPDFObjGen made = NewStream(*afterStream).getObjGen();
    m_qpdf.swapObjects(record.og, made);
  } else {
    m_qpdf.replaceObject(record.og, value != nullptr ? ToQpdf(*value, 0) : QPDFObjectHandle::newNull());
  }
  record.original.reset(value != nullptr ? value->Clone() : nullptr);
  record.created = false;
  m_bCommitted = true;
  return true;
}

void CQpdfObjectDataBase::WriteDictionary(QPDFObjectHandle target, const CPdfDictionary& before,
                                          const CPdfDictionary& after, bool streamDictionary, unsigned int depth) {
  for (size_t i = 0; i < after.GetSize(); ++i) {
    const std::string key = after.GetKeyAt(i);
    if (streamDictionary && IsStreamDataEntry(key)) continue;
    const CPdfItem* a = after.GetItemAt(i);
    const CPdfItem* b = before.GetDictionaryItem(key.c_str());
    if (b != nullptr && b->IsEqual(*a)) continue;
    QPDFObjectHandle current = target.getKey("/" + key);
    const auto* beforeDict = PdfItemCast<CPdfDictionary>(b);
    const auto* afterDict = PdfItemCast<CPdfDictionary>(a);
    if (beforeDict != nullptr && afterDict != nullptr && current.isDictionary() && !current.isIndirect() &&
        depth < kMaxBridgedNesting) {
      // A direct dictionary changed inside: only its changed entries are
      // written (a handle to a direct object shares it with its container).
      WriteDictionary(current, *beforeDict, *afterDict, false, depth + 1);
    } else {
      target.replaceKey("/" + key, ToQpdf(*a, depth + 1));
    }
  }
  for (size_t i = 0; i < before.GetSize(); ++i) {
    const std::string key = before.GetKeyAt(i);
    if (streamDictionary && IsStreamDataEntry(key)) continue;
    if (after.GetDictionaryItem(key.c_str()) == nullptr) target.removeKey("/" + key);
  }
}

bool CQpdfObjectDataBase::WriteStream(QPDFObjectHandle target, Record& record, const CPdfStreamObj& before,
                                      const CPdfStreamObj& after, std::string* error) {
  const bool dataChanged = before.GetDecodedBytes() != after.GetDecodedBytes() ||
                           !SameEncoding(*before.GetStreamDictionary(), *after.GetStreamDictionary());
  if (dataChanged && record.unreadable) {
    // The library never saw the old content: overwriting it would drop data.
    if (error != nullptr) *error = ObjectName(record.og) + " is not rewritten: " + record.unreadableReason;
    return false;
  }
  QPDFObjectHandle dictionary = target.getDict();
  WriteDictionary(dictionary, *before.GetStreamDictionary(), *after.GetStreamDictionary(), true, 0);
  if (dataChanged) {
    // Decoded data is written as it is: qpdf drops /Filter and
    // /DecodeParms and sets /Length; the other encoding entries go too.
    target.replaceStreamData(after.GetDecodedBytes(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    for (const char* entry : {"F", "FFilter", "FDecodeParms", "DL"}) dictionary.removeKey(std::string("/") + entry);
  }
  return true;
}

}  // namespace pdfxmp
