// Platform layer: operating-system services used by the library. Private to
// the library: nothing here is exported, so a host process that has functions
// of the same names keeps its own and the library keeps its own.
//
// Paths and texts are wide strings of 32-bit wchar_t holding Unicode code
// points. Every function here is safe to call with null or empty arguments:
// it then fails (returns 0 or an empty result) and never writes out of bounds.
#ifndef PDFXMP_HOST_QPAL_H
#define PDFXMP_HOST_QPAL_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdfxmp/host/platform/SystemTime.h"


// Writes the support resources directory (zero-terminated, no trailing
// separator) into `buffer` of `capacity` characters. The directory is, in
// order of preference: the environment variable PDFXMP_RESOURCES, the
// share/pdfxmp folder beside the loaded library (<libdir>/../share/pdfxmp,
// so that a moved install still finds its files; a build tree lays out the
// same), the configured data directory. Returns non-zero on success; 0 (and an
// empty buffer when capacity > 0) when the path does not fit.
int qpal_Directory_GetSupportResourcesDirectory(wchar_t* buffer, size_t capacity);

// Joins `dir` and `name` with one '/' into `out` (capacity in characters).
// `out` may be the same buffer as `dir`. Returns non-zero on success; 0 with
// `out` left empty when the result does not fit or an argument is null.
int qpal_Path_Combine(const wchar_t* dir, const wchar_t* name, size_t capacity, wchar_t* out);

// Non-zero when `path` names an existing regular file.
int qpal_File_Exists(const wchar_t* path);

// Fills `st` with the current time in UTC (milliseconds included).
void qpal_GetSystemTime(_SYSTEMTIME* st);

// Non-zero when `name` is an ISO 639 language code known to ICU: two- or
// three-letter, compared case-insensitively ("en", "DE", "eng"). `id` may be
// null and is not read; it is set to 0.
int qpal_GetLanguageFromName(const wchar_t* name, int* id);

// Bounded formatting: writes at most size-1 bytes and always a terminator
// (when size > 0). Returns the number of bytes written, or -1 when the
// output was truncated, buffer is null, size is 0 or format is null.
int vsprintf_s(char* buffer, size_t size, const char* format, va_list args);

// Copies at most `count` bytes of `src` (stopping at its terminator) into
// `dest` and terminates it, never writing past `destSize`: when the copy does
// not fit, it is truncated to destSize-1 bytes. Returns 0 on a complete copy,
// a non-zero error code when arguments are invalid or the copy was truncated.
int strncpy_s(char* dest, size_t destSize, const char* src, size_t count);

// Diagnostic tracer. Lines go to standard error only when the environment
// variable PDFXMP_TRACE is set (checked at each call); otherwise nothing.
class CTracer {
 public:
  static CTracer instance;
  // printf-style wide format; one line is written, a line feed appended.
  void TraceWL4(const wchar_t* format, ...);
};

namespace quelt {
namespace pal {

// Wide text to multibyte text. Only code page 65001 (UTF-8) is supported;
// every other value is treated as 65001. Lone surrogates (U+D800-U+DFFF)
// and values above U+10FFFF cannot be encoded and are written as U+FFFD
// (EF BF BD). The zero-terminated form stops at the first zero character.
std::string ToMBCS(const wchar_t* text, unsigned int codePage);
std::string ToMBCS(const std::wstring& text, unsigned int codePage);

// Multibyte text to wide text (one code point per character), code page
// 65001. Each ill-formed byte of the input (a stray continuation byte, a
// truncated or overlong sequence, an encoded surrogate, a value above
// U+10FFFF, bytes F8-FF) becomes one U+FFFD; decoding resumes at the next
// byte. The zero-terminated form stops at the first zero byte; the string
// form converts every byte, embedded zeros included.
std::wstring ToUCS2(const char* text, unsigned int codePage);
std::wstring ToUCS2(const std::string& text, unsigned int codePage);

}  // namespace pal
}  // namespace quelt


#endif
