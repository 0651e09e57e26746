// Running the pdfxmp program from a test and building the small PDF files
// that show one fault each.
#ifndef PDFXMP_TESTS_TOOL_TOOL_TEST_SUPPORT_H
#define PDFXMP_TESTS_TOOL_TOOL_TEST_SUPPORT_H

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tooltest {

// What one run of a program did.
struct RunResult {
  int code = -1;  // exit code; 128 + signal number when killed by a signal
  std::string out;
  std::string err;
};

// Runs `program` with `args`, standard input empty, and collects both outputs.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args);
// The pdfxmp program under test, through the program PDFXMP_TOOL_WRAPPER
// names when it is set (`make test-valgrind` runs it under valgrind so).
RunResult RunTool(const std::vector<std::string>& args);
// The same with `input` on standard input.
RunResult RunToolWithInput(const std::vector<std::string>& args, const std::string& input);
// The same with standard input fed through a pipe, as a shell pipeline
// feeds it: `input`, then `fillerBytes` spaces (the tool may stop reading
// early).
RunResult RunToolWithPipedInput(const std::vector<std::string>& args, const std::string& input,
                                size_t fillerBytes = 0);
// Starts the pdfxmp program with standard output into a pipe whose reading
// end is returned in *stdoutPipe (standard input empty, standard error as
// StartTool has it); FinishTool collects its end (its `out` empty).
pid_t StartToolWithOutputPipe(const std::vector<std::string>& args, int* stdoutPipe);
// The same with standard error on a terminal (a pseudo-terminal whose
// output lands in `err`).
RunResult RunToolWithTerminal(const std::vector<std::string>& args);
// Starts the pdfxmp program as RunTool does and returns at once, for a test
// that acts while it runs; FinishTool waits for its end and collects what
// RunTool would have.
pid_t StartTool(const std::vector<std::string>& args);
RunResult FinishTool(pid_t pid);
// `qpdf --check FILE`: exit code 0 when qpdf finds nothing wrong.
int QpdfCheck(const std::string& file);

// The last line a batch of check, fix or sync prints when its files, run
// one by one, gave `ones`: "N files: P pass, F fail, U unreadable", or
// with `json` the summary record, counting for each message id the files
// whose JSON lists a finding of it that was not fixed.
std::string BatchSummaryOf(const std::vector<RunResult>& ones, bool json);

// A fresh, empty folder for the current test below the build tree.
std::string WorkDir();

// A fresh folder holding two PDF/A-1b files: good.pdf, whose Info Title and
// dc:title agree, and mismatch.pdf, whose Info Title differs.
class SamplePdfs : public ::testing::Test {
 protected:
  void SetUp() override;
  std::string dir, good, mismatch;
};

std::string ReadFile(const std::string& path);
// Lines of `text`, without their line breaks.
std::vector<std::string> Lines(const std::string& text);
// The arguments of a run, each followed by a blank: a label for its trace.
std::string Joined(const std::vector<std::string>& args);
void WriteFile(const std::string& path, const std::string& bytes);

// A PDF/A-1b packet (xpacket wrapper, padding, pdfaid part 1 conformance B)
// with dc:title `title`.
std::string PdfA1bPacket(const std::string& title);

// What WritePdf puts into the file.
struct PdfFixture {
  std::string infoTitle;  // the Info dictionary's /Title; no Info when empty
  // Further Info entries as (key without the slash, byte string), written
  // as they are; only with a title.
  std::vector<std::pair<std::string, std::string>> infoStrings;
  std::string packet;     // the catalog's /Metadata stream; none when empty
  bool metadataIsDictionary = false;  // /Metadata is a plain dictionary instead
  bool metadataBadFlate = false;      // the stream says /FlateDecode over data that is not
  std::string userPassword;           // encrypted (AES-256) when not empty
  bool signatureField = false;        // an interactive form with a signature field
  size_t fillerBytes = 0;             // an uncompressed stream of this size hangs from the catalog
  bool page = false;                  // the page tree holds one empty page (qpdf linearizes only then)
};

// A PDF with Info /Title `title` and the catalog's /Metadata stream holding
// `packet` (either left out when empty).
PdfFixture Pdf(const std::string& title, const std::string& packet);

// Writes a one-page-less PDF through qpdf with a fixed /ID.
void WritePdf(const std::string& path, const PdfFixture& fixture);

}  // namespace tooltest

#endif
