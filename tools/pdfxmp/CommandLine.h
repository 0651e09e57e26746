// The command line of the pdfxmp tool: one table of subcommands and options
// drives both the parser and the --help texts.
#ifndef PDFXMP_TOOLS_PDFXMP_COMMANDLINE_H
#define PDFXMP_TOOLS_PDFXMP_COMMANDLINE_H

#include "pdfxmp/tools/pdfxmp/ToolOptions.h"

namespace pdfxmp {
namespace tool {

// What parsing decided: go on and run the command, or stop with `code`
// (kOk after --help or --version, kUsage after a usage error, whose message
// is already printed on standard error).
struct ParseOutcome {
  bool run = false;
  ExitCode code = ExitCode::kOk;
};

ParseOutcome ParseCommandLine(int argc, const char* const* argv, ToolOptions& options);

}  // namespace tool
}  // namespace pdfxmp

#endif
