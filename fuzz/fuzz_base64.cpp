// Fuzz target: Base64 decoding in its three modes and encoding. The size
// asked for with a null output is the size decoded into a buffer of exactly
// that size, a buffer one byte smaller is refused without being overrun,
// and what is decoded encodes to a text that decodes strictly to the same
// bytes. Arbitrary bytes also encode and decode back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "pdfxmp/QueltXmlLib/QueltXmlEncoding.h"

namespace {

// A heap buffer of exactly `size` bytes, so that the sanitizer sees any
// write past it.
std::unique_ptr<char[]> Buffer(size_t size) { return std::unique_ptr<char[]>(new char[size == 0 ? 1 : size]); }

void Decode(const char* text, size_t length, EBase64DecodeMode mode) {
  size_t errorPos = kBase64Error;
  const size_t needed = Base64Decode(nullptr, 0, text, length, mode, &errorPos);
  if (needed == kBase64Error) {
    if (errorPos >= length && length > 0) std::abort();
    return;
  }
  std::unique_ptr<char[]> out = Buffer(needed);
  if (Base64Decode(out.get(), needed, text, length, mode, nullptr) != needed) std::abort();
  if (needed > 0) {
    std::unique_ptr<char[]> small = Buffer(needed - 1);
    if (Base64Decode(small.get(), needed - 1, text, length, mode, nullptr) != kBase64Error) std::abort();
  }
  const size_t encodedSize = Base64Encode(nullptr, 0, out.get(), needed);
  if (encodedSize == kBase64Error) std::abort();
  std::unique_ptr<char[]> encoded = Buffer(encodedSize);
  if (Base64Encode(encoded.get(), encodedSize, out.get(), needed) != encodedSize) std::abort();
  std::unique_ptr<char[]> again = Buffer(needed);
  if (Base64Decode(again.get(), needed, encoded.get(), encodedSize, eBase64Strict, nullptr) != needed) std::abort();
  if (std::string(again.get(), needed) != std::string(out.get(), needed)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  for (EBase64DecodeMode mode : {eBase64Strict, eBase64SkipWhitespace, eBase64SkipInvalid}) Decode(text, size, mode);

  const size_t encodedSize = Base64Encode(nullptr, 0, data, size);
  if (encodedSize == kBase64Error || encodedSize != (size + 2) / 3 * 4) std::abort();
  std::unique_ptr<char[]> encoded = Buffer(encodedSize);
  if (Base64Encode(encoded.get(), encodedSize, data, size) != encodedSize) std::abort();
  if (encodedSize > 0) {
    std::unique_ptr<char[]> small = Buffer(encodedSize - 1);
    if (Base64Encode(small.get(), encodedSize - 1, data, size) != kBase64Error) std::abort();
  }
  for (EBase64DecodeMode mode : {eBase64Strict, eBase64SkipWhitespace, eBase64SkipInvalid}) {
    std::unique_ptr<char[]> decoded = Buffer(size);
    if (Base64Decode(decoded.get(), size, encoded.get(), encodedSize, mode, nullptr) != size) std::abort();
    if (std::string(decoded.get(), size) != std::string(text, size)) std::abort();
  }
  return 0;
}
