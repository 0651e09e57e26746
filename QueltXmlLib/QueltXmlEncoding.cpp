/*
 * Converts text between wide strings and UTF-8 by handing it to the platform layer, and encodes
 * and decodes Base64. The encoder works out the full size first and then writes groups of four
 * characters. The decoder classifies each byte through a table built at compile time, collects
 * four 6-bit values and emits up to three bytes per group. Both codec directions can run without
 * an output buffer just to measure the size.
 */
#include "pdfxmp/QueltXmlLib/QueltXmlEncoding.h"

#include <mutex>

#include "pdfxmp/host/platform/qpal.h"

namespace {
constexpr uint32_t kUtf8CodePage = 65001;
}

CQueltMBConv::CQueltMBConv() : m_codePage(kUtf8CodePage) {}

CQueltMBConv::CQueltMBConv(const std::string& /*encodingName*/) : m_codePage(kUtf8CodePage) {}

std::string CQueltMBConv::ToMB(const wchar_t* text) const { return quelt::pal::ToMBCS(text, m_codePage); }

std::string CQueltMBConv::ToMB(const std::wstring& text) const { return quelt::pal::ToMBCS(text, m_codePage); }

std::wstring CQueltMBConv::ToWC(const char* text) const { return quelt::pal::ToUCS2(text, m_codePage); }

std::wstring CQueltMBConv::ToWC(const std::string& text) const { return quelt::pal::ToUCS2(text, m_codePage); }

CQueltMBConv* CQueltMBConv::Ut8Converter() {
  static std::once_flag once;
  static CQueltMBConv* shared = nullptr;
  // Never destroyed: other static objects may convert text during exit.
  std::call_once(once, [] { shared = new CQueltMBConv(); });
  return shared;
}

// ---------------------------------------------------------------------------
// Base64

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Byte classes of the decoder: 0-63 are alphabet values.
constexpr uint8_t kClassPad = 64;
// The special classes lie above 63, so the decoder recognises an alphabet character by the single
// test cls < 64.
constexpr uint8_t kClassSpace = 65;
constexpr uint8_t kClassInvalid = 66;

struct Base64Table {
  uint8_t cls[256];
};

constexpr Base64Table MakeBase64Table() {
  Base64Table t{};
  // Everything starts as invalid and the later steps overwrite the exceptions, so this loop must
  // come first. Afterwards "A" maps to 0 and "/" to 63.
  for (int i = 0; i < 256; ++i) t.cls[i] = kClassInvalid;
  for (int i = 0; i < 64; ++i) t.cls[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<uint8_t>(i);
  t.cls[static_cast<unsigned char>('=')] = kClassPad;
  for (unsigned char c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) t.cls[c] = kClassSpace;
  return t;
}

constexpr Base64Table kBase64Table = MakeBase64Table();

// Writes the 4 characters of one group of 1 to 3 input bytes; missing bytes
// count as zero bits and their characters become "=".
void EncodeGroup(char* out, const unsigned char* in, size_t n) {
  // The bytes 4D 61 6E split into the values 19, 22, 5 and 46, giving "TWFu"; 4D alone gives 19
  // and 16, then padding: "TQ==".
  const unsigned b0 = in[0];
  // The length test also keeps the read inside the input when the last group is short.
  const unsigned b1 = n > 1 ? in[1] : 0;
  const unsigned b2 = n > 2 ? in[2] : 0;
  out[0] = kBase64Alphabet[b0 >> 2];
  out[1] = kBase64Alphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
  out[2] = n > 1 ? kBase64Alphabet[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=';
  out[3] = n > 2 ? kBase64Alphabet[b2 & 0x3F] : '=';
}

// Running state of one decoding pass.
class Base64Decoder {
 public:
  Base64Decoder(unsigned char* out, size_t capacity, const char* in, size_t length, EBase64DecodeMode mode)
      : m_out(out), m_capacity(capacity), m_in(in), m_length(length), m_mode(mode) {}

  // Decoded size, or kBase64Error with m_errorPos / m_decodeError set.
  size_t Run();

  bool m_decodeError = false;  // false when the failure was the capacity
  size_t m_errorPos = 0;

 private:
  size_t Fail(size_t pos) {
    m_decodeError = true;
    m_errorPos = pos;
    return kBase64Error;
  }
  // Emits the collected group with `pads` padding characters (0, 1 or 2).
  bool Emit(int pads);

  unsigned char* m_out;
  size_t m_capacity;
  const char* m_in;
  size_t m_length;
  EBase64DecodeMode m_mode;
  unsigned m_values[4] = {0, 0, 0, 0};
  int m_collected = 0;
  // Once set, a further alphabet character or "=" is an error; only bytes that the mode skips may
  // still follow.
  bool m_padSeen = false;
  // Also advances when there is no output buffer, which is how the needed size is measured.
  size_t m_count = 0;
};

bool Base64Decoder::Emit(int pads) {
  const size_t n = static_cast<size_t>(3 - pads);
  m_count += n;  // cannot wrap: never more than the input length
  if (m_out != nullptr) {
    // Checked before the group is written, so a group that does not fit is left out entirely.
    // Returning false without setting m_decodeError marks the failure as one of capacity.
    if (m_count > m_capacity) return false;
    unsigned char* p = m_out + (m_count - n);
    // The values 19, 22, 5 and 46 become 4D, 61 and 6E again: 19 << 2 is 76, and the top bits of
    // 22 add 1, making 77 or 4D.
    p[0] = static_cast<unsigned char>((m_values[0] << 2) | (m_values[1] >> 4));
    if (n > 1) p[1] = static_cast<unsigned char>(((m_values[1] & 0x0F) << 4) | (m_values[2] >> 2));
    if (n > 2) p[2] = static_cast<unsigned char>(((m_values[2] & 0x03) << 6) | m_values[3]);
  }
  m_collected = 0;
  return true;
}

size_t Base64Decoder::Run() {
  const bool skipSpace = m_mode == eBase64SkipWhitespace || m_mode == eBase64SkipInvalid;
  const bool skipInvalid = m_mode == eBase64SkipInvalid;
  for (size_t i = 0; i < m_length; ++i) {
    // The cast is needed because char may be signed, and bytes from 0x80 up would then give a
    // negative index.
    const uint8_t cls = kBase64Table.cls[static_cast<unsigned char>(m_in[i])];
    if (cls == kClassSpace) {
      if (!skipSpace) return Fail(i);
    } else if (cls == kClassInvalid) {
      if (!skipInvalid) return Fail(i);
    } else if (cls < 64) {
      if (m_padSeen) return Fail(i);
      m_values[m_collected++] = cls;
      if (m_collected == 4 && !Emit(0)) return kBase64Error;
    } else {  // "="
      // One character carries only 6 bits, less than a byte, so padding needs at least two before
      // it. Two characters hold one byte and take "==", three hold two bytes and take a single
      // "=".
      if (m_padSeen || m_collected < 2) return Fail(i);
      int pads = 1;
      if (m_collected == 2) {
        // The second "=" must follow at once.
        if (i + 1 >= m_length) return Fail(i);
        // This holds in the skipping modes too: "TQ= =" fails at the space.
        if (m_in[i + 1] != '=') return Fail(i + 1);
        ++i;
        pads = 2;
      }
      m_values[3] = 0;
      if (pads == 2) m_values[2] = 0;
      m_padSeen = true;
      if (!Emit(pads)) return kBase64Error;
    }
  }
  // Unpadded text ends here: "TWE" leaves three values collected and fails at index 2. A collected
  // value means at least one byte was read, so the subtraction cannot wrap.
  if (m_collected != 0) return Fail(m_length - 1);
  return m_count;
}

}  // namespace

size_t Base64Encode(char* output, size_t capacity, const void* input, size_t length) {
  // Tested before the pointer, so a null input of zero length is an empty success.
  if (length == 0) return 0;
  if (input == nullptr) return kBase64Error;
  // Rounds up without adding to `length` first, which could wrap for huge values: 4 bytes give 1 +
  // 1 groups, hence 8 characters.
  const size_t groups = length / 3 + (length % 3 != 0 ? 1 : 0);
  if (groups > kBase64Error / 4) return kBase64Error;  // 4 * groups would wrap
  const size_t total = groups * 4;
  if (output == nullptr) return total;

  const auto* in = static_cast<const unsigned char*>(input);
  size_t written = 0;
  for (size_t pos = 0; pos < length; pos += 3) {
    const size_t n = length - pos < 3 ? length - pos : 3;
    // Comparing the remaining room avoids a sum that could overflow. With a capacity of 6 and 5
    // input bytes, the first group is written and the second finds only 2 places left.
    if (capacity - written < 4) return kBase64Error;  // written <= capacity always
    EncodeGroup(output + written, in + pos, n);
    written += 4;
  }
  return total;
}

size_t Base64Decode(void* output, size_t capacity, const char* input, size_t length, EBase64DecodeMode mode,
                    size_t* errorPos) {
  if (length == 0) return 0;
  if (input == nullptr) return kBase64Error;
  Base64Decoder decoder(static_cast<unsigned char*>(output), capacity, input, length, mode);
  const size_t result = decoder.Run();
  // The flag separates bad text from a full buffer, as both come back as the same error value.
  if (result == kBase64Error && decoder.m_decodeError && errorPos != nullptr) *errorPos = decoder.m_errorPos;
  return result;
}
