#include "pdfxmp/host/qpdf/QpdfDocument.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/FileInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFWriter.hh>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <set>
#include <string_view>
#include <vector>

#include "pdfxmp/host/qpdf/QpdfObjectDataBase_internal.h"
#include "pdfxmp/util/ReplaceFile.h"

namespace pdfxmp {

namespace {

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

// qpdf's messages, on one line.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// Files up to this size are read whole, with one system call, and parsed
// from memory: qpdf's own file reader seeks and reads in small pieces (some
// 250 system calls for a typical file, a quarter of the time of a check).
// Larger files are read by qpdf as it needs them, so that memory stays
// bounded.
constexpr off_t kMaxFileReadWhole = 64 << 20;

// Reads up to `size` bytes of `fd` into `bytes`, fewer at the end of the
// file; false with errno set on a read error.
bool ReadUpTo(int fd, size_t size, std::string& bytes) {
  bytes.resize(size);
  size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd, &bytes[got], size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return true;
}

// Opens the input: empty when the file starts like a PDF, otherwise why it
// cannot be opened. A file of at most kMaxFileReadWhole bytes is left whole
// in `bytes` and `whole` is set; of a larger one `bytes` holds the head.
std::string ReadInput(const std::string& path, std::string& bytes, bool& whole) {
  whole = false;
  // Only regular files: opening a pipe or a device could block or never end.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::string("cannot open the file: ") + std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return std::string("cannot open the file: ") + std::strerror(EISDIR);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string("cannot open the file: ") + std::strerror(errno);
  const bool small = st.st_size <= kMaxFileReadWhole;
  bool ok = ReadUpTo(fd, small ? static_cast<size_t>(st.st_size) : kHeaderSearchBytes, bytes);
  // A file that grew since it was measured is left to qpdf's reader.
  std::string beyond;
  if (ok && small) ok = ReadUpTo(fd, 1, beyond);
  const int readError = errno;
  close(fd);
  if (!ok) return std::string("cannot read the file: ") + std::strerror(readError);
  whole = small && beyond.empty();
  const std::string_view head = std::string_view(bytes).substr(0, kHeaderSearchBytes);
  if (head.empty()) return "not a PDF file (the file is empty)";
  if (head.find("%PDF-") == std::string_view::npos) return "not a PDF file (no %PDF- header)";
  return std::string();
}

std::string OpenFailure(const QPDFExc& e, const std::string& password) {
  if (e.getErrorCode() == qpdf_e_password) {
    return password.empty() ? "the file is encrypted and needs a password"
                            : "the file is encrypted and the password is wrong";
  }
  return "damaged beyond repair: " + OneLine(e.getMessageDetail());
}

// Whether the form field tree from `fields` holds a field of type /Sig. A
// tree too large to search counts as holding one: refusing to rewrite is
// the safe answer.
bool HasSignatureField(QPDFObjectHandle fields) {
  std::vector<QPDFObjectHandle> pending;
  if (fields.isArray()) pending = fields.getArrayAsVector();
  std::set<QPDFObjGen> seen;
  size_t visited = 0;
  while (!pending.empty()) {
    if (visited == kMaxVisitedFields) return true;
    QPDFObjectHandle field = pending.back();
    pending.pop_back();
    ++visited;
    if (field.isIndirect() && !seen.insert(field.getObjGen()).second) continue;
    if (!field.isDictionary()) continue;
    if (field.getKey("/FT").isNameAndEquals("/Sig")) return true;
    QPDFObjectHandle kids = field.getKey("/Kids");
    if (kids.isArray()) {
      for (QPDFObjectHandle kid : kids.aitems()) pending.push_back(kid);
    }
  }
  return false;
}

// The cross-reference sections of a file, read as far as needed to follow
// their /Prev links. Offsets are counted from the "%PDF-" header, as qpdf
// counts them.
class SectionChain {
 public:
  SectionChain(std::shared_ptr<InputSource> input, qpdf_offset_t header)
      : m_input(std::move(input)), m_header(header) {}

  // How many revisions the file has: the newest section and every section
  // that its /Prev chain leads back to, earlier in the file. A /Prev that
  // leads forward is the first-page section of a linearized file pointing to
  // the main one, which is the same revision. A section that cannot be read
  // ends the count: damage is not taken for history.
  int Revisions() {
    qpdf_offset_t offset = 0;
    if (!LastStartxref(offset)) return 1;
    qpdf_offset_t prev = -1;
    if (!SectionPrev(offset, prev)) return 1;
    int revisions = 1;
    std::set<qpdf_offset_t> seen{offset};
    while (prev >= 0 && seen.insert(prev).second) {
      qpdf_offset_t next = -1;
      if (!SectionPrev(prev, next)) break;
      if (prev < offset && revisions < std::numeric_limits<int>::max()) ++revisions;
      offset = prev;
      prev = next;
    }
    return revisions;
  }

 private:
  QPDFTokenizer::Token Next(QPDFTokenizer& tokenizer) { return tokenizer.readToken(m_input, "revisions", true); }

  static bool Offset(const QPDFTokenizer::Token& token, qpdf_offset_t& value) {
    if (token.getType() != QPDFTokenizer::tt_integer) return false;
    try {
      const long long number = std::stoll(token.getValue());
      if (number < 0) return false;
      value = static_cast<qpdf_offset_t>(number);
      return true;
    } catch (...) {
      return false;
    }
  }

  static bool IsWord(const QPDFTokenizer::Token& token, const char* word) {
    return token.getType() == QPDFTokenizer::tt_word && token.getValue() == word;
  }

  // The offset after the last "startxref" of the file's end, where readers
  // begin.
  bool LastStartxref(qpdf_offset_t& offset) {
    m_input->seek(0, SEEK_END);
    const qpdf_offset_t end = m_input->tell();
    const qpdf_offset_t start = end > kTail ? end - kTail : 0;
    std::string tail(static_cast<size_t>(end - start), '\0');
    m_input->seek(start, SEEK_SET);
    tail.resize(m_input->read(&tail[0], tail.size()));
    const size_t at = tail.rfind("startxref");
    if (at == std::string::npos) return false;
    m_input->seek(start + static_cast<qpdf_offset_t>(at) + 9, SEEK_SET);
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    return Offset(Next(tokenizer), offset);
  }

  // The /Prev of the section at `offset` (-1 when it has none): a table
  // ("xref" ... "trailer" <<...>>) or a cross-reference stream ("n g obj"
  // <<...>>). False when no section can be read there.
  bool SectionPrev(qpdf_offset_t offset, qpdf_offset_t& prev) {
    prev = -1;
    if (offset > std::numeric_limits<qpdf_offset_t>::max() - m_header) return false;
    m_input->seek(m_header + offset, SEEK_SET);
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    QPDFTokenizer::Token token = Next(tokenizer);
    if (IsWord(token, "xref")) {
      // Subsection headers and entries, up to the trailer.
      for (token = Next(tokenizer); !IsWord(token, "trailer"); token = Next(tokenizer)) {
        if (token.getType() != QPDFTokenizer::tt_integer && !IsWord(token, "n") && !IsWord(token, "f")) return false;
      }
      bool xrefType = false;
      return DictionaryPrev(tokenizer, prev, xrefType);
    }
    qpdf_offset_t number = 0;
    if (!Offset(token, number) || !Offset(Next(tokenizer), number) || !IsWord(Next(tokenizer), "obj")) return false;
    // Any other object there is no cross-reference section.
    bool xrefType = false;
    return DictionaryPrev(tokenizer, prev, xrefType) && xrefType;
  }

  // Reads the dictionary that comes next, to its end, taking its own /Prev
  // and whether its /Type is /XRef.
  bool DictionaryPrev(QPDFTokenizer& tokenizer, qpdf_offset_t& prev, bool& xrefType) {
    if (Next(tokenizer).getType() != QPDFTokenizer::tt_dict_open) return false;
    size_t depth = 1;
    bool prevNext = false;
    bool typeNext = false;
    while (depth > 0) {
      const QPDFTokenizer::Token token = Next(tokenizer);
      switch (token.getType()) {
        case QPDFTokenizer::tt_eof:
        case QPDFTokenizer::tt_bad:
          return false;
        case QPDFTokenizer::tt_dict_open:
        case QPDFTokenizer::tt_array_open:
          ++depth;
          break;
        case QPDFTokenizer::tt_dict_close:
        case QPDFTokenizer::tt_array_close:
          --depth;
          break;
        default:
          break;
      }
      if (prevNext && !Offset(token, prev)) prev = -1;
      if (typeNext) xrefType = token.getType() == QPDFTokenizer::tt_name && token.getValue() == "/XRef";
      const bool key = depth == 1 && !prevNext && !typeNext && token.getType() == QPDFTokenizer::tt_name;
      prevNext = key && token.getValue() == "/Prev";
      typeNext = key && token.getValue() == "/Type";
    }
    return true;
  }

  // qpdf looks for "startxref" in as many bytes at the end.
  static constexpr qpdf_offset_t kTail = 1024;

  std::shared_ptr<InputSource> m_input;
  qpdf_offset_t m_header;
};

// What went wrong, without the file name and offset qpdf puts in front.
std::string Reason(const std::exception& e) {
  const auto* qpdfError = dynamic_cast<const QPDFExc*>(&e);
  return OneLine(qpdfError != nullptr ? qpdfError->getMessageDetail() : std::string(e.what()));
}

// Writes the whole document to `file` (named `path` in messages), linearized
// when `linearize` is set. Throws what qpdf throws.
void WriteQpdf(QPDF& qpdf, const std::string& path, std::FILE* file, bool linearize) {
  // qpdf would decode metadata streams on writing, whatever the settings:
  // every stream is copied as it is instead (streams the library rewrote
  // hold plain data already).
  for (QPDFObjectHandle object : qpdf.getAllObjects()) {
    if (object.isStream()) object.setFilterOnWrite(false);
  }
  // qpdf writes the trailer's /Size only in place of one that is there: a
  // damaged trailer without it would give a file whose cross-reference
  // section does not read back.
  QPDFObjectHandle trailer = qpdf.getTrailer();
  if (!trailer.hasKey("/Size")) trailer.replaceKey("/Size", QPDFObjectHandle::newInteger(0));
  QPDFWriter writer(qpdf);
  writer.setOutputFile(path.c_str(), file, false);
  // Untouched streams are copied as they are in the file; the structure
  // (object streams or not) and the version stay.
  writer.setObjectStreamMode(qpdf_o_preserve);
  writer.setStreamDataMode(qpdf_s_preserve);
  writer.setMinimumPDFVersion(qpdf.getPDFVersion(), qpdf.getExtensionLevel());
  // PDF/A wants an end of line before every endstream.
  writer.setNewlineBeforeEndstream(true);
  // A linearized input stays linearized (fast web view).
  writer.setLinearization(linearize);
  writer.write();
}

}  // namespace

struct QpdfDocument::Impl {
  // The file's bytes when qpdf parses them from memory; qpdf reads from
  // them for as long as it lives, so they are destroyed after it.
  std::string bytes;
  // The opened file, for counting its revisions: the bytes above, or the
  // file itself held open (a save in place replaces the name, not it).
  std::unique_ptr<Buffer> buffer;
  std::shared_ptr<InputSource> source;
  qpdf_offset_t header = 0;
  int revisions = 0;  // 0 until counted
  bool mergedRevisions = false;
  std::string droppedLinearization;
  QPDF qpdf;
  std::unique_ptr<CQpdfObjectDataBase> db;
};

QpdfDocument::QpdfDocument(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

QpdfDocument::~QpdfDocument() = default;

std::unique_ptr<QpdfDocument> QpdfDocument::Open(const std::string& path, const std::string& password,
                                                 std::string* error) {
  try {
    auto impl = std::make_unique<Impl>();
    bool whole = false;
    const std::string header = ReadInput(path, impl->bytes, whole);
    if (!header.empty()) {
      SetError(error, header);
      return nullptr;
    }
    impl->header = static_cast<qpdf_offset_t>(impl->bytes.find("%PDF-"));
    // Warnings (repaired damage) are kept in qpdf, not printed.
    impl->qpdf.setSuppressWarnings(true);
    try {
      if (whole) {
        // The path names the input in qpdf's messages, as it does for a file.
        impl->qpdf.processMemoryFile(path.c_str(), impl->bytes.data(), impl->bytes.size(), password.c_str());
        impl->buffer = std::make_unique<Buffer>(reinterpret_cast<unsigned char*>(&impl->bytes[0]), impl->bytes.size());
        impl->source = std::make_shared<BufferInputSource>(path, impl->buffer.get());
      } else {
        std::string().swap(impl->bytes);
        impl->qpdf.processFile(path.c_str(), password.c_str());
        try {
          impl->source = std::make_shared<FileInputSource>(path.c_str());
        } catch (const std::exception&) {
          // Its revisions are not counted then (one).
        }
      }
    } catch (const QPDFExc& e) {
      SetError(error, OpenFailure(e, password));
      return nullptr;
    }
    QPDFObjectHandle root = impl->qpdf.getTrailer().getKey("/Root");
    if (!root.isDictionary()) {
      SetError(error, "no catalog (the trailer has no /Root dictionary)");
      return nullptr;
    }
    impl->db = std::make_unique<CQpdfObjectDataBase>(impl->qpdf);
    return std::unique_ptr<QpdfDocument>(new QpdfDocument(std::move(impl)));
  } catch (const std::bad_alloc&) {
    SetError(error, "out of memory");
  } catch (const std::exception& e) {
    SetError(error, "cannot be opened: " + OneLine(e.what()));
  } catch (...) {
    SetError(error, "cannot be opened");
  }
  return nullptr;
}

IPdfObjectDataBase* QpdfDocument::Database() { return m_impl->db.get(); }

bool QpdfDocument::IsSigned() const {
  try {
    QPDFObjectHandle root = m_impl->qpdf.getTrailer().getKey("/Root");
    if (!root.isDictionary()) return false;
    if (!root.getKey("/Perms").isNull()) return true;
    QPDFObjectHandle form = root.getKey("/AcroForm");
    if (!form.isDictionary()) return false;
    QPDFObjectHandle flags = form.getKey("/SigFlags");
    if (flags.isInteger() && flags.getIntValue() != 0) return true;
    return HasSignatureField(form.getKey("/Fields"));
  } catch (...) {
    return false;
  }
}

std::string QpdfDocument::MetadataStreamProblem() {
  try {
    QPDFObjectHandle metadata = m_impl->qpdf.getTrailer().getKey("/Root").getKey("/Metadata");
    if (!metadata.isStream()) return std::string();
    return m_impl->db->UnreadableStreamReason(static_cast<unsigned int>(metadata.getObjectID()),
                                              static_cast<unsigned int>(metadata.getGeneration()));
  } catch (...) {
    return "it cannot be read";
  }
}

bool QpdfDocument::HasChanges() const { return m_impl->db->HasChanges(); }

int QpdfDocument::Revisions() {
  if (m_impl->revisions == 0) {
    m_impl->revisions = 1;
    if (!m_impl->source) return 1;
    try {
      m_impl->revisions = SectionChain(m_impl->source, m_impl->header).Revisions();
    } catch (...) {
      m_impl->revisions = 1;
    }
  }
  return m_impl->revisions;
}

bool QpdfDocument::MergedRevisions() const { return m_impl->mergedRevisions; }

std::string QpdfDocument::DroppedLinearization() const { return m_impl->droppedLinearization; }

bool QpdfDocument::Save(const std::string& outPath, std::string* error) { return Save(outPath, error, nullptr); }

bool QpdfDocument::Save(const std::string& outPath, std::string* error, const TemporaryFileHooks* hooks) {
  try {
    if (IsSigned()) {
      SetError(error, "the document is signed: rewriting it would invalidate its signatures (incremental saving is "
                      "not supported)");
      return false;
    }
    std::string reason;
    if (!m_impl->db->Commit(&reason)) {
      SetError(error, OneLine(reason));
      return false;
    }
    QPDF& qpdf = m_impl->qpdf;
    // The writer writes one revision, whatever the input had.
    const bool merges = Revisions() > 1;
    const bool linearized = qpdf.isLinearized();
    std::string dropped;
    const bool written = WriteFileReplacing(
        outPath,
        [&qpdf, &outPath, linearized, &dropped](std::FILE* file, std::string* why) {
          try {
            if (linearized) {
              try {
                WriteQpdf(qpdf, outPath, file, true);
                return true;
              } catch (const std::exception& e) {
                // qpdf cannot linearize every structure it can write (a
                // page tree it cannot walk): the file is written again,
                // from its start, without linearization.
                dropped = Reason(e);
                if (std::fflush(file) != 0 || ftruncate(fileno(file), 0) != 0 || std::fseek(file, 0, SEEK_SET) != 0)
                  throw;
              }
            }
            WriteQpdf(qpdf, outPath, file, false);
            return true;
          } catch (const std::exception& e) {
            *why = "write failed: " + OneLine(e.what());
            return false;
          }
        },
        error, hooks);
    if (written) {
      m_impl->droppedLinearization = dropped;
      m_impl->mergedRevisions = merges;
    }
    return written;
  } catch (const std::bad_alloc&) {
    SetError(error, "out of memory");
  } catch (const std::exception& e) {
    SetError(error, "write failed: " + OneLine(e.what()));
  } catch (...) {
    SetError(error, "write failed");
  }
  return false;
}

QPDF& QpdfDocument::Qpdf() { return m_impl->qpdf; }

}  // namespace pdfxmp
