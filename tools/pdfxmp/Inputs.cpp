/*
 * Turns file and folder names into a flat list of inputs, opens one of them as a qpdf document,
 * and delivers the result to a file, to memory or to standard output. Opening ends in Usable,
 * which refuses a document whose catalog or /Metadata stream the library could not work with.
 * Writing chooses between qpdf's save and the source's own bytes, and the choice rests on the
 * document's state: its changes, its qpdf warnings and its signatures. TakeRepairNote drains those
 * warnings, so it must not run before a write.
 */
#include "pdfxmp/tools/pdfxmp/Inputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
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

// Compared in lower case, so "A.PDF" matches. The lambda takes an unsigned char because tolower is
// undefined for negative values, which a plain char above 0x7F can give. A file named just ".pdf"
// has no extension for std::filesystem and does not match.
bool HasPdfExtension(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".pdf";
}

// Whether the file starts with the PDF header.
bool StartsAsPdf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  char head[5] = {};
  // A file shorter than five bytes fails the read and so does not count. The header has to stand
  // at the very first byte.
  return in.read(head, sizeof head) && std::string(head, sizeof head) == "%PDF-";
}

using FolderId = std::pair<dev_t, ino_t>;

// Adds to `files` what the walk of `dir` finds, descending into folders not
// in `seen` yet (links to folders included).
void Walk(const fs::path& dir, bool allFiles, std::set<FolderId>& seen, std::vector<InputFile>& files) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    // An unreadable folder becomes an entry with a problem instead of ending the walk, so its
    // siblings are still listed.
    files.push_back({dir.string(), std::string(), "cannot read the folder: " + ec.message()});
    return;
  }
  // The increment is given `ec`, so an error while reading on ends the loop instead of throwing.
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    const fs::path path = it->path();
    struct stat info;
    // stat follows links, so a link is judged by what it points to. An entry that fails here is
    // still listed, with its problem, and the walk goes on.
    if (stat(path.c_str(), &info) != 0) {
      std::error_code linkError;
      if (fs::is_symlink(fs::symlink_status(path, linkError))) {
        const fs::path target = fs::read_symlink(path, linkError);
        files.push_back({path.string(), std::string(), "dangling link to " + target.string()});
      } else {
        files.push_back({path.string(), std::string(), "cannot read: " + std::string(std::strerror(errno))});
      }
      continue;
    }
    // Sockets, pipes and devices match neither branch and are passed over in silence, so
    // StartsAsPdf never blocks on opening a pipe.
    if (S_ISDIR(info.st_mode)) {
      // insert tells whether the folder is new. For a link tree/a/up that leads back to tree, the
      // device and inode are already in `seen`, so the recursion stops there.
      if (seen.insert({info.st_dev, info.st_ino}).second) Walk(path, allFiles, seen, files);
    } else if (S_ISREG(info.st_mode) && (HasPdfExtension(path) || (allFiles && StartsAsPdf(path)))) {
      files.push_back({path.string(), std::string(), std::string()});
    }
  }
  // A failure to read on leaves the iterator at its end.
  if (ec) files.push_back({dir.string(), std::string(), "cannot read the folder: " + ec.message()});
}

std::vector<InputFile> FilesBelow(const std::string& dir, bool allFiles) {
  std::vector<InputFile> files;
  std::set<FolderId> seen;
  struct stat info;
  // The starting folder is recorded before the walk, since Walk itself only records the folders it
  // descends into.
  if (stat(dir.c_str(), &info) == 0) seen.insert({info.st_dev, info.st_ino});
  Walk(dir, allFiles, seen, files);
  // The order in which a directory is read is unspecified; sorting makes the list the same from
  // run to run. Entries with a problem are sorted in among the files.
  std::sort(files.begin(), files.end(), [](const InputFile& a, const InputFile& b) { return a.path < b.path; });
  // Works on the names alone and resolves no links, so a file reached through a linked folder
  // keeps the path that leads through the link.
  for (InputFile& file : files) file.relative = fs::path(file.path).lexically_relative(dir).string();
  // Guarantees at least one entry for each folder, so a folder without matches is reported rather
  // than lost. An unreadable folder has already left its own entry and does not come here.
  if (files.empty())
    files.push_back({dir, std::string(),
                     allFiles ? "the folder holds no file that starts with %PDF-" : "the folder holds no *.pdf file"});
  return files;
}

// The catalog's /Metadata entry must be usable before the library reads it:
// the library sees a broken stream as no stream. Its data is decoded as the
// library's database decodes it, never past the database's limit.
bool CheckMetadataStream(QpdfDocument& document, std::string& error) {
  // The trailer is asked directly, so that a missing /Root shows as an object that is no
  // dictionary and gets its own message.
  QPDFObjectHandle catalog = document.Qpdf().getTrailer().getKey("/Root");
  if (!catalog.isDictionary()) {
    error = "no document catalog: the trailer has no /Root dictionary";
    return false;
  }
  QPDFObjectHandle metadata = catalog.getKey("/Metadata");
  // getKey gives a null object for a key that is absent; a document without XMP is fine.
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

// The bytes of `source` as it was opened: those the document holds (always
// for standard input), else the file's. False with `error` set when the file
// cannot be read.
bool SourceBytes(QpdfDocument& document, const std::string& source, std::string& bytes, std::string& error) {
  // Empty InputBytes means that the document does not hold its input, which is then read again by
  // name. Standard input can be read only once, so the held bytes are the answer there even when
  // they are empty.
  if (!document.InputBytes().empty() || IsStandardStream(source)) {
    bytes = document.InputBytes();
    return true;
  }
  std::ifstream in(source, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A file that could not be opened leaves the stream failed but not at its end. This tells it
  // apart from an empty file, which also gives no bytes.
  if (!in.good() && !in.eof()) {
    error = "cannot read " + source;
    return false;
  }
  return true;
}

// Reads standard input whole, up to kMaxStandardInputBytes.
bool ReadStandardInput(std::string& bytes, std::string& error) {
  char chunk[65536];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    // A signal that arrives before any byte was read is no failure; the read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::string("cannot read standard input: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    // Tested before the append, so the buffer never grows past the limit. Input of exactly
    // 268435456 bytes (256 << 20) is accepted, and one byte more is refused.
    if (bytes.size() + static_cast<size_t>(n) > kMaxStandardInputBytes) {
      error = "standard input holds more than " + std::to_string(kMaxStandardInputBytes >> 20) + " MiB (" +
              std::to_string(kMaxStandardInputBytes) +
              " bytes), the most that is read from a pipe: name the file instead";
      return false;
    }
    bytes.append(chunk, static_cast<size_t>(n));
  }
}

bool CopyFile(QpdfDocument& document, const std::string& source, const std::string& target, std::string& error) {
  std::string bytes;
  // The source is read whole before the target is touched, so a failed read leaves the target as
  // it was.
  if (!SourceBytes(document, source, bytes, error)) return false;
  // A short fwrite makes the callback return false, which reports the write as failed. An empty
  // source writes 0 of 0 bytes and succeeds.
  return WriteFileReplacing(
      target, [&](std::FILE* file, std::string*) { return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(); },
      &error, &RemoveOnInterrupt());
}

// A file named by its path.
std::unique_ptr<QpdfDocument> OpenFile(const std::string& path, const std::string& password, std::string& error) {
  // One look at the path settles both questions.
  std::error_code ec;
  // status looks through a link at its target, symlink_status at the link itself. A path that is
  // missing for the first but a link for the second is therefore a dangling link.
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) {
    const fs::path target = fs::is_symlink(fs::symlink_status(path, ec)) ? fs::read_symlink(path, ec) : fs::path();
    error = target.empty() ? "no such file" : "dangling link to " + target.string();
    return nullptr;
  }
  if (fs::is_directory(status)) {
    error = "is a directory";
    return nullptr;
  }
  std::unique_ptr<QpdfDocument> document = QpdfDocument::Open(path, password, &error);
  // Makes sure that a null result comes with a message, whatever Open left in `error`.
  if (!document && error.empty()) error = "cannot open the file as a PDF";
  return document;
}

}  // namespace

// Keeps the order of `names` and removes no duplicates: a file named itself and found again below
// a folder gives two entries. Each name yields at least one entry, since FilesBelow never returns
// an empty list.
std::vector<InputFile> ExpandInputFiles(const std::vector<std::string>& names, bool allFiles) {
  std::vector<InputFile> files;
  for (const std::string& name : names) {
    std::error_code ec;
    if (IsStandardStream(name)) {
      files.push_back({name, name, std::string()});
    } else if (fs::is_directory(name, ec)) {
      for (InputFile& below : FilesBelow(name, allFiles)) files.push_back(std::move(below));
    } else {
      // Existence is not tested here; a missing file fails later in OpenFile, in its place in the
      // list. For "in/a.pdf" the relative name is "a.pdf".
      files.push_back({name, fs::path(name).filename().string(), std::string()});
    }
  }
  return files;
}

// Names are appended to what `names` already holds, and only after the whole list was read, so a
// failure adds none.
bool ReadNameList(const std::string& list, bool nullSeparated, std::vector<std::string>& names, std::string& error) {
  std::string text;
  if (list == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(list, std::ios::binary);
    if (!in) {
      error = "cannot read the list " + list + ": " + std::strerror(errno);
      return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
      error = "cannot read the list " + list;
      return false;
    }
  }
  const char separator = nullSeparated ? '\0' : '\n';
  // For "a\r\n\nb" the first piece is "a\r", cut to "a"; the second is empty and skipped; the
  // third, "b", runs to the end of the text although no separator follows it.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    std::string name = text.substr(start, end - start);
    // With NUL separators a carriage return at the end can be a real part of the file name, so it
    // stays.
    if (!nullSeparated && !name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) names.push_back(std::move(name));
    start = end + 1;
  }
  return true;
}

// Two existing files are compared by identity, so hard links to one file are the same. When either
// is missing, the resolved paths decide; weakly_canonical resolves the part that exists and tidies
// the rest by name.
bool SameFile(const std::string& a, const std::string& b) {
  // Standard input and output are no file, and never the same.
  if (IsStandardStream(a) || IsStandardStream(b)) return false;
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
  fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
  fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
  return ca == cb;
}

// The prefixes keep the two kinds of key apart: device 5 and inode 42 give "file 5:42". The key of
// a path changes from "path ..." to "file ..." once a file is created there, so only keys taken in
// the same state can be compared.
std::string FileIdentity(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0)
    return "file " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
  std::error_code ec;
  return "path " + fs::weakly_canonical(fs::absolute(path, ec), ec).string();
}

namespace {

// Makes sure the library can work on the opened document; null otherwise.
std::unique_ptr<QpdfDocument> Usable(std::unique_ptr<QpdfDocument> document, std::string& error) {
  // A failed open has already set `error`; null is handed on with that message intact.
  if (!document) return nullptr;
  try {
    // qpdf resolves objects when they are asked for and throws on damage, so an open that
    // succeeded can still fail here. The exception becomes the message, and the document is
    // destroyed on return.
    if (!CheckMetadataStream(*document, error)) return nullptr;
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
  return document;
}

}  // namespace

std::unique_ptr<QpdfDocument> OpenDocument(const std::string& path, const std::string& password, std::string& error) {
  if (!IsStandardStream(path)) return Usable(OpenFile(path, password, error), error);
  std::string bytes;
  if (!ReadStandardInput(bytes, error)) return nullptr;
  // The bytes are moved into the document, which keeps the only copy of standard input; later
  // writes and comparisons take them from InputBytes.
  return OpenDocumentBytes(std::move(bytes), path, password, error);
}

std::unique_ptr<QpdfDocument> OpenDocumentBytes(std::string bytes, const std::string& name, const std::string& password,
                                                std::string& error) {
  return Usable(QpdfDocument::OpenMemory(std::move(bytes), name, password, &error), error);
}

bool WriteDocument(QpdfDocument& document, const std::string& source, const std::string& target, std::string& error,
                   bool* copied, bool libraryChanged) {
  // A file that qpdf repaired while reading it (a /Length that lies, a
  // broken cross-reference table) is written as repaired rather than copied
  // with its damage; a signed one is copied, since rewriting it would
  // invalidate its signatures.
  const bool repaired = document.Qpdf().anyWarnings() && !document.IsSigned();
  // Touched objects alone do not cause a save: the caller must also say that the library changed
  // something. A repair causes one even without a change.
  const bool save = (libraryChanged && document.HasChanges()) || repaired;
  // Set before the write is tried, so it tells which way was chosen, not whether the write
  // succeeded.
  if (copied != nullptr) *copied = !save;
  if (save) return document.Save(target, &error, &RemoveOnInterrupt());
  // Nothing to save and nowhere else to put it: the file is not even opened.
  if (SameFile(source, target)) return true;
  return CopyFile(document, source, target, error);
}

bool DocumentBytes(QpdfDocument& document, const std::string& source, std::string& bytes, std::string& error,
                   bool& changed, bool libraryChanged) {
  changed = false;
  const bool repaired = document.Qpdf().anyWarnings() && !document.IsSigned();
  // The same condition as in WriteDocument. The two must be kept alike, or the bytes given here
  // would differ from the file written there.
  if (!((libraryChanged && document.HasChanges()) || repaired)) return SourceBytes(document, source, bytes, error);
  if (!document.SaveToMemory(bytes, &error)) return false;
  // The source's bytes are compared where the document holds them, and read
  // again only for a file too large to have been read whole.
  if (!document.InputBytes().empty() || IsStandardStream(source)) {
    changed = bytes != document.InputBytes();
    return true;
  }
  std::string before;
  if (!SourceBytes(document, source, before, error)) return false;
  changed = bytes != before;
  return true;
}

bool WriteStandardOutput(const std::string& bytes, std::string& error) {
  // write goes past stdio's buffer, so text printed earlier has to be flushed first or it would
  // come out after these bytes.
  std::fflush(stdout);
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than offered, as a pipe does. If it takes 65536 of 100000, the
    // next turn offers the remaining 34464.
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = std::string("cannot write to standard output: ") + std::strerror(errno);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

namespace {

// True when both streams hold the same bytes to their end.
bool SameContent(std::istream& a, std::istream& b) {
  constexpr std::streamsize kBlock = 64 * 1024;
  std::vector<char> x(kBlock), y(kBlock);
  for (;;) {
    a.read(x.data(), kBlock);
    b.read(y.data(), kBlock);
    // The last block is usually short. Unequal counts return before the comparison, so bytes left
    // in the buffers from an earlier block are never compared.
    const std::streamsize n = a.gcount();
    if (n != b.gcount() || !std::equal(x.begin(), x.begin() + n, y.begin())) return false;
    // A short block means the end or a failed read, and only the end on both sides counts as
    // equal. When the length is an exact multiple of the block size, one more round reads 0 bytes
    // and finishes here.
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
  // A copy, or a file left in place, has the source's bytes by construction, so `changed` stays
  // false without a comparison.
  if (copied) return true;
  // Standard input cannot be opened again, so the written file is compared with the bytes the
  // document held.
  if (IsStandardStream(source)) {
    std::ifstream after(target, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>());
    changed = after.bad() || written != document.InputBytes();
    return true;
  }
  // With a separate target the write does not replace the source, so it can be opened afterwards.
  if (!inPlace) before.open(source, std::ios::binary);
  std::ifstream after(target, std::ios::binary);
  // When either side cannot be read, the result counts as changed, so that a rewrite is not called
  // identical without proof.
  changed = !before || !after || !SameContent(before, after);
  return true;
}

std::vector<std::string> WriteNotes(QpdfDocument& document) {
  std::vector<std::string> notes;
  // The first revision is the file itself, the others its updates: 3 revisions give "2 incremental
  // updates".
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
  // getWarnings also clears qpdf's list, so a second call finds only warnings that came up in
  // between.
  const std::vector<QPDFExc> warnings = document.Qpdf().getWarnings();
  if (warnings.empty()) return std::string();
  // qpdf names the object a warning is about as "object <number> <generation>".
  std::string metadataObject;
  QPDFObjectHandle metadata = document.Qpdf().getRoot().getKey("/Metadata");
  // Only an indirect object has a number to look for. Otherwise the name stays empty and no
  // warning is matched to the stream.
  if (metadata.isIndirect()) {
    metadataObject = "object " + std::to_string(metadata.getObjectID()) + " " + std::to_string(metadata.getGeneration());
  }
  // The first warning is shown unless a later one concerns /Metadata, which matters more to the
  // caller.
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
  // The count covers all the warnings, the one shown included.
  if (warnings.size() > 1) note += " (" + std::to_string(warnings.size()) + " warnings)";
  return note;
}

}  // namespace tool
}  // namespace pdfxmp
