#include "pdfxmp/host/qpdf/QpdfDocument.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <set>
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

// Empty when the file starts like a PDF, otherwise why it cannot be opened.
std::string CheckHeader(const std::string& path) {
  // Only regular files: opening a pipe or a device could block or never end.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::string("cannot open the file: ") + std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return std::string("cannot open the file: ") + std::strerror(EISDIR);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::string("cannot open the file: ") + std::strerror(errno);
  std::string head(kHeaderSearchBytes, '\0');
  const size_t read = std::fread(&head[0], 1, head.size(), file);
  const bool failed = std::ferror(file) != 0;
  const int readError = errno;
  std::fclose(file);
  if (failed) return std::string("cannot read the file: ") + std::strerror(readError);
  head.resize(read);
  if (read == 0) return "not a PDF file (the file is empty)";
  if (head.find("%PDF-") == std::string::npos) return "not a PDF file (no %PDF- header)";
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
  QPDF qpdf;
  std::unique_ptr<CQpdfObjectDataBase> db;
};

QpdfDocument::QpdfDocument(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

QpdfDocument::~QpdfDocument() = default;

std::unique_ptr<QpdfDocument> QpdfDocument::Open(const std::string& path, const std::string& password,
                                                 std::string* error) {
  try {
    const std::string header = CheckHeader(path);
    if (!header.empty()) {
      SetError(error, header);
      return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    // Warnings (repaired damage) are kept in qpdf, not printed.
    impl->qpdf.setSuppressWarnings(true);
    try {
      impl->qpdf.processFile(path.c_str(), password.c_str());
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
