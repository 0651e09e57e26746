/*
 * Exercises the platform layer under the library: text conversion, path building, language codes,
 * bounded formatting and copying, UUID text, system time and tracing. Much of it runs as tables of
 * inputs at the edge of what fits or is well formed, and the formatting and copying tests fill
 * their buffers beforehand so that a write past the stated size shows. Some tests change state
 * shared by the whole process, namely two environment variables and the injected UUID and time
 * providers. They have to undo that before they end, since later tests in the same run read the
 * same state.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>

#include "pdfxmp/host/platform/CoreFoundation.h"
#include "pdfxmp/host/platform/qpal.h"

namespace {

// Turns plain arguments into the va_list that vsprintf_s takes. Size and pointers go through
// unchecked, so a test can hand in zero or null and see the callee's own answer.
int Format(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = vsprintf_s(buffer, size, format, args);
  va_end(args);
  return n;
}

// Both Create calls hand over ownership, so both objects are released once the text has been
// copied out. The length is compared with strlen because UUID text is ASCII, one byte per
// character; 64 bytes leave ample room for 36 characters and the terminator.
std::string NewUuidText() {
  CFUUIDRef uuid = CFUUIDCreate(kCFAllocatorDefault);
  CFStringRef str = CFUUIDCreateString(kCFAllocatorDefault, uuid);
  char buffer[64] = {};
  const CFIndex length = CFStringGetLength(str);
  EXPECT_TRUE(CFStringGetCString(str, buffer, sizeof buffer, kCFStringEncodingUTF8));
  EXPECT_EQ(length, static_cast<CFIndex>(std::strlen(buffer)));
  CFRelease(str);
  CFRelease(uuid);
  return buffer;
}

}  // namespace

// 65001 is the UTF-8 code page. U+20AC shows the three-byte form: its bits split into 0010, 000010
// and 101100, giving E2 82 AC. The U+1F600 row puts the code point into a single wchar_t, so it
// relies on wchar_t being 32 bits wide.
TEST(QpalText, Utf8EncodingOfWideText) {
  struct Row {
    std::wstring input;
    std::string expected;
  } rows[] = {
      {L"", ""},
      {L"abc", "abc"},
      {L"\u00e9", "\xC3\xA9"},
      {L"\u20ac", "\xE2\x82\xAC"},
      {std::wstring(1, static_cast<wchar_t>(0x1F600)), "\xF0\x9F\x98\x80"},
      // Lone surrogates and values past U+10FFFF cannot be encoded.
      {std::wstring(1, static_cast<wchar_t>(0xD800)), "\xEF\xBF\xBD"},
      {std::wstring(1, static_cast<wchar_t>(0x110000)), "\xEF\xBF\xBD"},
      {std::wstring(1, static_cast<wchar_t>(-1)), "\xEF\xBF\xBD"},
  };
  // No row holds an embedded null, so the string form and the pointer form must agree on each one.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(quelt::pal::ToMBCS(row.input, 65001), row.expected);
    EXPECT_EQ(quelt::pal::ToMBCS(row.input.c_str(), 65001), row.expected);
  }
  EXPECT_EQ(quelt::pal::ToMBCS(static_cast<const wchar_t*>(nullptr), 65001), "");
}

// An ill-formed sequence costs one U+FFFD per byte, not one per sequence. F4 90 80 80 would decode
// to 0x110000, one past the last code point, and so gives four replacements. After a truncated C3
// the following "A" survives; that literal is split in two because "\xC3A" would be read as one
// longer hex escape.
TEST(QpalText, Utf8DecodingReplacesEachIllFormedByte) {
  const std::wstring fffd(1, 0xFFFD);
  struct Row {
    std::string input;
    std::wstring expected;
  } rows[] = {
      {"", L""},
      {"abc", L"abc"},
      {"\xC3\xA9", L"\u00e9"},
      {"\xF0\x9F\x98\x80", std::wstring(1, static_cast<wchar_t>(0x1F600))},
      {"\x80", fffd},                              // stray continuation byte
      {"\xC3", fffd},                              // truncated sequence
      {"\xC3" "A", fffd + L"A"},                   // decoding resumes at the next byte
      {"\xC0\xAF", fffd + fffd},                   // overlong
      {"\xED\xA0\x80", fffd + fffd + fffd},        // encoded surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\xFF", fffd},
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    EXPECT_EQ(quelt::pal::ToUCS2(row.input, 65001), row.expected);
  }
  // The pointer form ends at the first null, so the three bytes that keep their full length as a
  // std::string shrink to "a" here.
  EXPECT_EQ(quelt::pal::ToUCS2(std::string("a\0b", 3).c_str(), 65001), L"a");
  EXPECT_EQ(quelt::pal::ToUCS2(static_cast<const char*>(nullptr), 65001), L"");
}

// The output buffer is also the first input, so the call has to cope with both being the same
// memory.
TEST(QpalPaths, CombineJoinsInPlaceAndRefusesOverflow) {
  wchar_t buffer[1040] = L"/usr/share/pdfxmp";
  ASSERT_NE(qpal_Path_Combine(buffer, L"metadata.xml", 1040, buffer), 0);
  EXPECT_STREQ(buffer, L"/usr/share/pdfxmp/metadata.xml");

  // A directory that already ends in a slash gets no second one.
  wchar_t withSlash[1040] = L"/tmp/";
  ASSERT_NE(qpal_Path_Combine(withSlash, L"x", 1040, withSlash), 0);
  EXPECT_STREQ(withSlash, L"/tmp/x");

  // "/ab" plus a slash plus "cdef" is 8 characters, and the terminator makes 9. With room for 8
  // the call fails and empties the buffer, so the directory that was in it is lost as well; with 9
  // it fits exactly.
  wchar_t small[8] = L"/ab";
  EXPECT_EQ(qpal_Path_Combine(small, L"cdef", 8, small), 0);  // "/ab/cdef" needs 9
  EXPECT_STREQ(small, L"");
  wchar_t exact[9] = L"/ab";
  EXPECT_NE(qpal_Path_Combine(exact, L"cdef", 9, exact), 0);
  EXPECT_STREQ(exact, L"/ab/cdef");
  EXPECT_EQ(qpal_Path_Combine(nullptr, L"x", 9, exact), 0);
}

TEST(QpalPaths, ResourcesDirectoryComesFromTheEnvironmentFirst) {
  // The value is copied at once, because the pointer from getenv may no longer be valid after the
  // setenv below.
  const char* saved = std::getenv("PDFXMP_RESOURCES");
  const std::string restore = saved ? saved : "";
  setenv("PDFXMP_RESOURCES", "/some/where", 1);
  wchar_t buffer[1040] = {};
  ASSERT_NE(qpal_Directory_GetSupportResourcesDirectory(buffer, 1040), 0);
  EXPECT_STREQ(buffer, L"/some/where");
  // "/some/where" needs 12 characters with its terminator. The array starts out filled with x, so
  // an empty string afterwards must have been written by the failing call.
  wchar_t tiny[4] = {L'x', L'x', L'x', L'x'};
  EXPECT_EQ(qpal_Directory_GetSupportResourcesDirectory(tiny, 4), 0);
  EXPECT_EQ(tiny[0], L'\0');

  // Without the variable the call must still find some directory; only its not being empty is
  // checked.
  unsetenv("PDFXMP_RESOURCES");
  ASSERT_NE(qpal_Directory_GetSupportResourcesDirectory(buffer, 1040), 0);
  EXPECT_GT(std::wcslen(buffer), 0u);
  if (saved) setenv("PDFXMP_RESOURCES", restore.c_str(), 1);
}

TEST(QpalPaths, FileExistsOnlyForRegularFiles) {
  char dirTemplate[] = "/tmp/pdfxmp-qpal-XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  // The file is created under UTF-8 bytes but looked up by wide text, so it is found only if the
  // wide path is encoded to the same bytes.
  const std::string file = dir + "/\xC3\xA9t\xC3\xA9.xml";  // non-ASCII name
  std::ofstream(file) << "x";
  const std::wstring wdir = quelt::pal::ToUCS2(dir, 65001);
  EXPECT_NE(qpal_File_Exists((wdir + L"/\u00e9t\u00e9.xml").c_str()), 0);
  // The directory does exist, but it is not a regular file, so the answer is no.
  EXPECT_EQ(qpal_File_Exists(wdir.c_str()), 0);
  EXPECT_EQ(qpal_File_Exists((wdir + L"/missing").c_str()), 0);
  EXPECT_EQ(qpal_File_Exists(L""), 0);
  EXPECT_EQ(qpal_File_Exists(nullptr), 0);
  // The file goes first, since rmdir removes only an empty directory.
  std::remove(file.c_str());
  rmdir(dir.c_str());
}

// Only a bare two- or three-letter code counts, in either case; a full tag such as "en-US" is
// unknown.
TEST(QpalLanguage, KnowsIsoCodesCaseInsensitively) {
  struct Row {
    const wchar_t* name;
    bool known;
  } rows[] = {
      {L"en", true}, {L"EN", true}, {L"De", true}, {L"eng", true}, {L"deu", true},
      {L"fra", true}, {L"zz", false}, {L"qqq", false}, {L"e", false}, {L"", false},
      {L"english", false}, {L"en-US", false}, {L"x-default", false}, {L"e1", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(quelt::pal::ToMBCS(row.name, 65001));
    // Starts at 7 so that the write shows: the id comes back as 0 for known and unknown names
    // alike, and only the return value tells them apart.
    int id = 7;
    EXPECT_EQ(qpal_GetLanguageFromName(row.name, &id) != 0, row.known);
    EXPECT_EQ(id, 0);
  }
  EXPECT_EQ(qpal_GetLanguageFromName(nullptr, nullptr), 0);
}

// The size counts the terminator: with 4, "123" fits and returns 3, while "1234" is cut to "123"
// and returns -1. Byte 4 must keep its Z.
TEST(QpalFormat, VsprintfNeverWritesPastTheBuffer) {
  char buffer[8];
  std::memset(buffer, 'Z', sizeof buffer);
  EXPECT_EQ(Format(buffer, 4, "%d", 123), 3);
  EXPECT_STREQ(buffer, "123");
  EXPECT_EQ(Format(buffer, 4, "%d", 1234), -1);  // truncated and terminated
  EXPECT_STREQ(buffer, "123");
  EXPECT_EQ(buffer[4], 'Z');
  EXPECT_EQ(Format(buffer, 0, "%d", 1), -1);
  EXPECT_EQ(Format(nullptr, 4, "%d", 1), -1);
  EXPECT_EQ(Format(buffer, 4, nullptr), -1);
  // The buffer still held "123" before the refused calls, and reads as empty after them.
  EXPECT_STREQ(buffer, "");
}

// A short count is a complete copy: 3 of "hello" gives "hel" and returns 0. Only running out of
// room counts as truncation, as with size 5, where "hell" and the terminator fill the space.
TEST(QpalFormat, StrncpyTruncatesAndTerminatesInsideDestSize) {
  struct Row {
    const char* src;
    size_t destSize;
    size_t count;
    const char* expected;
    bool complete;
  } rows[] = {
      {"hello", 8, 5, "hello", true},
      {"hello", 8, 3, "hel", true},
      {"hello", 8, 100, "hello", true},  // stops at the terminator
      {"hello", 5, 5, "hell", false},    // no room for the terminator: truncated
      {"hello", 1, 5, "", false},
      {"", 4, 4, "", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    // Larger than the biggest destSize of 8, so the byte just past the stated size can be
    // inspected.
    char dest[16];
    std::memset(dest, 'Z', sizeof dest);
    EXPECT_EQ(strncpy_s(dest, row.destSize, row.src, row.count) == 0, row.complete);
    EXPECT_STREQ(dest, row.expected);
    EXPECT_EQ(dest[row.destSize], 'Z');
  }
  // A null source is an error that also empties the destination.
  char dest[4] = "abc";
  EXPECT_NE(strncpy_s(dest, 4, nullptr, 2), 0);
  EXPECT_STREQ(dest, "");
  EXPECT_NE(strncpy_s(nullptr, 4, "x", 1), 0);
  EXPECT_NE(strncpy_s(dest, 0, "x", 1), 0);
}

TEST(QpalUuid, RandomVersion4UpperCase) {
  const std::string a = NewUuidText();
  const std::string b = NewUuidText();
  // The third group starts with the version digit 4, and the fourth with 8, 9, A or B, whose top
  // two bits are the variant 10.
  const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  EXPECT_TRUE(std::regex_match(a, form)) << a;
  EXPECT_TRUE(std::regex_match(b, form)) << b;
  EXPECT_NE(a, b);
}

// Hosts fork workers after the library is loaded: a child and its parent
// must not make the same identifiers.
TEST(QpalUuid, ForkedProcessesMakeOtherIdentifiers) {
  // Made before the fork, so that any state a generator keeps is already set up when the child
  // gets its copy.
  const std::string before = NewUuidText();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, so it neither runs the rest of the tests nor flushes output
  // buffers inherited from the parent. Its exit status tells whether the whole text was written.
  if (child == 0) {
    const std::string text = NewUuidText();
    const ssize_t written = write(fds[1], text.data(), text.size());
    _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  // While the parent kept its own write end open, read would never see the end of the pipe if the
  // child died without writing.
  close(fds[1]);
  char buffer[64] = {};
  const ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // A failed read gives -1, which as a size would be huge, so it becomes empty text instead.
  const std::string inChild(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  const std::string inParent = NewUuidText();
  EXPECT_EQ(inChild.size(), 36u);
  EXPECT_NE(inChild, inParent);
  EXPECT_NE(inChild, before);
}

// The bytes A0 to AF appear in order and unchanged: byte 6 stays A6, with no version digit forced
// into it. Passing nullptr brings back the normal source, as the last check confirms.
TEST(QpalUuid, InjectedProviderGivesRepeatableText) {
  pdfxmp::SetUuidProvider([](unsigned char (&bytes)[16]) {
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(0xA0 + i);
  });
  EXPECT_EQ(NewUuidText(), "A0A1A2A3-A4A5-A6A7-A8A9-AAABACADAEAF");
  pdfxmp::SetUuidProvider(nullptr);
  EXPECT_NE(NewUuidText(), "A0A1A2A3-A4A5-A6A7-A8A9-AAABACADAEAF");
}

// The text has 36 characters, so 36 bytes are refused and 37 suffice. Encoding 0 is refused even
// with enough room.
TEST(QpalUuid, StringCopyNeedsRoomForTheTerminator) {
  CFUUIDRef uuid = CFUUIDCreate(kCFAllocatorDefault);
  CFStringRef str = CFUUIDCreateString(kCFAllocatorDefault, uuid);
  char buffer[37];
  EXPECT_FALSE(CFStringGetCString(str, buffer, 36, kCFStringEncodingUTF8));
  EXPECT_TRUE(CFStringGetCString(str, buffer, 37, kCFStringEncodingUTF8));
  EXPECT_FALSE(CFStringGetCString(str, buffer, 37, 0));
  CFRelease(str);
  CFRelease(uuid);
  // Null objects are accepted: no string comes back, the length is 0, and releasing null must
  // simply return.
  EXPECT_EQ(CFUUIDCreateString(kCFAllocatorDefault, nullptr), nullptr);
  EXPECT_EQ(CFStringGetLength(nullptr), 0);
  CFRelease(nullptr);
}

TEST(QpalTime, SystemTimeIsUtcAndInjectable) {
  _SYSTEMTIME st{};
  qpal_GetSystemTime(&st);
  EXPECT_GE(st.wYear, 2024);
  EXPECT_GE(st.wMonth, 1);
  EXPECT_LE(st.wMonth, 12);
  EXPECT_LE(st.wHour, 23);

  // The third value of _SYSTEMTIME is the day of the week, so the day of the month checked below
  // is the fourth, 3.
  pdfxmp::SetTimeProvider([](_SYSTEMTIME* t) {
    *t = _SYSTEMTIME{2011, 5, 2, 3, 10, 20, 30, 0};
  });
  _SYSTEMTIME fixed{};
  qpal_GetSystemTime(&fixed);
  // Reset before the checks, so that the real clock is back whatever they find.
  pdfxmp::SetTimeProvider(nullptr);
  EXPECT_EQ(fixed.wYear, 2011);
  EXPECT_EQ(fixed.wDay, 3);
  EXPECT_EQ(fixed.wSecond, 30);
}

// The same tracer is silent first and writes after setenv, so the variable has to be looked up
// again after the first call. The message leaves with a newline added.
TEST(QpalTrace, WritesOnlyWhenEnabled) {
  unsetenv("PDFXMP_TRACE");
  testing::internal::CaptureStderr();
  CTracer::instance.TraceWL4(L"silent %ld", 1L);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  setenv("PDFXMP_TRACE", "1", 1);
  testing::internal::CaptureStderr();
  CTracer::instance.TraceWL4(L"Metadata_UsedUndefinedCustomValueType is not fixed1!  : %ld", 42L);
  const std::string out = testing::internal::GetCapturedStderr();
  unsetenv("PDFXMP_TRACE");
  EXPECT_EQ(out, "Metadata_UsedUndefinedCustomValueType is not fixed1!  : 42\n");
}
