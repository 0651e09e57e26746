// Calendar time and the injectable clock and UUID sources of the library.
#ifndef PDFXMP_HOST_PLATFORM_SYSTEMTIME_H
#define PDFXMP_HOST_PLATFORM_SYSTEMTIME_H

#include <cstdint>
#include <functional>

#include "pdfxmp/pdfxmp_export.h"

// Calendar time: eight unsigned 16-bit fields in this order.
struct _SYSTEMTIME {
  uint16_t wYear;
  uint16_t wMonth;      // 1-12
  uint16_t wDayOfWeek;  // 0 = Sunday
  uint16_t wDay;        // 1-31
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};

// Injectable sources for the clock and for random UUIDs, so that tests can
// produce byte-identical output. An empty function restores the default
// (system clock, libuuid random version 4 UUIDs).
namespace pdfxmp {
using TimeProvider = std::function<void(_SYSTEMTIME*)>;
// Returns 16 bytes of UUID data.
using UuidProvider = std::function<void(unsigned char (&)[16])>;
PDFXMP_API void SetTimeProvider(TimeProvider provider);
PDFXMP_API void SetUuidProvider(UuidProvider provider);
}  // namespace pdfxmp

#endif
