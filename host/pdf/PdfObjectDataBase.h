// The object database of one PDF document, as the metadata code sees it:
// indirect-object records, references between them, the trailer's Info entry
// and the catalog. CMemoryPdfObjectDataBase (host/MemoryPdfObjectDataBase.h)
// is the implementation that lives in memory.
#ifndef PDFXMP_HOST_PDFOBJECTDATABASE_H
#define PDFXMP_HOST_PDFOBJECTDATABASE_H

#include <memory>

#include "pdfxmp/host/pdf/PdfObjects.h"
#include "pdfxmp/pdfxmp_export.h"

// Longest chain of references that resolving follows (a reference whose
// object's value is again a reference, and so on). Real documents use one
// step; the bound stops cycles (an object referring to itself, or a loop of
// objects) from hanging the resolver. A longer chain resolves to null.
constexpr unsigned int kMaxPdfReferenceChain = 32;

// An indirect object "num gen obj ... endobj": its numbers and its direct
// value. The record owns the value; the database owns the record.
class PDFXMP_API CPdfIndirectObject {
 public:
  // A record without a value.
  CPdfIndirectObject(unsigned int objectNumber, unsigned int generation);
  ~CPdfIndirectObject();
  CPdfIndirectObject(const CPdfIndirectObject&) = delete;
  CPdfIndirectObject& operator=(const CPdfIndirectObject&) = delete;

  unsigned int GetObjectNumber() const { return m_objectNumber; }
  unsigned int GetGeneration() const { return m_generation; }
  // The direct value, or null when none was set. The record keeps ownership.
  CPdfItem* GetDirectValue() const { return m_pValue.get(); }
  // Takes over `value` (may be null) and deletes the previous value, unless
  // it is the same object.
  void SetDirectValue(CPdfItem* value);

 private:
  unsigned int m_objectNumber;
  unsigned int m_generation;
  std::unique_ptr<CPdfItem> m_pValue;
};

// The document's object database. Records and their values belong to the
// database; pointers to them stay valid as long as the database (and, for
// values, until the record's value is replaced). Every operation accepts
// null arguments and then returns null or false.
class PDFXMP_API IPdfObjectDataBase {
 public:
  // Creates a record with a new object number, generation 0 and no value.
  // Null when the database cannot create objects.
  virtual CPdfIndirectObject* NewObject() = 0;
  // A reference item to `record` (0 0 R, which resolves to null, for null).
  virtual CPdfReferenceObject GetReference(const CPdfIndirectObject* record) = 0;
  // The record with that object and generation number, or null.
  virtual CPdfIndirectObject* GetObjectByNumber(unsigned int objectNumber, unsigned int generation = 0) = 0;
  // The object `item` stands for: `item` itself unless it is a reference;
  // a reference is followed to its record's value, through further
  // references up to kMaxPdfReferenceChain of them. Null for a null item, a
  // reference to a missing object or to a record without value, and a chain
  // that is too long or loops.
  virtual CPdfItem* GetDirectObject(CPdfItem* item) = 0;
  // The object `item` refers to; the same rules as GetDirectObject.
  virtual CPdfItem* Resolve(CPdfItem* item) = 0;
  // The record a reference points at, or null when it is missing.
  virtual CPdfIndirectObject* GetObjectByReference(const CPdfReferenceObject* reference) = 0;
  // The trailer's Info reference, or null when the trailer has none. The
  // database keeps ownership; valid until the Info entry changes.
  virtual const CPdfReferenceObject* GetInfoReference() = 0;
  // Makes `record`, which must belong to this database, the trailer's Info
  // entry. Null removes the entry. False (nothing changed) for a foreign record.
  virtual bool SetInfo(CPdfIndirectObject* record) = 0;
  // The catalog's record, or null when the document has none.
  virtual CPdfIndirectObject* GetCatalog() = 0;

  // Declared after the operations so that they keep the first nine slots.
  virtual ~IPdfObjectDataBase();

  // The rule of GetDirectObject for implementations: `item` itself unless
  // it is a reference; references are followed through `db`'s records up to
  // kMaxPdfReferenceChain of them. Null for a null item, a missing record or
  // value, and a chain that is too long or loops.
  static CPdfItem* FollowReferences(IPdfObjectDataBase* db, CPdfItem* item);
};

#endif
