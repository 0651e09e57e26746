// The change list of Fix, Sync and SetProperty: every Info entry and packet
// property that was added, changed or removed, with the side that won.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "pdfxmp/api/Metadata.h"
#include "metadata_test_support.h"

namespace pdfxmp {
// gtest prints changes through this (found by argument-dependent lookup).
void PrintTo(const Change& c, std::ostream* os) {
  *os << "{\"" << c.kind << "\", \"" << c.property << "\", \"" << c.before << "\", \"" << c.after << "\", \""
      << c.reason << "\"}";
}
}  // namespace pdfxmp

namespace {

using pdfxmp::Change;
using pdfxmp::Report;
using pdfxmp_test::DcDesc;
using pdfxmp_test::Desc;
using pdfxmp_test::Elem;
using pdfxmp_test::LangAlt;
using pdfxmp_test::MMDesc;
using pdfxmp_test::TestDocument;
using pdfxmp_test::WrapPacket;
using pdfxmp_test::XmpDesc;
using pdfxmp_test::XmpMeta;

const char kIdNs[] = "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"";
// The time of the fixed clock, in both notations.
const char kNow[] = "2024-06-01T12:34:56Z";
const char kPdfNow[] = "D:20240601123456Z";
const char kEdit[] = "date of this edit";

std::string PdfA1b() {
  return Desc(kIdNs, "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>");
}

// A PDF/A-1b packet titled `title` whose dates and document id are set, so
// that a fix changes only what a test is about and the dates of the edit.
std::string DatedPacket(const std::string& title, const std::string& more = "") {
  return WrapPacket(XmpMeta(DcDesc(LangAlt("dc:title", title)) +
                            XmpDesc(Elem("xmp:CreateDate", "2020-01-02T03:04:05+01:00") +
                                    Elem("xmp:ModifyDate", "2020-01-02T03:04:05+01:00") +
                                    Elem("xmp:MetadataDate", "2020-01-02T03:04:05+01:00")) +
                            MMDesc(Elem("xmpMM:DocumentID", "uuid:1")) + more + PdfA1b()));
}

// Info entries that agree with DatedPacket's dates.
void SetDatedInfo(TestDocument& doc, const std::string& title) {
  doc.SetInfoString("Title", title);
  doc.SetInfoString("CreationDate", "D:20200102030405+01'00'");
  doc.SetInfoString("ModDate", "D:20200102030405+01'00'");
}

// The dates every write of DatedPacket changes.
std::vector<Change> EditDates() {
  return {{"changed", "xmp:ModifyDate", "2020-01-02T03:04:05+01:00", kNow, kEdit},
          {"changed", "xmp:MetadataDate", "2020-01-02T03:04:05+01:00", kNow, kEdit}};
}

class ApiChangesTest : public ::testing::Test {
 protected:
  void SetUp() override { pdfxmp_test::UseFixedClockAndUuids(); }
  void TearDown() override { pdfxmp_test::RestoreClockAndUuids(); }
};

// A title difference: the losing side takes the winner's value and the
// change names the winner; the dates of the edit are listed too. Properties
// are compared by namespace, whatever prefix and notation a packet uses, and
// shown with the prefix of the packet written.
TEST_F(ApiChangesTest, FixListsATitleDifferenceWithItsWinner) {
  const std::string xapDates =
      Desc("xmlns:xap=\"http://ns.adobe.com/xap/1.0/\" xap:CreateDate=\"2020-01-02T03:04:05+01:00\" "
           "xap:ModifyDate=\"2020-01-02T03:04:05+01:00\" xap:MetadataDate=\"2020-01-02T03:04:05+01:00\"",
           "");
  const std::string xapPacket = WrapPacket(XmpMeta(DcDesc(LangAlt("dc:title", "XMP title")) + xapDates +
                                                   MMDesc(Elem("xmpMM:DocumentID", "uuid:1")) + PdfA1b()));
  const Change infoEdit{"changed", "Info ModDate", "D:20200102030405+01'00'", kPdfNow, kEdit};
  const Change xmpWins{"changed", "Info Title", "Info title", "XMP title", "dc:title wins"};
  const Change infoWins{"changed", "dc:title", "XMP title", "Info title", "Info Title wins"};
  const struct {
    const char* label;
    std::string packet;
    bool preferInfo;
    std::vector<Change> expected;
  } cases[] = {
      {"packet wins", DatedPacket("XMP title"), false, {EditDates()[0], EditDates()[1], xmpWins, infoEdit}},
      {"Info wins", DatedPacket("XMP title"), true, {infoWins, EditDates()[0], EditDates()[1], infoEdit}},
      // The fix writes the namespace under its usual prefix: the same
      // properties, and a kept value is no change.
      {"attributes under xap", xapPacket, false, {EditDates()[0], EditDates()[1], xmpWins, infoEdit}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TestDocument doc;
    doc.SetMetadataStream(c.packet);
    SetDatedInfo(doc, "Info title");
    pdfxmp::Options options;
    options.preferInfo = c.preferInfo;
    const Report report = pdfxmp::Fix(doc.db, options);
    EXPECT_TRUE(report.changed);
    EXPECT_EQ(report.changes, c.expected);
  }
}

// A fix that finds nothing, or writes nothing, lists no change.
TEST_F(ApiChangesTest, FixThatChangesNothingListsNothing) {
  const struct {
    const char* label;
    std::string info;
    std::set<std::string> refused;
  } cases[] = {
      {"consistent", "Same", {}},
      {"refused", "Other", {"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TestDocument doc;
    doc.SetMetadataStream(DatedPacket("Same"));
    SetDatedInfo(doc, c.info);
    pdfxmp::Options options;
    options.refused = c.refused;
    const Report report = pdfxmp::Fix(doc.db, options);
    EXPECT_FALSE(report.changed);
    EXPECT_EQ(report.changes, std::vector<Change>());
  }
}

// The template written for a document without packet: each of its
// properties is listed as added, with the value the packet then holds, and
// the title it took from Info says so.
TEST_F(ApiChangesTest, FixListsEveryPropertyOfTheTemplate) {
  TestDocument doc;
  doc.SetInfoString("Title", "Info title");
  const Report report = pdfxmp::Fix(doc.db);
  ASSERT_TRUE(report.changed);
  const Change title{"added", "dc:title", "", "Info title", "Info Title wins"};
  EXPECT_NE(std::find(report.changes.begin(), report.changes.end(), title), report.changes.end())
      << testing::PrintToString(report.changes);
  std::set<std::string> listed;
  for (const Change& c : report.changes) {
    SCOPED_TRACE(c.property);
    EXPECT_EQ(c.kind, "added");
    listed.insert(c.property);
    std::string value;
    EXPECT_TRUE(pdfxmp::GetProperty(doc.db, c.property, value));
    EXPECT_EQ(value, c.after);
  }
  for (const char* name : {"dc:format", "xmp:MetadataDate", "xmp:ModifyDate"}) {
    EXPECT_EQ(listed.count(name), 1u) << name;
  }
}

// Sync lists what it reconciled, and leaves a consistent document alone.
TEST_F(ApiChangesTest, SyncListsItsChangesAndLeavesAConsistentDocumentAlone) {
  const Change xmpWins{"changed", "Info Title", "Info title", "XMP title", "dc:title wins"};
  const Change infoEdit{"changed", "Info ModDate", "D:20200102030405+01'00'", kPdfNow, kEdit};
  const struct {
    const char* label;
    std::string info;
    bool changed;
    std::vector<Change> expected;
  } cases[] = {
      {"titles differ", "Info title", true, {EditDates()[0], EditDates()[1], xmpWins, infoEdit}},
      {"consistent", "XMP title", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TestDocument doc;
    const std::string packet = DatedPacket("XMP title");
    doc.SetMetadataStream(packet);
    SetDatedInfo(doc, c.info);
    const Report report = pdfxmp::Sync(doc.db, false);
    EXPECT_EQ(report.changed, c.changed);
    EXPECT_EQ(report.changes, c.expected);
    if (!c.changed) {
      auto* stream = PdfItemCast<CPdfStreamObj>(doc.db.Resolve(doc.MetadataEntry()));
      ASSERT_NE(stream, nullptr);
      EXPECT_EQ(stream->GetDecodedBytes(), packet);
    }
  }
}

// SetProperty lists the property, its Info entry and nothing else; an
// empty value lists both as removed; a refused set lists nothing.
TEST_F(ApiChangesTest, SetPropertyListsWhatItChanged) {
  const struct {
    const char* name;
    std::string value;
    bool result;
    std::vector<Change> expected;
  } cases[] = {
      {"dc:title", "New", true,
       {{"changed", "dc:title", "Old", "New", ""}, {"changed", "Info Title", "Old", "New", ""}}},
      {"dc:title", "", true, {{"removed", "dc:title", "Old", "", ""}, {"removed", "Info Title", "Old", "", ""}}},
      {"dc:subject", "pdf\narchive", true, {{"added", "dc:subject", "", "pdf\narchive", ""}}},
      {"pdfaid:part", "7", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.value);
    TestDocument doc;
    doc.SetMetadataStream(DatedPacket("Old"));
    SetDatedInfo(doc, "Old");
    std::vector<Change> changes = {{"stale", "", "", "", ""}};
    std::string error;
    EXPECT_EQ(pdfxmp::SetProperty(doc.db, c.name, c.value, pdfxmp::SetOptions(), changes, &error), c.result) << error;
    EXPECT_EQ(changes, c.expected);
  }
}

}  // namespace
