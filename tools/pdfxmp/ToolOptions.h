// What one run of the pdfxmp tool was asked to do, as parsed from its
// command line, and the exit codes it ends with.
#ifndef PDFXMP_TOOLS_PDFXMP_TOOLOPTIONS_H
#define PDFXMP_TOOLS_PDFXMP_TOOLOPTIONS_H

#include <set>
#include <string>
#include <vector>

#include "pdfxmp/api/Metadata.h"

namespace pdfxmp {
namespace tool {

// The documented exit codes. A run over several files ends with the highest
// code of any of them.
enum class ExitCode : int {
  kOk = 0,        // no requirement (severity 2) finding
  kFindings = 1,  // severity-2 findings remain (get: the property is not set)
  kUsage = 2,     // usage error: nothing was worked on, or a request was refused
  kFileError = 3, // a file could not be read or written (the others were still worked on)
};

inline ExitCode Worst(ExitCode a, ExitCode b) { return static_cast<int>(a) >= static_cast<int>(b) ? a : b; }

enum class Command { kCheck, kFix, kSync, kShow, kGet, kSet, kListMessages };

struct ToolOptions {
  Command command = Command::kCheck;
  Flavour flavour = Flavour::Auto;
  bool json = false;
  int jobs = 1;
  // check, fix, sync: files and directories; every other command: exactly
  // one file.
  std::vector<std::string> inputs;
  // check, fix, sync: a file naming further inputs, one a line ("-":
  // standard input), or separated by NUL bytes with `nullSeparated`.
  std::string filesFrom;
  bool nullSeparated = false;
  // check, fix, sync: a walk takes every file that starts with "%PDF-",
  // not only the *.pdf files.
  bool allFiles = false;
  // check, fix, sync: message or check ids whose findings are neither
  // printed nor counted for the verdict, and the least severity printed.
  std::set<std::string> ignored;
  int minSeverity = 1;
  // check, fix, sync: print only the files that do not pass, and the
  // summary of a batch.
  bool quiet = false;
  std::string password;
  // fix, sync, set: where the result goes (exactly one of them; outputDir
  // only for fix and sync). `output` names the file of the one input;
  // `outputDir` the folder where each input's result goes, at its path below
  // the input argument it came from.
  std::string output;
  bool inPlace = false;
  std::string outputDir;
  // fix, sync, set: do everything but write (instead of a target).
  bool dryRun = false;
  // fix: message or check ids the user does not consent to correct.
  std::set<std::string> refused;
  bool preferInfo = false;
  // fix: the PDF/A claim to write (Auto: none asked).
  Flavour claim = Flavour::Auto;
  // fix: values no schema describes may be taken out.
  bool allowRemoval = false;
  // get, set: the property name and the new value.
  std::string name;
  std::string value;
  // set: set a property that the document's PDF/A part does not define.
  bool force = false;
};

}  // namespace tool
}  // namespace pdfxmp

#endif
