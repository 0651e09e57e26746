// Shared test support for the metadata helper tests: a recording host that
// keeps every finding the helper reports, and small builders for documents
// and packets.
//
// Typical use:
//
//   pdfxmp_test::TestDocument doc;
//   doc.SetMetadataStream(pdfxmp_test::WrapPacket(pdfxmp_test::kMinimalXmp));
//   pdfxmp_test::CRecordingHelper helper(&doc.db, doc.MetadataEntry(), ePDFA1b);
//   helper.Refuse(pdfxmp::ids::PDFA_LOG_MSG_Metadata_HasFilter);   // answer false
//   helper.LoadMetaData(doc.MetadataEntry());
//   EXPECT_EQ(helper.findings, (pdfxmp_test::Findings{
//       pdfxmp_test::Issue(2, ids::V_MetaObjectCorrect, ids::PDFA_LOG_MSG_WrongReference, {nullptr, nullptr})}));
//
// TRecordingHelper<Base> works over any class derived from
// CMetadataHelperBase (CMetadataHelperBaseEx included): it inherits Base's
// constructors.
#ifndef PDFXMP_TESTS_METADATA_TEST_SUPPORT_H
#define PDFXMP_TESTS_METADATA_TEST_SUPPORT_H

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/host/pdf/MemoryPdfObjectDataBase.h"
#include "pdfxmp/host/pdf/PdfObjects.h"
#include "pdfxmp/host/platform/qpal.h"

namespace pdfxmp_test {

// --- Findings ----------------------------------------------------------------

// One report as the helper made it. `args` has one slot per text position of
// the variant used (2 for _WriteIssue, 3 for _WriteIssue1, 4 for
// _WriteIssue2, 5 for _WriteIssue3); a null argument is std::nullopt, kept
// distinct from an empty text.
struct Finding {
  int severity = 0;
  std::wstring check;
  std::wstring message;
  std::vector<std::optional<std::wstring>> args;

  bool operator==(const Finding& o) const {
    return severity == o.severity && check == o.check && message == o.message && args == o.args;
  }
  bool operator!=(const Finding& o) const { return !(*this == o); }
};
using Findings = std::vector<Finding>;

inline std::string Narrow(const std::wstring& w) { return CQueltMBConv::Ut8Converter()->ToMB(w); }
inline std::wstring Widen(const std::string& utf8) { return CQueltMBConv::Ut8Converter()->ToWC(utf8); }

// gtest prints findings through this, so a failed comparison shows the whole
// recorded list readably.
inline void PrintTo(const Finding& f, std::ostream* os) {
  *os << "{" << f.severity << ", " << Narrow(f.check) << ", " << Narrow(f.message) << ", [";
  for (size_t i = 0; i < f.args.size(); ++i) {
    if (i) *os << ", ";
    if (f.args[i]) {
      *os << '"' << Narrow(*f.args[i]) << '"';
    } else {
      *os << "null";
    }
  }
  *os << "]}";
}
inline std::ostream& operator<<(std::ostream& os, const Finding& f) {
  PrintTo(f, &os);
  return os;
}

// An expected finding. `args` lists every text position of the variant,
// nullptr for a null position: {nullptr, nullptr} for _WriteIssue without
// arguments, {L"id", nullptr, nullptr} for _WriteIssue1 with one.
inline Finding Issue(int severity, const wchar_t* check, const wchar_t* message,
                     std::initializer_list<const wchar_t*> args) {
  Finding f;
  f.severity = severity;
  f.check = check;
  f.message = message;
  for (const wchar_t* a : args) {
    f.args.push_back(a ? std::optional<std::wstring>(a) : std::nullopt);
  }
  return f;
}

// --- Recording host --------------------------------------------------------------

// Records every report in `findings`, in order, and answers true unless the
// message id was refused with Refuse() (then false).
template <class Base>
class TRecordingHelper : public Base {
 public:
  using Base::Base;

  Findings findings;
  std::set<std::wstring> refused;

  // Answer false for every later report with this message id.
  void Refuse(const wchar_t* messageId) { refused.insert(messageId); }
  // Forget the findings recorded so far.
  void ClearFindings() { findings.clear(); }
  // The message ids of the findings, in order (for short assertions).
  std::vector<std::wstring> Messages() const {
    std::vector<std::wstring> out;
    for (const Finding& f : findings) out.push_back(f.message);
    return out;
  }

  bool _WriteIssue(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* a1,
                   const wchar_t* a2) override {
    return Record(severity, check, message, {a1, a2});
  }
  bool _WriteIssue1(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* a1, const wchar_t* a2,
                    const wchar_t* a3) override {
    return Record(severity, check, message, {a1, a2, a3});
  }
  bool _WriteIssue2(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* a1, const wchar_t* a2,
                    const wchar_t* a3, const wchar_t* a4) override {
    return Record(severity, check, message, {a1, a2, a3, a4});
  }
  bool _WriteIssue3(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* a1, const wchar_t* a2,
                    const wchar_t* a3, const wchar_t* a4, const wchar_t* a5) override {
    return Record(severity, check, message, {a1, a2, a3, a4, a5});
  }

 private:
  bool Record(int severity, const wchar_t* check, const wchar_t* message,
              std::initializer_list<const wchar_t*> args) {
    // Check and message ids are never null; record a marker rather than
    // crash so that the test that provokes it fails readably.
    findings.push_back(Issue(severity, check ? check : L"<null check>", message ? message : L"<null message>", args));
    return refused.count(findings.back().message) == 0;
  }
};

using CRecordingHelper = TRecordingHelper<CMetadataHelperBase>;

// --- Packets -----------------------------------------------------------------------

// A small packet body with one description per standard namespace.
inline const char kMinimalXmp[] =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
    "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">A title</rdf:li></rdf:Alt></dc:title>"
    "</rdf:Description>"
    "</rdf:RDF>"
    "</x:xmpmeta>";

// rdf:Description elements of the standard namespaces, and the property
// shapes inside them.
inline std::string Desc(const std::string& ns, const std::string& children) {
  return "<rdf:Description rdf:about=\"\" " + ns + ">" + children + "</rdf:Description>";
}
inline std::string DcDesc(const std::string& children) {
  return Desc("xmlns:dc=\"http://purl.org/dc/elements/1.1/\"", children);
}
inline std::string XmpDesc(const std::string& children) {
  return Desc("xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"", children);
}
inline std::string PdfDesc(const std::string& children) {
  return Desc("xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"", children);
}
inline std::string MMDesc(const std::string& children) {
  return Desc("xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\"", children);
}
inline std::string Elem(const std::string& name, const std::string& text) {
  return "<" + name + ">" + text + "</" + name + ">";
}
inline std::string LangAlt(const std::string& name, const std::string& text) {
  return "<" + name + "><rdf:Alt><rdf:li xml:lang=\"x-default\">" + text + "</rdf:li></rdf:Alt></" + name + ">";
}
inline std::string Creators(const std::vector<std::string>& items) {
  std::string s = "<dc:creator><rdf:Seq>";
  for (const std::string& i : items) s += "<rdf:li>" + i + "</rdf:li>";
  return s + "</rdf:Seq></dc:creator>";
}

// The xpacket header with the byte-order mark and the standard identifier.
inline std::string PacketHeader() {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>";
}

// The recommended padding: 20 lines of 100 spaces (2020 bytes, which holds a
// run of 91 spaces).
inline std::string PacketPadding() {
  std::string pad;
  for (int i = 0; i < 20; ++i) pad += std::string(100, ' ') + "\n";
  return pad;
}

// `xml` (the x:xmpmeta or rdf:RDF element, no declaration) wrapped in a
// header, padding and writable trailer that pass the wrapper checks without
// any report.
inline std::string WrapPacket(const std::string& xml) {
  return PacketHeader() + "\n" + xml + "\n" + PacketPadding() + "<?xpacket end=\"w\"?>";
}

// The x:xmpmeta element around an rdf:RDF element that holds
// `descriptions` (the rdf:Description elements), in the form WrapPacket
// takes.
inline std::string XmpMeta(const std::string& descriptions) {
  return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
         descriptions + "</rdf:RDF></x:xmpmeta>";
}

// The padding the regeneration writes: ten lines of 100 spaces, each ended
// by CR LF (1020 bytes).
inline std::string WrittenPadding() {
  std::string pad;
  for (int i = 0; i < 10; ++i) pad += std::string(100, ' ') + "\r\n";
  return pad;
}

// `xml` laid out as the regeneration writes a packet: the header with
// single quotes and the byte-order mark, `xml`, WrittenPadding() and the
// writable trailer.
inline std::string WrittenPacket(const std::string& xml) {
  return "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>" + xml + WrittenPadding() +
         "<?xpacket end='w'?>";
}

// An XML text parsed into a document (no wrapper checks); the document has no
// root element when `xml` is not well-formed.
inline std::unique_ptr<CQueltXmlDocument> ParseXml(const std::string& xml) {
  std::istringstream in(xml);
  return std::make_unique<CQueltXmlDocument>(in);
}

// The bytes of a file, empty when it cannot be read.
inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

#ifdef PDFXMP_TEST_DATA_DIR
// A packet extracted from a corpus file: tests/data/xmp/<id>.xmp.
inline std::string ReadXmpSample(const std::string& id) {
  return ReadFileBytes(std::string(PDFXMP_TEST_DATA_DIR) + "/xmp/" + id + ".xmp");
}
#endif

// --- Documents -----------------------------------------------------------------------

// A document in memory with a catalog; the metadata stream and the Info
// dictionary are added on demand.
struct TestDocument {
  CMemoryPdfObjectDataBase db;
  CPdfIndirectObject* catalog;

  TestDocument() : catalog(db.AddCatalog()) {}

  CPdfDictionary* Catalog() { return db.GetCatalogDictionary(); }

  // Adds a stream object holding `bytes` (decoded) and links it from the
  // catalog's /Metadata. With `filterName` the stream dictionary gets
  // /Filter /<filterName>. Returns the stream.
  CPdfStreamObj* SetMetadataStream(const std::string& bytes, EStreamReadPath path = eStreamReadInMemory,
                                   const char* filterName = nullptr) {
    auto* dict = new CPdfDictionary;
    dict->AddDictionaryItem("Type", CPdfNamedObject("Metadata"));
    dict->AddDictionaryItem("Subtype", CPdfNamedObject("XML"));
    if (filterName) dict->AddDictionaryItem("Filter", CPdfNamedObject(filterName));
    CPdfStreamObj* stream = db.MakeStream(dict, bytes, path);
    CPdfIndirectObject* record = db.AddObject(stream);
    Catalog()->AddDictionaryItem("Metadata", db.GetReference(record));
    return stream;
  }

  // Stores `item` (taken over) directly as the catalog's /Metadata value.
  void SetMetadataEntry(CPdfItem* item) { Catalog()->AddDictionaryItem("Metadata", item); }

  // The catalog's /Metadata entry as stored (a reference, usually), or null.
  CPdfItem* MetadataEntry() { return Catalog() ? Catalog()->GetDictionaryItem("Metadata") : nullptr; }

  // The Info dictionary, created (and registered in the trailer) on first use.
  CPdfDictionary* Info() {
    if (CPdfIndirectObject* rec = db.GetObjectByReference(db.GetInfoReference())) {
      if (auto* d = PdfItemCast<CPdfDictionary>(rec->GetDirectValue())) return d;
    }
    return PdfItemCast<CPdfDictionary>(db.AddInfo()->GetDirectValue());
  }
  // Sets Info /key to a string holding `bytes`.
  void SetInfoString(const char* key, const std::string& bytes) {
    Info()->AddDictionaryItem(key, CPdfStringObject(bytes));
  }
};

// --- Fixed clock and identifiers ---------------------------------------------------

// The document identifier made from the UUID bytes of UseFixedClockAndUuids.
inline const wchar_t kFixedUuid[] = L"uuid:A0A1A2A3-A4A5-A6A7-A8A9-AAABACADAEAF";

// Makes the platform clock answer 2024-06-01 12:34:56.789 (UTC) and every
// new UUID the bytes A0 to AF, until RestoreClockAndUuids is called.
inline void UseFixedClockAndUuids() {
  pdfxmp::SetTimeProvider([](_SYSTEMTIME* st) { *st = _SYSTEMTIME{2024, 6, 6, 1, 12, 34, 56, 789}; });
  pdfxmp::SetUuidProvider([](unsigned char(&b)[16]) {
    for (int i = 0; i < 16; ++i) b[i] = static_cast<unsigned char>(0xA0 + i);
  });
}

// Gives the platform clock and the UUIDs back to the system.
inline void RestoreClockAndUuids() {
  pdfxmp::SetTimeProvider(nullptr);
  pdfxmp::SetUuidProvider(nullptr);
}

// Sets an environment variable for the lifetime of the object and restores
// its earlier state afterwards (used to point the resources directory
// elsewhere).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = std::string(old);
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (m_old) {
      setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
      unsetenv(m_name.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

}  // namespace pdfxmp_test

#endif
