// A write interrupted by a signal: the tool removes its temporary file, ends
// with the signal's own status, and leaves the original as it was.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_test_support.h"

namespace fs = std::filesystem;
using namespace tooltest;

namespace {

// Entries of `dir` that are temporary files of a write to `name` (".name.XXXXXX").
std::vector<std::string> Temporaries(const std::string& dir, const std::string& name) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry.rfind("." + name + ".", 0) == 0) found.push_back(entry);
  }
  return found;
}

bool HasEnded(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Waits until the temporary file of `name` exists in `dir` or the program
// ended, at most a minute; true when the temporary file was seen.
bool WaitForTemporary(pid_t pid, const std::string& dir, const std::string& name) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  const timespec pause{0, 200000};
  while (std::chrono::steady_clock::now() < deadline) {
    if (!Temporaries(dir, name).empty()) return true;
    if (HasEnded(pid)) return false;
    nanosleep(&pause, nullptr);
  }
  return false;
}

TEST(ToolInterrupt, ASignalDuringAWriteRemovesTheTemporaryFileAndKeepsTheOriginal) {
  const struct {
    std::vector<std::string> command;  // before the output option
    bool inPlace;
    int signal;
  } cases[] = {
      {{"fix"}, true, SIGTERM},
      {{"fix"}, false, SIGINT},
      {{"sync"}, true, SIGHUP},
      {{"set"}, false, SIGTERM},
  };
  const std::string dir = WorkDir();
  const std::string input = dir + "/large.pdf";
  const std::string output = dir + "/out.pdf";
  // Info and XMP differ, so that every command writes; tens of megabytes of
  // stream data make the write last long enough to be interrupted.
  PdfFixture fixture = Pdf("Other title", PdfA1bPacket("Sample"));
  fixture.fillerBytes = 48 << 20;
  WritePdf(input, fixture);
  const std::string original = ReadFile(input);
  int interrupted = 0;
  for (const auto& row : cases) {
    std::vector<std::string> args = row.command;
    if (row.inPlace)
      args.push_back("--in-place");
    else
      args.insert(args.end(), {"-o", output});
    args.push_back(input);
    if (row.command[0] == "set") args.insert(args.end(), {"dc:title", "New"});
    const std::string target = row.inPlace ? input : output;
    const std::string targetName = fs::path(target).filename().string();
    std::string label = row.command[0] + (row.inPlace ? " --in-place" : " -o") + ", signal " + std::to_string(row.signal);
    SCOPED_TRACE(label);

    const pid_t pid = StartTool(args);
    const bool seen = WaitForTemporary(pid, dir, targetName);
    if (seen) kill(pid, row.signal);
    RunResult result = FinishTool(pid);
    // The target replaced means that the write was complete before the
    // signal arrived: the result must then be whole.
    const bool finished = !seen || (row.inPlace ? ReadFile(input) != original : fs::exists(output));
    if (finished) {
      EXPECT_TRUE(result.code == 0 || result.code == 128 + row.signal) << result.code << result.out << result.err;
      EXPECT_EQ(QpdfCheck(target), 0);
      std::printf("[   NOTE   ] %s: the write finished before the signal could be sent\n", label.c_str());
    } else {
      ++interrupted;
      EXPECT_EQ(result.code, 128 + row.signal) << result.out << result.err;
      EXPECT_EQ(Temporaries(dir, targetName), std::vector<std::string>());
      EXPECT_TRUE(ReadFile(input) == original) << "the input changed";
    }
    // The next case starts from the original again.
    WriteFile(input, original);
    fs::remove(output);
    for (const std::string& entry : Temporaries(dir, targetName)) fs::remove(dir + "/" + entry);
  }
  if (interrupted == 0) GTEST_SKIP() << "every write finished before the signal could be sent";
}

}  // namespace
