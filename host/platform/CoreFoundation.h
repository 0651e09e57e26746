// The few CoreFoundation calls the library uses to make the text of a new
// random UUID. Our own small implementation over libuuid; only what the
// library needs exists here. Private to the library and not exported.
#ifndef PDFXMP_HOST_COREFOUNDATION_H
#define PDFXMP_HOST_COREFOUNDATION_H

#include <cstdint>


typedef long CFIndex;
typedef unsigned char Boolean;
typedef uint32_t CFStringEncoding;
typedef const void* CFAllocatorRef;
typedef const struct __CFUUID* CFUUIDRef;
typedef const struct __CFString* CFStringRef;
typedef const void* CFTypeRef;

enum : CFStringEncoding { kCFStringEncodingUTF8 = 0x08000100 };
#define kCFAllocatorDefault nullptr

// A new random (version 4) UUID; release it with CFRelease. Null when no
// memory is available.
CFUUIDRef CFUUIDCreate(CFAllocatorRef alloc);
// Its canonical text, 8-4-4-4-12 upper-case hexadecimal digits (36
// characters); release it with CFRelease. Null for a null uuid.
CFStringRef CFUUIDCreateString(CFAllocatorRef alloc, CFUUIDRef uuid);
// Number of characters of the string; 0 for null.
CFIndex CFStringGetLength(CFStringRef str);
// Copies the text, zero-terminated, into buffer of bufferSize bytes. False
// (and nothing written) when it does not fit, the encoding is not UTF-8 or
// an argument is null.
Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);
// Releases an object made by a ...Create function; null is ignored.
void CFRelease(CFTypeRef object);

#endif
