// pdfxmp: reads, checks and fixes the document metadata of PDF files.
// Run `pdfxmp --help` for the subcommands; the exit codes are ExitCode.
#include "pdfxmp/tools/pdfxmp/CommandLine.h"
#include "pdfxmp/tools/pdfxmp/Commands.h"

int main(int argc, char** argv) {
  pdfxmp::tool::ToolOptions options;
  pdfxmp::tool::ParseOutcome parsed = pdfxmp::tool::ParseCommandLine(argc, argv, options);
  if (!parsed.run) return static_cast<int>(parsed.code);
  return static_cast<int>(pdfxmp::tool::RunCommand(options));
}
