// The claims of a document through the host-level API: Fix and Sync keep
// the pdfaid and pdfuaid properties unless Options::claim asks for one, and
// Flavour::None checks no PDF/A level.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pdfxmp/api/Metadata.h"
#include "metadata_test_support.h"
#include "schema_test_support.h"

namespace {

using pdfxmp::Finding;
using pdfxmp::Flavour;
using pdfxmp::Options;
using pdfxmp::Report;
using pdfxmp_test::DcDesc;
using pdfxmp_test::Desc;
using pdfxmp_test::LangAlt;
using pdfxmp_test::TestDocument;
using pdfxmp_test::WrapPacket;
using pdfxmp_test::XmpMeta;

// Id() declares this on the description it builds, and the attribute rows of the table splice it
// into a hand-written rdf:Description. Either way the prefix in the packet is pdfaid, which the
// searches for texts such as pdfaid:part="1" rely on.
const char kIdNs[] = "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"";
const char kUaNs[] = "xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\"";
// A namespace that no packet here describes with an extension schema, so PDF/A-2b reports its
// property while Flavour::None accepts it.
const char kExNs[] = "xmlns:ex=\"http://example.com/ns/ex/\"";

std::string Id(const std::string& elements) { return Desc(kIdNs, elements); }
// Serves both as input and as expected text: Part("2") in a row's held list requires the written
// packet to contain exactly <pdfaid:part>2</pdfaid:part>, with no other spacing or notation.
std::string Part(const std::string& part) { return "<pdfaid:part>" + part + "</pdfaid:part>"; }
std::string Conformance(const std::string& c) { return "<pdfaid:conformance>" + c + "</pdfaid:conformance>"; }
// A packet with dc:title "XMP title" and the descriptions `more`.
std::string Packet(const std::string& more) { return WrapPacket(XmpMeta(DcDesc(LangAlt("dc:title", "XMP title")) + more)); }

// Looks the metadata entry up anew, so calling it after a run sees a stream that the run created
// or replaced. The bytes are decoded, so a filter does not hide the text. Without a stream the
// result is empty, and a search for an expected text then fails instead of crashing.
std::string MetadataBytes(TestDocument& doc) {
  auto* stream = PdfItemCast<CPdfStreamObj>(doc.db.Resolve(doc.MetadataEntry()));
  return stream ? stream->GetDecodedBytes() : std::string();
}

// Sets the level to check against and asks for no claim. A fix run this way on a 1b packet with
// A2b reports the claim as left and does not rewrite it.
Options Flavoured(Flavour flavour) {
  Options o;
  o.flavour = flavour;
  return o;
}
// Asks for the claim to be written and leaves the flavour at its default. With A2b, a packet that
// says 1b ends up saying 2b, and the claim finding moves from the left list to the fixed one.
Options Claiming(Flavour claim) {
  Options o;
  o.claim = claim;
  return o;
}

// Keeps the order of the report, so comparisons with the result depend on order as well as
// content. The second argument is appended after a blank when there are at least two: a difference
// in the title gives the message id followed by " dc:title", while a finding with fewer arguments
// gives the bare id.
std::vector<std::string> Messages(const Report& r, bool fixed) {
  std::vector<std::string> ids;
  for (const Finding& f : r.findings) {
    if (f.fixed == fixed) ids.push_back(f.message + (f.arguments.size() > 1 ? " " + f.arguments[1] : ""));
  }
  return ids;
}

class ApiClaims : public ::testing::Test {
 protected:
  // Fixes write dates and may write ids, so both sources are pinned before a test touches a
  // document.
  void SetUp() override { pdfxmp_test::UseFixedClockAndUuids(); }
  // gtest runs this even after a failed assertion, so the replaced clock does not leak into later
  // tests of the same process.
  void TearDown() override { pdfxmp_test::RestoreClockAndUuids(); }
};

// Spelled as Messages() builds it: id, blank, second argument. Here that argument is the bare
// prefix, meaning the claim as a whole; a finding about a single value ends in pdfaid:part
// instead.
const char kClaimValue[] = "PDFA_LOG_MSG_Metadata_IncorrectValue pdfaid";
// The title difference that the table sets up itself: the packet says "XMP title" and Info says
// "Info title". It is expected as fixed wherever the packet can be read, and is missing from the
// rows with part 245, where nothing is written.
const char kSync[] = "PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync dc:title";

}  // namespace

// Each case: a document (Info Title "Info title" unless said), one run, what
// the run reports, and the claim and packet text afterwards.
TEST_F(ApiClaims, FixAndSyncChangeTheClaimOnlyWhenAsked) {
  const struct Case {
    const char* label;
    std::string packet;  // empty: no /Metadata
    // A callable, so that one table can mix Fix and Sync with different options. It takes the
    // whole TestDocument and passes on its db.
    std::function<Report(TestDocument&)> run;
    bool changed;
    // Compared as a whole list with the one below, so an additional finding fails a row just as a
    // missing one does.
    std::vector<std::string> fixed;  // message and second argument of the fixed findings
    std::vector<std::string> left;   // ... of those left
    std::string note;
    std::string claim;                // ReadProperties().claim afterwards
    // Shows the notation as well as the value: the 3b packet written with attributes must hold
    // pdfaid:part="2" after claiming 2u, not an element. The titles show which side won: "XMP
    // title" after the fixes that had a packet, "Info title" after the sync that prefers Info.
    std::vector<std::string> held;    // texts the packet holds afterwards
  } cases[] = {
      {"no claim: nothing asks for one",
       Packet(""),
       [](TestDocument& d) { return pdfxmp::Fix(d.db); },
       true,
       {kSync},
       {},
       "",
       "",
       {"XMP title"}},
      {"no packet: a template without identification",
       "",
       [](TestDocument& d) { return pdfxmp::Fix(d.db); },
       true,
       {"PDFA_LOG_MSG_WrongReference"},
       {},
       "",
       "",
       {"Info title"}},
      {"no packet, a claim asked: the template carries it",
       "",
       [](TestDocument& d) { return pdfxmp::Fix(d.db, Claiming(Flavour::A1a)); },
       true,
       {"PDFA_LOG_MSG_WrongReference"},
       {},
       "",
       "1a",
       {"Info title"}},
      {"1b fixed as 2b: the claim stays, the rest is fixed",
       Packet(Id(Part("1") + Conformance("B"))),
       [](TestDocument& d) { return pdfxmp::Fix(d.db, Flavoured(Flavour::A2b)); },
       true,
       {kSync},
       {kClaimValue},
       "the pdfaid claim 1b was left as it is; --claim 2b rewrites it",
       "1b",
       {Part("1"), Conformance("B"), "XMP title"}},
      {"1b as attributes fixed as 2b: the claim stays",
       Packet("<rdf:Description rdf:about=\"\" " + std::string(kIdNs) + " pdfaid:part=\"1\" pdfaid:conformance=\"B\"/>"),
       [](TestDocument& d) { return pdfxmp::Fix(d.db, Flavoured(Flavour::A2b)); },
       true,
       {kSync},
       {kClaimValue},
       "the pdfaid claim 1b was left as it is; --claim 2b rewrites it",
       "1b",
       {"pdfaid:part=\"1\"", "XMP title"}},
      {"1b asked to claim 2b",
       Packet(Id(Part("1") + Conformance("B"))),
       [](TestDocument& d) { return pdfxmp::Fix(d.db, Claiming(Flavour::A2b)); },
       true,
       {kClaimValue, kSync},
       {},
       "",
       "2b",
       {Part("2"), Conformance("B")}},
      {"3b as attributes asked to claim 2u",
       Packet("<rdf:Description rdf:about=\"\" " + std::string(kIdNs) + " pdfaid:part=\"3\" pdfaid:conformance=\"B\"/>"),
       [](TestDocument& d) { return pdfxmp::Fix(d.db, Claiming(Flavour::A2u)); },
       true,
       {kClaimValue, kSync},
       {},
       "",
       "2u",
       {"pdfaid:part=\"2\"", "pdfaid:conformance=\"U\""}},
      {"no claim fixed as 2b: none is written",
       Packet(""),
       [](TestDocument& d) { return pdfxmp::Fix(d.db, Flavoured(Flavour::A2b)); },
       true,
       {kSync},
       {"PDFA_LOG_MSG_Metadata_MissedRequiredPropertyOfTheSchema pdfaid"},
       "the document claims no PDF/A level, and none is written unasked; --claim 2b writes one",
       "",
       {"XMP title"}},
      {"a PDF/A-4 claim: no level checked, the rest fixed, the claim kept",
       Packet(Id(Part("4") + "<pdfaid:rev>2020</pdfaid:rev>")),
       [](TestDocument& d) { return pdfxmp::Fix(d.db); },
       true,
       {kSync},
       {},
       "",
       "4",
       {Part("4"), "<pdfaid:rev>2020</pdfaid:rev>", "XMP title"}},
      {"a PDF/A-4f claim as attributes: kept",
       Packet("<rdf:Description rdf:about=\"\" " + std::string(kIdNs) + " pdfaid:part=\"4\" pdfaid:conformance=\"F\"/>"),
       [](TestDocument& d) { return pdfxmp::Fix(d.db); },
       true,
       {kSync},
       {},
       "",
       "4f",
       {"pdfaid:part=\"4\" pdfaid:conformance=\"F\"", "XMP title"}},
      {"a PDF/A-4 claim asked to claim 2b",
       Packet(Id(Part("4") + "<pdfaid:rev>2020</pdfaid:rev>")),
       [](TestDocument& d) { return pdfxmp::Fix(d.db, Claiming(Flavour::A2b)); },
       true,
       {kClaimValue, "PDFA_LOG_MSG_Metadata_PropertyShallUseEmbeddedSchema",
        "PDFA_LOG_MSG_Metadata_MissedRequiredPropertyOfTheSchema pdfaid", kSync},
       {},
       "",
       "2b",
       {Part("2"), Conformance("B")}},
      {"an unreadable part stays",
       Packet(Id(Part("245") + Conformance("B"))),
       [](TestDocument& d) { return pdfxmp::Fix(d.db); },
       false,
       {},
       {"PDFA_LOG_MSG_Metadata_WrongStructure"},
       "the pdfaid claim 245b was left as it is; --claim FLAVOUR rewrites it: nothing was written",
       "245b",
       {Part("245")}},
      // The claim stays as it is; the schema embedded for it describes it.
      {"a PDF/UA claim stays",
       Packet(Id(Part("1") + Conformance("B")) + Desc(kUaNs, "<pdfuaid:part>1</pdfuaid:part>")),
       [](TestDocument& d) { return pdfxmp::Fix(d.db); },
       true,
       {"PDFA_LOG_MSG_Metadata_NoSchemaDefinition", "PDFA_LOG_MSG_Metadata_PropertyShallUseEmbeddedSchema", kSync},
       {},
       "",
       "1b",
       {"<pdfuaid:part>1</pdfuaid:part>", "<pdfaSchema:prefix>pdfuaid</pdfaSchema:prefix>", "XMP title"}},
      {"an invalid PDF/UA value stays, reported",
       Packet(pdfxmp_test::ExtensionCarrier(pdfxmp_test::SchemaItem(
                  "pdfuaid", "http://www.aiim.org/pdfua/ns/id/",
                  pdfxmp_test::PropertyItem("part", "Integer") + pdfxmp_test::PropertyItem("rev", "Integer"))) +
              Desc(kUaNs, "<pdfuaid:part>2</pdfuaid:part><pdfuaid:rev>2024a</pdfuaid:rev>")),
       [](TestDocument& d) { return pdfxmp::Fix(d.db); },
       true,
       {kSync},
       {"PDFA_LOG_MSG_Metadata_IncorrectValue pdfuaid:rev"},
       "the pdfuaid properties were left as they are",
       "",
       {"<pdfuaid:rev>2024a</pdfuaid:rev>", "XMP title"}},
      {"sync leaves a claim the walk refuses",
       Packet(Id(Part("245") + Conformance("B"))),
       [](TestDocument& d) { return pdfxmp::Sync(d.db, true); },
       false,
       {},
       {"PDFA_LOG_MSG_Metadata_WrongStructure"},
       "the packet's structure is not understood, and the template that would replace it drops the pdfaid claim "
       "245b: nothing was written",
       "245b",
       {Part("245"), "XMP title"}},
      {"sync keeps a PDF/A-4 claim",
       Packet(Id(Part("4") + "<pdfaid:rev>2020</pdfaid:rev>")),
       [](TestDocument& d) { return pdfxmp::Sync(d.db, true); },
       true,
       {kSync},
       {},
       "",
       "4",
       {Part("4"), "<pdfaid:rev>2020</pdfaid:rev>", "Info title"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new document for each row, since the runs write into it.
    TestDocument doc;
    // Skipping the call leaves the document without /Metadata, which is what makes a fix write the
    // template; an empty stream would be a different case.
    if (!c.packet.empty()) doc.SetMetadataStream(c.packet);
    // Differs from the packet's title on purpose, and is also where the template takes its title
    // from when there is no packet.
    doc.SetInfoString("Title", "Info title");
    const Report r = c.run(doc);
    // Holds for the rows that write nothing too: declining to touch an unreadable claim is told in
    // the note, not as an error.
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.changed, c.changed);
    EXPECT_EQ(Messages(r, true), c.fixed);
    EXPECT_EQ(Messages(r, false), c.left);
    // The exact wording is compared, so rewording a note in the library means changing the table
    // as well.
    EXPECT_EQ(r.note, c.note);
    // Read back from the document rather than taken from the report. An unreadable part still
    // comes back as text: part 245 with conformance B reads as "245b".
    EXPECT_EQ(pdfxmp::ReadProperties(doc.db).claim, c.claim);
    const std::string bytes = MetadataBytes(doc);
    for (const std::string& text : c.held) EXPECT_NE(bytes.find(text), std::string::npos) << text << "\n" << bytes;
  }
}

// None checks what does not depend on a level: a packet that PDF/A-2b
// finds wanting only for its level (no claim, a namespace without extension
// schema, a filter) is clean, and a fix keeps what the level would take out.
TEST_F(ApiClaims, NoneChecksNoLevel) {
  // Has no pdfaid properties and uses a namespace without a schema, which accounts for two of the
  // three PDF/A-2b findings; the filter set in the loop adds the third.
  const std::string packet = Packet(Desc(kExNs, "<ex:Code>A-1</ex:Code>"));
  const struct {
    Flavour flavour;
    std::vector<std::string> found;
  } cases[] = {
      {Flavour::A2b,
       {"PDFA_LOG_MSG_Metadata_HasFilter", "PDFA_LOG_MSG_Metadata_NoSchemaDefinition",
        "PDFA_LOG_MSG_Metadata_MissedRequiredPropertyOfTheSchema pdfaid"}},
      {Flavour::None, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(pdfxmp::FlavourName(c.flavour));
    TestDocument doc;
    // No Info title is set in this loop, so no title difference mixes with the findings that
    // depend on the level.
    doc.SetMetadataStream(packet, eStreamReadInMemory, "FlateDecode");
    const Report r = pdfxmp::Check(doc.db, Flavoured(c.flavour));
    EXPECT_EQ(Messages(r, false), c.found);
    EXPECT_EQ(r.flavour, pdfxmp::FlavourName(c.flavour));
    // Ties the verdict to the list: three findings under A2b mean not passed, none under
    // Flavour::None means passed.
    EXPECT_EQ(r.Passed(), c.found.empty());
  }
  // A value shape is still checked, and fixed, without a level.
  TestDocument doc;
  // Puts a property that only a level would object to beside a creation date, "x", that is no date
  // at all. The fix has to keep the first and deal with the second.
  doc.SetMetadataStream(Packet(Desc(kExNs, "<ex:Code>A-1</ex:Code>") +
                               Desc("xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"", "<xmp:CreateDate>x</xmp:CreateDate>")));
  doc.SetInfoString("Title", "Info title");
  const Report fixed = pdfxmp::Fix(doc.db, Flavoured(Flavour::None));
  EXPECT_TRUE(fixed.changed);
  EXPECT_EQ(Messages(fixed, false), std::vector<std::string>());
  // Asks only that something was fixed, without naming the findings.
  EXPECT_NE(Messages(fixed, true), std::vector<std::string>());
  const std::string bytes = MetadataBytes(doc);
  EXPECT_NE(bytes.find("<ex:Code>A-1</ex:Code>"), std::string::npos) << bytes;
  // Searches for the bare prefix, so even a leftover namespace declaration would fail. The
  // document had no claim and none was asked for.
  EXPECT_EQ(bytes.find("pdfaid"), std::string::npos) << bytes;
  // Under a level, a fix may embed a schema for an undescribed namespace, as the PDF/UA row above
  // shows; without one, ex must stay undescribed.
  EXPECT_EQ(bytes.find("pdfaExtension"), std::string::npos) << bytes;
  // Checks the written document again with default options: the fix must leave nothing for a
  // second run to find.
  EXPECT_EQ(pdfxmp::Check(doc.db).findings, std::vector<Finding>());
}

namespace {

// A flavour other than the claim: one finding naming both where a pdfaid
// value was checked against the level and the claim names a part; a part
// that is no number keeps the finding about its value, and a part without a
// conformance that the level accepts the finding about the one missing,
// with no claim finding beside them.
TEST_F(ApiClaims, TheClaimFindingStandsForValuesCheckedAgainstTheLevel) {
  // A message id despite the variable's name; the rows append " pdfaid" to match the form
  // Messages() gives.
  const std::string title = "PDFA_LOG_MSG_Metadata_MissedRequiredPropertyOfTheSchema";
  const struct {
    const char* label;
    std::string claim;
    Flavour flavour;
    std::vector<std::string> found;
  } cases[] = {
      {"a 1b claim checked as 2b", Id(Part("1") + Conformance("B")), Flavour::A2b, {kClaimValue}},
      {"a part that is no number", Id(Part("x") + Conformance("B")), Flavour::A1b,
       {"PDFA_LOG_MSG_Metadata_WrongStructure", "PDFA_LOG_MSG_Metadata_IncorrectValue pdfaid:part",
        title + " pdfaid"}},
      {"a part without conformance", Id(Part("1")), Flavour::A1b, {title + " pdfaid"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TestDocument doc;
    doc.SetMetadataStream(Packet(c.claim));
    // Comparing the full list also proves absence: the rows with part "x" and without conformance
    // would fail if a claim finding appeared beside the expected ones. No Info title is set, so
    // the title adds nothing.
    EXPECT_EQ(Messages(pdfxmp::Check(doc.db, Flavoured(c.flavour)), false), c.found);
  }
}

}  // namespace
