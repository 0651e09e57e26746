// Which files the tool works on, and opening one of them.
#ifndef PDFXMP_TOOLS_PDFXMP_INPUTS_H
#define PDFXMP_TOOLS_PDFXMP_INPUTS_H

#include <memory>
#include <string>
#include <vector>

#include "pdfxmp/host/qpdf/QpdfDocument.h"

namespace pdfxmp {
namespace tool {

// The name that stands for standard input (as an input) and standard output
// (as the target of -o).
constexpr const char kStandardStream[] = "-";
inline bool IsStandardStream(const std::string& name) { return name == kStandardStream; }

// The most read from standard input: a PDF read from a pipe is held in memory
// whole, so that it is worked on as a file is.
constexpr size_t kMaxStandardInputBytes = size_t(256) << 20;

// One file to work on and its path relative to the name it came from: the
// file name of a file named itself, the path below the directory of a file
// found in one ("sub/b.pdf" for tree/sub/b.pdf found in tree). `problem`,
// when set, says why there is nothing to work on at `path` (a folder that
// cannot be read, a dangling link, a walk that found no file): it is
// reported as a file that could not be read, in its place.
struct InputFile {
  std::string path;
  std::string relative;
  std::string problem;
};

// The files named, in the order given, any name; a directory stands for the
// *.pdf files below it (any depth, case-insensitive extension, sorted by
// path), or with `allFiles` for every file below it that starts with
// "%PDF-" (and the *.pdf files). A walk follows links to folders, each
// folder once (by device and inode, so that a link loop ends). A name that
// does not exist is kept, so that it is reported as an unreadable file in
// its place.
std::vector<InputFile> ExpandInputFiles(const std::vector<std::string>& names, bool allFiles = false);

// The names in the file `list` ("-": standard input), one a line (a
// carriage return before the line break is dropped; empty lines are
// skipped), or with `nullSeparated` separated by NUL bytes. False with
// `error` set when the list cannot be read.
bool ReadNameList(const std::string& list, bool nullSeparated, std::vector<std::string>& names, std::string& error);

// Whether `a` and `b` name the same file: the same existing file (through
// links too), or the same path once resolved.
bool SameFile(const std::string& a, const std::string& b);

// A key that two names of the same file share, as SameFile compares them:
// the device and inode of an existing file, else its resolved absolute path.
std::string FileIdentity(const std::string& path);

// Opens `path` ("-": the PDF on standard input, read whole, at most
// kMaxStandardInputBytes) and makes sure the library can work on it: the file is a PDF
// qpdf can read (with `password` when encrypted), the trailer leads to a
// catalog dictionary, and a /Metadata entry, when there is one, is a stream
// whose data can be decoded. Null with `error` set otherwise.
std::unique_ptr<QpdfDocument> OpenDocument(const std::string& path, const std::string& password, std::string& error);
// OpenDocument of a PDF held in `bytes`, named `name` in messages.
std::unique_ptr<QpdfDocument> OpenDocumentBytes(std::string bytes, const std::string& name, const std::string& password,
                                                std::string& error);

// Writes the document to `target`: through the host's save when the library
// changed it (and says so in `libraryChanged`: a fix that put everything
// back leaves objects touched but nothing new) or qpdf repaired damage while
// reading it (unless it is signed),
// else as a byte copy of `source` (nothing to write when target and source
// are the same file). Both go through a temporary file in the
// target's folder renamed into place, removed when the tool is interrupted
// (RemoveOnInterrupt). False with `error` set on failure.
// `copied`, when given, tells whether the result is the source's bytes
// unchanged (copied, or left in place).
bool WriteDocument(QpdfDocument& document, const std::string& source, const std::string& target, std::string& error,
                   bool* copied = nullptr, bool libraryChanged = true);

// What WriteDocument would write, into `bytes` instead of a file: the
// document as saved, or the bytes of `source` ("-": those read from standard
// input) when there is nothing to save. `changed` tells whether they differ
// from the source's. False with `error` set on failure.
bool DocumentBytes(QpdfDocument& document, const std::string& source, std::string& bytes, std::string& error,
                   bool& changed, bool libraryChanged = true);

// Writes `bytes` whole to standard output; false with `error` set when it
// cannot.
bool WriteStandardOutput(const std::string& bytes, std::string& error);

// WriteDocument, and then whether `target` now holds bytes other than those
// `source` had before the write (`changed`): false for a copy, for a file
// left in place, and for a rewrite that came out byte for byte the same.
bool WriteDocumentAndCompare(QpdfDocument& document, const std::string& source, const std::string& target,
                             std::string& error, bool& changed, bool libraryChanged = true);

// What the last write of the document could not keep of the input, one
// phrase each: its incremental updates ("the file's 2 revisions (1
// incremental update) were merged into one: ..."), its linearization when
// qpdf could not linearize it again. Empty when it kept everything (or the
// file was copied).
std::vector<std::string> WriteNotes(QpdfDocument& document);

// What qpdf repaired while reading the document so far, in one phrase ("the
// file is damaged; qpdf repaired it while reading: expected endstream (3
// warnings)"); empty when it repaired nothing. When a repair concerns the
// catalog's /Metadata stream itself (a /Length that lies, say), the phrase
// names it and *metadataStream is set. Takes the warnings out of qpdf, so
// that WriteDocument no longer sees them: call it only on a document that
// is not written.
std::string TakeRepairNote(QpdfDocument& document, bool* metadataStream);

}  // namespace tool
}  // namespace pdfxmp

#endif
