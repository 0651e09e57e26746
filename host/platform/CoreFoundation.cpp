#include "pdfxmp/host/platform/CoreFoundation.h"

#include <uuid/uuid.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "pdfxmp/host/platform/qpal_internal.h"


// The opaque objects behind CFUUIDRef and CFStringRef. Both are
// standard-layout and start with a tag, so CFRelease can read the tag through
// a pointer to the first member and tell them apart.
enum class CFKind : unsigned { kUuid = 0x55554944, kString = 0x53545247 };

struct __CFUUID {
  CFKind kind;
  unsigned char bytes[16];
};

struct __CFString {
  CFKind kind;
  const std::string* text;  // owned
};

namespace {

// A version 4 (random) UUID. The C library's arc4random_buf takes the 122
// random bits from the kernel in one call; uuid_generate_random makes six
// system calls per identifier (it also reads process and user ids), which
// is most of what giving a packet its identifier costs.
void NewRandomUuid(unsigned char (&bytes)[16]) {
  arc4random_buf(bytes, sizeof bytes);
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
}

}  // namespace

CFUUIDRef CFUUIDCreate(CFAllocatorRef /*alloc*/) {
  auto* uuid = new (std::nothrow) __CFUUID;
  if (uuid == nullptr) return nullptr;
  uuid->kind = CFKind::kUuid;
  if (!pdfxmp::GetInjectedUuid(uuid->bytes)) NewRandomUuid(uuid->bytes);
  return uuid;
}

CFStringRef CFUUIDCreateString(CFAllocatorRef /*alloc*/, CFUUIDRef uuid) {
  if (uuid == nullptr) return nullptr;
  // Holds the 36 characters and the terminator.
  char text[37];
  uuid_unparse_upper(uuid->bytes, text);
  auto* str = new (std::nothrow) __CFString;
  if (str == nullptr) return nullptr;
  str->kind = CFKind::kString;
  str->text = new (std::nothrow) std::string(text);
  if (str->text == nullptr) {
    delete str;
    return nullptr;
  }
  return str;
}

CFIndex CFStringGetLength(CFStringRef str) {
  return str == nullptr ? 0 : static_cast<CFIndex>(str->text->size());
}

Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) {
  if (str == nullptr || buffer == nullptr || bufferSize <= 0 || encoding != kCFStringEncodingUTF8) return 0;
  // The terminator counts: a UUID text of 36 characters needs a bufferSize of at least 37.
  if (static_cast<size_t>(bufferSize) < str->text->size() + 1) return 0;
  std::memcpy(buffer, str->text->c_str(), str->text->size() + 1);
  return 1;
}

void CFRelease(CFTypeRef object) {
  if (object == nullptr) return;
  const CFKind kind = *static_cast<const CFKind*>(object);
  if (kind == CFKind::kUuid) {
    delete static_cast<const __CFUUID*>(object);
  } else if (kind == CFKind::kString) {
    const auto* str = static_cast<const __CFString*>(object);
    // __CFString has no destructor, so its text must be deleted here, while `str` still leads to
    // it.
    delete str->text;
    delete str;
  }
}
