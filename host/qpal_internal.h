// Internal hooks of the platform layer shared between its source files.
#ifndef PDFXMP_HOST_QPAL_INTERNAL_H
#define PDFXMP_HOST_QPAL_INTERNAL_H

namespace pdfxmp {
// Fills `bytes` from the UUID provider installed with SetUuidProvider;
// false (bytes untouched) when none is installed.
bool GetInjectedUuid(unsigned char (&bytes)[16]);
}  // namespace pdfxmp

#endif
