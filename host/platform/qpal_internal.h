// Internal functions of the platform layer, shared between its source files
// and with the rest of the library.
#ifndef PDFXMP_HOST_QPAL_INTERNAL_H
#define PDFXMP_HOST_QPAL_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pdfxmp {
// Fills `bytes` from the UUID provider installed with SetUuidProvider;
// false (bytes untouched) when none is installed.
bool GetInjectedUuid(unsigned char (&bytes)[16]);

// Appends the UTF-8 form of `codePoint` to `out`. A surrogate (U+D800 to
// U+DFFF) or a value above U+10FFFF is written as U+FFFD.
void AppendUtf8(uint32_t codePoint, std::string& out);

// Appends to `out` what quelt::pal::ToMBCS gives for the `length`
// characters at `text`, without a temporary string.
void AppendUtf8(const wchar_t* text, size_t length, std::string& out);
// Appends to `out` what quelt::pal::ToUCS2 gives for the `length` bytes at
// `text` (ill-formed bytes become U+FFFD one by one), without a temporary
// string.
void AppendDecodedUtf8(const char* text, size_t length, std::wstring& out);

// Calls `emit(codePoint)` for each character of the UTF-16 text `bytes`
// (big- or little-endian, no byte-order mark handling): surrogate pairs are
// joined; an unpaired surrogate and an odd byte at the end each give U+FFFD.
template <class Emit>
void DecodeUtf16(std::string_view bytes, bool bigEndian, Emit emit) {
  constexpr uint32_t kReplacement = 0xFFFD;
  const auto unit = [bytes, bigEndian](size_t i) {
    const uint32_t first = static_cast<unsigned char>(bytes[i]);
    const uint32_t second = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (first << 8) | second : (second << 8) | first;
  };
  size_t i = 0;
  while (i + 2 <= bytes.size()) {
    const uint32_t u = unit(i);
    i += 2;
    if (u >= 0xD800 && u <= 0xDBFF && i + 2 <= bytes.size() && unit(i) >= 0xDC00 && unit(i) <= 0xDFFF) {
      emit(0x10000 + ((u - 0xD800) << 10) + (unit(i) - 0xDC00));
      i += 2;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      emit(kReplacement);
    } else {
      emit(u);
    }
  }
  if (i < bytes.size()) emit(kReplacement);
}
}  // namespace pdfxmp

#endif
