// Random identifiers handed out in bulk: distinct across many calls (beyond
// one batch of random bytes) and across a fork.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <set>
#include <string>

#include "pdfxmp/host/platform/CoreFoundation.h"

namespace {

std::string NewId() {
  CFUUIDRef uuid = CFUUIDCreate(kCFAllocatorDefault);
  CFStringRef str = CFUUIDCreateString(kCFAllocatorDefault, uuid);
  char buffer[64] = {};
  EXPECT_TRUE(CFStringGetCString(str, buffer, sizeof buffer, kCFStringEncodingUTF8));
  CFRelease(str);
  CFRelease(uuid);
  return buffer;
}

TEST(UuidRandom, ManyIdsAreDistinctVersion4) {
  const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string id = NewId();
    SCOPED_TRACE(id);
    EXPECT_TRUE(std::regex_match(id, form));
    EXPECT_TRUE(seen.insert(id).second);
  }
}

// Parent and child after a fork draw their next identifiers independently.
TEST(UuidRandom, ForkedChildGetsOtherIds) {
  NewId();  // the parent has random bytes in store
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string id = NewId();
    const ssize_t written = write(pipeEnds[1], id.c_str(), id.size());
    _exit(written == static_cast<ssize_t>(id.size()) ? 0 : 1);
  }
  close(pipeEnds[1]);
  const std::string mine = NewId();
  char buffer[64] = {};
  const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer - 1);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(got, static_cast<ssize_t>(mine.size()));
  EXPECT_NE(std::string(buffer), mine);
}

}  // namespace
