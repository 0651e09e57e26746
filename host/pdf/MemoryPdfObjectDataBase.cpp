/*
 * Keeps a document's objects in a map from object number to an owned record, with the catalog held
 * as a number and the Info entry as a reference. Builder calls go through NewObject for a record
 * and then attach a value or a role to it. Lookups turn a reference back into a record by number
 * and generation, and values are reached by following references through those same lookups.
 * Records are not erased before the database goes, so their pointers stay usable until then.
 */
#include "pdfxmp/host/pdf/MemoryPdfObjectDataBase.h"

CMemoryPdfObjectDataBase::CMemoryPdfObjectDataBase() = default;

CMemoryPdfObjectDataBase::~CMemoryPdfObjectDataBase() = default;

// ------------------------------------------------------ IPdfObjectDataBase

CPdfIndirectObject* CMemoryPdfObjectDataBase::NewObject() {
  // Object numbers are unsigned int: memory runs out long before they do.
  const unsigned int number = m_nextNumber++;
  auto record = std::make_unique<CPdfIndirectObject>(number, 0);
  CPdfIndirectObject* result = record.get();
  // The map owns the record through a pointer, so the address returned stays the same as the map
  // grows.
  m_objects[number] = std::move(record);
  return result;
}

CPdfReferenceObject CMemoryPdfObjectDataBase::GetReference(const CPdfIndirectObject* record) {
  // Numbering starts at 1, so 0 0 matches no record and resolves to null.
  if (record == nullptr) return CPdfReferenceObject(0, 0);
  return CPdfReferenceObject(record->GetObjectNumber(), record->GetGeneration());
}

CPdfIndirectObject* CMemoryPdfObjectDataBase::GetObjectByNumber(unsigned int objectNumber, unsigned int generation) {
  const auto it = m_objects.find(objectNumber);
  // Records are created with generation 0, so a reference such as 5 1 R finds nothing even when
  // object 5 exists.
  if (it == m_objects.end() || it->second->GetGeneration() != generation) return nullptr;
  return it->second.get();
}

CPdfItem* CMemoryPdfObjectDataBase::GetDirectObject(CPdfItem* item) { return FollowReferences(this, item); }

CPdfItem* CMemoryPdfObjectDataBase::Resolve(CPdfItem* item) { return GetDirectObject(item); }

CPdfIndirectObject* CMemoryPdfObjectDataBase::GetObjectByReference(const CPdfReferenceObject* reference) {
  if (reference == nullptr) return nullptr;
  return GetObjectByNumber(reference->GetObjectNumber(), reference->GetGeneration());
}

const CPdfReferenceObject* CMemoryPdfObjectDataBase::GetInfoReference() { return m_pInfoReference.get(); }

bool CMemoryPdfObjectDataBase::SetInfo(CPdfIndirectObject* record) {
  if (record == nullptr) {
    m_pInfoReference.reset();
    return true;
  }
  // A refused record leaves the previous Info entry in place.
  if (!Owns(record)) return false;
  m_pInfoReference = std::make_unique<CPdfReferenceObject>(GetReference(record));
  return true;
}

CPdfIndirectObject* CMemoryPdfObjectDataBase::GetCatalog() {
  // With no catalog the number is 0, which is not in the map, so the lookup gives null.
  const auto it = m_objects.find(m_catalogNumber);
  return it != m_objects.end() ? it->second.get() : nullptr;
}

// ----------------------------------------------------------------- builder

CPdfIndirectObject* CMemoryPdfObjectDataBase::AddObject(CPdfItem* value) {
  CPdfIndirectObject* record = NewObject();
  record->SetDirectValue(value);
  return record;
}

CPdfStreamObj* CMemoryPdfObjectDataBase::MakeStream(CPdfDictionary* dict, const std::string& decodedBytes,
                                                    EStreamReadPath path) {
  auto* stream = new CPdfStreamObj(dict, this, decodedBytes);
  stream->setInMemory(path == eStreamReadInMemory);
  return stream;
}

bool CMemoryPdfObjectDataBase::SetCatalog(CPdfIndirectObject* record) {
  if (record == nullptr) {
    m_catalogNumber = 0;
    return true;
  }
  if (!Owns(record)) return false;
  m_catalogNumber = record->GetObjectNumber();
  return true;
}

CPdfIndirectObject* CMemoryPdfObjectDataBase::AddCatalog(CPdfDictionary* dict) {
  if (dict == nullptr) {
    dict = new CPdfDictionary;
    dict->AddDictionaryItem("Type", CPdfNamedObject("Catalog"));
  }
  CPdfIndirectObject* record = AddObject(dict);
  // An earlier catalog stays in the map as an ordinary object.
  SetCatalog(record);
  return record;
}

CPdfIndirectObject* CMemoryPdfObjectDataBase::AddInfo(CPdfDictionary* dict) {
  CPdfIndirectObject* record = AddObject(dict != nullptr ? dict : new CPdfDictionary);
  SetInfo(record);
  return record;
}

void CMemoryPdfObjectDataBase::SetInfoReference(const CPdfReferenceObject* reference) {
  // The copy is made before the old reference is deleted, so passing the pointer from
  // GetInfoReference works.
  m_pInfoReference.reset(reference != nullptr ? new CPdfReferenceObject(*reference) : nullptr);
}

CPdfDictionary* CMemoryPdfObjectDataBase::GetCatalogDictionary() {
  CPdfIndirectObject* catalog = GetCatalog();
  return catalog != nullptr ? PdfItemCast<CPdfDictionary>(catalog->GetDirectValue()) : nullptr;
}

// Compares addresses because another database can have a record with the same number. The record
// must not be null; callers test that first.
bool CMemoryPdfObjectDataBase::Owns(const CPdfIndirectObject* record) const {
  const auto it = m_objects.find(record->GetObjectNumber());
  return it != m_objects.end() && it->second.get() == record;
}
