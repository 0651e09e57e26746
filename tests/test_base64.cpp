#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pdfxmp/QueltXmlLib/QueltXmlEncoding.h"

namespace {

constexpr char kGuard = '\x5A';

// Encodes into a buffer of `capacity` bytes followed by guard bytes, checks
// the guard and returns the encoder's result and the written text.
size_t EncodeGuarded(const std::string& input, size_t capacity, std::string* text) {
  std::vector<char> buffer(capacity + 8, kGuard);
  const size_t n = Base64Encode(buffer.data(), capacity, input.data(), input.size());
  for (size_t i = capacity; i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], kGuard) << "written past the capacity at " << i;
  }
  if (text != nullptr) text->assign(buffer.data(), n == kBase64Error ? capacity : n);
  return n;
}

// Decodes into a guarded buffer of `capacity` bytes; errorPos starts at a
// sentinel so that tests see whether it was written.
struct DecodeResult {
  size_t result;
  std::string bytes;  // the first min(result, capacity) bytes, or the whole buffer on error
  size_t errorPos;
};

constexpr size_t kNoErrorPos = 12345;

DecodeResult DecodeGuarded(const std::string& input, EBase64DecodeMode mode, size_t capacity = 64) {
  std::vector<char> buffer(capacity + 8, kGuard);
  DecodeResult r{0, {}, kNoErrorPos};
  r.result = Base64Decode(buffer.data(), capacity, input.data(), input.size(), mode, &r.errorPos);
  for (size_t i = capacity; i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], kGuard) << "written past the capacity at " << i;
  }
  r.bytes.assign(buffer.data(), r.result == kBase64Error ? capacity : r.result);
  return r;
}

TEST(Base64Encode, KnownVectors) {
  struct Row {
    std::string input;
    std::string encoded;
  };
  const Row rows[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\x00\x00\x00", 3), "AAAA"},
      {"\xFF\xFF\xFF", "////"},
      {"\xFB\xEF\xBE", "++++"},
      {std::string("\x00", 1), "AA=="},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("input length " + std::to_string(row.input.size()) + ", expected " + row.encoded);
    std::string text;
    EXPECT_EQ(EncodeGuarded(row.input, row.encoded.size(), &text), row.encoded.size());
    EXPECT_EQ(text, row.encoded);
    // Asking for the size only gives the same count.
    EXPECT_EQ(Base64Encode(nullptr, 0, row.input.data(), row.input.size()), row.encoded.size());
  }
}

TEST(Base64Encode, CapacityTooSmallFailsWithoutWritingPastIt) {
  struct Row {
    std::string input;
    size_t capacity;
    std::string written;  // what the buffer holds afterwards (guard bytes where untouched)
  };
  const Row rows[] = {
      {"a", 3, "ZZZ"},          // the only group does not fit: nothing written
      {"a", 0, ""},
      {"abc", 3, "ZZZ"},
      {"abcd", 7, "YWJjZZZ"},   // first group written, second does not fit
      {"abcdef", 5, "YWJjZ"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("input " + row.input + ", capacity " + std::to_string(row.capacity));
    std::string text;
    EXPECT_EQ(EncodeGuarded(row.input, row.capacity, &text), kBase64Error);
    EXPECT_EQ(text, row.written);
  }
}

TEST(Base64Encode, SizeOverflowAndNullInput) {
  const size_t maxGroups = SIZE_MAX / 4;
  const char dummy = 0;
  // With a null output the input is never read, so huge lengths can be asked.
  EXPECT_EQ(Base64Encode(nullptr, 0, &dummy, maxGroups * 3), maxGroups * 4);
  EXPECT_EQ(Base64Encode(nullptr, 0, &dummy, maxGroups * 3 + 1), kBase64Error);
  EXPECT_EQ(Base64Encode(nullptr, 0, &dummy, SIZE_MAX), kBase64Error);
  char out[8];
  EXPECT_EQ(Base64Encode(out, sizeof out, &dummy, SIZE_MAX), kBase64Error);
  EXPECT_EQ(Base64Encode(out, sizeof out, nullptr, 3), kBase64Error);
  EXPECT_EQ(Base64Encode(out, sizeof out, nullptr, 0), 0u);
}

TEST(Base64Decode, ValidAndInvalidTexts) {
  struct Row {
    std::string input;
    EBase64DecodeMode mode;
    bool ok;
    std::string bytes;  // when ok
    size_t errorPos;    // when not ok
  };
  const EBase64DecodeMode strict = eBase64Strict;
  const EBase64DecodeMode space = eBase64SkipWhitespace;
  const EBase64DecodeMode skip = eBase64SkipInvalid;
  const Row rows[] = {
      // Plain groups and padding.
      {"QUJD", strict, true, "ABC", 0},
      {"QUJDREVG", strict, true, "ABCDEF", 0},
      {"QQ==", strict, true, "A", 0},
      {"QUI=", strict, true, "AB", 0},
      {"QR==", strict, true, "A", 0},  // unused low bits are not checked
      {"Zm9vYmE=", strict, true, "fooba", 0},
      // A blank inside a group.
      {"QU JD", strict, false, "", 2},
      {"QU JD", space, true, "ABC", 0},
      {"QU JD", skip, true, "ABC", 0},
      // Every whitespace byte, NUL included.
      {std::string("\tQ\nU\fJ\rD \0", 10), space, true, "ABC", 0},
      // An asterisk, vertical tab and a high byte are invalid, not whitespace.
      {"QU*JD", strict, false, "", 2},
      {"QU*JD", space, false, "", 2},
      {"QU*JD", skip, true, "ABC", 0},
      {"QU\vJD", space, false, "", 2},
      {"QU\vJD", skip, true, "ABC", 0},
      {"QU\x80JD", space, false, "", 2},
      {"QU\xFFJD", skip, true, "ABC", 0},
      // Unknown mode values behave as strict.
      {"QU JD", static_cast<EBase64DecodeMode>(7), false, "", 2},
      {"QU JD", static_cast<EBase64DecodeMode>(-1), false, "", 2},
      // Padding errors.
      {"QQ=", strict, false, "", 2},       // second "=" missing at the end
      {"QQ=x", strict, false, "", 3},      // something else in its place
      {"QQ= =", space, false, "", 3},      // it must follow at once
      {"=", strict, false, "", 0},
      {"Q=", strict, false, "", 1},
      {"QUJD=", strict, false, "", 4},
      {"QQ===", strict, false, "", 4},
      {"QUI==", strict, false, "", 4},
      // Nothing but skippable bytes may follow padding.
      {"QQ==QUJD", strict, false, "", 4},
      {"QUI=QUJD", skip, false, "", 4},
      {"QQ== ", strict, false, "", 4},
      {"QQ== \n", space, true, "A", 0},
      {"QQ==*", space, false, "", 4},
      {"QQ==*", skip, true, "A", 0},
      // Incomplete final groups: the position is that of the last byte.
      {"QUJ", strict, false, "", 2},
      {"Q", strict, false, "", 0},
      {"QUJDQU", strict, false, "", 5},
      {"QUJ  ", space, false, "", 4},
      {"QUJ**", skip, false, "", 4},
      // Only skippable bytes: nothing decoded, no error.
      {"  ", space, true, "", 0},
      {"**", skip, true, "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("input \"" + row.input + "\", mode " + std::to_string(static_cast<int>(row.mode)));
    const DecodeResult r = DecodeGuarded(row.input, row.mode);
    if (row.ok) {
      EXPECT_EQ(r.result, row.bytes.size());
      EXPECT_EQ(r.bytes, row.bytes);
      EXPECT_EQ(r.errorPos, kNoErrorPos) << "errorPos written on success";
      EXPECT_EQ(Base64Decode(nullptr, 0, row.input.data(), row.input.size(), row.mode, nullptr), row.bytes.size());
    } else {
      EXPECT_EQ(r.result, kBase64Error);
      EXPECT_EQ(r.errorPos, row.errorPos);
      // A null errorPos is allowed.
      EXPECT_EQ(Base64Decode(nullptr, 0, row.input.data(), row.input.size(), row.mode, nullptr), kBase64Error);
    }
  }
}

TEST(Base64Decode, EmptyInputGivesZeroInEveryMode) {
  for (int mode : {0, 1, 2, 5}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    size_t pos = kNoErrorPos;
    EXPECT_EQ(Base64Decode(nullptr, 0, "", 0, static_cast<EBase64DecodeMode>(mode), &pos), 0u);
    EXPECT_EQ(Base64Decode(nullptr, 0, nullptr, 0, static_cast<EBase64DecodeMode>(mode), &pos), 0u);
    EXPECT_EQ(pos, kNoErrorPos);
  }
}

TEST(Base64Decode, CapacityIsNeverExceeded) {
  struct Row {
    std::string input;
    size_t capacity;
    bool ok;
    std::string bytes;  // the buffer afterwards, up to the capacity
  };
  const Row rows[] = {
      {"QUJD", 3, true, "ABC"},
      {"QUJD", 2, false, "ZZ"},           // the group does not fit: nothing written
      {"QUJDREVG", 5, false, "ABCZZ"},    // first group kept
      {"QUJDRA==", 4, true, "ABCD"},
      {"QUJDRA==", 3, false, "ABC"},
      {"QUI=", 1, false, "Z"},
      {"QUI=", 0, false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("input " + row.input + ", capacity " + std::to_string(row.capacity));
    const DecodeResult r = DecodeGuarded(row.input, eBase64Strict, row.capacity);
    EXPECT_EQ(r.result, row.ok ? row.bytes.size() : kBase64Error);
    EXPECT_EQ(r.bytes, row.bytes);
    // Running out of room is not a decoding error: errorPos stays untouched.
    EXPECT_EQ(r.errorPos, kNoErrorPos);
  }
}

TEST(Base64Decode, NullInputWithLengthFails) {
  size_t pos = kNoErrorPos;
  char out[4];
  EXPECT_EQ(Base64Decode(out, sizeof out, nullptr, 4, eBase64Strict, &pos), kBase64Error);
  EXPECT_EQ(pos, kNoErrorPos);
}

TEST(Base64RoundTrip, EveryByteValueAndLength) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (size_t length = 0; length <= all.size(); ++length) {
    SCOPED_TRACE("length " + std::to_string(length));
    const std::string input = all.substr(all.size() - length);
    const size_t encodedSize = Base64Encode(nullptr, 0, input.data(), input.size());
    ASSERT_NE(encodedSize, kBase64Error);
    std::string encoded(encodedSize, '\0');
    ASSERT_EQ(Base64Encode(&encoded[0], encoded.size(), input.data(), input.size()), encodedSize);
    std::string decoded(length, '\0');
    ASSERT_EQ(Base64Decode(&decoded[0], decoded.size(), encoded.data(), encoded.size(), eBase64Strict, nullptr),
              length);
    EXPECT_EQ(decoded, input);
  }
}

}  // namespace
