// Files written through a temporary file renamed over the target.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "folder_test_support.h"
#include "pdfxmp/util/ReplaceFile.h"

namespace {

// Gives each test its own empty directory, so a listing of it shows exactly what a write left
// behind, stray temporary files included.
class ReplaceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable string and not a
    // literal.
    std::string pattern = ::testing::TempDir() + "replacefileXXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
  }
  // The entries go first because rmdir needs an empty directory. Remove acts on a link itself, not
  // on the file it names.
  void TearDown() override {
    for (const std::string& name : Entries()) std::remove((dir_ + "/" + name).c_str());
    rmdir(dir_.c_str());
  }
  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }
  std::vector<std::string> Entries() const { return pdfxmp_test::FolderEntries(dir_); }
  // A file that cannot be opened reads as empty text.
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file before the next line runs.
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // True only if all bytes were taken, so the writers can return it as their own result.
  static bool Put(std::FILE* file, const std::string& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  }

  // Has no trailing slash; PathOf adds the separator.
  std::string dir_;
};

// Each writer puts "partial" into its file before failing, so there is something that could leak
// into the target. A reason the writer fills in becomes the error, and an empty one gets a
// standard text. An exception is caught and reported in fixed words, without its "boom".
TEST_F(ReplaceFile, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  const struct {
    const char* name;
    std::function<bool(std::FILE*, std::string*)> write;
    std::string error;
  } rows[] = {
      {"writer fails with a reason",
       [](std::FILE* f, std::string* reason) {
         Put(f, "partial");
         *reason = "no more data";
         return false;
       },
       "no more data"},
      {"writer fails without a reason", [](std::FILE* f, std::string*) { return Put(f, "partial") && false; },
       "write failed"},
      {"writer throws",
       [](std::FILE* f, std::string*) -> bool {
         Put(f, "partial");
         throw std::runtime_error("boom");
       },
       "unexpected failure while writing"},
  };
  const std::string path = PathOf("target.bin");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Written anew for each row, so a row does not depend on what the one before left.
    Write(path, "old");
    std::string error;
    EXPECT_FALSE(WriteFileReplacing(path, row.write, &error));
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(Contents(path), "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"target.bin"});
  }
}

TEST_F(ReplaceFile, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirMode) {
  // With mask 027 a new file gets 0666 without those bits, which is 0640. The mask belongs to the
  // whole process, so it is put back before an assertion can leave the test.
  const mode_t old = umask(027);
  std::string error;
  const bool written = WriteFileReplacing(PathOf("new.bin"), [](std::FILE* f, std::string*) { return Put(f, "n"); },
                                          &error);
  umask(old);
  ASSERT_TRUE(written) << error;
  struct stat st;
  ASSERT_EQ(stat(PathOf("new.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // 0604 differs from the 0640 of the first write, so finding it after the second shows that the
  // mode was taken over from the replaced file.
  ASSERT_EQ(chmod(PathOf("new.bin").c_str(), 0604), 0);
  ASSERT_TRUE(WriteFileReplacing(PathOf("new.bin"), [](std::FILE* f, std::string*) { return Put(f, "again"); }));
  ASSERT_EQ(stat(PathOf("new.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(Contents(PathOf("new.bin")), "again");
}

TEST_F(ReplaceFile, ALinkKeepsPointingAtTheReplacedFile) {
  Write(PathOf("real.bin"), "old");
  // The link text is relative and is resolved from the link's own directory. Renaming over the
  // link itself would turn it into a plain file and leave real.bin with "old".
  ASSERT_EQ(symlink("real.bin", PathOf("link.bin").c_str()), 0);
  ASSERT_TRUE(WriteFileReplacing(PathOf("link.bin"), [](std::FILE* f, std::string*) { return Put(f, "new"); }));
  struct stat st;
  // lstat looks at the link, where stat would follow it to the file.
  ASSERT_EQ(lstat(PathOf("link.bin").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Contents(PathOf("real.bin")), "new");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"link.bin", "real.bin"}));
}

// The refusal comes before the writer runs, and the message repeats the path as given, trailing
// slash included. In the last row the error names the target's own directory, because the
// temporary file is created there; a rename works only within one file system.
TEST_F(ReplaceFile, TargetsThatAreNotFilesAreRefused) {
  const struct {
    std::string path;
    std::string error;
  } rows[] = {
      {"", "empty file name"},
      {"/dev/null", "not a regular file: /dev/null"},
      {dir_, "not a regular file: " + dir_},
      {dir_ + "/", "not a regular file: " + dir_ + "/"},
      {dir_ + "/missing/file", "cannot create a temporary file in " + dir_ + "/missing: No such file or directory"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    bool called = false;
    std::string error;
    // The assignment also yields true, so a writer called by mistake would report success and be
    // noticed.
    EXPECT_FALSE(WriteFileReplacing(row.path, [&called](std::FILE*, std::string*) { return called = true; }, &error));
    EXPECT_EQ(error, row.error);
    EXPECT_FALSE(called);
  }
  // A rename over /dev/null, given the rights for it, would have left a plain file in place of the
  // device.
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_TRUE(Entries().empty());
}

}  // namespace

// What the hooks were told, and what held then.
struct HookLog {
  std::vector<std::string> calls;  // "created <name>" and "gone", in order
  bool temporaryExisted = false;   // when created was called
  bool heldInHooks = true;         // SIGTERM was held off in every call
  std::string path;
};

// With a null set pthread_sigmask changes nothing and only reports the mask of the calling thread.
bool TermHeld() {
  sigset_t now;
  pthread_sigmask(SIG_SETMASK, nullptr, &now);
  return sigismember(&now, SIGTERM) == 1;
}

// The signals are held off just around the two hooks, so the note of the temporary file cannot be
// interrupted halfway, while the writing itself stays open to SIGTERM. Both hooks run once, in
// order, whether the write succeeds or fails.
TEST_F(ReplaceFile, HooksAreToldTheTemporaryFileWhileItExistsWithTheirSignalsHeldOff) {
  const struct {
    const char* name;
    bool writeSucceeds;
  } rows[] = {{"successful write", true}, {"failed write", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    HookLog log;
    TemporaryFileHooks hooks;
    // A signal set must be initialised before signals are added to it.
    sigemptyset(&hooks.signals);
    sigaddset(&hooks.signals, SIGTERM);
    hooks.context = &log;
    // The hooks capture nothing; the log reaches them through the context pointer.
    hooks.created = [](const char* path, void* context) {
      HookLog& l = *static_cast<HookLog*>(context);
      struct stat st;
      l.temporaryExisted = stat(path, &st) == 0;
      // Combined with the earlier value, so one call without the signal held makes it false for
      // good.
      l.heldInHooks = l.heldInHooks && TermHeld();
      l.path = path;
      // Seven characters cover ".t.bin.", so the comparison does not depend on the rest of the
      // temporary name.
      l.calls.push_back("created " + l.path.substr(l.path.rfind('/') + 1, 7));
    };
    hooks.gone = [](void* context) {
      HookLog& l = *static_cast<HookLog*>(context);
      l.heldInHooks = l.heldInHooks && TermHeld();
      l.calls.push_back("gone");
    };
    // Starts as true, so the check below also fails if the writer never ran.
    bool heldWhileWriting = true;
    const bool ok = WriteFileReplacing(
        PathOf("t.bin"),
        [&](std::FILE* f, std::string*) {
          heldWhileWriting = TermHeld();
          return Put(f, "new") && row.writeSucceeds;
        },
        nullptr, &hooks);
    EXPECT_EQ(ok, row.writeSucceeds);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"created .t.bin.", "gone"}));
    EXPECT_TRUE(log.temporaryExisted);
    EXPECT_TRUE(log.heldInHooks);
    EXPECT_FALSE(heldWhileWriting);
    EXPECT_FALSE(TermHeld());
    // The first row wrote the file; the failed write leaves it.
    EXPECT_EQ(Entries(), std::vector<std::string>{"t.bin"});
  }
}
