// Internal functions of the platform layer, shared between its source files
// and with the rest of the library.
#ifndef PDFXMP_HOST_QPAL_INTERNAL_H
#define PDFXMP_HOST_QPAL_INTERNAL_H

#include <cstdint>
#include <string>

namespace pdfxmp {
// Fills `bytes` from the UUID provider installed with SetUuidProvider;
// false (bytes untouched) when none is installed.
bool GetInjectedUuid(unsigned char (&bytes)[16]);

// Appends the UTF-8 form of `codePoint` to `out`. A surrogate (U+D800 to
// U+DFFF) or a value above U+10FFFF is written as U+FFFD.
void AppendUtf8(uint32_t codePoint, std::string& out);
}  // namespace pdfxmp

#endif
