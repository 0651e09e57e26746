// A write interrupted by a signal: the tool removes its temporary file, ends
// with the signal's own status, and leaves the original as it was.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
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

// The processes whose parent is `pid` and that have not ended (the tool's
// workers), from /proc.
std::vector<pid_t> LiveChildren(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(it->path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "pid (name) state ppid ...", where the name may hold anything.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) != 2) continue;
    if (parent == pid && state != 'Z') children.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return children;
}

// How each of `pids` (children of this process) ended, waiting at most a
// minute for all of them: the wait status, or -1 for one still running.
std::map<pid_t, int> WaitForAll(const std::vector<pid_t>& pids) {
  std::map<pid_t, int> ended;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  const timespec pause{0, 1000000};
  for (pid_t pid : pids) ended[pid] = -1;
  for (size_t left = pids.size(); left > 0 && std::chrono::steady_clock::now() < deadline;) {
    for (auto& [pid, status] : ended) {
      int st = 0;
      if (status == -1 && waitpid(pid, &st, WNOHANG) == pid) {
        status = st;
        --left;
      }
    }
    nanosleep(&pause, nullptr);
  }
  return ended;
}

// The worker processes of a batch fix end with the tool however it ends, in
// the middle of a write too: they do not go on to write files after it, and
// the file being written leaves no temporary file behind.
TEST(ToolInterrupt, WorkersEndWithTheToolAndLeaveNoTemporaryFile) {
  const std::string dir = WorkDir();
  const std::string out = dir + "/out";
  PdfFixture fixture = Pdf("Other title", PdfA1bPacket("Sample"));
  fixture.fillerBytes = 48 << 20;
  const std::vector<std::string> names{"a.pdf", "b.pdf"};
  for (const std::string& name : names) WritePdf(dir + "/" + name, fixture);
  // The workers, orphaned when the tool dies, become children of this
  // process, so that their ends can be seen.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int interrupted = 0;
  for (int signal : {SIGKILL, SIGTERM, SIGINT}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    fs::remove_all(out);
    const pid_t pid = StartTool({"fix", "--jobs", "2", "--output-dir", out, dir + "/a.pdf", dir + "/b.pdf"});
    bool seen = false;
    for (const std::string& name : names) seen = seen || WaitForTemporary(pid, out, name);
    const std::vector<pid_t> workers = seen ? LiveChildren(pid) : std::vector<pid_t>();
    if (seen) kill(pid, signal);
    RunResult result = FinishTool(pid);
    const std::map<pid_t, int> ended = WaitForAll(workers);
    if (!seen || workers.empty()) {
      std::printf("[   NOTE   ] signal %d: the writes finished before the signal could be sent\n", signal);
      continue;
    }
    ++interrupted;
    EXPECT_EQ(result.code, 128 + signal) << result.out << result.err;
    for (const auto& [worker, status] : ended) {
      SCOPED_TRACE("worker " + std::to_string(worker));
      ASSERT_NE(status, -1) << "the worker outlived the tool by a minute";
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
    }
    for (const std::string& name : names) EXPECT_EQ(Temporaries(out, name), std::vector<std::string>()) << name;
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  if (interrupted == 0) GTEST_SKIP() << "every write finished before the signal could be sent";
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
