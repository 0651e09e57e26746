#include "pdfxmp/host/qpdf/QpdfDocument.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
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

}  // namespace

struct QpdfDocument::Impl {
  // The file's bytes when qpdf parses them from memory; qpdf reads from
  // them for as long as it lives, so they are destroyed after it.
  std::string bytes;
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
    // Warnings (repaired damage) are kept in qpdf, not printed.
    impl->qpdf.setSuppressWarnings(true);
    try {
      if (whole) {
        // The path names the input in qpdf's messages, as it does for a file.
        impl->qpdf.processMemoryFile(path.c_str(), impl->bytes.data(), impl->bytes.size(), password.c_str());
      } else {
        std::string().swap(impl->bytes);
        impl->qpdf.processFile(path.c_str(), password.c_str());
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

bool QpdfDocument::Save(const std::string& outPath, std::string* error) {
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
    return WriteFileReplacing(
        outPath,
        [&qpdf, &outPath](std::FILE* file, std::string* why) {
          try {
            // qpdf would decode metadata streams on writing, whatever the
            // settings: every stream is copied as it is instead (streams
            // the library rewrote hold plain data already).
            for (QPDFObjectHandle object : qpdf.getAllObjects()) {
              if (object.isStream()) object.setFilterOnWrite(false);
            }
            // qpdf writes the trailer's /Size only in place of one that is
            // there: a damaged trailer without it would give a file whose
            // cross-reference section does not read back.
            QPDFObjectHandle trailer = qpdf.getTrailer();
            if (!trailer.hasKey("/Size")) trailer.replaceKey("/Size", QPDFObjectHandle::newInteger(0));
            QPDFWriter writer(qpdf);
            writer.setOutputFile(outPath.c_str(), file, false);
            // Untouched streams are copied as they are in the file; the
            // structure (object streams or not) and the version stay.
            writer.setObjectStreamMode(qpdf_o_preserve);
            writer.setStreamDataMode(qpdf_s_preserve);
            writer.setMinimumPDFVersion(qpdf.getPDFVersion(), qpdf.getExtensionLevel());
            // PDF/A wants an end of line before every endstream.
            writer.setNewlineBeforeEndstream(true);
            writer.write();
            return true;
          } catch (const std::exception& e) {
            *why = "write failed: " + OneLine(e.what());
            return false;
          }
        },
        error);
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
