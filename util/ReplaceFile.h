// Writing a file so that it is never half-written: the content goes into a
// temporary file in the target's folder, which is flushed to disk and then
// renamed over the target in one step. Readers see either the old file or
// the complete new one; a failure at any point leaves the old file (or no
// file) in place and removes the temporary file.
#ifndef PDFXMP_UTIL_REPLACEFILE_H
#define PDFXMP_UTIL_REPLACEFILE_H

#include <cstdio>
#include <functional>
#include <string>

#include "pdfxmp/pdfxmp_export.h"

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
// as failure.
PDFXMP_API bool WriteFileReplacing(const std::string& path,
                                   const std::function<bool(std::FILE* file, std::string* reason)>& write,
                                   std::string* error = nullptr);

#endif
