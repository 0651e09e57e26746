// The subcommands of the pdfxmp tool, each over the host-level API and the
// qpdf host.
#ifndef PDFXMP_TOOLS_PDFXMP_COMMANDS_H
#define PDFXMP_TOOLS_PDFXMP_COMMANDS_H

#include <string>

#include "pdfxmp/tools/pdfxmp/ToolOptions.h"
#include "pdfxmp/tools/pdfxmp/Workers.h"

namespace pdfxmp {
namespace tool {

// Runs the command of `options`, prints its output and returns the exit code.
ExitCode RunCommand(const ToolOptions& options);

// check on one file: the findings and the verdict, as text lines or one JSON
// object. A file that cannot be read gives one error (kFileError).
FileResult CheckFile(const std::string& file, const ToolOptions& options);
// fix on `file`, written to options.output or, with options.inPlace, to
// `file` itself (options.inputs is {file}): what was fixed, the file
// written, and what a check of the written file still finds.
FileResult FixFile(const std::string& file, const ToolOptions& options);
// sync on `file`, written as FixFile writes: the Info/XMP reconciliation.
FileResult SyncFile(const std::string& file, const ToolOptions& options);
// show on options.inputs[0]: Info entries, standard properties, claim, packet.
FileResult ShowFile(const ToolOptions& options);
// get on options.inputs[0]: the value of options.name on one line, or
// kFindings when it is not set.
FileResult GetFile(const ToolOptions& options);
// set on options.inputs[0]: options.name = options.value, written out.
FileResult SetFile(const ToolOptions& options);

}  // namespace tool
}  // namespace pdfxmp

#endif
