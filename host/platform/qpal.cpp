#include "pdfxmp/host/platform/qpal.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <unicode/uloc.h>

#include "pdfxmp/host/platform/qpal_internal.h"

// Where the resources lie relative to the folder of the loaded library
// (<libdir>/../share/pdfxmp for the usual layout), and the configured data
// directory as a last resort. Both come from the build configuration.
#ifndef PDFXMP_RELATIVE_RESOURCES_DIR
#define PDFXMP_RELATIVE_RESOURCES_DIR "../share/pdfxmp"
#endif
#ifndef PDFXMP_INSTALL_RESOURCES_DIR
#define PDFXMP_INSTALL_RESOURCES_DIR ""
#endif

namespace {

constexpr wchar_t kReplacementChar = 0xFFFD;
constexpr uint32_t kMaxCodePoint = 0x10FFFF;

// stat follows symbolic links, so a link to a directory counts as one.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The resources folder beside the binary this code was loaded from: the
// shared library, or the executable that linked the code statically.
std::string RelativeResourcesDirectory() {
  Dl_info info;
  // The function's own address makes dladdr report the binary that contains this code, not the
  // main program in general.
  if (::dladdr(reinterpret_cast<void*>(&RelativeResourcesDirectory), &info) == 0 || info.dli_fname == nullptr) {
    return std::string();
  }
  std::string binary = info.dli_fname;
  // With a null buffer realpath allocates the result, hence the free below. Links are resolved so
  // that the search starts from the folder where the binary really lies; if that fails, the name
  // from dladdr is used as it is.
  char* resolved = ::realpath(binary.c_str(), nullptr);
  if (resolved != nullptr) {
    binary = resolved;
    std::free(resolved);
  }
  const size_t slash = binary.rfind('/');
  if (slash == std::string::npos) return std::string();
  // The slash is kept: /opt/lib/libx.so with the default setting gives /opt/lib/../share/pdfxmp.
  return binary.substr(0, slash + 1) + PDFXMP_RELATIVE_RESOURCES_DIR;
}

std::string ResourcesDirectory() {
  const char* env = std::getenv("PDFXMP_RESOURCES");
  if (env != nullptr && env[0] != '\0') return env;
  // Where the loaded binary lies, and whether a resources folder stands
  // beside it, does not change while it is loaded: both are found once
  // (dladdr and realpath cost a system call per path component, the check a
  // stat, and hosts make a helper per document).
  static const std::string relative = RelativeResourcesDirectory();
  static const bool besideBinary = IsDirectory(relative);
  return besideBinary ? relative : std::string(PDFXMP_INSTALL_RESOURCES_DIR);
}

// Copies `text` with its terminator into `out`; false (out emptied) when it
// does not fit.
bool CopyWide(const std::wstring& text, wchar_t* out, size_t capacity) {
  // A text of 10 characters needs a capacity of 11.
  if (text.size() + 1 > capacity) {
    if (capacity > 0) out[0] = L'\0';
    return false;
  }
  std::wmemcpy(out, text.c_str(), text.size() + 1);
  return true;
}

std::string EncodeUtf8(const wchar_t* text, size_t length) {
  std::string out;
  pdfxmp::AppendUtf8(text, length, out);
  return out;
}

// Decodes one well-formed UTF-8 sequence at `p` (at most `left` bytes).
// Returns its length, or 0 when the bytes there are ill-formed.
size_t DecodeUtf8Sequence(const unsigned char* p, size_t left, uint32_t& cp) {
  // `left` must be at least 1, because the first byte is read unchecked. After a return of 0, `cp`
  // may hold a partial value and must not be used.
  const unsigned char b0 = p[0];
  size_t len;
  uint32_t min;
  if (b0 < 0x80) { cp = b0; return 1; }
  // C0 and C1 are left out because they could only start overlong forms of ASCII, and F5 and up
  // because they would pass U+10FFFF. `min` is the smallest value that needs this length.
  if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; cp = b0 & 0x1F; min = 0x80; }
  else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; cp = b0 & 0x0F; min = 0x800; }
  else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; cp = b0 & 0x07; min = 0x10000; }
  else return 0;
  if (left < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // Catches what the lead byte alone cannot show: E0 80 80 is an overlong zero, ED A0 80 is the
  // surrogate D800 and F4 90 80 80 is 0x110000.
  if (cp < min || cp > kMaxCodePoint || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

std::wstring DecodeUtf8(const char* text, size_t length) {
  std::wstring out;
  pdfxmp::AppendDecodedUtf8(text, length, out);
  return out;
}

// ISO 639 codes that ICU knows: its two-letter list, the three-letter forms
// of those, and its additional three-letter codes. Lower case.
const std::set<std::string>& KnownLanguages() {
  // Filled once and only read afterwards, so lookups need no lock.
  static const std::set<std::string> languages = [] {
    std::set<std::string> codes;
    for (const char* const* p = uloc_getISOLanguages(); p != nullptr && *p != nullptr; ++p) {
      codes.insert(*p);
      const char* iso3 = uloc_getISO3Language(*p);
      if (iso3 != nullptr && iso3[0] != '\0') codes.insert(iso3);
    }
    return codes;
  }();
  return languages;
}

// Guards both providers and is held while one of them runs. A provider must therefore not install
// a provider or ask for the time or a UUID through this layer: the mutex is not recursive.
std::mutex g_providerMutex;
pdfxmp::TimeProvider g_timeProvider;
pdfxmp::UuidProvider g_uuidProvider;

}  // namespace

int qpal_Directory_GetSupportResourcesDirectory(wchar_t* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return 0;
  const std::string dir = ResourcesDirectory();
  return CopyWide(quelt::pal::ToUCS2(dir, 65001), buffer, capacity) ? 1 : 0;
}

int qpal_Path_Combine(const wchar_t* dir, const wchar_t* name, size_t capacity, wchar_t* out) {
  if (dir == nullptr || name == nullptr || out == nullptr || capacity == 0) return 0;
  std::wstring joined(dir);  // copied first: `out` may be `dir`
  // No separator is added after an empty `dir`, which would make a relative name absolute, nor
  // before an empty `name`.
  if (!joined.empty() && joined.back() != L'/' && name[0] != L'\0') joined += L'/';
  joined += name;
  return CopyWide(joined, out, capacity) ? 1 : 0;
}

int qpal_File_Exists(const wchar_t* path) {
  if (path == nullptr || path[0] == L'\0') return 0;
  struct stat st;
  const std::string bytes = quelt::pal::ToMBCS(path, 65001);
  return (::stat(bytes.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ? 1 : 0;
}

void qpal_GetSystemTime(_SYSTEMTIME* st) {
  if (st == nullptr) return;
  {
    // The inner block ends the lock before the system clock is read, which needs no protection.
    std::lock_guard<std::mutex> lock(g_providerMutex);
    if (g_timeProvider) {
      g_timeProvider(st);
      return;
    }
  }
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Taken from the same `now` as the seconds; a second reading could fall into the next second and
  // give a time that never was.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  // tm_year counts from 1900 and tm_mon from 0, so March 2024 arrives as 124 and 2.
  st->wYear = static_cast<uint16_t>(tm.tm_year + 1900);
  st->wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
  st->wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  st->wDay = static_cast<uint16_t>(tm.tm_mday);
  st->wHour = static_cast<uint16_t>(tm.tm_hour);
  st->wMinute = static_cast<uint16_t>(tm.tm_min);
  st->wSecond = static_cast<uint16_t>(tm.tm_sec);
  st->wMilliseconds = static_cast<uint16_t>(millis);
}

int qpal_GetLanguageFromName(const wchar_t* name, int* id) {
  if (id != nullptr) *id = 0;
  if (name == nullptr) return 0;
  std::string code;
  for (const wchar_t* p = name; *p != L'\0'; ++p) {
    const wchar_t c = *p;
    // Letters are folded by hand, so the result does not depend on the locale, and anything
    // outside A-Z and a-z ends the check.
    if (c >= L'A' && c <= L'Z') code += static_cast<char>(c - L'A' + 'a');
    else if (c >= L'a' && c <= L'z') code += static_cast<char>(c);
    else return 0;
    // Stops at the fourth letter, so a long name is not read to its end.
    if (code.size() > 3) return 0;
  }
  if (code.size() < 2) return 0;
  return KnownLanguages().count(code) != 0 ? 1 : 0;
}

int vsprintf_s(char* buffer, size_t size, const char* format, va_list args) {
  if (buffer == nullptr || size == 0) return -1;
  if (format == nullptr) {
    buffer[0] = '\0';
    return -1;
  }
  const int n = std::vsnprintf(buffer, size, format, args);
  if (n < 0) {
    buffer[0] = '\0';
    return -1;
  }
  // vsnprintf returns the length the full output would have had. With size 4, "abcd" gives n = 4
  // and leaves "abc" in the buffer, so equality already means truncation.
  if (static_cast<size_t>(n) >= size) return -1;  // truncated; vsnprintf terminated it
  return n;
}

int strncpy_s(char* dest, size_t destSize, const char* src, size_t count) {
  if (dest == nullptr || destSize == 0) return EINVAL;
  if (src == nullptr) {
    dest[0] = '\0';
    return EINVAL;
  }
  // `count` is tested before src[n] is read, so `src` needs no terminator within its first `count`
  // bytes.
  size_t n = 0;
  while (n < count && src[n] != '\0') ++n;
  int result = 0;
  // With destSize 4, "abcdef" and count 6, n drops from 6 to 3: `dest` gets "abc" and its
  // terminator, and the result is ERANGE.
  if (n >= destSize) {
    n = destSize - 1;
    result = ERANGE;
  }
  std::memcpy(dest, src, n);
  dest[n] = '\0';
  return result;
}

CTracer CTracer::instance;

void CTracer::TraceWL4(const wchar_t* format, ...) {
  if (format == nullptr || std::getenv("PDFXMP_TRACE") == nullptr) return;
  std::vector<wchar_t> line(1024);
  va_list args;
  va_start(args, format);
  const int n = std::vswprintf(line.data(), line.size(), format, args);
  va_end(args);
  // vswprintf answers text that does not fit with a negative number and not with the length
  // needed, so a line is cut at 1023 characters instead of being formatted again in a larger
  // buffer.
  if (n < 0) line[line.size() - 1] = L'\0';  // truncated or bad format: keep what fits
  std::string bytes = quelt::pal::ToMBCS(line.data(), 65001);
  bytes += '\n';
  // The line and its line feed go out in one call, which keeps lines of different threads from
  // mixing.
  std::fputs(bytes.c_str(), stderr);
}

namespace quelt {
namespace pal {

std::string ToMBCS(const wchar_t* text, unsigned int /*codePage*/) {
  if (text == nullptr) return std::string();
  return EncodeUtf8(text, std::wcslen(text));
}

std::string ToMBCS(const std::wstring& text, unsigned int /*codePage*/) {
  return EncodeUtf8(text.data(), text.size());
}

std::wstring ToUCS2(const char* text, unsigned int /*codePage*/) {
  if (text == nullptr) return std::wstring();
  return DecodeUtf8(text, std::strlen(text));
}

std::wstring ToUCS2(const std::string& text, unsigned int /*codePage*/) {
  return DecodeUtf8(text.data(), text.size());
}

}  // namespace pal
}  // namespace quelt

namespace pdfxmp {

void SetTimeProvider(TimeProvider provider) {
  std::lock_guard<std::mutex> lock(g_providerMutex);
  g_timeProvider = std::move(provider);
}

void SetUuidProvider(UuidProvider provider) {
  std::lock_guard<std::mutex> lock(g_providerMutex);
  g_uuidProvider = std::move(provider);
}

bool GetInjectedUuid(unsigned char (&bytes)[16]) {
  std::lock_guard<std::mutex> lock(g_providerMutex);
  if (!g_uuidProvider) return false;
  g_uuidProvider(bytes);
  return true;
}

void AppendUtf8(const wchar_t* text, size_t length, std::string& out) {
  // One byte per character is exact for ASCII; other text makes the string grow further.
  out.reserve(out.size() + length);
  for (size_t i = 0; i < length; ++i) {
    // A negative wchar_t becomes a number above U+10FFFF here and so ends up as U+FFFD.
    const auto c = static_cast<uint32_t>(text[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      AppendUtf8(c, out);
    }
  }
}

void AppendDecodedUtf8(const char* text, size_t length, std::wstring& out) {
  // At most one character per byte: decoded in place, then cut to size.
  const size_t base = out.size();
  out.resize(base + length);
  // Taken after the resize, which may have moved the storage.
  wchar_t* w = &out[0] + base;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < length) {
    if (p[i] < 0x80) {
      *w++ = static_cast<wchar_t>(p[i++]);
      continue;
    }
    uint32_t cp = 0;
    const size_t n = DecodeUtf8Sequence(p + i, length - i, cp);
    if (n == 0) {
      *w++ = static_cast<wchar_t>(kReplacementChar);
      // One byte is skipped, not the whole failed sequence, so the bytes after it are tried again:
      // E2 82 41 gives U+FFFD twice and then "A".
      ++i;
    } else {
      *w++ = static_cast<wchar_t>(cp);
      i += n;
    }
  }
  // The distance is measured from the start of `out`, so it includes the text that was there
  // before the call.
  out.resize(static_cast<size_t>(w - out.data()));
}

void AppendUtf8(uint32_t codePoint, std::string& out) {
  uint32_t c = codePoint;
  // Replaced before the length is chosen, so U+FFFD takes the three-byte branch.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > kMaxCodePoint) c = kReplacementChar;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // U+00E9 becomes C3 A9: the upper bits, 3, go into the lead byte and the lower six, 0x29, into
    // the second.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // U+1F600 becomes F0 9F 98 80.
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace pdfxmp
