// The tool on a PDF read from standard input ("-") and writing its result to
// standard output ("-o -"): the same work as on a file, the PDF alone on
// standard output, and the limits and refusals that come with a pipe.
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tool_test_support.h"

using json = nlohmann::ordered_json;
using namespace tooltest;

namespace {

// `text` with every `name` replaced by `by`.
std::string Renamed(std::string text, const std::string& name, const std::string& by) {
  for (size_t at = 0; (at = text.find(name, at)) != std::string::npos; at += by.size()) text.replace(at, name.size(), by);
  return text;
}

// `text` with the times of an edit (which differ between two runs) masked.
std::string WithoutEditTimes(const std::string& text) {
  static const std::regex times(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ|D:\d{14}Z)");
  return std::regex_replace(text, times, "TIME");
}

// `args` with every "FILE" replaced by `file` and every "OUT" by `out`.
std::vector<std::string> Args(const std::vector<std::string>& args, const std::string& file, const std::string& out) {
  std::vector<std::string> result;
  for (const std::string& a : args) result.push_back(a == "FILE" ? file : a == "OUT" ? out : a);
  return result;
}

class ToolStdio : public SamplePdfs {
 protected:
  std::string sample = std::string(PDFXMP_SAMPLES_DIR) + "/info-title-mismatch-pdfa1b.pdf";
};

// Read from a pipe, a PDF gives what the same file named by its path gives,
// under the name "-".
TEST_F(ToolStdio, StandardInputIsWorkedOnAsTheFileIs) {
  const std::vector<std::vector<std::string>> commands = {
      {"check", "FILE"},        {"check", "--json", "FILE"}, {"check", "--jobs", "2", "FILE"},
      {"show", "FILE"},         {"show", "--json", "FILE"},  {"get", "FILE", "dc:title"},
      {"get", "--json", "FILE", "dc:title"}, {"get", "FILE", "dc:rights"},
  };
  for (const std::string& file : {sample, good, mismatch})
    for (const std::vector<std::string>& command : commands) {
      SCOPED_TRACE(Joined(Args(command, file, "")));
      const RunResult named = RunTool(Args(command, file, ""));
      const RunResult piped = RunToolWithPipedInput(Args(command, "-", ""), ReadFile(file));
      EXPECT_EQ(piped.code, named.code) << piped.err;
      EXPECT_EQ(piped.out, Renamed(named.out, file, "-"));
      EXPECT_EQ(piped.err, Renamed(named.err, file, "-"));
    }
  // Among named files, in its place in the batch.
  const RunResult batch = RunToolWithPipedInput({"check", "--json", good, "-", mismatch}, ReadFile(sample));
  EXPECT_EQ(batch.code, 1);
  const std::vector<std::string> lines = Lines(batch.out);
  ASSERT_EQ(lines.size(), 4u) << batch.out;
  EXPECT_EQ(json::parse(lines[1])["file"], "-");
  EXPECT_EQ(json::parse(lines[1])["verdict"], "fail");
  EXPECT_EQ(json::parse(lines[3])["summary"]["files"], 3);
}

// fix, sync and set with -o -: standard output holds the resulting PDF and
// nothing else, which opens and checks as the file written by -o OUT does;
// the report of -o OUT goes to standard error, naming "-".
TEST_F(ToolStdio, TheResultGoesToStandardOutputAndTheReportToStandardError) {
  const std::string out = dir + "/out.pdf", fromPipe = dir + "/from-pipe.pdf";
  const struct {
    std::vector<std::string> args;
    bool piped;  // FILE is "-", fed through a pipe
  } cases[] = {
      {{"fix", "FILE", "-o", "OUT"}, true},
      {{"fix", "FILE", "-o", "OUT"}, false},
      {{"fix", "--prefer-info", "FILE", "-o", "OUT"}, true},
      {{"sync", "FILE", "-o", "OUT"}, true},
      {{"set", "FILE", "dc:title", "Piped", "-o", "OUT"}, true},
      {{"set", "FILE", "dc:title", "Piped", "-o", "OUT"}, false},
  };
  for (const std::string& file : {sample, mismatch})
    for (const auto& c : cases) {
      SCOPED_TRACE(Joined(Args(c.args, c.piped ? "-" : file, "-")));
      const RunResult named = RunTool(Args(c.args, file, out));
      const std::string input = c.piped ? "-" : file;
      const RunResult streamed = c.piped ? RunToolWithPipedInput(Args(c.args, "-", "-"), ReadFile(file))
                                         : RunTool(Args(c.args, file, "-"));
      EXPECT_EQ(streamed.code, named.code) << streamed.err;
      EXPECT_EQ(WithoutEditTimes(streamed.err), WithoutEditTimes(Renamed(Renamed(named.out, file, input), out, "-")));
      EXPECT_EQ(streamed.out.rfind("%PDF-", 0), 0u);
      WriteFile(fromPipe, streamed.out);
      EXPECT_EQ(QpdfCheck(fromPipe), 0);
      const RunResult check = RunTool({"check", "--json", fromPipe});
      EXPECT_EQ(Renamed(check.out, fromPipe, out), RunTool({"check", "--json", out}).out);
      EXPECT_EQ(RunTool({"get", fromPipe, "dc:title"}).out, RunTool({"get", out, "dc:title"}).out);
    }
  // With --json the record goes to standard error too, and is the one -o OUT
  // prints.
  const RunResult json = RunToolWithPipedInput({"fix", "--json", "-", "-o", "-"}, ReadFile(sample));
  EXPECT_EQ(json.code, 0) << json.err;
  EXPECT_EQ(json.out.rfind("%PDF-", 0), 0u);
  ASSERT_EQ(Lines(json.err).size(), 1u) << json.err;
  const nlohmann::json record = nlohmann::json::parse(json.err);
  EXPECT_EQ(record["file"], "-");
  EXPECT_EQ(record["input"], "-");
  EXPECT_EQ(record["written"], true);
  EXPECT_EQ(record["verdict"], "pass");
}

// A result with nothing to change is the input's bytes, on standard output
// too.
TEST_F(ToolStdio, AResultThatChangesNothingIsTheInputsBytes) {
  const std::string fixed = dir + "/fixed.pdf";
  ASSERT_EQ(RunTool({"fix", "-o", fixed, good}).code, 0);
  const std::string bytes = ReadFile(fixed);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"fix", "-", "-o", "-"}, {"sync", "-", "-o", "-"}}) {
    SCOPED_TRACE(Joined(args));
    const RunResult r = RunToolWithPipedInput(args, bytes);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.out == bytes);
    EXPECT_EQ(Lines(r.err).front(), "-: unchanged (nothing needed changing)") << r.err;
  }
  // From a pipe into a file, and from a file to standard output.
  const std::string copy = dir + "/copy.pdf";
  const RunResult toFile = RunToolWithPipedInput({"fix", "-", "-o", copy}, bytes);
  EXPECT_EQ(Lines(toFile.out).front(), copy + ": unchanged copy of - (nothing needed changing)") << toFile.out;
  EXPECT_TRUE(ReadFile(copy) == bytes);
  const RunResult fromFile = RunTool({"fix", fixed, "-o", "-"});
  EXPECT_TRUE(fromFile.out == bytes);
}

// Standard input that holds no PDF, or more than is read from a pipe, is a
// file that cannot be read; the refusals of a pipe are usage errors.
TEST_F(ToolStdio, WhatStandardInputCannotBeAndWhatCannotBeDoneWithIt) {
  const struct {
    std::vector<std::string> args;
    size_t filler;  // spaces after "%PDF-1.4\n"
    std::string input;
    int code;
    std::string err;  // the first line on standard error
    std::string out;
  } cases[] = {
      {{"check", "-"}, 0, "", 3, "-: error: not a PDF file (the file is empty)", ""},
      {{"check", "--json", "-"}, 0, "plain text", 3, "",
       R"x({"file":"-","error":"not a PDF file (no %PDF- header)","verdict":"error","version":1,"tool":")x" PDFXMP_VERSION
       "\"}\n"},
      {{"check", "-"}, (size_t(256) << 20) - 8, "%PDF-1.4\n", 3,
       "-: error: standard input holds more than 256 MiB (268435456 bytes), the most that is read from a pipe: name "
       "the file instead",
       ""},
      {{"fix", "-", "-o", "-"}, 0, "", 3, "-: error: not a PDF file (the file is empty)", ""},
      {{"check", "-", "-"}, 0, "", 2, "pdfxmp: standard input (-) is named more than once; it can be read only once", ""},
      {{"check", "--files-from", "-", "-"}, 0, "", 2,
       "pdfxmp: standard input (-) cannot hold both the --files-from list and a PDF", ""},
      {{"fix", "--in-place", "-"}, 0, "", 2,
       "pdfxmp: --in-place: standard input (-) cannot be rewritten; use -o OUT or -o -", ""},
      {{"sync", "--output-dir", "d", "-"}, 0, "", 2,
       "pdfxmp: --output-dir: standard input (-) has no path below DIR; use -o OUT or -o - for it", ""},
      {{"set", "-", "dc:title", "T", "--in-place"}, 0, "", 2,
       "pdfxmp: --in-place: standard input (-) cannot be rewritten; use -o OUT or -o -", ""},
      {{"fix", "-o", "-", "-", "x.pdf"}, 0, "", 2, "--output: names the one output file of one input file", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const RunResult r = RunToolWithPipedInput(c.args, c.input, c.filler);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.out, c.out);
    if (!c.err.empty()) {
      ASSERT_FALSE(Lines(r.err).empty());
      EXPECT_NE(Lines(r.err)[0].find(c.err), std::string::npos) << r.err;
    }
  }
  // A list naming "-" where standard input is a PDF named too.
  const std::string list = dir + "/list";
  WriteFile(list, good + "\n-\n");
  EXPECT_EQ(RunToolWithPipedInput({"check", "--files-from", list, "-"}, ReadFile(good)).code, 2);
  EXPECT_EQ(RunToolWithPipedInput({"check", "--files-from", list}, ReadFile(mismatch)).code, 1);
}

// A signal while the PDF goes to standard output ends the tool at once with
// the signal's status and no "written" line: a reader sees the result is not
// whole. The PDF is made whole before its first byte is written.
TEST_F(ToolStdio, AnInterruptedWriteToStandardOutputEndsWithTheSignalsStatus) {
  PdfFixture large = Pdf("Other title", PdfA1bPacket("Sample"));
  large.fillerBytes = 4 << 20;  // far more than a pipe holds
  const std::string file = dir + "/large.pdf";
  WritePdf(file, large);
  int reader = -1;
  const pid_t pid = StartToolWithOutputPipe({"fix", file, "-o", "-"}, &reader);
  // Once the pipe is full the tool waits in its write (a tool that ended
  // instead is seen without collecting its status).
  const int capacity = fcntl(reader, F_GETPIPE_SZ);
  int queued = 0;
  siginfo_t ended{};
  for (int i = 0; i < 12000 && queued < capacity; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ioctl(reader, FIONREAD, &queued);
    ended.si_pid = 0;
    if (queued < capacity && waitid(P_PID, pid, &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid) break;
  }
  if (queued < capacity) {
    kill(pid, SIGKILL);
    close(reader);
    FAIL() << "the tool did not fill standard output: " << FinishTool(pid).err;
  }
  kill(pid, SIGTERM);
  std::string got;
  char chunk[65536];
  for (ssize_t n; (n = read(reader, chunk, sizeof chunk)) > 0;) got.append(chunk, static_cast<size_t>(n));
  close(reader);
  const RunResult r = FinishTool(pid);
  EXPECT_EQ(r.code, 128 + SIGTERM);
  EXPECT_EQ(got.rfind("%PDF-", 0), 0u);
  EXPECT_LT(got.size(), ReadFile(file).size());
  EXPECT_EQ(r.err.find("written"), std::string::npos) << r.err;
}

}  // namespace
