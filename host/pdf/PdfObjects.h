// PDF object model: the direct objects of a PDF document (null, boolean,
// integer, real, string, name, array, dictionary, stream, reference).
//
// Ownership: every object has exactly one owner. A dictionary or an array
// owns its items, a stream owns its stream dictionary, and an indirect-object
// record (host/PdfObjectDataBase.h) owns its direct value. Items handed to an
// owner by pointer are taken over; items handed by reference are copied.
//
// Encryption belongs to the host's file layer: the objects here hold plain
// (decrypted) data, and Encrypt/Decrypt succeed without changing anything.
//
// Streams hold their decoded bytes. A /Filter entry in a stream dictionary
// names the filter the data carries in the file; no decoder or encoder runs
// here. Writing data into a stream (see CPdfStreamBaseExp) always leaves it
// unfiltered.
#ifndef PDFXMP_HOST_PDFOBJECTS_H
#define PDFXMP_HOST_PDFOBJECTS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pdfxmp/pdfxmp_export.h"
#include "pdfxmp/util/QueltStringStream.h"

class IPdfObjectDataBase;

// Kind codes of CPdfItem::GetKind(). The values are fixed: hosts and stored
// data compare against the numbers.
enum EPdfItemKind : uint32_t {
  ePdfItemNull = 0,
  ePdfItemBoolean = 1,
  ePdfItemInteger = 2,
  ePdfItemDictionary = 3,
  ePdfItemArray = 4,
  ePdfItemStream = 5,
  ePdfItemReference = 6,
  ePdfItemReal = 7,
  ePdfItemString = 8,
  ePdfItemName = 9,
};

// Base of all PDF objects. Only the classes of this header derive from it
// directly (its constructor is private), so the kind code always tells the
// concrete class: PdfItemCast relies on that. Not assignable through the base.
class PDFXMP_API CPdfItem {
 public:
  virtual ~CPdfItem();
  // No encryption here: both succeed (true) and change nothing.
  virtual bool Encrypt(unsigned int objectNumber, unsigned int generation);
  virtual bool Decrypt(unsigned int objectNumber, unsigned int generation);
  // Deep value comparison: same kind and same value. References compare by
  // object and generation number and are not followed. Dictionaries compare
  // as unordered maps. Streams compare dictionaries and decoded bytes.
  virtual bool IsEqual(const CPdfItem& other) const = 0;
  // A deep copy of this object; the caller owns it. Never null.
  virtual CPdfItem* Clone() const = 0;

  // The kind code (EPdfItemKind).
  uint32_t GetKind() const { return m_kind; }

  CPdfItem& operator=(const CPdfItem&) = delete;

 private:
  explicit CPdfItem(uint32_t kind) : m_kind(kind) {}
  CPdfItem(const CPdfItem&) = default;

  friend class CPdfNullObject;
  friend class CPdfBooleanObject;
  friend class CPdfIntegerObject;
  friend class CPdfRealObject;
  friend class CPdfStringObject;
  friend class CPdfNamedObject;
  friend class CPdfArrayObject;
  friend class CPdfDictionary;
  friend class CPdfStreamObj;
  friend class CPdfReferenceObject;

  uint32_t m_kind;
};

// `item` as a T when its kind is T's kind, otherwise null (also for null).
template <class T>
T* PdfItemCast(CPdfItem* item) {
  return item != nullptr && item->GetKind() == T::kKind ? static_cast<T*>(item) : nullptr;
}
template <class T>
const T* PdfItemCast(const CPdfItem* item) {
  return item != nullptr && item->GetKind() == T::kKind ? static_cast<const T*>(item) : nullptr;
}

// The null object.
class PDFXMP_API CPdfNullObject : public CPdfItem {
 public:
  static constexpr uint32_t kKind = ePdfItemNull;
  CPdfNullObject() : CPdfItem(kKind) {}
  CPdfNullObject(const CPdfNullObject&) = default;
  bool IsEqual(const CPdfItem& other) const override;
  CPdfNullObject* Clone() const override;
};

// A boolean.
class PDFXMP_API CPdfBooleanObject : public CPdfItem {
 public:
  static constexpr uint32_t kKind = ePdfItemBoolean;
  explicit CPdfBooleanObject(bool value = false) : CPdfItem(kKind), m_value(value) {}
  CPdfBooleanObject(const CPdfBooleanObject&) = default;
  bool IsEqual(const CPdfItem& other) const override;
  CPdfBooleanObject* Clone() const override;
  bool GetValue() const { return m_value; }
  void SetValue(bool value) { m_value = value; }

 private:
  bool m_value;
};

// An integer number.
class PDFXMP_API CPdfIntegerObject : public CPdfItem {
 public:
  static constexpr uint32_t kKind = ePdfItemInteger;
  explicit CPdfIntegerObject(int64_t value = 0) : CPdfItem(kKind), m_value(value) {}
  CPdfIntegerObject(const CPdfIntegerObject&) = default;
  bool IsEqual(const CPdfItem& other) const override;
  CPdfIntegerObject* Clone() const override;
  int64_t GetValue() const { return m_value; }
  void SetValue(int64_t value) { m_value = value; }

 private:
  int64_t m_value;
};

// A real number. Equality is exact (bitwise value comparison of doubles).
class PDFXMP_API CPdfRealObject : public CPdfItem {
 public:
  static constexpr uint32_t kKind = ePdfItemReal;
  explicit CPdfRealObject(double value = 0.0) : CPdfItem(kKind), m_value(value) {}
  CPdfRealObject(const CPdfRealObject&) = default;
  bool IsEqual(const CPdfItem& other) const override;
  CPdfRealObject* Clone() const override;
  double GetValue() const { return m_value; }
  void SetValue(double value) { m_value = value; }

 private:
  double m_value;
};

// A string: its raw bytes as stored in the document (PDFDocEncoding, UTF-16BE
// with FE FF, UTF-8 with EF BB BF, or binary). Writable in place: everyone
// holding this object sees the change. See host/UnicodeHelper.h for text.
class PDFXMP_API CPdfStringObject : public CPdfItem {
 public:
  static constexpr uint32_t kKind = ePdfItemString;
  CPdfStringObject() : CPdfItem(kKind) {}
  explicit CPdfStringObject(std::string bytes) : CPdfItem(kKind), m_value(std::move(bytes)) {}
  CPdfStringObject(const CPdfStringObject&) = default;
  bool IsEqual(const CPdfItem& other) const override;
  CPdfStringObject* Clone() const override;
  // The bytes; may contain NUL bytes.
  const std::string& GetValue() const { return m_value; }
  // Replaces the bytes.
  void SetValue(const std::string& bytes) { m_value = bytes; }

 private:
  std::string m_value;
};

// A name, held without its leading slash and with #xx escapes already
// decoded. A null text makes the empty name.
class PDFXMP_API CPdfNamedObject : public CPdfItem {
 public:
  static constexpr uint32_t kKind = ePdfItemName;
  explicit CPdfNamedObject(const char* name);
  CPdfNamedObject(const CPdfNamedObject&) = default;
  bool IsEqual(const CPdfItem& other) const override;
  CPdfNamedObject* Clone() const override;
  const std::string& GetName() const { return m_name; }

 private:
  std::string m_name;
};

// An indirect reference "num gen R". It is only a value: whether it points at
// anything is decided by a database (IPdfObjectDataBase), and a reference to
// a missing object stands for null.
class PDFXMP_API CPdfReferenceObject : public CPdfItem {
 public:
  static constexpr uint32_t kKind = ePdfItemReference;
  CPdfReferenceObject(unsigned int objectNumber, unsigned int generation)
      : CPdfItem(kKind), m_objectNumber(objectNumber), m_generation(generation) {}
  CPdfReferenceObject(const CPdfReferenceObject&) = default;
  CPdfReferenceObject& operator=(const CPdfReferenceObject& other);
  bool IsEqual(const CPdfItem& other) const override;
  CPdfReferenceObject* Clone() const override;
  unsigned int GetObjectNumber() const { return m_objectNumber; }
  unsigned int GetGeneration() const { return m_generation; }

 private:
  unsigned int m_objectNumber;
  unsigned int m_generation;
};

// An array; owns its elements, which are never null.
class PDFXMP_API CPdfArrayObject : public CPdfItem {
 public:
  static constexpr uint32_t kKind = ePdfItemArray;
  CPdfArrayObject() : CPdfItem(kKind) {}
  CPdfArrayObject(const CPdfArrayObject& other);  // deep copy
  CPdfArrayObject& operator=(const CPdfArrayObject& other);
  bool IsEqual(const CPdfItem& other) const override;
  CPdfArrayObject* Clone() const override;

  size_t GetSize() const { return m_items.size(); }
  // The element at `index`, or null past the end. The array keeps ownership.
  CPdfItem* GetItem(size_t index) const;
  // Appends a copy of `item`.
  void AddItem(const CPdfItem& item);
  // Appends `item` and takes it over; null is ignored (false).
  bool AddItem(CPdfItem* item);
  // Deletes the element at `index`; false past the end.
  bool RemoveItem(size_t index);

 private:
  std::vector<std::unique_ptr<CPdfItem>> m_items;
};

// A dictionary. Keys are name texts without the slash, compared byte for
// byte (case-sensitive). Entries keep the order in which their keys were
// first added; replacing a value keeps its position. Values are never null.
class PDFXMP_API CPdfDictionary : public CPdfItem {
 public:
  static constexpr uint32_t kKind = ePdfItemDictionary;
  CPdfDictionary() : CPdfItem(kKind) {}
  CPdfDictionary(const CPdfDictionary& other);  // deep copy
  CPdfDictionary& operator=(const CPdfDictionary& other);
  bool IsEqual(const CPdfItem& other) const override;
  CPdfDictionary* Clone() const override;

  // The value stored under `key` as it is (references are not followed),
  // or null when the key is absent or null. The dictionary keeps ownership;
  // the pointer stays valid until the entry is replaced or removed.
  CPdfItem* GetDictionaryItem(const char* key) const;
  // Stores a copy of `item` under `key`, replacing an existing value in
  // place. False (nothing changed) for a null key.
  bool AddDictionaryItem(const char* key, const CPdfItem& item);
  // Takes over `item` and stores it under `key`, replacing (and deleting) an
  // existing value in place; storing the value that is already there changes
  // nothing, and a value this dictionary holds under another key moves to
  // `key`. A null `item` removes the key. With a null key nothing is
  // stored, `item` is deleted and the result is false.
  bool AddDictionaryItem(const char* key, CPdfItem* item);
  // Deletes the entry; false when the key is absent or null.
  bool RemoveDictionaryItem(const char* key);

  // Enumeration in entry order. Past the end: null.
  size_t GetSize() const { return m_entries.size(); }
  const char* GetKeyAt(size_t index) const;
  CPdfItem* GetItemAt(size_t index) const;

 private:
  using Entry = std::pair<std::string, std::unique_ptr<CPdfItem>>;
  Entry* Find(const char* key);
  const Entry* Find(const char* key) const;

  std::vector<Entry> m_entries;
};

// Opaque attributes that image streams carry in the host's library. Nothing
// here reads them; they exist for the signatures that pass them.
struct CImage_atributes {};

// Decoded content of a stream: a byte block that may contain NUL bytes.
class PDFXMP_API CStreamContentData {
 public:
  CStreamContentData() = default;
  explicit CStreamContentData(std::string bytes) : m_bytes(std::move(bytes)) {}
  // Number of bytes.
  size_t getStreamSize() const { return m_bytes.size(); }
  // The first byte; valid (and pointing at a terminator) when empty too.
  // Valid until the stream's content changes.
  const char* getStream() const { return m_bytes.data(); }
  const std::string& getBytes() const { return m_bytes; }

 private:
  std::string m_bytes;
};

// Content kinds of CPdfStreamBaseExp::getContentKind().
enum EStreamContentKind : int {
  // Decoded content as read from the document.
  eStreamContentDecoded = 0,
  // Final decoded data set by a writer: it is the stream's content as it is
  // to be written, unfiltered.
  eStreamContentFinal = 1,
};

// Content part of a stream object (CPdfStreamObj derives from it): the stream
// dictionary, the decoded bytes and their state.
//
// Reading: when isInMemory() is true, getStreamContentData() has the decoded
// bytes; otherwise the content is left in the document and only
// CPdfStreamObj::ReadContent delivers it (getStreamContentData() is empty).
//
// Rewriting: resetStream(), setStreamData(bytes), updateStream(),
// setStreamContent(eStreamContentFinal). Afterwards the stream holds exactly
// `bytes`, in memory, without any filter entry, and /Length is their size.
class PDFXMP_API CPdfStreamBaseExp {
 public:
  // Whether the decoded content is held in memory.
  bool isInMemory() const { return m_bInMemory; }
  // Chooses where the content is held (how readers must fetch it); the
  // bytes themselves do not change.
  void setInMemory(bool inMemory) { m_bInMemory = inMemory; }
  // The content kind (EStreamContentKind).
  int getContentKind() const { return m_contentKind; }
  // The decoded content when it is held in memory, otherwise an empty
  // block. Valid until the content changes.
  const CStreamContentData& getStreamContentData() const;

  // Prepares a rewrite: drops the content and any pending data and removes
  // the filter entries (/Filter, /DecodeParms and their external-file forms
  // /F, /FFilter, /FDecodeParms, and /DL); /Length becomes 0.
  void resetStream();
  // Stores `bytes` as pending data; updateStream() makes it the content.
  void setStreamData(const std::string& bytes);
  void setStreamData(const char* bytes, size_t size);
  // The same, taking over `bytes` instead of copying them.
  void setStreamData(std::string&& bytes);
  // Makes the pending data (if any) the in-memory content, unfiltered:
  // removes the filter entries and sets /Length to the content's size.
  void updateStream();
  // Sets the content kind. Only eStreamContentDecoded and
  // eStreamContentFinal exist; other values change nothing (false).
  bool setStreamContent(int kind);

  // The stream dictionary; never null. The stream keeps ownership.
  CPdfDictionary* GetStreamDictionary() const { return m_pDict.get(); }
  // The decoded bytes wherever they are held.
  const std::string& GetDecodedBytes() const { return m_content.getBytes(); }

 protected:
  // Takes over `dict`; null makes an empty dictionary.
  explicit CPdfStreamBaseExp(CPdfDictionary* dict);
  CPdfStreamBaseExp(const CPdfStreamBaseExp& other);  // deep copy
  ~CPdfStreamBaseExp();
  CPdfStreamBaseExp& operator=(const CPdfStreamBaseExp&) = delete;

  // Replaces the decoded bytes (used when building a stream). Sets /Length
  // to their size unless the dictionary names a /Filter.
  void SetDecodedBytes(std::string bytes);

 private:
  void RemoveFilterEntries();
  void SetLengthEntry();

  std::unique_ptr<CPdfDictionary> m_pDict;
  CStreamContentData m_content;
  std::string m_pending;
  bool m_bHasPending = false;
  bool m_bInMemory = true;
  int m_contentKind = eStreamContentDecoded;
};

// Import state of a stream: whether its content was supplied by the caller
// (imported) rather than read from the document.
class PDFXMP_API CPdfStreamImportInfo {
 public:
  // Records the import state; `attributes` (may be null) are copied.
  void setStreamImportInfo(bool imported, const CImage_atributes* attributes);
  bool isStreamImported() const { return m_bImported; }
  // The stream's image attributes; never null, owned by the stream.
  CImage_atributes* getImageAtributes() { return &m_attributes; }

 protected:
  CPdfStreamImportInfo() = default;
  CPdfStreamImportInfo(const CPdfStreamImportInfo&) = default;
  ~CPdfStreamImportInfo() = default;

 private:
  bool m_bImported = false;
  CImage_atributes m_attributes;
};

// A stream object: dictionary and decoded content (CPdfStreamBaseExp), import
// state, and the database it belongs to (not owned; may be null).
class PDFXMP_API CPdfStreamObj : public CPdfItem, public CPdfStreamBaseExp, public CPdfStreamImportInfo {
 public:
  static constexpr uint32_t kKind = ePdfItemStream;
  // Takes over `dict` (null makes an empty one). The content is empty, in
  // memory, of kind eStreamContentDecoded.
  CPdfStreamObj(CPdfDictionary* dict, IPdfObjectDataBase* db);
  // The same with `decodedBytes` as content. When the dictionary names no
  // /Filter, /Length is set to their size; a filtered stream keeps the
  // /Length it was given (the size of its encoded form in the file).
  CPdfStreamObj(CPdfDictionary* dict, IPdfObjectDataBase* db, std::string decodedBytes);
  // Deep copy of dictionary and content; the copy refers to the same database.
  CPdfStreamObj(const CPdfStreamObj& other);
  ~CPdfStreamObj() override;
  bool IsEqual(const CPdfItem& other) const override;
  CPdfStreamObj* Clone() const override;

  // Writes the decoded bytes into `out`, wherever they are held. Non-zero on
  // success (also for empty content); 0 when `out` is null or the write
  // failed. `attributes` is not used and may be null.
  virtual int ReadContent(quelt_basic_stringstream<char>* out, CImage_atributes* attributes);

  IPdfObjectDataBase* GetDataBase() const { return m_pDataBase; }
  void SetDataBase(IPdfObjectDataBase* db) { m_pDataBase = db; }

 private:
  IPdfObjectDataBase* m_pDataBase;
};

#endif
