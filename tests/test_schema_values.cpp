// Base value types: IsMatchToBaseType per type (valid, invalid and
// rewritten values), the date, identifier and GPS checks, the number
// conversion and the escape removal.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"
#include "pdfxmp/Shared/Common/Metadata/XMPValueTypes.h"
#include "metadata_test_support.h"

namespace {

using pdfxmp_test::Narrow;

struct BaseTypeRow {
  const wchar_t* type;
  const wchar_t* value;
  // Independent of changed: Boolean "true" fails but is corrected, while URI "1234abcd" matches
  // and is still rewritten.
  bool match;
  bool changed;
  const wchar_t* after;  // null: the value stays as it was
};

// Runs each row through IsMatchToBaseType and compares the result, the flag and the text left in
// value. It stops at no failure, and the trace names the type and value of the row concerned.
void CheckRows(const BaseTypeRow* rows, size_t count) {
  CXMPSchemas reg;
  for (size_t i = 0; i < count; ++i) {
    const BaseTypeRow& row = rows[i];
    SCOPED_TRACE(Narrow(std::wstring(row.type) + L" \"" + row.value + L"\""));
    // A copy, because the check rewrites the string in place and the row is needed afterwards for
    // comparison.
    std::wstring value = row.value;
    std::wstring type = row.type;
    bool changed = true;  // must be cleared on entry
    // The flag starts as true, so each row that expects false also proves that IsMatchToBaseType
    // clears it. CheckDateFormat and CheckURI do not clear it when called directly.
    EXPECT_EQ(reg.IsMatchToBaseType(value, type, changed), row.match);
    EXPECT_EQ(changed, row.changed);
    // Without an expected rewrite the value must equal its input, so an unannounced change fails
    // the row even if the flag is right.
    EXPECT_EQ(value, row.after ? row.after : row.value);
  }
}

TEST(SchemaValuesBaseType, BooleanIsExactlyTrueOrFalse) {
  // A correction needs the right word in another case, or an optional sign followed only by
  // digits. Any nonzero digit gives "True" and all zeros give "False", so "-7" becomes "True" and
  // "000" becomes "False". The 26-digit row would overflow a 64-bit integer and must still give
  // "True". A lone "+" has no digit and gets no correction.
  const BaseTypeRow rows[] = {
      {L"Boolean", L"True", true, false, nullptr},
      {L"Boolean", L"False", true, false, nullptr},
      // Case variants and digit strings are not Booleans; their canonical
      // text is offered as the correction.
      {L"Boolean", L"true", false, true, L"True"},
      {L"Boolean", L"TRUE", false, true, L"True"},
      {L"Boolean", L"false", false, true, L"False"},
      {L"Boolean", L"fAlSe", false, true, L"False"},
      {L"Boolean", L"1", false, true, L"True"},
      {L"Boolean", L"-7", false, true, L"True"},
      {L"Boolean", L"0", false, true, L"False"},
      {L"Boolean", L"000", false, true, L"False"},
      {L"Boolean", L"+0", false, true, L"False"},
      {L"Boolean", L"99999999999999999999999999", false, true, L"True"},
      {L"Boolean", L"yes", false, false, nullptr},
      {L"Boolean", L"", false, false, nullptr},
      {L"Boolean", L"+", false, false, nullptr},
      {L"Boolean", L"1.0", false, false, nullptr},
      {L"Boolean", L" True", false, false, nullptr},
      {L"Boolean", L"Truee", false, false, nullptr},
  };
  // CheckRows receives only a pointer, so the count has to be taken here, where the array type is
  // still known.
  CheckRows(rows, sizeof rows / sizeof rows[0]);
}

TEST(SchemaValuesBaseType, IntegerRealRational) {
  // These checks look at the characters, not at a numeric value. An empty text or a lone sign
  // passes as Integer, and "1/0" passes as Rational, although ConvertToNumber returns 0 for a zero
  // denominator. A second point or slash fails, and digits outside ASCII are refused.
  const BaseTypeRow rows[] = {
      {L"Integer", L"", true, false, nullptr},
      {L"Integer", L"-", true, false, nullptr},
      {L"Integer", L"+42", true, false, nullptr},
      {L"Integer", L"007", true, false, nullptr},
      {L"Integer", L"4 2", false, false, nullptr},
      {L"Integer", L"4.0", false, false, nullptr},
      {L"Integer", L"\x0663", false, false, nullptr},  // ARABIC-INDIC DIGIT THREE
      {L"Integer", L"1e5", false, false, nullptr},
      {L"Integer", L"--1", false, false, nullptr},
      {L"Real", L"12.50", true, false, nullptr},
      {L"Real", L"-3.", true, false, nullptr},
      {L"Real", L"+.5", true, false, nullptr},
      {L"Real", L"-.5", true, false, nullptr},
      {L"Real", L"1.-5", true, false, nullptr},
      {L"Real", L"", true, false, nullptr},
      {L"Real", L"-", true, false, nullptr},
      {L"Real", L"42", true, false, nullptr},
      {L"Real", L".5", false, false, nullptr},
      {L"Real", L"1.2.3", false, false, nullptr},
      {L"Real", L"1e5", false, false, nullptr},
      {L"Real", L"1,5", false, false, nullptr},
      {L"Rational", L"3/4", true, false, nullptr},
      {L"Rational", L"-1/2", true, false, nullptr},
      {L"Rational", L"5", true, false, nullptr},
      {L"Rational", L"1/", true, false, nullptr},
      {L"Rational", L"1/0", true, false, nullptr},
      {L"Rational", L"/4", false, false, nullptr},
      {L"Rational", L"1/2/3", false, false, nullptr},
      {L"Rational", L"1.5/2", false, false, nullptr},
  };
  CheckRows(rows, sizeof rows / sizeof rows[0]);
}

TEST(SchemaValuesBaseType, FreeTextTypesAcceptEverything) {
  const BaseTypeRow rows[] = {
      {L"Text", L"", true, false, nullptr},
      {L"Text", L"any \x00e9 text", true, false, nullptr},
      {L"ProperName", L"Jane Doe", true, false, nullptr},
      {L"AgentName", L"Writer 1.0", true, false, nullptr},
      {L"RenditionClass", L"thumbnail", true, false, nullptr},
      {L"URL", L"not a url", true, false, nullptr},
      {L"XPath", L"//a[", true, false, nullptr},
      {L"Locale", L"", true, false, nullptr},
      {L"MIMEType", L"application/pdf", true, false, nullptr},
  };
  CheckRows(rows, sizeof rows / sizeof rows[0]);
  // The same checks called directly; they must accept empty and non-ASCII text as well.
  for (const wchar_t* v : {L"", L"x", L"\x00e9\x4e2d"}) {
    SCOPED_TRACE(Narrow(v));
    EXPECT_TRUE(CheckURL(v));
    EXPECT_TRUE(CheckXPath(v));
    EXPECT_TRUE(CheckLocale(v));
    EXPECT_TRUE(CheckMIMEType(v));
    EXPECT_TRUE(CheckRendition(v));
  }
}

// A URI always matches; only the rewriting varies. The part after the first colon, or the whole
// text if there is none, must consist of hex digits and hyphens. "urn:abc" qualifies because a, b
// and c are hex digits, so its scheme is replaced, while "urn:isbn:1" leaves "isbn:1" and is kept.
TEST(SchemaValuesBaseType, UriGetsTheUuidSchemeForHexIdentifiers) {
  const BaseTypeRow rows[] = {
      {L"URI", L"uuid:1234abcd-ef00", true, false, nullptr},
      {L"URI", L"1234abcd", true, true, L"uuid:1234abcd"},
      {L"URI", L"urn:abc", true, true, L"uuid:abc"},
      {L"URI", L"xmp.iid:0a1b2c3d", true, true, L"uuid:0a1b2c3d"},
      {L"URI", L"urn:isbn:1", true, false, nullptr},
      {L"URI", L"http://example.org/x", true, false, nullptr},
      // 17 significant hex digits do not fit: not an identifier, left alone.
      {L"URI", L"urn:12345678901234567", true, false, nullptr},
  };
  CheckRows(rows, sizeof rows / sizeof rows[0]);
}

TEST(SchemaValuesBaseType, GpsCoordinateInXmpForm) {
  // Two forms are accepted: degrees, minutes and whole seconds, or degrees and minutes with a
  // fraction, each ending in a capital direction letter. N and S allow up to 90 degrees, E and W
  // up to 180, so 120 fails with S. At the limit the rest must be zero: "180,0.000W" passes and
  // "180,0.5E" fails. Minutes and seconds stay below 60.
  const BaseTypeRow rows[] = {
      {L"GPSCoordinate", L"51,30,26N", true, false, nullptr},
      {L"GPSCoordinate", L"0,7.5W", true, false, nullptr},
      {L"GPSCoordinate", L"122,25,5E", true, false, nullptr},
      {L"GPSCoordinate", L"33,51.123456789S", true, false, nullptr},
      {L"GPSCoordinate", L"90,0,0N", true, false, nullptr},
      {L"GPSCoordinate", L"180,0,0E", true, false, nullptr},
      {L"GPSCoordinate", L"180,0.000W", true, false, nullptr},
      {L"GPSCoordinate", L"89,59,59S", true, false, nullptr},
      {L"GPSCoordinate", L"179,59.99E", true, false, nullptr},
      // Whole minutes need seconds.
      {L"GPSCoordinate", L"51,30N", false, false, nullptr},
      {L"GPSCoordinate", L"91,0,0N", false, false, nullptr},
      {L"GPSCoordinate", L"120,0,0S", false, false, nullptr},
      {L"GPSCoordinate", L"90,0,1N", false, false, nullptr},
      {L"GPSCoordinate", L"180,0.5E", false, false, nullptr},
      {L"GPSCoordinate", L"181,0,0E", false, false, nullptr},
      {L"GPSCoordinate", L"1000,0,0E", false, false, nullptr},
      {L"GPSCoordinate", L"51,60,0N", false, false, nullptr},
      {L"GPSCoordinate", L"51,30,60N", false, false, nullptr},
      {L"GPSCoordinate", L"51,300,0N", false, false, nullptr},
      {L"GPSCoordinate", L"51,30,260N", false, false, nullptr},
      {L"GPSCoordinate", L"51,30.N", false, false, nullptr},
      {L"GPSCoordinate", L"51,30,26.5N", false, false, nullptr},
      {L"GPSCoordinate", L"51,30,26n", false, false, nullptr},
      {L"GPSCoordinate", L"51,30,26X", false, false, nullptr},
      {L"GPSCoordinate", L"51,30,26", false, false, nullptr},
      {L"GPSCoordinate", L"-51,30,26N", false, false, nullptr},
      {L"GPSCoordinate", L" 51,30,26N", false, false, nullptr},
      {L"GPSCoordinate", L"51, 30,26N", false, false, nullptr},
      {L"GPSCoordinate", L",30,26N", false, false, nullptr},
      {L"GPSCoordinate", L"N", false, false, nullptr},
      {L"GPSCoordinate", L"", false, false, nullptr},
  };
  CheckRows(rows, sizeof rows / sizeof rows[0]);
}

// Type names are case-sensitive, and an empty value does not match an unknown type either. Since
// CheckRows starts with the flag set, these rows also prove that it is cleared when no type is
// found.
TEST(SchemaValuesBaseType, UnknownNamesMatchNothing) {
  const BaseTypeRow rows[] = {
      {L"text", L"abc", false, false, nullptr},
      {L"boolean", L"True", false, false, nullptr},
      {L"Colorant", L"", false, false, nullptr},
      {L"", L"abc", false, false, nullptr},
  };
  CheckRows(rows, sizeof rows / sizeof rows[0]);
}

// --- Dates -----------------------------------------------------------------------------

struct DateRow {
  const wchar_t* value;
  bool result;
  const wchar_t* after;  // null: unchanged, `changed` stays false
};

TEST(SchemaValuesDate, EveryXmpFormIsAcceptedUnchanged) {
  // The rows reach the edges: leap days in 2012 and 2000, year 0000, a zone of +23:59, and
  // fractions of two and nine digits.
  const DateRow rows[] = {
      {L"2011", true, nullptr},
      {L"2011-05", true, nullptr},
      {L"2011-05-03", true, nullptr},
      {L"2011-05-03T10:20Z", true, nullptr},
      {L"2011-05-03T10:20-05:30", true, nullptr},
      {L"2011-05-03T10:20:30Z", true, nullptr},
      {L"2011-05-03T10:20:30+02:00", true, nullptr},
      {L"2011-05-03T10:20:30.25Z", true, nullptr},
      {L"2011-05-03T10:20:30.123456789-11:45", true, nullptr},
      {L"2012-02-29", true, nullptr},
      {L"2000-02-29T23:59:59Z", true, nullptr},
      {L"0000-01-01", true, nullptr},
      {L"2011-12-31T00:00:00+23:59", true, nullptr},
  };
  for (const DateRow& row : rows) {
    SCOPED_TRACE(Narrow(row.value));
    std::wstring value = row.value;
    // Has to start as false, because CheckDateFormat sets the flag but does not clear it.
    bool changed = false;
    EXPECT_TRUE(CheckDateFormat(value, changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(value, row.value);
  }
}

TEST(SchemaValuesDate, OutOfRangeOrUnreadableStaysUnchanged) {
  // No correction is offered for these. 1900 is divisible by 100 but not by 400, so it has no 29
  // February, unlike 2000 in the table above. Month and day need two digits each, and digits
  // outside ASCII do not count.
  const wchar_t* rows[] = {
      L"2011-02-29", L"1900-02-29", L"2011-02-30", L"2011-11-31", L"2011-13",  L"2011-00-10",
      L"2011-05-00", L"2011-05-03T24:00Z", L"2011-05-03T10:60Z", L"2011-05-03T10:20:60Z",
      L"2011-5-3",   L"20110503",   L"abcd",       L"",           L"\xff12\xff10\xff11\xff11",  // full-width
      L"201",        L"2011-05-",
  };
  for (const wchar_t* text : rows) {
    SCOPED_TRACE(Narrow(text));
    std::wstring value = text;
    bool changed = false;
    // False with the flag still clear means that there is no usable date. In the next test false
    // comes with the flag set, and the value then holds a corrected date.
    EXPECT_FALSE(CheckDateFormat(value, changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(value, text);
  }
}

TEST(SchemaValuesDate, ReadableTextOutsideTheFormsIsRewritten) {
  // A rewrite always produces the full form with seconds and a zone. Missing time parts become
  // zero, fractions are dropped, and a missing or unreadable zone becomes "Z". For
  // "2011-05-03T10:20:30.5+0100" the ".5" goes and the zone gains its colon; the clock time itself
  // is not shifted.
  const DateRow rows[] = {
      {L"2011-05-03T10:20:30", false, L"2011-05-03T10:20:30Z"},         // no zone
      {L"2011-05-03T10:20:30.25", false, L"2011-05-03T10:20:30Z"},      // no zone
      {L"2011-05-03T10Z", false, L"2011-05-03T10:00:00Z"},              // hours only
      {L"2011-05-03T10:20:30+25:75", false, L"2011-05-03T10:20:30Z"},   // zone out of range
      {L"2011-05-03T10:20:30+02", false, L"2011-05-03T10:20:30+02:00"},  // zone without minutes
      {L"2011-05-03T10:20:30-0530", false, L"2011-05-03T10:20:30-05:30"},  // zone without colon
      {L"2011-05-03T10:20:30.5+0100", false, L"2011-05-03T10:20:30+01:00"},
      {L"2011-05-03T10:20:30+2", false, L"2011-05-03T10:20:30Z"},       // zone cut short
      {L"2011-05-03T10:20:30+02:00:00", false, L"2011-05-03T10:20:30Z"},
      {L"2011-05-03T10:20:30.Z", false, L"2011-05-03T10:20:30Z"},       // empty fraction
      {L"2011-05-03T10:20:30Zjunk", false, L"2011-05-03T10:20:30Z"},
      {L" 2011-05-03 ", false, L"2011-05-03T00:00:00Z"},                // blanks around
  };
  for (const DateRow& row : rows) {
    SCOPED_TRACE(Narrow(row.value));
    std::wstring value = row.value;
    bool changed = false;
    // The result describes the text as it was passed in, so it is false even though value now
    // holds an accepted date.
    EXPECT_FALSE(CheckDateFormat(value, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(value, row.after);
    // The rewritten text is itself in XMP form.
    bool again = false;
    // A second pass has to find nothing to do, otherwise repeated checks would keep reporting a
    // change.
    EXPECT_TRUE(CheckDateFormat(value, again));
    EXPECT_FALSE(again);
  }
}

TEST(SchemaValuesDate, ThroughTheBaseTypeAndChangedIsNeverCleared) {
  const BaseTypeRow rows[] = {
      {L"Date", L"2011", true, false, nullptr},
      {L"Date", L"2011-05-03T10:20:30.25Z", true, false, nullptr},
      {L"Date", L"2011-05-03T10:20:30", false, true, L"2011-05-03T10:20:30Z"},
      {L"Date", L"2011-02-30", false, false, nullptr},
  };
  CheckRows(rows, sizeof rows / sizeof rows[0]);

  // The table above passes through IsMatchToBaseType, which clears the flag first. This direct
  // call leaves it set although the date needs no rewrite.
  std::wstring value = L"2011-05-03";
  bool changed = true;
  EXPECT_TRUE(CheckDateFormat(value, changed));
  EXPECT_TRUE(changed);
}

// The sizes would expose a fixed-size buffer or one level of recursion per character.
TEST(SchemaValuesDate, LongHostileTextIsRefused) {
  // Year 9999, month 99: read as a PDF date it is no calendar date.
  const std::wstring digits(100000, L'9');
  std::wstring value = digits;
  bool changed = false;
  EXPECT_FALSE(CheckDateFormat(value, changed));
  EXPECT_FALSE(changed);
  EXPECT_EQ(value, digits);
  // Unlike the digits above, this text is accepted: a fraction may be very long as long as a zone
  // follows, and it is left as written.
  std::wstring fraction = L"2011-05-03T10:20:30." + std::wstring(100000, L'5') + L"Z";
  changed = false;
  EXPECT_TRUE(CheckDateFormat(fraction, changed));
  EXPECT_FALSE(changed);
}

// --- Identifiers -----------------------------------------------------------------------

TEST(SchemaValuesUuid, HexGroupsAfterTheScheme) {
  // The size limit applies to each group between hyphens, not to the whole: the 8-4-4-4-12 rows
  // have 32 hex digits and pass. Leading zeros do not count, so 25 digits ending in 1 fit. Groups
  // may be empty, and the empty text becomes just "uuid:". A scheme that is not exactly "uuid",
  // such as "UUID", is replaced, but a leading colon is refused.
  const struct {
    const wchar_t* value;
    bool result;
    const wchar_t* after;  // null: unchanged
  } rows[] = {
      {L"uuid:1234abcd-ef00", true, nullptr},
      {L"uuid:0A1B2C3D-0a1b-0a1b-0a1b-0a1b2c3d4e5f", true, nullptr},
      {L"0a1b2c3d-0a1b-0a1b-0a1b-0a1b2c3d4e5f", true, L"uuid:0a1b2c3d-0a1b-0a1b-0a1b-0a1b2c3d4e5f"},
      {L"1234abcd", true, L"uuid:1234abcd"},
      {L"xmp.iid:0a1b2c3d", true, L"uuid:0a1b2c3d"},
      {L"UUID:ab", true, L"uuid:ab"},
      {L"uuid:12--34-", true, nullptr},
      {L"uuid:-", true, nullptr},
      {L"", true, L"uuid:"},
      // 16 significant hex digits fit in 64 bits, 17 do not.
      {L"uuid:ffffffffffffffff", true, nullptr},
      {L"x:0000000000000000000000001", true, L"uuid:0000000000000000000000001"},
      {L"uuid:10000000000000000", false, nullptr},
      {L"urn:isbn:1", false, nullptr},
      {L"uuid:12g4", false, nullptr},
      {L":abc", false, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(row.value));
    std::wstring value = row.value;
    bool changed = false;
    EXPECT_EQ(CheckUUID(value, changed), row.result);
    // The expected flag is derived from the row: it must be set exactly when a rewritten text is
    // given, including on rows that return false.
    EXPECT_EQ(changed, row.after != nullptr);
    EXPECT_EQ(value, row.after ? row.after : row.value);
  }
}

// CheckUUID refuses two of these values, but CheckURI accepts them unchanged, because a URI need
// not be an identifier.
TEST(SchemaValuesUuid, UriIsAlwaysTrueAndNeverClearsChanged) {
  std::wstring value = L"urn:isbn:1";
  bool changed = true;
  EXPECT_TRUE(CheckURI(value, changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(value, L"urn:isbn:1");

  value = L"abc";
  changed = false;
  EXPECT_TRUE(CheckURI(value, changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(value, L"uuid:abc");

  value = L"uuid:10000000000000000";
  changed = false;
  // 17 significant digits are too many for an identifier, so the text stays as it is and the flag
  // remains clear.
  EXPECT_TRUE(CheckURI(value, changed));
  EXPECT_FALSE(changed);
}

// --- Numbers and escapes ---------------------------------------------------------------

TEST(SchemaValuesNumbers, ConvertToNumber) {
  // Zero is also the answer for text that cannot be read, so a caller cannot tell "abc" from a
  // real 0. The whole text has to fit: "1.5abc" gives 0, not 1.5. A leading minus is read but a
  // plus is not, exponents are not supported, and a numerator of 20 nines, too large for 64 bits,
  // gives 0 as well.
  const struct {
    const wchar_t* text;
    double number;
  } rows[] = {
      {L"3/4", 0.75},     {L"-1/2", -0.5}, {L"3/0", 0},    {L"3/x", 0},    {L"x/3", 0},
      {L"3 /4", 0},       {L"2.5", 2.5},   {L"-0.5", -0.5}, {L"42", 42},   {L"", 0},
      {L"abc", 0},        {L"+2", 0},      {L"1e5", 0},    {L"/4", 0},     {L"99999999999999999999/1", 0},
      {L"1.5abc", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(row.text));
    EXPECT_DOUBLE_EQ(ConvertToNumber(row.text), row.number);
  }
}

// A backslash is removed only when a point follows directly. In the fourth row the text is two
// backslashes and a point; one backslash goes, and the pair that remains is not processed again. A
// lone backslash at the end must not cause a read past the text.
TEST(SchemaValuesNumbers, RemoveEscaping) {
  const struct {
    const wchar_t* text;
    const wchar_t* after;
  } rows[] = {
      {L"1\\.5", L"1.5"},         {L"1.5", L"1.5"},   {L"a\\.b\\.c", L"a.b.c"},
      {L"\\\\.", L"\\."},         {L"\\", L"\\"},     {L"\\x", L"\\x"},
      {L"", L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(row.text));
    std::wstring text = row.text;
    RemoveEscaping(text);
    EXPECT_EQ(text, row.after);
  }
}

}  // namespace
