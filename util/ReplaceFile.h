// Writing a file so that it is never half-written: the content goes into a
// temporary file in the target's folder, which is flushed to disk and then
// renamed over the target in one step. Readers see either the old file or
// the complete new one; a failure at any point leaves the old file (or no
// file) in place and removes the temporary file.
#ifndef PDFXMP_UTIL_REPLACEFILE_H
#define PDFXMP_UTIL_REPLACEFILE_H

#include <signal.h>

#include <cstdio>
#include <functional>
#include <string>

#include "pdfxmp/pdfxmp_export.h"

// How a program learns the name of the temporary file while it exists, so
// that its own signal handler can remove the file when the program is
// interrupted. The writer never touches signal handlers itself: it holds off
// `signals` (on the calling thread, pending ones arrive afterwards) only
// while the file and what `created` and `gone` told disagree, so that a
// handler that sees no name has no file to remove, and one that sees a name
// names the writer's own file.
struct TemporaryFileHooks {
  sigset_t signals;  // those the program's handler acts on
  // Right after the temporary file was created; `path` lives until `gone`.
  void (*created)(const char* path, void* context) = nullptr;
  // Right after the temporary file was renamed into place or removed.
  void (*gone)(void* context) = nullptr;
  void* context = nullptr;
};

// Writes the file at `path` (UTF-8 file name) through a temporary file beside
// it. `write` receives the temporary file open for binary writing and returns
// false on failure, optionally with a reason in its string argument; it must
// not close the file. A replaced file keeps its permission bits; a new file
// gets 0666 less the process's umask. When `path` is a symbolic link, the
// file it points at is replaced and the link stays.
//
// Returns true when the target holds exactly what `write` wrote. Returns
// false with a one-line reason in *error (when `error` is non-null) for an
// empty path, a target that exists and is not a regular file (a device, a
// folder), a folder that cannot hold a new file, a failed `write`, or a
// failed flush, sync or rename. Never throws; exceptions from `write` count
// as failure. `hooks`, when given, are told about the temporary file.
PDFXMP_API bool WriteFileReplacing(const std::string& path,
                                   const std::function<bool(std::FILE* file, std::string* reason)>& write,
                                   std::string* error = nullptr, const TemporaryFileHooks* hooks = nullptr);

#endif
