// Export macro of libpdfxmp.
//
// The library is built with hidden visibility: only declarations marked
// PDFXMP_API appear in the dynamic symbol table of libpdfxmp.so. Classes
// marked with it export their members, virtual tables and type information,
// so hosts can derive from them and catch or dynamic_cast them.
#ifndef PDFXMP_EXPORT_H
#define PDFXMP_EXPORT_H

#if defined(_WIN32)
#  define PDFXMP_API
#elif defined(__GNUC__)
#  define PDFXMP_API __attribute__((visibility("default")))
#else
#  define PDFXMP_API
#endif

// An undecorated C symbol (no C++ name mangling).
#define PDFXMP_C_API extern "C" PDFXMP_API

#endif
