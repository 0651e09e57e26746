#include "pdfxmp/util/QueltStringStream.h"

// The one instantiation the library and its hosts use. Compiled here so that
// its code, virtual tables and type information exist once, in the library.
template class quelt_stringbuf<char>;
template class quelt_basic_stringstream<char>;
