// Bounded printf-style formatting into fixed arrays, over the platform
// layer's formatter. Internal: the platform functions are not exported.
#ifndef PDFXMP_UTIL_STRINGFORMAT_INTERNAL_H
#define PDFXMP_UTIL_STRINGFORMAT_INTERNAL_H

#include <cstdarg>
#include <cstddef>

#include "pdfxmp/host/platform/qpal.h"

// printf-style formatting into a fixed array, never writing past it and
// always terminating it. Returns the platform formatter's result: the number
// of bytes written, or -1 when the text was truncated or `format` is null.
// Usable with the size deduced or given (sprintf_s<32>(buffer, ...)).
template <size_t N>
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
int sprintf_s(char (&buffer)[N], const char* format, ...) {
  static_assert(N > 0, "sprintf_s needs a non-empty buffer");
  va_list args;
  va_start(args, format);
  const int result = vsprintf_s(buffer, N, format, args);
  va_end(args);
  return result;
}

#endif
