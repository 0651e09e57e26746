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
  kError = 2,     // usage error, or a file that could not be read or written
};

inline ExitCode Worst(ExitCode a, ExitCode b) { return static_cast<int>(a) >= static_cast<int>(b) ? a : b; }

enum class Command { kCheck, kFix, kSync, kShow, kGet, kSet };

struct ToolOptions {
  Command command = Command::kCheck;
  Flavour flavour = Flavour::Auto;
  bool json = false;
  int jobs = 1;
  // check, fix, sync: files and directories; every other command: exactly
  // one file.
  std::vector<std::string> inputs;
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
  // fix: message ids the user does not consent to correct.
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
