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
#include <stdexcept>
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

// Why `bytes`, the start of an input, is no PDF; empty when it starts like one.
std::string HeaderProblem(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, kHeaderSearchBytes);
  if (head.empty()) return "not a PDF file (the file is empty)";
  if (head.find("%PDF-") == std::string_view::npos) return "not a PDF file (no %PDF- header)";
  return std::string();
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
  return HeaderProblem(bytes);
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

// Why the document cannot be written (empty when it can): a signed document
// is refused; otherwise what the library changed is written into qpdf's
// objects first.
std::string CommitForWriting(bool isSigned, CQpdfObjectDataBase& db) {
  if (isSigned)
    return "the document is signed: rewriting it would invalidate its signatures (incremental saving is not supported)";
  std::string reason;
  return db.Commit(&reason) ? std::string() : OneLine(reason.empty() ? "cannot write the changes" : reason);
}

// Writes the whole document where `output` points the writer (a file, or
// memory), linearized when `linearize` is set. Throws what qpdf throws.
template <class Output>
void WriteQpdf(QPDF& qpdf, bool linearize, Output output) {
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
  output(writer, false);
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
  output(writer, true);
}

// Writes the document through `write(linearize)`: linearized when the input
// is, and again from the start without linearization when qpdf cannot
// linearize its structure (a page tree it cannot walk), with the reason in
// `dropped`. Throws what the last attempt throws.
template <class Write>
void WriteKeepingLinearization(QPDF& qpdf, std::string& dropped, Write write) {
  if (qpdf.isLinearized()) {
    try {
      write(true);
      return;
    } catch (const std::exception& e) {
      dropped = Reason(e);
    }
  }
  write(false);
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

namespace {

// Parses the input into `qpdf`: the bytes in memory when `whole`, else the
// file at `name` as qpdf reads it. `buffer` and `source` are set to what the
// revisions are counted from. Empty on success, else why it failed.
std::string Process(QPDF& qpdf, std::string& bytes, bool whole, const std::string& name, const std::string& password,
                    std::unique_ptr<Buffer>& buffer, std::shared_ptr<InputSource>& source) {
  // Warnings (repaired damage) are kept in qpdf, not printed.
  qpdf.setSuppressWarnings(true);
  try {
    if (whole) {
      // The name stands for the input in qpdf's messages, as a path does.
      qpdf.processMemoryFile(name.c_str(), bytes.data(), bytes.size(), password.c_str());
      buffer = std::make_unique<Buffer>(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size());
      source = std::make_shared<BufferInputSource>(name, buffer.get());
    } else {
      std::string().swap(bytes);
      qpdf.processFile(name.c_str(), password.c_str());
      try {
        source = std::make_shared<FileInputSource>(name.c_str());
      } catch (const std::exception&) {
        // Its revisions are not counted then (one).
      }
    }
  } catch (const QPDFExc& e) {
    return OpenFailure(e, password);
  }
  if (!qpdf.getTrailer().getKey("/Root").isDictionary()) return "no catalog (the trailer has no /Root dictionary)";
  return std::string();
}

// What `step` gives; a failure it throws becomes one line in *error
// ("out of memory", or `failure` with the reason), and `failed`.
template <class Step>
auto Guarded(Step step, std::string* error, const char* failure, decltype(step()) failed) -> decltype(step()) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    SetError(error, "out of memory");
  } catch (const std::exception& e) {
    SetError(error, std::string(failure) + ": " + OneLine(e.what()));
  } catch (...) {
    SetError(error, failure);
  }
  return failed;
}

// What `open` gives; a failure it throws becomes one line in *error, and null.
template <class Open>
auto Guarded(Open open, std::string* error) -> decltype(open()) {
  return Guarded(open, error, "cannot be opened", nullptr);
}

}  // namespace

std::unique_ptr<QpdfDocument> QpdfDocument::Open(const std::string& path, const std::string& password,
                                                 std::string* error) {
  return Guarded([&]() -> std::unique_ptr<QpdfDocument> {
    std::string bytes;
    bool whole = false;
    const std::string problem = ReadInput(path, bytes, whole);
    if (!problem.empty()) {
      SetError(error, problem);
      return nullptr;
    }
    // A file read whole is parsed from memory; the path names it in qpdf's
    // messages, as it does for a file.
    if (whole) return OpenMemory(std::move(bytes), path, password, error);
    auto impl = std::make_unique<Impl>();
    impl->header = static_cast<qpdf_offset_t>(bytes.find("%PDF-"));
    const std::string failure = Process(impl->qpdf, impl->bytes, false, path, password, impl->buffer, impl->source);
    if (!failure.empty()) {
      SetError(error, failure);
      return nullptr;
    }
    impl->db = std::make_unique<CQpdfObjectDataBase>(impl->qpdf);
    return std::unique_ptr<QpdfDocument>(new QpdfDocument(std::move(impl)));
  }, error);
}

std::unique_ptr<QpdfDocument> QpdfDocument::OpenMemory(std::string bytes, const std::string& name,
                                                       const std::string& password, std::string* error) {
  return Guarded([&]() -> std::unique_ptr<QpdfDocument> {
    const std::string problem = HeaderProblem(bytes);
    if (!problem.empty()) {
      SetError(error, problem);
      return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->bytes = std::move(bytes);
    impl->header = static_cast<qpdf_offset_t>(impl->bytes.find("%PDF-"));
    const std::string failure = Process(impl->qpdf, impl->bytes, true, name, password, impl->buffer, impl->source);
    if (!failure.empty()) {
      SetError(error, failure);
      return nullptr;
    }
    impl->db = std::make_unique<CQpdfObjectDataBase>(impl->qpdf);
    return std::unique_ptr<QpdfDocument>(new QpdfDocument(std::move(impl)));
  }, error);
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

namespace {

// The steps every save shares: refuses what may not be written, runs
// `write` (which writes one revision and tells a dropped linearization),
// notes in `droppedLinearization` and `mergedRevisions` what the write
// changed, and turns what it throws into `error`.
bool WriteGuarded(CQpdfObjectDataBase& db, bool isSigned, int revisionCount, std::string& droppedLinearization,
                  bool& mergedRevisions, std::string* error, const std::function<bool(std::string& dropped)>& write) {
  return Guarded(
      [&] {
        const std::string refused = CommitForWriting(isSigned, db);
        if (!refused.empty()) {
          SetError(error, refused);
          return false;
        }
        // The writer writes one revision, whatever the input had.
        const bool merges = revisionCount > 1;
        std::string dropped;
        if (!write(dropped)) return false;
        droppedLinearization = dropped;
        mergedRevisions = merges;
        return true;
      },
      error, "write failed", false);
}

}  // namespace

bool QpdfDocument::Save(const std::string& outPath, std::string* error, const TemporaryFileHooks* hooks) {
  QPDF& qpdf = m_impl->qpdf;
  Impl& impl = *m_impl;
  return WriteGuarded(*impl.db, IsSigned(), Revisions(), impl.droppedLinearization, impl.mergedRevisions, error,
                      [&](std::string& dropped) {
    return WriteFileReplacing(
        outPath,
        [&qpdf, &outPath, &dropped](std::FILE* file, std::string* why) {
          try {
            WriteKeepingLinearization(qpdf, dropped, [&](bool linearize) {
              // A second attempt writes the file again from its start.
              if (std::fflush(file) != 0 || ftruncate(fileno(file), 0) != 0 || std::fseek(file, 0, SEEK_SET) != 0)
                throw std::runtime_error(std::strerror(errno));
              WriteQpdf(qpdf, linearize, [&](QPDFWriter& writer, bool done) {
                if (!done) writer.setOutputFile(outPath.c_str(), file, false);
              });
            });
            return true;
          } catch (const std::exception& e) {
            *why = "write failed: " + OneLine(e.what());
            return false;
          }
        },
        error, hooks);
  });
}

bool QpdfDocument::SaveToMemory(std::string& bytes, std::string* error) {
  bytes.clear();
  QPDF& qpdf = m_impl->qpdf;
  Impl& impl = *m_impl;
  const bool written =
      WriteGuarded(*impl.db, IsSigned(), Revisions(), impl.droppedLinearization, impl.mergedRevisions, error,
                   [&](std::string& dropped) {
    WriteKeepingLinearization(qpdf, dropped, [&](bool linearize) {
      WriteQpdf(qpdf, linearize, [&](QPDFWriter& writer, bool done) {
        if (!done) {
          writer.setOutputMemory();
          return;
        }
        std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        bytes.assign(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
      });
    });
    return true;
  });
  if (!written) bytes.clear();
  return written;
}

const std::string& QpdfDocument::InputBytes() const { return m_impl->bytes; }

QPDF& QpdfDocument::Qpdf() { return m_impl->qpdf; }

}  // namespace pdfxmp
