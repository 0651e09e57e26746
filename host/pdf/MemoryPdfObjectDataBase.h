// An object database held entirely in memory. Hosts and tests build whole
// documents with it: objects, references between them, a catalog, a trailer
// Info entry, and streams with decoded data (optionally marked with a
// /Filter).
//
// Example: a catalog with an XMP stream and an Info dictionary.
//
//   CMemoryPdfObjectDataBase db;
//   CPdfIndirectObject* catalog = db.AddCatalog();           // << /Type /Catalog >>
//   CPdfIndirectObject* xmp = db.AddObject(db.MakeStream(
//       nullptr, packetBytes, eStreamReadThroughContent));   // << /Length n >>
//   db.GetCatalogDictionary()->AddDictionaryItem("Metadata", db.GetReference(xmp));
//
//   auto* info = new CPdfDictionary;
//   info->AddDictionaryItem("Title", CPdfStringObject("A title"));
//   db.AddInfo(info);                                        // trailer /Info n 0 R
//
// A compressed-looking stream: put /Filter into its dictionary; the stream
// still holds the decoded bytes (no decoder runs here):
//
//   auto* dict = new CPdfDictionary;
//   dict->AddDictionaryItem("Filter", CPdfNamedObject("FlateDecode"));
//   db.AddObject(db.MakeStream(dict, packetBytes));
//
// Broken and looping references are built with plain reference items:
// CPdfReferenceObject(999, 0) names a missing object; an object whose value
// is db.GetReference(itself) loops. Both resolve to null.
#ifndef PDFXMP_HOST_MEMORYPDFOBJECTDATABASE_H
#define PDFXMP_HOST_MEMORYPDFOBJECTDATABASE_H

#include <map>
#include <memory>
#include <string>

#include "pdfxmp/host/pdf/PdfObjectDataBase.h"
#include "pdfxmp/host/pdf/PdfObjects.h"
#include "pdfxmp/pdfxmp_export.h"

// How a stream made by CMemoryPdfObjectDataBase::MakeStream hands out its
// content. Both paths give the same decoded bytes.
enum EStreamReadPath {
  // Held in memory: CPdfStreamBaseExp::getStreamContentData() has the bytes
  // (ReadContent works too).
  eStreamReadInMemory = 0,
  // Left in the document: only CPdfStreamObj::ReadContent delivers the
  // bytes; getStreamContentData() is empty.
  eStreamReadThroughContent = 1,
};

class PDFXMP_API CMemoryPdfObjectDataBase : public IPdfObjectDataBase {
 public:
  CMemoryPdfObjectDataBase();
  ~CMemoryPdfObjectDataBase() override;
  CMemoryPdfObjectDataBase(const CMemoryPdfObjectDataBase&) = delete;
  CMemoryPdfObjectDataBase& operator=(const CMemoryPdfObjectDataBase&) = delete;

  // IPdfObjectDataBase. Object numbers are handed out from 1 upwards.
  CPdfIndirectObject* NewObject() override;
  CPdfReferenceObject GetReference(const CPdfIndirectObject* record) override;
  CPdfIndirectObject* GetObjectByNumber(unsigned int objectNumber, unsigned int generation = 0) override;
  CPdfItem* GetDirectObject(CPdfItem* item) override;
  CPdfItem* Resolve(CPdfItem* item) override;
  CPdfIndirectObject* GetObjectByReference(const CPdfReferenceObject* reference) override;
  const CPdfReferenceObject* GetInfoReference() override;
  bool SetInfo(CPdfIndirectObject* record) override;
  CPdfIndirectObject* GetCatalog() override;

  // --- Builder ---

  // A new object (next number, generation 0) whose value is `value`, taken
  // over (may be null). Never null.
  CPdfIndirectObject* AddObject(CPdfItem* value);
  // A new stream belonging to this database, not yet attached to an object;
  // the caller owns it (usually hands it to AddObject). Takes over `dict`
  // (null makes an empty one). `decodedBytes` is the content; /Length is set
  // to its size unless the dictionary has a /Filter entry. `path` chooses how
  // readers get the bytes.
  CPdfStreamObj* MakeStream(CPdfDictionary* dict, const std::string& decodedBytes,
                            EStreamReadPath path = eStreamReadInMemory);
  // Makes `record` (of this database) the catalog; its value need not be a
  // dictionary. Null removes the catalog. False for a foreign record.
  bool SetCatalog(CPdfIndirectObject* record);
  // Adds `dict` (taken over; null makes << /Type /Catalog >>) as a new
  // object and makes it the catalog. Never null.
  CPdfIndirectObject* AddCatalog(CPdfDictionary* dict = nullptr);
  // Adds `dict` (taken over; null makes an empty one) as a new object and
  // makes it the trailer's Info entry. Never null.
  CPdfIndirectObject* AddInfo(CPdfDictionary* dict = nullptr);
  // Sets the trailer's Info reference as given, even when it names no
  // object (for broken documents). Null removes it.
  void SetInfoReference(const CPdfReferenceObject* reference);
  // The catalog's value as a dictionary, or null when there is no catalog or
  // its value is not a dictionary.
  CPdfDictionary* GetCatalogDictionary();
  // Number of records.
  size_t GetObjectCount() const { return m_objects.size(); }

 private:
  bool Owns(const CPdfIndirectObject* record) const;

  std::map<unsigned int, std::unique_ptr<CPdfIndirectObject>> m_objects;
  unsigned int m_nextNumber = 1;
  unsigned int m_catalogNumber = 0;  // 0: no catalog
  std::unique_ptr<CPdfReferenceObject> m_pInfoReference;
};

#endif
