// Date conversion between PDF dates and XMP dates, the calendar check, and
// the instants used to compare dates written in either notation.
#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "pdfxmp/Shared/Common/Metadata/MetadataDates.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataDates_internal.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"

namespace {

// Performs no range check, so tests can build impossible dates such as month 13. Values are cut to
// 16 bits, which makes 65535 the largest usable number. Week day and milliseconds start at zero.
_SYSTEMTIME MakeTime(unsigned year, unsigned month, unsigned day, unsigned hour = 0, unsigned minute = 0,
                     unsigned second = 0) {
  _SYSTEMTIME st{};
  st.wYear = static_cast<uint16_t>(year);
  st.wMonth = static_cast<uint16_t>(month);
  st.wDay = static_cast<uint16_t>(day);
  st.wHour = static_cast<uint16_t>(hour);
  st.wMinute = static_cast<uint16_t>(minute);
  st.wSecond = static_cast<uint16_t>(second);
  return st;
}

// The six calendar fields as one comparable text.
std::string Fields(const _SYSTEMTIME& st) {
  // Six numbers of at most five digits, five separators and the end mark need 36 bytes. Nothing is
  // padded with zeros, so expected texts read "2012-2-29 0:0:0".
  char buf[64];
  snprintf(buf, sizeof buf, "%u-%u-%u %u:%u:%u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
  return buf;
}

// The conversion rearranges text and does not check the calendar. "exact" is false when something
// was lost, capped or guessed, yet there may still be a result: "+25:75" becomes "+23'59'", and
// "+0200" gives 23 hours, as an hour of 200 would when capped. True does not promise a valid date
// either, since "1a" passes as an hour. Too little text, such as "2011-05", gives an empty string.
TEST(MetadataDatesTest, XmpDateToPdfDate) {
  struct Row {
    const char* xmp;
    const char* pdf;
    bool exact;
  };
  // The literal with the no-break space is split in two because a hex escape takes in every hex
  // digit that follows, and the digits of the year would become part of it.
  const Row rows[] = {
      {"2011-05-03", "D:20110503000000Z", true},
      {"2011-05-03T10:20:30+02:00", "D:20110503102030+02'00'", true},
      {"2011-05-03T10:20:30Z", "D:20110503102030Z", true},
      {"2011-05-03T10:20:30.25Z", "D:20110503102030Z", false},
      {"2011-05-03T10:20-05:30", "D:20110503102000-05'30'", true},
      {"2011-05", "", false},
      {"2011-05-03T10:20:30+25:75", "D:20110503102030+23'59'", false},
      {"  2011-05-03T10:20:30Z\t\n", "D:20110503102030Z", true},
      {"\xC2\xA0" "2011-05-03T10:20:30+02:00 ", "D:20110503102030+02'00'", true},
      // The offset is copied, never applied to the clock time.
      {"2011-05-03T23:30:00-02:00", "D:20110503233000-02'00'", true},
      // An offset without minutes gets zero minutes.
      {"2011-05-03T10:20:30+02", "D:20110503102030+02'00'", true},
      // Text after "Z" is dropped.
      {"2011-05-03T10:20:30Z05", "D:20110503102030Z", false},
      {"2011-05-03T10", "D:20110503100000Z", true},
      // Eleven characters or more without "T": the time is a default.
      {"2011-05-03 10:20", "D:20110503 10:20000000Z", false},
      {"", "", false},
      {"         ", "", false},
      // Near the common shapes: offsets at and past their limits, a letter
      // among the digits, a lower-case zone, offsets in other notations.
      {"2011-05-03T10:20:30-23:59", "D:20110503102030-23'59'", true},
      {"2011-05-03T10:20:30+24:00", "D:20110503102030+23'00'", false},
      {"2011-05-03T10:20:30+23:60", "D:20110503102030+23'59'", false},
      {"2011-05-03T1a:20:30Z", "D:201105031a2030Z", true},
      {"2011-05-03T10:20:30", "D:20110503102030Z", true},
      {"2011-05-03T10:20:30z", "D:20110503102030Z", false},
      {"2011-05-03T10:20:30+02-00", "D:20110503102030+02-00'00'", true},
      {"2011-05-03T10:20:30+0200", "D:20110503102030+23'00'", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.xmp);
    // Starts as the opposite of the expected flag, so the row fails if the function does not write
    // it.
    bool exact = !row.exact;
    EXPECT_EQ(FormatMetaDateToASN(row.xmp, exact), row.pdf);
    EXPECT_EQ(exact, row.exact);
  }
}

// Fields are cut at fixed positions, so a sign can end up inside one. In "D:2011-5031020300" the
// year is 2011 and the month field is "-5", which must be refused and not wrapped into a large
// unsigned number. The prefix is optional, and a zone at the end has no influence on the fields.
TEST(MetadataDatesTest, PdfDateToSystemTime) {
  struct Row {
    const char* pdf;
    bool ok;
    const char* fields;  // expected fields when ok
  };
  const Row rows[] = {
      {"D:20110229000000Z", false, ""},  // 2011 is not a leap year
      {"D:20120229000000Z", true, "2012-2-29 0:0:0"},
      {"D:201105031020", true, "2011-5-3 10:20:0"},  // 14 characters, no seconds
      {"20110503102030", true, "2011-5-3 10:20:30"},
      {"D:20110503102030+02'00'", true, "2011-5-3 10:20:30"},  // zone ignored
      {"D:21000229000000", false, ""},
      {"D:20000229000000", true, "2000-2-29 0:0:0"},
      {"D:20111131000000", false, ""},
      {"D:20111231235959", true, "2011-12-31 23:59:59"},
      {"D:20110503240000", false, ""},
      {"D:20110503106000", false, ""},
      {"D:20110503102060", false, ""},
      {"D:20111301000000", false, ""},
      {"2011-05-03T10:20:30Z", false, ""},
      {"D:-2010503102030", false, ""},  // a negative year
      {"D:  -20503102030", false, ""},
      {"D:2011-5031020300", false, ""},  // a negative month
      {"D:0000010100000000", true, "0-1-1 0:0:0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pdf);
    _SYSTEMTIME st = MakeTime(1, 1, 1);
    // Values that a successful conversion must clear. Without them, a function that ignored these
    // two fields would go unnoticed.
    st.wDayOfWeek = 5;
    st.wMilliseconds = 7;
    EXPECT_EQ(FormatASNtoST(row.pdf, st), row.ok);
    if (row.ok) {
      EXPECT_EQ(Fields(st), row.fields);
      EXPECT_EQ(st.wDayOfWeek, 0);
      EXPECT_EQ(st.wMilliseconds, 0);
    }
  }
}

// The limit counts the whole text, prefix included. "D:201105031020" has 14 characters and is
// accepted in the test above, while the 13 digits here are refused although they reach into the
// seconds. A text refused for its length leaves the record as it was.
TEST(MetadataDatesTest, PdfDateTooShortLeavesRecordUntouched) {
  const char* const texts[] = {"D:2011050310", "2011050310203", "", "D:"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    _SYSTEMTIME st = MakeTime(1999, 9, 9, 9, 9, 9);
    EXPECT_FALSE(FormatASNtoST(text, st));
    EXPECT_EQ(Fields(st), "1999-9-9 9:9:9");
  }
}

// The leap year rows cover each branch of the rule: 2004 is divisible by 4, 1900 by 100 but not by
// 400, and 2000 by 400. The others step just past a limit, such as hour 24 or day 32. Year 0
// passes, so a caller that cares about the year has to check it separately.
TEST(MetadataDatesTest, CalendarCheck) {
  struct Row {
    _SYSTEMTIME st;
    bool ok;
    const char* label;
  };
  const Row rows[] = {
      {MakeTime(2011, 12, 31), true, "31 December"},
      {MakeTime(2011, 11, 31), false, "31 November"},
      {MakeTime(2011, 4, 31), false, "31 April"},
      {MakeTime(2011, 1, 31, 23, 59, 59), true, "last second of a day"},
      {MakeTime(1900, 2, 29), false, "1900 is not a leap year"},
      {MakeTime(2000, 2, 29), true, "2000 is a leap year"},
      {MakeTime(2004, 2, 29), true, "2004 is a leap year"},
      {MakeTime(2004, 2, 30), false, "30 February"},
      {MakeTime(2011, 0, 1), false, "month 0"},
      {MakeTime(2011, 13, 1), false, "month 13"},
      {MakeTime(2011, 1, 0), false, "day 0"},
      {MakeTime(2011, 1, 32), false, "day 32"},
      {MakeTime(2011, 1, 1, 24), false, "hour 24"},
      {MakeTime(2011, 1, 1, 0, 60), false, "minute 60"},
      {MakeTime(2011, 1, 1, 0, 0, 60), false, "second 60"},
      {MakeTime(0, 1, 1), true, "the year is not checked"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    _SYSTEMTIME st = row.st;
    EXPECT_EQ(IsCorrectDate(st), row.ok);
  }
}

// Years are padded to four digits and the other fields to two, so 999 becomes "0999". The widths
// are minimums and nothing is checked, so a caller must validate the time before formatting it.
// The result is marked "Z" without any conversion of the clock time.
TEST(MetadataDatesTest, SystemTimeToXmpDate) {
  _SYSTEMTIME st = MakeTime(2011, 1, 5, 9, 8, 7);
  EXPECT_EQ(CMetadataHelperBase::FormatSystemToMetaDate(st), "2011-01-05T09:08:07Z");
  st = MakeTime(999, 12, 31, 23, 59, 59);
  EXPECT_EQ(CMetadataHelperBase::FormatSystemToMetaDate(st), "0999-12-31T23:59:59Z");
  // Fields wider than their width keep every digit.
  st = MakeTime(65535, 100, 7, 0, 5, 123);
  EXPECT_EQ(CMetadataHelperBase::FormatSystemToMetaDate(st), "65535-100-07T00:05:123Z");
}

// This goes through the calendar fields, which have no room for a zone: 10:20:30+02'00' comes out
// as 10:20:30Z. PdfDateToXmpDate, tested further down, is the one that keeps the offset. A date
// that cannot be read gives an empty string.
TEST(MetadataDatesTest, PdfDateToXmpDate) {
  struct Row {
    const char* pdf;
    const char* xmp;
  };
  const Row rows[] = {
      {"D:20110503102030+02'00'", "2011-05-03T10:20:30Z"},  // zone dropped
      {"D:201105031020", "2011-05-03T10:20:00Z"},
      {"20110503102030Z", "2011-05-03T10:20:30Z"},
      {"D:20110229000000Z", ""},
      {"D:2011", ""},
      {" -2\x1a" "0115T102\xa4" "4-02-30T10:002", ""},  // a negative year, found by fuzzing
      {"D:00000101000000", "0000-01-01T00:00:00Z"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pdf);
    EXPECT_EQ(FormatASNtoMetaDate(row.pdf), row.xmp);
  }
}

// Trims in place at both ends and keeps blanks inside. Because bytes from 128 up are also cut, an
// accented letter at either end is lost, so this suits ASCII text such as dates but not titles or
// names.
TEST(MetadataDatesTest, TrimsBlankBytes) {
  struct Row {
    std::string in;
    std::string out;
  };
  // The last row passes its length of 3, since a string built from the bare literal would end at
  // the first zero byte and be empty. The literal starting with \x80 is split because a, b and c
  // are hex digits and would join the escape.
  const Row rows[] = {
      {"  abc  ", "abc"},
      {"abc", "abc"},
      {"a b", "a b"},
      {"\tab c\r\n", "ab c"},
      {"\x80" "abc\xFF", "abc"},
      {"\xC3\xA9t\xC3\xA9", "t"},  // bytes from 128 up count as blank
      {"   ", ""},
      {"", ""},
      {std::string("\0x\0", 3), "x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.in);
    std::string s = row.in;
    TrancateString(s);
    EXPECT_EQ(s, row.out);
  }
}

// The text supplies the year only; month, day and time must already be in the record. The year is
// stored before the check of the whole date, so a false result can still have changed the record:
// February 29 with 2011 gives false and leaves 2011 behind. A text of the wrong shape, for example
// with a two-digit year, changes nothing.
TEST(MetadataDatesTest, OtherDateFormatTakesOnlyTheYear) {
  struct Row {
    const wchar_t* text;
    _SYSTEMTIME before;
    bool ok;
    const char* after;
  };
  const Row rows[] = {
      {L"Tue May 03 10:20:30 2011", MakeTime(0, 5, 3, 10, 20, 30), true, "2011-5-3 10:20:30"},
      {L"  Tue  May 03 10:20:30   2012 ", MakeTime(0, 2, 29), true, "2012-2-29 0:0:0"},
      {L"Tue May 03 10:20:30 2011", MakeTime(0, 2, 29), false, "2011-2-29 0:0:0"},
      // The caller's fields stay as they are, even when they do not match.
      {L"Tue May 03 10:20:30 2011", MakeTime(0, 0, 0), false, "2011-0-0 0:0:0"},
      {L"Tue May 03 10:20:30 11", MakeTime(7, 1, 1), false, "7-1-1 0:0:0"},
      {L"Tue May 03 10:20:30 20x1", MakeTime(7, 1, 1), false, "7-1-1 0:0:0"},
      {L"Tue May 03 10:20 2011", MakeTime(7, 1, 1), false, "7-1-1 0:0:0"},
      {L"Tue May 03 10:20:30 2011 x", MakeTime(7, 1, 1), false, "7-1-1 0:0:0"},
      {L"", MakeTime(7, 1, 1), false, "7-1-1 0:0:0"},
  };
  for (const Row& row : rows) {
    // Copies each wide character into a char, which is fine for the ASCII texts in this table.
    SCOPED_TRACE(std::string(row.text, row.text + wcslen(row.text)));
    std::wstring text = row.text;
    _SYSTEMTIME st = row.before;
    EXPECT_EQ(TryOtherDateFormat(text, st), row.ok);
    EXPECT_EQ(Fields(st), row.after);
  }
}

// --- Instants ------------------------------------------------------------------

constexpr long long k20110503T102030Z = 1304418030;
// Marks an output that was not written. A plain -1 would not do, because it is the correct result
// for the last second of 1969.
constexpr long long kUnchanged = -424242;

// An instant is the number of seconds since 1970-01-01T00:00:00Z, negative before that. The offset
// is subtracted: 12:20:30+02'00' loses 7200 seconds and equals 10:20:30Z. Unlike the text
// conversion above, this reader refuses what does not fit: an offset of 24 hours is not capped,
// and trailing text makes the date invalid. Apostrophes in the offset may be missing, but its
// hours need two digits.
TEST(MetadataDateInstantTest, PdfDates) {
  struct Row {
    const char* text;
    bool ok;
    long long seconds;
  };
  const Row rows[] = {
      {"D:20110503102030Z", true, k20110503T102030Z},
      {"D:20110503102030Z00'00'", true, k20110503T102030Z},
      {"D:20110503102030Z00'00", true, k20110503T102030Z},
      {"D:20110503102030Z'", true, k20110503T102030Z},
      {"D:20110503052030-05", true, k20110503T102030Z},
      {"D:20110503122030+02'00'", true, k20110503T102030Z},
      {"D:20110503052030-05'00'", true, k20110503T102030Z},
      {"D:20110503122030+02'00", true, k20110503T102030Z},
      {"D:20110503122030+02'", true, k20110503T102030Z},
      {"D:20110503122030+02", true, k20110503T102030Z},
      {"D:20110503122030+0200", true, k20110503T102030Z},
      {"D:20110503102030", true, k20110503T102030Z},  // no zone: UTC
      {"20110503102030Z", true, k20110503T102030Z},
      {" D:20110503102030Z\r\n", true, k20110503T102030Z},
      {"D:20110503102030+00'30'", true, k20110503T102030Z - 1800},
      // Missing parts are the start of the period.
      {"D:20150310", true, 1425945600},
      {"D:201503", true, 1425168000},
      {"D:2015", true, 1420070400},
      {"D:2015031000Z", true, 1425945600},
      {"D:20150310+01'00'", true, 1425945600 - 3600},
      {"D:19691231235959Z", true, -1},
      {"D:20000229120000Z", true, 951825600},
      {"D:00010101000000Z", true, -62135596800},
      {"D:99991231235959Z", true, 253402300799},
      // Not PDF dates.
      {"2011-05-03T10:20:30Z", false, 0},
      {"D:2011-05-03", false, 0},
      {"", false, 0},
      {"D:", false, 0},
      {"D:201", false, 0},
      {"D:2011050", false, 0},
      {"D:20110503102030junk", false, 0},
      {"D:20110503102030Z junk", false, 0},
      {"D:20110503102030+2'00'", false, 0},
      {"D:20110503102030+", false, 0},
      {"D:20110503102030+02'0'", false, 0},
      {"d:20110503102030Z", false, 0},
      // Out of range.
      {"D:20110229", false, 0},
      {"D:20111301", false, 0},
      {"D:20110431", false, 0},
      {"D:20110503240000Z", false, 0},
      {"D:20110503106000Z", false, 0},
      {"D:20111231235960Z", false, 0},
      {"D:20110503102030+24'00'", false, 0},
      {"D:20110503102030+02'60'", false, 0},
      {"D:20110503102030Z02'00'", false, 0},  // "Z" contradicted by an offset
      {"D:20110503102030Z''", false, 0},
      {"D:20110503102030Z'00'", false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    long long seconds = kUnchanged;
    EXPECT_EQ(PdfDateToInstant(row.text, seconds), row.ok);
    // On failure the output must keep its old value, so a caller can rely on the return value
    // alone to know whether it was set.
    EXPECT_EQ(seconds, row.ok ? row.seconds : kUnchanged);
  }
}

// An Info date given to the packet keeps its wall clock and its offset.
TEST(MetadataDateInstantTest, PdfDateToXmpDateKeepsTheZone) {
  const struct {
    const char* pdf;
    const char* xmp;  // null: no PDF date
  } rows[] = {
      {"D:20160314171921+01'00'", "2016-03-14T17:19:21+01:00"},
      {"D:20160314171921-05'30", "2016-03-14T17:19:21-05:30"},
      {"D:20160314171921-05", "2016-03-14T17:19:21-05:00"},
      {"D:20270103044549Z'", "2027-01-03T04:45:49Z"},
      {"D:20270103044549Z00'00'", "2027-01-03T04:45:49Z"},
      {"D:20270103044549", "2027-01-03T04:45:49Z"},
      {"D:2015031012+00'00'", "2015-03-10T12:00:00Z"},
      {"2016-03-14T17:19:21+01:00", nullptr},
      {"D:20160230120000Z", nullptr},
  };
  // Missing minutes and seconds are filled with zeros, and a missing zone or a zero offset is
  // written as "Z": "D:2015031012+00'00'" becomes "2015-03-10T12:00:00Z". Any other offset is
  // written with hours and minutes, so "-05" turns into "-05:00". A refused date leaves the output
  // string alone.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pdf);
    std::string xmp = "unchanged";
    EXPECT_EQ(PdfDateToXmpDate(row.pdf, xmp), row.xmp != nullptr);
    EXPECT_EQ(xmp, row.xmp ? row.xmp : "unchanged");
  }
}

// Accepts a year, a month, a day, or a day with at least hours and minutes; parts left out mean
// the start of the period. This is stricter than FormatMetaDateToASN, which converts "T10" and
// "+02" while this reader refuses both. Fractions are cut and not rounded, so 30.999 stays in
// second 30. An offset may move the day: 23:30 at -02:00 is 01:30 on May 4 in UTC.
TEST(MetadataDateInstantTest, XmpDates) {
  struct Row {
    const char* text;
    bool ok;
    long long seconds;
  };
  const Row rows[] = {
      {"2011-05-03T10:20:30Z", true, k20110503T102030Z},
      {"2011-05-03T10:20:30", true, k20110503T102030Z},  // no zone: UTC
      {"2011-05-03T10:20:30.999Z", true, k20110503T102030Z},
      {"2011-05-03T10:20:30.1234567890123+00:00", true, k20110503T102030Z},
      {"2011-05-03T12:20:30+02:00", true, k20110503T102030Z},
      {"2011-05-03T05:20:30-05:00", true, k20110503T102030Z},
      {"2011-05-03T12:20:30.5+02:00", true, k20110503T102030Z},
      {" 2011-05-03T10:20:30Z\n", true, k20110503T102030Z},
      {"2011-05-03T10:20Z", true, k20110503T102030Z - 30},
      {"2011-05-03T10:20", true, k20110503T102030Z - 30},
      {"2011-05-03T10:50+00:30", true, k20110503T102030Z - 30},
      {"2011-05-03T23:30:00-02:00", true, 1304472600},  // next day in UTC
      {"2011-05-03", true, 1304380800},
      {"2011-05", true, 1304208000},
      {"2011", true, 1293840000},
      {"1969-12-31T23:59:59Z", true, -1},
      {"2000-02-29T12:00:00Z", true, 951825600},
      // Not XMP dates.
      {"D:20110503102030Z", false, 0},
      {"20110503", false, 0},
      {"", false, 0},
      {"201", false, 0},
      {"2011-5-03", false, 0},
      {"2011-05-3", false, 0},
      {"2011-05T10:20", false, 0},
      {"2011-05-03T", false, 0},
      {"2011-05-03T10", false, 0},
      {"2011-05-03T10:2", false, 0},
      {"2011-05-03T10:20:3", false, 0},
      {"2011-05-03T10:20:30.Z", false, 0},
      {"2011-05-03T10:20:30+0200", false, 0},
      {"2011-05-03T10:20:30+02", false, 0},
      {"2011-05-03T10:20:30Z junk", false, 0},
      {"2011-05-03 10:20:30", false, 0},
      {"2011-05-03t10:20:30z", false, 0},
      // Out of range.
      {"2011-02-29", false, 0},
      {"2011-13", false, 0},
      {"2011-00", false, 0},
      {"2011-05-03T24:00:00Z", false, 0},
      {"2011-05-03T10:60Z", false, 0},
      {"2011-05-03T10:20:60Z", false, 0},
      {"2011-05-03T10:20:30+24:00", false, 0},
      {"2011-05-03T10:20:30-02:60", false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    long long seconds = kUnchanged;
    EXPECT_EQ(XmpDateToInstant(row.text, seconds), row.ok);
    EXPECT_EQ(seconds, row.ok ? row.seconds : kUnchanged);
  }
}

// The comparison the Info/XMP synchronisation makes: one instant written
// in both notations, and different instants with the same wall-clock text.
TEST(MetadataDateInstantTest, SameInstantAcrossNotations) {
  struct Row {
    const char* pdf;
    const char* xmp;
    bool same;
  };
  const Row rows[] = {
      {"D:20110503102030Z00'00'", "2011-05-03T10:20:30Z", true},
      {"D:20110503122030+02'00'", "2011-05-03T10:20:30Z", true},
      {"D:20110503122030+02'00'", "2011-05-03T12:20:30+02:00", true},
      {"D:20150310171921+01'00'", "2015-03-10T17:19:21+01:00", true},
      {"D:20150310", "2015-03-10", true},
      {"D:20150310", "2015-03-10T00:00:00Z", true},
      {"D:20110503102030+02'00'", "2011-05-03T10:20:30Z", false},
      {"D:20110503102030Z", "2011-05-03T10:20:30+02:00", false},
      {"D:20150310", "2015-03-10T00:00:01Z", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.pdf) + " vs " + row.xmp);
    // Both start at 0 and would compare equal if neither were written. The two ASSERT lines rule
    // that out by stopping at the first date that cannot be read.
    long long pdf = 0;
    long long xmp = 0;
    ASSERT_TRUE(PdfDateToInstant(row.pdf, pdf));
    ASSERT_TRUE(XmpDateToInstant(row.xmp, xmp));
    // In the rows with equal clock times but different zones, the instants are 7200 seconds apart,
    // so comparing the digits alone would wrongly call them the same.
    EXPECT_EQ(pdf == xmp, row.same);
  }
}

// Every exact conversion of an XMP date names the same instant as its source.
TEST(MetadataDateInstantTest, ExactConversionKeepsTheInstant) {
  // Rows must convert exactly, or the ASSERT on the flag stops the test. They cover a bare day,
  // "Z", a time without seconds, and offsets on both sides of UTC. The last one becomes
  // "D:20111231235959-11'45'", whose instant falls in the following year.
  const char* const dates[] = {"2011-05-03", "2011-05-03T10:20:30+02:00", "2011-05-03T10:20:30Z",
                               "2011-05-03T10:20-05:30", "2011-12-31T23:59:59-11:45"};
  for (const char* date : dates) {
    SCOPED_TRACE(date);
    bool exact = false;
    const std::string pdf = FormatMetaDateToASN(date, exact);
    ASSERT_TRUE(exact);
    // Different starting values, so two outputs that were not written could not pass as equal.
    long long fromXmp = 0;
    long long fromPdf = 1;
    ASSERT_TRUE(XmpDateToInstant(date, fromXmp));
    ASSERT_TRUE(PdfDateToInstant(pdf, fromPdf));
    EXPECT_EQ(fromXmp, fromPdf);
  }
}

}  // namespace
