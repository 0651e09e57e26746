/*
 * Gives indirect objects ownership of their values and resolves chains of references to the value
 * at the end.
 */
#include "pdfxmp/host/pdf/PdfObjectDataBase.h"

CPdfIndirectObject::CPdfIndirectObject(unsigned int objectNumber, unsigned int generation)
    : m_objectNumber(objectNumber), m_generation(generation) {}

CPdfIndirectObject::~CPdfIndirectObject() = default;

void CPdfIndirectObject::SetDirectValue(CPdfItem* value) {
  // Resetting to the pointer already held would delete the value and keep a dangling pointer.
  if (value != m_pValue.get()) m_pValue.reset(value);
}

IPdfObjectDataBase::~IPdfObjectDataBase() = default;

CPdfItem* IPdfObjectDataBase::FollowReferences(IPdfObjectDataBase* db, CPdfItem* item) {
  if (db == nullptr) return nullptr;
  for (unsigned int followed = 0; item != nullptr; ++followed) {
    const auto* reference = PdfItemCast<CPdfReferenceObject>(item);
    if (reference == nullptr) return item;
    // Ends reference loops: a chain of exactly the limit still resolves, one reference more gives
    // null.
    if (followed == kMaxPdfReferenceChain) return nullptr;
    CPdfIndirectObject* record = db->GetObjectByReference(reference);
    item = record != nullptr ? record->GetDirectValue() : nullptr;
  }
  return nullptr;
}
