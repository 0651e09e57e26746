// Test support for the host over qpdf: the corpus and its manifest, a
// temporary folder, small PDF files built with qpdf, `qpdf --check`, and a
// comparison of two documents along their object graphs.
#ifndef PDFXMP_TESTS_QPDF_TEST_SUPPORT_H
#define PDFXMP_TESTS_QPDF_TEST_SUPPORT_H

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QPDFXRefEntry.hh>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qpdf_test {

// --- Corpus ------------------------------------------------------------------------

inline std::string CorpusDir() { return PDFXMP_CORPUS_DIR; }

inline bool HaveCorpus() {
  struct stat st;
  return stat((CorpusDir() + "/manifest.tsv").c_str(), &st) == 0;
}

// One row of the corpus manifest.
struct CorpusFile {
  std::string id;
  std::string path;  // full path of the PDF
  std::string flavour;
  std::string expected;
  bool hasMetadata = false;
  bool filtered = false;
  size_t packetBytes = 0;
};

inline std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

// Every row of manifest.tsv; empty when the corpus is absent.
inline std::vector<CorpusFile> ReadManifest() {
  std::vector<CorpusFile> files;
  std::ifstream in(CorpusDir() + "/manifest.tsv");
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    const std::vector<std::string> f = SplitTabs(line);
    if (f.size() < 12) continue;
    CorpusFile file;
    file.id = f[0];
    file.path = CorpusDir() + "/pdf/" + f[1] + "/" + f[2];
    file.flavour = f[3];
    file.expected = f[7];
    file.hasMetadata = f[9] == "y";
    file.filtered = f[10] == "y";
    file.packetBytes = static_cast<size_t>(std::stoul(f[11]));
    files.push_back(file);
  }
  return files;
}

// The manifest row with that id; an empty path when there is none.
inline CorpusFile CorpusEntry(const std::string& id) {
  for (const CorpusFile& f : ReadManifest()) {
    if (f.id == id) return f;
  }
  return CorpusFile();
}

// --- Files -------------------------------------------------------------------------

// A temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = ::testing::TempDir() + "qpdfhostXXXXXX";
    if (mkdtemp(&pattern[0]) != nullptr) m_path = pattern;
  }
  ~TempDir() {
    if (!m_path.empty()) std::system(("rm -rf '" + m_path + "'").c_str());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The bytes of a qpdf buffer.
inline std::string Bytes(const std::shared_ptr<Buffer>& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// The file at `path` read with qpdf, warnings kept quiet.
inline std::unique_ptr<QPDF> Load(const std::string& path, const std::string& password = "") {
  auto qpdf = std::make_unique<QPDF>();
  qpdf->setSuppressWarnings(true);
  qpdf->processFile(path.c_str(), password.c_str());
  return qpdf;
}

// Number of objects that sit in object streams.
inline size_t CompressedObjects(QPDF& qpdf) {
  size_t count = 0;
  for (const auto& entry : qpdf.getXRefTable()) count += entry.second.getType() == 2 ? 1 : 0;
  return count;
}

// The text of a PDF file whose objects 1, 2, ... are `objects` (what goes
// between "n 0 obj" and "endobj"), with a correct cross-reference table and a
// trailer holding `trailer` (the entries, without << >>) and /Size.
inline std::string PdfText(const std::vector<std::string>& objects, const std::string& trailer = "/Root 1 0 R") {
  std::string text = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(text.size());
    text += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = text.size();
  text += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    text += line;
  }
  text += "trailer\n<< " + trailer + " /Size " + std::to_string(objects.size() + 1) + " >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  return text;
}

// `pdf` with an incremental update appended: the objects of `objects`
// (number, what goes between "n 0 obj" and "endobj") written anew, a
// cross-reference table for them, and a trailer holding `trailer` and /Prev,
// the offset after the last "startxref" of `pdf`.
inline std::string AppendUpdate(const std::string& pdf, const std::vector<std::pair<int, std::string>>& objects,
                                const std::string& trailer) {
  const size_t at = pdf.rfind("startxref");
  const std::string prev = at == std::string::npos ? "0" : std::to_string(std::stoul(pdf.substr(at + 9)));
  std::string text = pdf;
  std::string table = "xref\n0 1\n0000000000 65535 f \n";
  for (const auto& object : objects) {
    char line[64];
    std::snprintf(line, sizeof line, "%d 1\n%010zu 00000 n \n", object.first, text.size());
    table += line;
    text += std::to_string(object.first) + " 0 obj\n" + object.second + "\nendobj\n";
  }
  const size_t xref = text.size();
  return text + table + "trailer\n<< " + trailer + " /Prev " + prev + " >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
}

// Saves `qpdf` to `path` with stable identifiers; `configure` may change the
// writer's settings first.
inline void WritePdf(QPDF& qpdf, const std::string& path, const std::function<void(QPDFWriter&)>& configure = {}) {
  QPDFWriter writer(qpdf, path.c_str());
  writer.setStaticID(true);
  if (configure) configure(writer);
  writer.write();
}

// An empty document (catalog and an empty page tree), warnings kept quiet.
inline std::unique_ptr<QPDF> NewPdf() {
  auto qpdf = std::make_unique<QPDF>();
  qpdf->setSuppressWarnings(true);
  qpdf->emptyPDF();
  return qpdf;
}

// `bytes` compressed with Flate.
inline std::string Deflate(const std::string& bytes) {
  Pl_Buffer buffer("deflated");
  Pl_Flate flate("deflate", &buffer, Pl_Flate::a_deflate);
  flate.write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  flate.finish();
  std::unique_ptr<Buffer> out(buffer.getBuffer());
  return std::string(reinterpret_cast<const char*>(out->getBuffer()), out->getSize());
}

// `bytes` in ASCIIHexDecode form.
inline std::string HexEncode(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out + ">";
}

// A metadata stream (/Type /Metadata /Subtype /XML) holding `encoded` with
// the filter `filter` (null for none), linked from the catalog.
inline QPDFObjectHandle AddMetadata(QPDF& qpdf, const std::string& encoded,
                                    QPDFObjectHandle filter = QPDFObjectHandle::newNull()) {
  QPDFObjectHandle stream = qpdf.newStream();
  stream.replaceStreamData(encoded, filter, QPDFObjectHandle::newNull());
  stream.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
  stream.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
  // qpdf would write a metadata stream decoded otherwise.
  stream.setFilterOnWrite(false);
  qpdf.getRoot().replaceKey("/Metadata", stream);
  return stream;
}

// Exit status of `qpdf --check path` (0 no problem, 2 errors, 3 warnings);
// -1 when the program did not run to its end.
inline int QpdfCheck(const std::string& path) {
  const std::string command = "'" PDFXMP_QPDF_PROGRAM "' --check '" + path + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// --- Object graph comparison -----------------------------------------------------

// What may differ between a document and its rewrite after a metadata fix:
// the Info entries the library writes, the catalog's /Metadata stream (its
// data and encoding), and PieceInfo /LastModified.
struct AllowedChanges {
  std::set<std::string> infoKeys{"Title",   "Author",   "Subject",      "Keywords",
                                 "Creator", "Producer", "CreationDate", "ModDate"};
};

// Compares `before` and `after` along their object graphs, starting at the
// trailer's /Root and /Info. Objects are matched by where they are reached,
// so renumbering is allowed, but the match must be one to one (an object
// shared in one is shared in the other). Returns every difference outside
// the allowed changes, one line each, with its path.
class GraphComparison {
 public:
  GraphComparison(QPDF& before, QPDF& after, AllowedChanges allowed = AllowedChanges())
      : m_before(before), m_after(after), m_allowed(std::move(allowed)) {}

  std::vector<std::string> Differences() {
    QPDFObjectHandle b = m_before.getTrailer();
    QPDFObjectHandle a = m_after.getTrailer();
    QPDFObjectHandle info = b.getKey("/Info");
    if (info.isIndirect()) m_infoObject = info.getObjGen();
    QPDFObjectHandle root = b.getKey("/Root");
    QPDFObjectHandle metadata = root.getKey("/Metadata");
    if (metadata.isIndirect()) m_metadataObject = metadata.getObjGen();
    Compare(root, a.getKey("/Root"), "/Root", Rule::kCatalog);
    if (!info.isNull()) Compare(info, a.getKey("/Info"), "/Info", Rule::kInfo);
    return m_differences;
  }
  // Number of objects of `before` reached and matched.
  size_t MatchedObjects() const { return m_map.size(); }

 private:
  enum class Rule { kPlain, kCatalog, kInfo, kMetadata, kPieceInfo };

  void Differ(const std::string& path, const std::string& what) { m_differences.push_back(path + ": " + what); }

  void Compare(QPDFObjectHandle b, QPDFObjectHandle a, const std::string& path, Rule rule) {
    if (b.isIndirect()) {
      if (b.getObjGen() == m_infoObject) rule = Rule::kInfo;
      if (b.getObjGen() == m_metadataObject) rule = Rule::kMetadata;
      if (!a.isIndirect()) return Differ(path, "indirect object became direct");
      const auto known = m_map.find(b.getObjGen());
      if (known != m_map.end()) {
        if (known->second != a.getObjGen()) Differ(path, "reached object is another one than before");
        return;
      }
      if (!m_reverse.insert(a.getObjGen()).second) return Differ(path, "two objects became one");
      m_map[b.getObjGen()] = a.getObjGen();
    } else if (a.isIndirect()) {
      return Differ(path, "direct object became indirect");
    }
    if (b.getTypeCode() != a.getTypeCode()) {
      return Differ(path, std::string("type ") + b.getTypeName() + " became " + a.getTypeName());
    }
    if (b.isArray()) {
      if (b.getArrayNItems() != a.getArrayNItems()) return Differ(path, "array size changed");
      for (int i = 0; i < b.getArrayNItems(); ++i) {
        Compare(b.getArrayItem(i), a.getArrayItem(i), path + "[" + std::to_string(i) + "]", Rule::kPlain);
      }
    } else if (b.isDictionary()) {
      CompareDictionary(b, a, path, rule, false);
    } else if (b.isStream()) {
      CompareDictionary(b.getDict(), a.getDict(), path, rule, true);
      if (rule != Rule::kMetadata && Bytes(b.getRawStreamData()) != Bytes(a.getRawStreamData())) {
        Differ(path, "stream data");
      }
    } else if (ScalarText(b) != ScalarText(a)) {
      Differ(path, ScalarText(b) + " became " + ScalarText(a));
    }
  }

  static std::string ScalarText(QPDFObjectHandle o) {
    // Strings by their bytes (encrypted files encrypt them differently),
    // everything else as qpdf writes it.
    return o.isString() ? "(" + o.getStringValue() + ")" : o.unparse();
  }

  bool Skipped(Rule rule, const std::string& key, bool stream) const {
    if (stream && key == "/Length") return true;
    switch (rule) {
      case Rule::kCatalog:
        return key == "/Metadata";
      case Rule::kInfo:
        return m_allowed.infoKeys.count(key.substr(1)) != 0;
      case Rule::kMetadata:
        return key == "/Filter" || key == "/DecodeParms";
      case Rule::kPieceInfo:
        return key == "/LastModified";
      default:
        return false;
    }
  }

  void CompareDictionary(QPDFObjectHandle b, QPDFObjectHandle a, const std::string& path, Rule rule, bool stream) {
    std::set<std::string> keys;
    for (const std::string& k : b.getKeys()) {
      if (!b.getKey(k).isNull()) keys.insert(k);
    }
    for (const std::string& k : a.getKeys()) {
      if (!a.getKey(k).isNull()) keys.insert(k);
    }
    for (const std::string& k : keys) {
      if (Skipped(rule, k, stream)) continue;
      QPDFObjectHandle bv = b.getKey(k);
      QPDFObjectHandle av = a.getKey(k);
      if (bv.isNull() != av.isNull()) {
        Differ(path + k, bv.isNull() ? "added" : "removed");
        continue;
      }
      const Rule inner = rule == Rule::kCatalog && k == "/PieceInfo" ? Rule::kPieceInfo : Rule::kPlain;
      Compare(bv, av, path + k, inner);
    }
    if (rule == Rule::kCatalog && !b.getKey("/Metadata").isNull()) {
      Compare(b.getKey("/Metadata"), a.getKey("/Metadata"), path + "/Metadata", Rule::kMetadata);
    }
  }

  QPDF& m_before;
  QPDF& m_after;
  AllowedChanges m_allowed;
  QPDFObjGen m_infoObject;
  QPDFObjGen m_metadataObject;
  std::map<QPDFObjGen, QPDFObjGen> m_map;
  std::set<QPDFObjGen> m_reverse;
  std::vector<std::string> m_differences;
};

}  // namespace qpdf_test

#endif
