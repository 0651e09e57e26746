// A PDF file opened with qpdf, offered to the metadata library as an object
// database (libpdfxmp-qpdf.so, CMake target pdfxmp::qpdf).
//
// Objects are brought over from qpdf lazily, when the library first reaches
// them. Save writes back only what the library changed or created (the Info
// dictionary and its strings, the catalog's /Metadata entry, the metadata
// stream's data and dictionary, PieceInfo/LastModified, ...) and rewrites the
// file with qpdf, keeping object streams, the PDF version, the encryption and
// the linearization of the original; every other object keeps its value and
// its encoding. The file written has one revision: incremental updates of
// the original are merged into it, with the newest value of every object.
//
// Example: synchronise Info and XMP of a file in place.
//
//   std::string error;
//   auto doc = pdfxmp::QpdfDocument::Open("in.pdf", "", &error);
//   if (!doc) { std::cerr << "in.pdf: " << error << "\n"; return 2; }
//   SyncMetadataDocInfo(doc->Database(), false);
//   if (doc->HasChanges() && !doc->Save("in.pdf", &error)) std::cerr << "in.pdf: " << error << "\n";
#ifndef PDFXMP_HOST_QPDF_QPDFDOCUMENT_H
#define PDFXMP_HOST_QPDF_QPDFDOCUMENT_H

#include <memory>
#include <string>

#include "pdfxmp/host/pdf/PdfObjectDataBase.h"
#include "pdfxmp/pdfxmp_export.h"

class QPDF;
struct TemporaryFileHooks;

namespace pdfxmp {

class PDFXMP_API QpdfDocument {
 public:
  // Opens the PDF at `path` (UTF-8 file name) with `password` for an
  // encrypted file (the empty password opens files that need none to be
  // read). Null on failure, with a one-line reason in *error when `error` is
  // non-null: the file cannot be read or is not a regular file, is not a
  // PDF (no "%PDF-" in its first kilobyte), is damaged beyond
  // repair, is encrypted and the password is wrong, or has no catalog.
  // Damage that qpdf can repair is repaired silently. Never throws.
  static std::unique_ptr<QpdfDocument> Open(const std::string& path, const std::string& password = std::string(),
                                            std::string* error = nullptr);
  // Opens the PDF held in `bytes` (a file read from a pipe, say), kept by the
  // document for as long as it lives; `name` stands for it in qpdf's
  // messages. Fails as Open does, for the same reasons.
  static std::unique_ptr<QpdfDocument> OpenMemory(std::string bytes, const std::string& name,
                                                  const std::string& password = std::string(),
                                                  std::string* error = nullptr);
  ~QpdfDocument();
  QpdfDocument(const QpdfDocument&) = delete;
  QpdfDocument& operator=(const QpdfDocument&) = delete;

  // The object database the metadata library works on; never null, owned
  // by this document and valid while it lives. Objects the library reaches
  // are read on demand; an object qpdf cannot read counts as missing.
  IPdfObjectDataBase* Database();
  // Whether rewriting the file would invalidate signatures: the interactive
  // form has non-zero /SigFlags or a field of type /Sig, or the catalog has
  // /Perms. A field tree too large to search counts as signed.
  bool IsSigned() const;
  // Why the catalog's /Metadata stream cannot be read, as a phrase: "its
  // decoded data is larger than the limit of 64 MiB (67108864 bytes)" (the
  // most the database decodes of a stream, so that a compressed bomb cannot
  // take all memory), "its stream data cannot be decoded", or "its stream
  // data cannot be decoded: its filter is not supported". Empty when it can
  // be read, or when /Metadata is absent or not a stream. Decodes the stream
  // as the database does, up to the limit. Never throws.
  std::string MetadataStreamProblem();
  // True when the library changed or created anything since Open (also
  // after a Save).
  bool HasChanges() const;
  // Writes what the library changed into the QPDF object and saves the
  // whole file to `outPath` (UTF-8 file name; may be the opened file itself)
  // through a temporary file in that folder, renamed into place when
  // complete. False with a one-line reason in *error when `error` is
  // non-null: the document is signed (refused until incremental saving
  // exists), a stream whose content could not be read would be overwritten,
  // or writing failed. A failed Save never leaves a half-written file and
  // leaves an existing `outPath` as it was. A linearized input is written
  // linearized, unless qpdf cannot linearize it (see DroppedLinearization).
  // `hooks`, when given, are told the temporary file's name while it exists
  // (util/ReplaceFile.h), for a program that removes it when interrupted.
  // Never throws.
  bool Save(const std::string& outPath, std::string* error, const TemporaryFileHooks* hooks);
  // The same without hooks (kept as its own entry point for programs built
  // before the hooks existed).
  bool Save(const std::string& outPath, std::string* error = nullptr);
  // Writes the whole file as Save does, into `bytes` instead of a file (for
  // a program that writes it to a pipe). `bytes` is left empty on failure.
  // Never throws.
  bool SaveToMemory(std::string& bytes, std::string* error = nullptr);
  // The bytes the document was read from, when they are held in memory:
  // those given to OpenMemory, or a file that Open read whole (files up to
  // 64 MiB); empty otherwise. Valid while the document lives.
  const std::string& InputBytes() const;
  // How many revisions the opened file has: 1, plus one for every
  // incremental update appended to it (the earlier cross-reference sections
  // its /Prev chain leads back to). The first-page section of a linearized
  // file is no revision of its own; a chain broken by damage counts up to
  // the break. Never throws.
  int Revisions();
  // True when the last successful Save merged more than one revision into
  // the one it wrote (the earlier revisions are not in the written file).
  bool MergedRevisions() const;
  // Why the last successful Save wrote a linearized input without
  // linearization, as qpdf gave it ("no pages found while calculating
  // linearization data"); empty when it kept the linearization, when the
  // input was not linearized, or before any successful Save.
  std::string DroppedLinearization() const;
  // The underlying qpdf document, for inspection; valid while this object
  // lives. Changes made through it bypass HasChanges.
  QPDF& Qpdf();

 private:
  struct Impl;
  explicit QpdfDocument(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> m_impl;
};

}  // namespace pdfxmp

#endif
