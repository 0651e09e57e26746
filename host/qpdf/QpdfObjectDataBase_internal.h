// The object database of a document opened with qpdf, as the metadata
// library sees it (IPdfObjectDataBase).
//
// Objects are brought over from qpdf when they are first reached (the
// catalog, the trailer's Info, whatever a reference leads to), never the
// whole file. Each bridged object keeps a copy of its value as it was
// brought over; Commit compares the two and writes into the QPDF object only
// what differs, key by key, so that everything the library did not touch
// keeps qpdf's own form (real numbers as written, encodings of untouched
// streams, direct or indirect values).
//
// qpdf's view is kept honest: a dictionary entry whose value is null, or a
// reference to a missing or null object, is absent; an object number whose
// object is missing or null has no record.
#ifndef PDFXMP_HOST_QPDF_QPDFOBJECTDATABASE_INTERNAL_H
#define PDFXMP_HOST_QPDF_QPDFOBJECTDATABASE_INTERNAL_H

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "pdfxmp/host/pdf/PdfObjectDataBase.h"
#include "pdfxmp/host/pdf/PdfObjects.h"

namespace pdfxmp {

// Largest decoded stream that is brought over. Metadata packets are a few
// kilobytes; the bound keeps a compressed bomb or a huge image that the
// library happens to reach from taking all memory. A larger stream is
// bridged without content and marked unreadable.
constexpr size_t kMaxBridgedStreamBytes = size_t{64} << 20;

// Deepest nesting of direct arrays and dictionaries that is brought over;
// deeper values become null. qpdf's parser stops well before this.
constexpr unsigned int kMaxBridgedNesting = 256;

// Where the "%PDF-" header may start: readers accept it within the first
// kilobyte of a file.
constexpr size_t kHeaderSearchBytes = 1024;

// Most form fields visited when looking for a signature field; the bound
// keeps a huge field tree from taking long. A larger tree counts as signed.
constexpr size_t kMaxVisitedFields = 100000;

class CQpdfObjectDataBase : public IPdfObjectDataBase {
 public:
  // Works on `qpdf`, which must outlive the database and have a file
  // loaded. `maxStreamBytes` bounds the decoded size of bridged streams.
  explicit CQpdfObjectDataBase(QPDF& qpdf, size_t maxStreamBytes = kMaxBridgedStreamBytes);
  ~CQpdfObjectDataBase() override;
  CQpdfObjectDataBase(const CQpdfObjectDataBase&) = delete;
  CQpdfObjectDataBase& operator=(const CQpdfObjectDataBase&) = delete;

  // IPdfObjectDataBase. None of them throws; a qpdf failure while reading an
  // object makes that object missing.
  CPdfIndirectObject* NewObject() override;
  CPdfReferenceObject GetReference(const CPdfIndirectObject* record) override;
  CPdfIndirectObject* GetObjectByNumber(unsigned int objectNumber, unsigned int generation = 0) override;
  CPdfItem* GetDirectObject(CPdfItem* item) override;
  CPdfItem* Resolve(CPdfItem* item) override;
  CPdfIndirectObject* GetObjectByReference(const CPdfReferenceObject* reference) override;
  const CPdfReferenceObject* GetInfoReference() override;
  bool SetInfo(CPdfIndirectObject* record) override;
  CPdfIndirectObject* GetCatalog() override;

  // Whether anything was created or differs from what was brought over (or
  // did so before the last Commit).
  bool HasChanges() const;
  // Writes every difference into the QPDF object. False with a one-line
  // reason in *error when a stream whose content could not be read was
  // given new content (writing it would drop data nobody saw) or when qpdf
  // refuses a change; what was written before stays written. Afterwards the
  // current values count as brought over.
  bool Commit(std::string* error);
  // Number of records brought over or created.
  size_t GetRecordCount() const { return m_records.size(); }
  // Whether the stream of that object was too large or could not be
  // decoded, so that it was brought over without content.
  bool IsUnreadableStream(unsigned int objectNumber, unsigned int generation = 0) const;
  // Why the stream of that object is brought over without content, as a
  // phrase ("its decoded data is larger than the limit of 64 MiB (67108864
  // bytes)", "its stream data cannot be decoded", "its stream data cannot
  // be decoded: its filter is not supported"); the object is brought over
  // first if it was not yet. Empty when its content was read or it is not
  // a stream object that can be brought over.
  std::string UnreadableStreamReason(unsigned int objectNumber, unsigned int generation = 0);

 private:
  struct Record;

  Record* Bridge(QPDFObjGen og);
  Record* Find(const CPdfIndirectObject* record) const;
  // The indirect object behind a trailer entry, made indirect first when the
  // trailer holds it directly; null handle when absent.
  QPDFObjectHandle TrailerObject(const char* key);

  CPdfItem* ToItem(QPDFObjectHandle object, unsigned int depth);
  CPdfDictionary* ToDictionary(QPDFObjectHandle dictionary, unsigned int depth);
  CPdfStreamObj* ToStream(QPDFObjectHandle stream, Record& record);
  QPDFObjectHandle ToQpdf(const CPdfItem& item, unsigned int depth);
  void SetDictionaryEntries(QPDFObjectHandle target, const CPdfDictionary& entries, bool streamDictionary,
                            unsigned int depth);
  QPDFObjectHandle NewStream(const CPdfStreamObj& stream);

  bool CommitRecord(Record& record, std::string* error);
  void WriteDictionary(QPDFObjectHandle target, const CPdfDictionary& before, const CPdfDictionary& after,
                       bool streamDictionary, unsigned int depth);
  bool WriteStream(QPDFObjectHandle target, Record& record, const CPdfStreamObj& before, const CPdfStreamObj& after,
                   std::string* error);

  QPDF& m_qpdf;
  size_t m_maxStreamBytes;
  std::map<QPDFObjGen, std::unique_ptr<Record>> m_records;
  std::unique_ptr<CPdfReferenceObject> m_pInfoReference;
  bool m_bInfoRead = false;
  // Something was created or changed and committed already.
  bool m_bCommitted = false;
  // The trailer's Info entry was set or removed.
  bool m_bInfoChanged = false;
};

}  // namespace pdfxmp

#endif
