// Removing the temporary file of a write when the tool is interrupted.
#ifndef PDFXMP_TOOLS_PDFXMP_INTERRUPT_H
#define PDFXMP_TOOLS_PDFXMP_INTERRUPT_H

#include "pdfxmp/util/ReplaceFile.h"

namespace pdfxmp {
namespace tool {

// Hooks for WriteFileReplacing and QpdfDocument::Save: while the write's
// temporary file exists, SIGINT, SIGTERM and SIGHUP remove it and then end
// the tool as the signal does by default (exit status 128 + its number), so
// that nothing is left behind and the original stays as it was. A signal the
// tool was started ignoring (nohup) stays ignored. Before the file exists and
// after it is renamed into place, the signals keep their usual actions.
const TemporaryFileHooks& RemoveOnInterrupt();

}  // namespace tool
}  // namespace pdfxmp

#endif
