#include "pdfxmp/tools/pdfxmp/Inputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdfxmp/tools/pdfxmp/Interrupt.h"
#include "pdfxmp/util/ReplaceFile.h"

namespace fs = std::filesystem;

namespace pdfxmp {
namespace tool {

namespace {

bool HasPdfExtension(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".pdf";
}

std::vector<std::string> PdfFilesBelow(const fs::path& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError) && HasPdfExtension(it->path())) files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The catalog's /Metadata entry must be usable before the library reads it:
// the library sees a broken stream as no stream. Its data is decoded as the
// library's database decodes it, never past the database's limit.
bool CheckMetadataStream(QpdfDocument& document, std::string& error) {
  QPDFObjectHandle catalog = document.Qpdf().getTrailer().getKey("/Root");
  if (!catalog.isDictionary()) {
    error = "no document catalog: the trailer has no /Root dictionary";
    return false;
  }
  QPDFObjectHandle metadata = catalog.getKey("/Metadata");
  if (metadata.isNull()) return true;
  if (!metadata.isStream()) {
    error = std::string("broken /Metadata: the catalog's /Metadata entry is a ") + metadata.getTypeName() + ", not a stream";
    return false;
  }
  const std::string problem = document.MetadataStreamProblem();
  if (!problem.empty()) {
    error = "broken /Metadata: " + problem;
    return false;
  }
  return true;
}

bool CopyFile(const std::string& source, const std::string& target, std::string& error) {
  std::ifstream in(source, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    error = "cannot read " + source;
    return false;
  }
  return WriteFileReplacing(
      target, [&](std::FILE* file, std::string*) { return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(); },
      &error, &RemoveOnInterrupt());
}

}  // namespace

std::vector<std::string> ExpandInputs(const std::vector<std::string>& names) {
  std::vector<std::string> files;
  for (InputFile& file : ExpandInputFiles(names)) files.push_back(std::move(file.path));
  return files;
}

std::vector<InputFile> ExpandInputFiles(const std::vector<std::string>& names) {
  std::vector<InputFile> files;
  for (const std::string& name : names) {
    std::error_code ec;
    if (fs::is_directory(name, ec)) {
      for (std::string& below : PdfFilesBelow(name)) {
        std::string relative = fs::path(below).lexically_relative(name).string();
        files.push_back({std::move(below), std::move(relative)});
      }
    } else {
      files.push_back({name, fs::path(name).filename().string()});
    }
  }
  return files;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
  fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
  fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
  return ca == cb;
}

std::string FileIdentity(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0)
    return "file " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
  std::error_code ec;
  return "path " + fs::weakly_canonical(fs::absolute(path, ec), ec).string();
}

std::unique_ptr<QpdfDocument> OpenDocument(const std::string& path, const std::string& password, std::string& error) {
  // One look at the path settles both questions.
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) {
    error = "no such file";
    return nullptr;
  }
  if (fs::is_directory(status)) {
    error = "is a directory";
    return nullptr;
  }
  std::unique_ptr<QpdfDocument> document = QpdfDocument::Open(path, password, &error);
  if (!document) {
    if (error.empty()) error = "cannot open the file as a PDF";
    return nullptr;
  }
  try {
    if (!CheckMetadataStream(*document, error)) return nullptr;
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
  return document;
}

bool WriteDocument(QpdfDocument& document, const std::string& source, const std::string& target, std::string& error,
                   bool* copied, bool libraryChanged) {
  // A file that qpdf repaired while reading it (a /Length that lies, a
  // broken cross-reference table) is written as repaired rather than copied
  // with its damage; a signed one is copied, since rewriting it would
  // invalidate its signatures.
  const bool repaired = document.Qpdf().anyWarnings() && !document.IsSigned();
  const bool save = (libraryChanged && document.HasChanges()) || repaired;
  if (copied != nullptr) *copied = !save;
  if (save) return document.Save(target, &error, &RemoveOnInterrupt());
  if (SameFile(source, target)) return true;
  return CopyFile(source, target, error);
}

namespace {

// True when both streams hold the same bytes to their end.
bool SameContent(std::istream& a, std::istream& b) {
  constexpr std::streamsize kBlock = 64 * 1024;
  std::vector<char> x(kBlock), y(kBlock);
  for (;;) {
    a.read(x.data(), kBlock);
    b.read(y.data(), kBlock);
    const std::streamsize n = a.gcount();
    if (n != b.gcount() || !std::equal(x.begin(), x.begin() + n, y.begin())) return false;
    if (n < kBlock) return a.eof() && b.eof() && !a.bad() && !b.bad();
  }
}

}  // namespace

bool WriteDocumentAndCompare(QpdfDocument& document, const std::string& source, const std::string& target,
                             std::string& error, bool& changed, bool libraryChanged) {
  changed = false;
  // Rewritten in place, the input stays readable through this stream after
  // the new file was renamed over it.
  std::ifstream before;
  const bool inPlace = SameFile(source, target);
  if (inPlace) before.open(source, std::ios::binary);
  bool copied = false;
  if (!WriteDocument(document, source, target, error, &copied, libraryChanged)) return false;
  if (copied) return true;
  if (!inPlace) before.open(source, std::ios::binary);
  std::ifstream after(target, std::ios::binary);
  changed = !before || !after || !SameContent(before, after);
  return true;
}

std::vector<std::string> WriteNotes(QpdfDocument& document) {
  std::vector<std::string> notes;
  if (document.MergedRevisions()) {
    const int revisions = document.Revisions();
    const int updates = revisions - 1;
    notes.push_back("the file's " + std::to_string(revisions) + " revisions (" + std::to_string(updates) +
                    (updates == 1 ? " incremental update" : " incremental updates") +
                    ") were merged into one: the newest values are kept, the earlier revisions are not");
  }
  const std::string dropped = document.DroppedLinearization();
  if (!dropped.empty())
    notes.push_back("the file is linearized, but qpdf cannot linearize it again (" + dropped +
                    "): it was written without linearization");
  return notes;
}

std::string TakeRepairNote(QpdfDocument& document, bool* metadataStream) {
  *metadataStream = false;
  const std::vector<QPDFExc> warnings = document.Qpdf().getWarnings();
  if (warnings.empty()) return std::string();
  // qpdf names the object a warning is about as "object <number> <generation>".
  std::string metadataObject;
  QPDFObjectHandle metadata = document.Qpdf().getRoot().getKey("/Metadata");
  if (metadata.isIndirect()) {
    metadataObject = "object " + std::to_string(metadata.getObjectID()) + " " + std::to_string(metadata.getGeneration());
  }
  const QPDFExc* shown = &warnings.front();
  for (const QPDFExc& warning : warnings) {
    if (!metadataObject.empty() && warning.getObject() == metadataObject) {
      *metadataStream = true;
      shown = &warning;
      break;
    }
  }
  std::string note = std::string(*metadataStream ? "the /Metadata stream is damaged" : "the file is damaged") +
                     "; qpdf repaired it while reading: " + shown->getMessageDetail();
  if (warnings.size() > 1) note += " (" + std::to_string(warnings.size()) + " warnings)";
  return note;
}

}  // namespace tool
}  // namespace pdfxmp
