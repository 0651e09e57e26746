// Runs one piece of work per file, in the tool's own process or in worker
// processes, and hands the results back in input order.
#ifndef PDFXMP_TOOLS_PDFXMP_WORKERS_H
#define PDFXMP_TOOLS_PDFXMP_WORKERS_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "pdfxmp/tools/pdfxmp/ToolOptions.h"

namespace pdfxmp {
namespace tool {

// One file's share of the output, kept whole so that files handled in
// parallel still print one after the other.
struct FileResult {
  ExitCode code = ExitCode::kOk;
  std::string out;  // for standard output
  std::string err;  // for standard error
  // The message ids of the findings it reported, once each, for the
  // summary of a batch.
  std::vector<std::string> messages;
  // Set by RunInOrder when the worker died on this item; `err` says how.
  bool lost = false;
};

// Calls work(i) for every i in [0, count) and emit(i, result) in increasing
// order of i. With jobs > 1 and more than one item, the work runs in up to
// `jobs` forked worker processes (the schema registry of the library is per
// process, so processes rather than threads); each worker takes the next item
// when it is done with one. A worker that dies is reported as an error result
// for the item it was on, and a fresh worker takes over. `onProgress`, when
// set, is called after every emitted result with the number emitted so far.
void RunInOrder(size_t count, int jobs, const std::function<FileResult(size_t)>& work,
                const std::function<void(size_t, const FileResult&)>& emit,
                const std::function<void(size_t)>& onProgress = nullptr);

// A progress line on standard error ("12/40 files, 3.1 s"), redrawn in place,
// shown only when standard error is a terminal and there is more than one
// file. Clear() removes it before other output is written.
class Progress {
 public:
  explicit Progress(size_t total);
  ~Progress();
  bool Shown() const { return m_shown; }
  void Update(size_t done);
  void Clear();

 private:
  size_t m_total;
  bool m_shown;
  double m_start;
};

}  // namespace tool
}  // namespace pdfxmp

#endif
