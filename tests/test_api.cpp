// The host-level API: Check, Fix and Sync on whole documents, the flavour
// used and why, the English message table, and reading and setting the
// standard properties.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/api/Metadata.h"
#include "metadata_test_support.h"
#include "schema_test_support.h"

// gtest prints findings through this (found by argument-dependent lookup).
namespace pdfxmp {
// Writes a finding on one line with its severity, check, message, bracketed arguments and quoted
// text, and appends ", fixed" when that flag is set. Two findings that differ in a single argument
// or in the wording then show where they part when a comparison of whole vectors fails. The
// function has to stay in the namespace of Finding, or gtest falls back to its own dump of the
// object.
void PrintTo(const Finding& f, std::ostream* os) {
  *os << "{" << f.severity << ", " << f.check << ", " << f.message << ", [";
  // Index 0 counts as false, so the first argument gets no separator: the arguments Title and
  // dc:title print as "Title", "dc:title", and an empty list prints as a bare pair of brackets.
  for (size_t i = 0; i < f.arguments.size(); ++i) *os << (i ? ", " : "") << '"' << f.arguments[i] << '"';
  *os << "], \"" << f.text << "\"" << (f.fixed ? ", fixed" : "") << "}";
}
}  // namespace pdfxmp

namespace {

using pdfxmp::Finding;
using pdfxmp::Flavour;
using pdfxmp::Options;
using pdfxmp::Report;
using pdfxmp_test::DcDesc;
using pdfxmp_test::Desc;
using pdfxmp_test::LangAlt;
using pdfxmp_test::PdfDesc;
using pdfxmp_test::TestDocument;
using pdfxmp_test::WrapPacket;
using pdfxmp_test::XmpMeta;

// --- Builders ----------------------------------------------------------------------

const char kXmpNs[] = "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"";
// The declaration is kept apart from the elements because the tests put it in different places: on
// a description, on the x:xmpmeta wrapper, or on the property itself. The claim is expected to be
// found in each of these layouts, so the URI must stay exactly as it is here.
const char kIdNs[] = "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"";

// The text is pasted in without escaping, so it must already be valid XML content. The property
// reading test expects such a title to come back as a language alternative whose one language is
// x-default.
std::string Title(const std::string& text) { return LangAlt("dc:title", text); }
// Builds the element form of the claim; the attribute form is spelled out by hand in the tests
// that need it. An empty conformance still writes an empty pdfaid:conformance element rather than
// leaving it out. The case that claims part 4 relies on this and expects the claim to read "4".
std::string PdfaId(const std::string& part, const std::string& conformance) {
  // Both values go in exactly as given, with no change of case and no range check. That is how the
  // tests build claims such as part 245 or a lower-case b, which the property walk has to refuse.
  return Desc(kIdNs, "<pdfaid:part>" + part + "</pdfaid:part><pdfaid:conformance>" + conformance +
                         "</pdfaid:conformance>");
}
// A wrapped packet holding dc:title `title` and, when `part` is given, a
// pdfaid claim.
std::string TitledPacket(const std::string& title, const std::string& part = "", const std::string& conf = "") {
  // The title and the claim go into two separate descriptions, so the packet exercises reading
  // across descriptions as well.
  std::string descs = DcDesc(Title(title));
  // The part alone decides whether a claim is written. With an empty part the conformance is
  // ignored, so a table row can pass two empty strings to mean a packet that claims nothing.
  if (!part.empty()) descs += PdfaId(part, conf);
  // WrapPacket adds what surrounds the root element. Tests that want header, trailer and padding
  // findings store the bare XmpMeta text instead.
  return WrapPacket(XmpMeta(descs));
}

// A finding as the API reports it, text included.
Finding Expected(int severity, const char* check, const char* message, std::vector<std::string> args,
                 const std::string& text, bool fixed = false) {
  // Fills in the whole finding, so that comparing with it pins the wording of the text as well as
  // the identifier and arguments. The fixed flag defaults to false, which is what a check reports;
  // expectations for Fix and Sync pass true for a finding that was corrected.
  Finding f;
  f.severity = severity;
  f.check = check;
  f.message = message;
  // The arguments arrive by value, so they can be moved into the finding instead of being copied a
  // second time.
  f.arguments = std::move(args);
  f.text = text;
  f.fixed = fixed;
  return f;
}

// The bytes of the catalog's metadata stream, empty when there is none.
std::string MetadataBytes(TestDocument& doc) {
  // Starts from the catalog's /Metadata entry on each call instead of a remembered stream pointer,
  // so the result is what the document holds now, even if a fix put another object there. The cast
  // gives null for an object of another type, and the caller then gets an empty string, the same
  // as for an empty stream.
  auto* stream = PdfItemCast<CPdfStreamObj>(doc.db.Resolve(doc.MetadataEntry()));
  return stream ? stream->GetDecodedBytes() : std::string();
}
// The text of Info /key, empty when absent.
std::string InfoText(TestDocument& doc, const char* key) {
  // Gives the stored bytes of the string without converting them: a UTF-16 title keeps its
  // byte-order mark and zero bytes, and U+00C4 can come back as the single byte C4. An entry that
  // is absent and one that is not a string both give an empty result, so a test that must prove
  // removal looks at the dictionary item itself.
  auto* s = PdfItemCast<CPdfStringObject>(doc.db.GetDirectObject(doc.Info()->GetDictionaryItem(key)));
  return s ? s->GetValue() : std::string();
}

// Fixture for the tests that work on documents. The flavour name and message text tests use plain
// TEST instead, because they touch neither a document nor the clock.
class ApiTest : public ::testing::Test {
 protected:
  // With the clock fixed, a date stamped by a write can be compared with a literal such as
  // 2024-06-01T12:34:56Z. Without it the expected modification and metadata dates would depend on
  // the moment of the run.
  void SetUp() override { pdfxmp_test::UseFixedClockAndUuids(); }
  // gtest runs this even after an ASSERT has ended the test body early, so a failing test does not
  // leave the fixed clock behind for the tests that follow.
  void TearDown() override { pdfxmp_test::RestoreClockAndUuids(); }
};

// --- Check -------------------------------------------------------------------------

TEST_F(ApiTest, CheckReportsEveryFindingWhole) {
  // One row of the table: how to prepare the document, the level to check against, and the
  // complete list of findings expected, where an empty list means that nothing at all may be
  // reported.
  struct Case {
    const char* label;
    // A function rather than a packet string, because the rows differ in more than the packet:
    // some set a filter, some set the /Metadata entry to something that is no stream, and some add
    // Info entries.
    std::function<void(TestDocument&)> build;
    // The level is passed to Check explicitly and does not come from the packet. This is why the
    // packet without identification gets a finding here, while the same packet checked with the
    // automatic flavour is not asked for a claim.
    Flavour flavour;
    std::vector<Finding> expected;
  };
  const std::string sync = "PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync";
  // Returns a builder for the table. The inner lambda must capture by copy, since it runs long
  // after this call has returned and references to the two parameters would dangle. Copying the
  // pointers is enough because they point at string literals.
  const auto titlesDiffer = [](const char* part, const char* conformance) {
    return [=](TestDocument& d) {
      d.SetMetadataStream(TitledPacket("XMP title", part, conformance));
      d.SetInfoString("Title", "Info title");
    };
  };
  // One finding for a packet without any identification.
  const std::vector<Finding> missingId = {
      Expected(2, "V_MetaSchemaEmbedding", "PDFA_LOG_MSG_Metadata_MissedRequiredPropertyOfTheSchema",
               {"conformance, part", "pdfaid"},
               "The document has no PDF/A identification: the required properties conformance, part of schema pdfaid "
               "are missing")};

  // Findings are compared as whole vectors, so their order counts: the bare packet must report
  // header, trailer and padding in that order. Severity 2 is an error and 1 a warning, and the
  // same fault can be either, depending on the part. The filtered stream is an error under PDF/A-1
  // and a warning under PDF/A-2.
  const std::vector<Case> cases = {
      {"clean packet, no Info", [](TestDocument& d) { d.SetMetadataStream(TitledPacket("T", "1", "B")); },
       Flavour::A1b, {}},
      {"packet without identification", [](TestDocument& d) { d.SetMetadataStream(TitledPacket("T")); },
       Flavour::A1b, missingId},
      {"no /Metadata",
       [](TestDocument&) {},
       Flavour::A2b,
       {Expected(2, "V_MetaObjectCorrect", "PDFA_LOG_MSG_WrongReference", {},
                 "The catalog has no metadata stream")}},
      {"/Metadata names a dictionary",
       [](TestDocument& d) {
         // The dictionary becomes an object of its own first, so that /Metadata can refer to it.
         // The reference then resolves to something of the wrong type, and the finding names that
         // type; the next row refers to object 999, which does not exist, and gets the plain text
         // without a type.
         d.SetMetadataEntry(new CPdfReferenceObject(d.db.GetReference(d.db.AddObject(new CPdfDictionary))));
       },
       Flavour::A2b,
       {Expected(2, "V_MetaObjectCorrect", "PDFA_LOG_MSG_WrongReference", {},
                 "The catalog has no metadata stream: its /Metadata entry refers to an object of type dictionary, "
                 "where a stream is required")}},
      {"/Metadata names a missing object",
       [](TestDocument& d) { d.SetMetadataEntry(new CPdfReferenceObject(999, 0)); },
       Flavour::A2b,
       {Expected(2, "V_MetaObjectCorrect", "PDFA_LOG_MSG_WrongReference", {},
                 "The catalog has no metadata stream")}},
      {"filtered stream, PDF/A-1",
       [](TestDocument& d) { d.SetMetadataStream(TitledPacket("T", "1", "B"), eStreamReadInMemory, "FlateDecode"); },
       Flavour::A1b,
       {Expected(2, "V_MetaObjectCorrect", "PDFA_LOG_MSG_Metadata_HasFilter", {},
                 "The metadata stream has a /Filter (/FlateDecode); PDF/A-1 forbids filters on it, the stream must "
                 "be stored unencoded")}},
      {"filtered stream, PDF/A-2",
       [](TestDocument& d) { d.SetMetadataStream(TitledPacket("T", "2", "B"), eStreamReadInMemory, "FlateDecode"); },
       Flavour::A2b,
       {Expected(1, "V_MetaObjectCorrect", "PDFA_LOG_MSG_Metadata_HasFilter", {},
                 "The metadata stream has a /Filter (/FlateDecode); it should be stored unencoded, without a "
                 "filter")}},
      {"no header, no padding, no trailer",
       [](TestDocument& d) { d.SetMetadataStream(XmpMeta(DcDesc(Title("T")) + PdfaId("2", "B"))); },
       Flavour::A2b,
       {Expected(2, "V_MetaXMPPacketStructure", "PDFA_LOG_MSG_Metadata_IncorrectOrMissingXMPpacketHeader", {"<"},
                 "The XMP packet does not start with the header <?xpacket begin=... id=...?>; it starts with "
                 "\"<\""),
        Expected(2, "V_MetaXMPPacketStructure", "PDFA_LOG_MSG_Metadata_IncorrectTrailer", {},
                 "The XMP packet must end with the trailer <?xpacket end=\"w\"?> behind its root element"),
        Expected(1, "V_MetaXMPPacketStructure", "PDFA_LOG_MSG_Metadata_NoOrIncorrectPad", {},
                 "The XMP packet should have padding of 1000 bytes or more of white space before its trailer; "
                 "it has only 0 of them")}},
      {"not well-formed",
       [](TestDocument& d) {
         d.SetMetadataStream(WrapPacket("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><a></b></x:xmpmeta>"));
       },
       Flavour::A2b,
       {Expected(2, "V_MetaXMLCorrect", "PDFA_LOG_MSG_Metadata_XMLCorrupted", {"mismatched tag"},
                 "The XMP packet is not well-formed XML at line 2, column 42: mismatched tag")}},
      {"walk refused: a foreign element in rdf:RDF",
       [](TestDocument& d) { d.SetMetadataStream(WrapPacket(XmpMeta(DcDesc(Title("T")) + PdfaId("2", "B") + "<a/>"))); },
       Flavour::A2b,
       // One fault, one finding: the structure check's names the element.
       {Expected(2, "V_MetaXMPStructure", "PDFA_LOG_MSG_Metadata_UnexpectedNode", {"a"},
                 "Unexpected element a in the packet structure; rdf:Description is required there")}},
      {"x:xmpmeta begins with a foreign element",
       [](TestDocument& d) {
         // Here the foreign element stands beside rdf:RDF, ahead of it, and not inside it. That
         // changes the finding: the wrong structure as a whole is reported, with the element named
         // only in the text, where the row before reports an unexpected node with the element as
         // its argument.
         d.SetMetadataStream(WrapPacket("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><a/><rdf:RDF "
                                        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
                                        DcDesc(Title("T")) + PdfaId("2", "B") + "</rdf:RDF></x:xmpmeta>"));
       },
       Flavour::A2b,
       {Expected(2, "V_MetaXMPStructure", "PDFA_LOG_MSG_Metadata_WrongStructure", {},
                 "The XMP packet does not have the structure x:xmpmeta, rdf:RDF, rdf:Description: a has no place "
                 "in it")}},
      {"comments and instructions in rdf:RDF are ignored",
       [](TestDocument& d) {
         // Comments and an instruction are placed before, between and after the descriptions, so
         // that skipping them at just one of these positions would not be enough to pass.
         d.SetMetadataStream(
             WrapPacket(XmpMeta("<!-- c -->" + DcDesc(Title("T")) + "<?pi x?>" + PdfaId("2", "B") + "<!-- d -->")));
       },
       Flavour::A2b,
       {}},
      {"a PDF/A-4 claim checked as PDF/A-2b",
       [](TestDocument& d) { d.SetMetadataStream(TitledPacket("T", "4", "F")); },
       Flavour::A2b,
       {Expected(2, "V_MetaXMPValueCheck", "PDFA_LOG_MSG_Metadata_IncorrectValue", {"4f", "pdfaid", "2b"},
                 "The pdfaid claim is PDF/A-4f, but the document is checked as PDF/A-2b")}},
      {"walk refused: a part that PDF/A does not have",
       [](TestDocument& d) { d.SetMetadataStream(TitledPacket("T", "245", "B")); },
       Flavour::A2b,
       {Expected(2, "V_MetaXMPStructure", "PDFA_LOG_MSG_Metadata_WrongStructure",
                 {"pdfaid:part is \"245\", not 1, 2, 3 or 4"},
                 "The PDF/A identification and the standard properties are not taken from the packet, because "
                 "pdfaid:part is \"245\", not 1, 2, 3 or 4"),
        Expected(2, "V_MetaXMPValueCheck", "PDFA_LOG_MSG_Metadata_IncorrectValue", {"245b", "pdfaid", "2b"},
                 "The pdfaid claim is PDF/A-245b, but the document is checked as PDF/A-2b")}},
      {"walk refused: a conformance in lower case",
       [](TestDocument& d) { d.SetMetadataStream(TitledPacket("T", "1", "b")); },
       Flavour::A1b,
       {Expected(2, "V_MetaXMPStructure", "PDFA_LOG_MSG_Metadata_WrongStructure",
                 {"pdfaid:conformance is \"b\", not A, B, U, E or F"},
                 "The PDF/A identification and the standard properties are not taken from the packet, because "
                 "pdfaid:conformance is \"b\", not A, B, U, E or F"),
        Expected(2, "V_MetaXMPValueCheck", "PDFA_LOG_MSG_Metadata_IncorrectValue",
                 {"b", "pdfaid:conformance", "6.7.11", "ISO 19005-1"},
                 "Property pdfaid:conformance has the invalid value \"b\"; it must be \"B\" (clause 6.7.11 of ISO "
                 "19005-1)")}},
      {"walk refused: an empty dc:description",
       [](TestDocument& d) { d.SetMetadataStream(WrapPacket(XmpMeta(DcDesc("<dc:description/>") + PdfaId("2", "B")))); },
       Flavour::A2b,
       {Expected(2, "V_MetaXMPStructure", "PDFA_LOG_MSG_Metadata_WrongStructure", {"dc:description is empty"},
                 "The PDF/A identification and the standard properties are not taken from the packet, because "
                 "dc:description is empty"),
        Expected(2, "V_MetaXMPStructure", "PDFA_LOG_MSG_Metadata_Array_Type", {"simple", "rdf:Alt", "dc:description"},
                 "dc:description is written as a single value (not an array), but its value type requires rdf:Alt")}},
      {"Info title differs, PDF/A-1",
       titlesDiffer("1", "B"),
       Flavour::A1b,
       {Expected(2, "V_MetaDocInfoSync", sync.c_str(), {"Title", "dc:title"},
                 "Info entry Title is \"Info title\", but dc:title is \"XMP title\"; PDF/A-1 requires them to be "
                 "equivalent")}},
      {"Info title differs, PDF/A-3",
       titlesDiffer("3", "U"),
       Flavour::A3u,
       {Expected(1, "V_MetaDocInfoSync", sync.c_str(), {"Title", "dc:title"},
                 "Info entry Title is \"Info title\", but dc:title is \"XMP title\"; they should be equivalent")}},
      {"Info date that is no date",
       [](TestDocument& d) {
         // The packet holds no xmp:ModifyDate, so a comparison of the two sides would have a
         // difference to report as well. The expected list allows the bad value and nothing beside
         // it.
         d.SetMetadataStream(TitledPacket("T", "1", "B"));
         d.SetInfoString("ModDate", "yesterday");
       },
       Flavour::A1b,
       // One finding for the one fault, not a difference of the dates too.
       {Expected(2, "V_MetaDocInfoSync", "PDFA_LOG_MSG_ProhibitedValue", {"yesterday", "ModDate"},
                 "Info entry ModDate holds \"yesterday\", which is not a date (a date reads D:YYYYMMDDHHmmSS, with a "
                 "time zone such as +01'00' or Z)")}},
  };
  // Each row gets a fresh document, and the trace puts the row's label into a failure message,
  // which would otherwise show just the shared line of the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestDocument doc;
    c.build(doc);
    Options options;
    options.flavour = c.flavour;
    const Report report = pdfxmp::Check(doc.db, options);
    // Compares text, arguments, order and number of findings in one step; an additional finding
    // fails the row just as a missing one does.
    EXPECT_EQ(report.findings, c.expected);
    EXPECT_EQ(report.error, "");
    // A check may report as much as it likes, but the changed flag has to stay false even for
    // documents that Fix would rewrite.
    EXPECT_FALSE(report.changed);
    // The expected verdict is derived from the row instead of being stored in it: one finding of
    // severity 2 is enough to fail the document, while a row with nothing but warnings, such as
    // the filtered stream under PDF/A-2, still passes.
    bool hasError = false;
    for (const Finding& f : c.expected) hasError = hasError || f.severity == 2;
    EXPECT_EQ(report.Passed(), !hasError);
  }
}

// Uses a document with plenty to correct: the packet is stored without header, padding and
// trailer, and the two titles differ. If Check shared a writing step with Fix by mistake, the
// bytes or the Info title would change here.
TEST_F(ApiTest, CheckChangesNothing) {
  TestDocument doc;
  const std::string packet = XmpMeta(DcDesc(Title("XMP")));
  doc.SetMetadataStream(packet);
  doc.SetInfoString("Title", "Info");
  pdfxmp::Check(doc.db);
  EXPECT_EQ(MetadataBytes(doc), packet);
  EXPECT_EQ(InfoText(doc, "Title"), "Info");
  // The title is the sole entry put into Info, so a size of 1 also rules out an added key such as
  // a modification date.
  EXPECT_EQ(doc.Info()->GetSize(), 1u);
}

// A bare object database is used because TestDocument brings a catalog along. The report then
// carries two things at once: the error, which says that the document could not be handled, and
// the finding about the missing metadata stream.
TEST_F(ApiTest, DocumentWithoutCatalogIsAnError) {
  CMemoryPdfObjectDataBase db;
  const Report report = pdfxmp::Check(db);
  EXPECT_EQ(report.error, "the document has no catalog dictionary");
  EXPECT_EQ(report.findings, (std::vector<Finding>{Expected(
                                 2, "V_MetaObjectCorrect", "PDFA_LOG_MSG_WrongReference", {},
                                 "The catalog has no metadata stream")}));
  // Fix meets the same condition and must give the same error. There is no catalog to hang a new
  // packet on, so nothing may count as changed.
  const Report fixed = pdfxmp::Fix(db);
  EXPECT_EQ(fixed.error, "the document has no catalog dictionary");
  EXPECT_FALSE(fixed.changed);
}

// --- Flavour ---------------------------------------------------------------------------

TEST_F(ApiTest, AutoFlavourFollowsThePdfaidClaim) {
  // The report describes the flavour in four ways, and the table pins them together: the level
  // used, a sentence giving the reason, the claim as read from the packet, and a short code for
  // the reason. Claim and level are independent, so a row can have one without the other.
  struct Case {
    const char* label;
    std::string packet;  // empty: no /Metadata
    Flavour requested;
    const char* flavour;
    const char* reason;
    const char* claim;
    const char* code;
  };
  // The same claim written as attributes of an empty description. PdfaId writes elements, so this
  // form has to be put together here.
  const std::string attributeClaim = WrapPacket(XmpMeta(
      "<rdf:Description rdf:about=\"\" " + std::string(kIdNs) + " pdfaid:part=\"3\" pdfaid:conformance=\"A\"/>"));
  // A claim that is not a PDF/A-1, -2 or -3 flavour is still reported as the claim, but the level
  // falls back to none: part 4 has no level here, and 1u does not exist because level U is not
  // offered for part 1. A requested flavour overrides the claim, and asking for none is a request
  // too, so its code is "requested" and not "no-claim".
  const Case cases[] = {
      {"claims 1b", TitledPacket("T", "1", "B"), Flavour::Auto, "1b", "claimed by pdfaid", "1b", "claimed"},
      {"claims 2u", TitledPacket("T", "2", "U"), Flavour::Auto, "2u", "claimed by pdfaid", "2u", "claimed"},
      {"claims 3a as attributes", attributeClaim, Flavour::Auto, "3a", "claimed by pdfaid", "3a", "claimed"},
      {"no claim", TitledPacket("T"), Flavour::Auto, "none", "no pdfaid claim", "", "no-claim"},
      {"no packet", "", Flavour::Auto, "none", "no pdfaid claim", "", "no-claim"},
      {"claims PDF/A-4", TitledPacket("T", "4", ""), Flavour::Auto, "none",
       "pdfaid claims \"4\", which is not a PDF/A-1, -2 or -3 flavour", "4", "unchecked-claim"},
      {"claims 1u", TitledPacket("T", "1", "U"), Flavour::Auto, "none",
       "pdfaid claims \"1u\", which is not a PDF/A-1, -2 or -3 flavour", "1u", "unchecked-claim"},
      {"requested over a claim", TitledPacket("T", "1", "B"), Flavour::A3b, "3b", "requested", "1b", "requested"},
      {"none requested over a claim", TitledPacket("T", "1", "B"), Flavour::None, "none", "requested", "1b", "requested"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestDocument doc;
    // An empty packet text means that no stream is attached at all, which is a different document
    // from one with an empty stream.
    if (!c.packet.empty()) doc.SetMetadataStream(c.packet);
    Options options;
    options.flavour = c.requested;
    const Report report = pdfxmp::Check(doc.db, options);
    EXPECT_EQ(report.flavour, c.flavour);
    EXPECT_EQ(report.flavourReason, c.reason);
    EXPECT_EQ(report.claim, c.claim);
    EXPECT_EQ(report.flavourReasonCode, c.code);
  }
}

// The same two titles differ in each row, and the claim alone changes. An error is expected for
// PDF/A-1 and a warning for PDF/A-2; without a claim the difference counts as a warning.
TEST_F(ApiTest, AutoFlavourDecidesTheSeverityOfTheComparison) {
  const struct {
    const char* part;
    const char* conformance;
    int severity;
  } cases[] = {{"1", "B", 2}, {"2", "B", 1}, {"", "", 1}};
  // The third row is traced as an empty label, since part and conformance are both empty there.
  // TitledPacket then writes no pdfaid description at all.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part) + c.conformance);
    TestDocument doc;
    doc.SetMetadataStream(TitledPacket("XMP", c.part, c.conformance));
    doc.SetInfoString("Title", "Info");
    const Report report = pdfxmp::Check(doc.db);
    // Without a claim no level is checked; the comparison is still made,
    // and nothing asks for a claim.
    std::vector<Finding> comparison;
    // The comparison findings are picked out first, so that a failure tells a missing comparison
    // apart from an unrelated additional finding, which the size check at the end catches.
    for (const Finding& f : report.findings) {
      if (f.check == "V_MetaDocInfoSync") comparison.push_back(f);
    }
    // An ASSERT rather than an EXPECT, because the next line reads element 0 and would run past
    // the end of an empty vector.
    ASSERT_EQ(comparison.size(), 1u);
    EXPECT_EQ(comparison[0].severity, c.severity);
    EXPECT_EQ(report.findings.size(), 1u);
  }
}

TEST(ApiFlavourTest, NamesReadBackAndUnknownNamesAreRefused) {
  // Holds the flavours in the order in which their names are expected further down; a new flavour
  // needs an entry in both lists.
  const Flavour all[] = {Flavour::Auto, Flavour::A1b, Flavour::A1a, Flavour::A2b, Flavour::A2a,
                         Flavour::A2u,  Flavour::A3b, Flavour::A3a, Flavour::A3u, Flavour::None};
  std::vector<std::string> names;
  for (Flavour f : all) {
    const std::string name = pdfxmp::FlavourName(f);
    names.push_back(name);
    // Starts at a fixed value so that a parse which reports success without storing a result is
    // noticed: for each flavour other than A1b the start value differs from the one expected.
    Flavour back = Flavour::A1b;
    EXPECT_TRUE(pdfxmp::ParseFlavour(name, back)) << name;
    EXPECT_EQ(back, f) << name;
  }
  // Pins the spelling of the names. The round trip above would also hold if a name were changed on
  // both sides together, but callers and reports depend on these exact strings.
  EXPECT_EQ(names, (std::vector<std::string>{"auto", "1b", "1a", "2b", "2a", "2u", "3b", "3a", "3u", "none"}));
  Flavour f = Flavour::A3u;
  // Letter case does not matter when reading a name. The variable begins at A3u, so reading back
  // A2u proves that the result was stored.
  EXPECT_TRUE(pdfxmp::ParseFlavour("2U", f));
  EXPECT_EQ(f, Flavour::A2u);
  // Names that must be refused: the empty text, a level that its part does not have, a part
  // without a level, an additional letter, a prefix, and a leading blank. Surrounding text is
  // therefore not trimmed or skipped.
  for (const char* bad : {"", "1u", "4", "2bb", "pdfa-2b", " 2b"}) {
    // Set again for each name, so that the comparison after the call shows that a refused name
    // leaves the caller's variable as it was.
    f = Flavour::A3a;
    EXPECT_FALSE(pdfxmp::ParseFlavour(bad, f)) << bad;
    EXPECT_EQ(f, Flavour::A3a) << bad;
  }
}

// --- Fix ------------------------------------------------------------------------------

// Every corpus sample, given an Info title that differs from its packet: Fix
// (allowed to take out what no schema can describe) reports what Check
// reported, all of it fixed, and a new Check finds nothing.
TEST_F(ApiTest, FixCorrectsCorpusPacketsAndASecondCheckIsClean) {
  // The samples are stored packets looked up by identifier. Some identifiers end in "pass", but
  // the Info title set below differs from the packet, so these documents have something to report
  // too.
  const char* samples[] = {
      "bfo-pdfa2-6-1-5-t01-pass",   "bfo-pdfa2-6-8-t03-fail",    "vp-1b-6-1-12-t03-fail-c",
      "vp-1b-6-1-3-t02-pass-a",     "vp-1b-6-7-2-t07-pass-a",    "vp-1b-6-7-2-t07-pass-c",
      "vp-1b-6-7-2-t07-pass-j",     "vp-1b-6-7-3-t03-fail-a",    "vp-1b-6-7-3-t05-pass-a",
      "vp-1b-6-7-8-t05-fail-a",     "vp-2a-6-2-11-7-3-t01-pass-c", "vp-2b-6-6-2-1-t01-fail-c",
      "vp-2b-6-6-2-3-1-t05-pass-l",
  };
  for (const char* id : samples) {
    SCOPED_TRACE(id);
    TestDocument doc;
    const std::string packet = pdfxmp_test::ReadXmpSample(id);
    // Stops at a sample that could not be read. Going on with an empty packet would test the
    // repair of an empty stream instead.
    ASSERT_FALSE(packet.empty());
    doc.SetMetadataStream(packet);
    doc.SetInfoString("Title", "Another title");
    const Report before = pdfxmp::Check(doc.db);
    // Guards the comparison that follows: with no finding to begin with, two empty lists would
    // match and the sample would prove nothing.
    ASSERT_FALSE(before.findings.empty());

    Options options;
    // Removal has to be allowed because some of the content cannot be described by a schema, and
    // taking it out is then the way to a clean result.
    options.allowRemoval = true;
    const Report fixed = pdfxmp::Fix(doc.db, options);
    // The expectation is derived from the first check: the same findings with the same texts in
    // the same order, with just the fixed flag turned on. Check and Fix must therefore word a
    // fault alike, and Fix may not report problems that its own repairs bring about.
    std::vector<Finding> expected = before.findings;
    for (Finding& f : expected) f.fixed = true;
    EXPECT_EQ(fixed.findings, expected);
    EXPECT_EQ(fixed.flavour, before.flavour);
    EXPECT_EQ(fixed.error, "");
    EXPECT_TRUE(fixed.changed);
    EXPECT_TRUE(fixed.Passed());

    // Runs on the written document with default options, so the level is again taken from the
    // claim. The claim itself is compared as well, because dropping it would be an easy way to
    // silence findings.
    const Report after = pdfxmp::Check(doc.db);
    EXPECT_EQ(after.findings, std::vector<Finding>());
    EXPECT_EQ(after.claim, before.claim);
  }
}

// The titles agree, which leaves Author and Producer as the two entries that the packet lacks. By
// default the packet's value wins a conflict, but where the packet has no value at all the Info
// value is taken over.
TEST_F(ApiTest, FixCreatesMissingPropertiesAndTheirNamespace) {
  TestDocument doc;
  doc.SetMetadataStream(TitledPacket("Same", "2", "B"));
  doc.SetInfoString("Title", "Same");
  doc.SetInfoString("Author", "Ann");
  doc.SetInfoString("Producer", "Press");
  const Report fixed = pdfxmp::Fix(doc.db);
  EXPECT_EQ(fixed.findings,
            (std::vector<Finding>{
                Expected(1, "V_MetaDocInfoSync", "PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync",
                         {"Author", "dc:creator"},
                         "Info entry Author is \"Ann\", but dc:creator is not set; they should be equivalent", true),
                Expected(1, "V_MetaDocInfoSync", "PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync",
                         {"Producer", "pdf:Producer"},
                         "Info entry Producer is \"Press\", but pdf:Producer is not set; they should be equivalent",
                         true),
            }));
  std::string value;
  EXPECT_TRUE(pdfxmp::GetProperty(doc.db, "dc:creator", value));
  EXPECT_EQ(value, "Ann");
  EXPECT_TRUE(pdfxmp::GetProperty(doc.db, "pdf:Producer", value));
  EXPECT_EQ(value, "Press");
  // A kept packet gains no identifier: no target requires one.
  EXPECT_FALSE(pdfxmp::GetProperty(doc.db, "xmpMM:DocumentID", value));
  // The packet had no modification date. This one was stamped by the write, and its value comes
  // from the clock that the fixture fixed.
  EXPECT_TRUE(pdfxmp::GetProperty(doc.db, "xmp:ModifyDate", value));
  EXPECT_EQ(value, "2024-06-01T12:34:56Z");
  const std::string written = MetadataBytes(doc);
  EXPECT_NE(written.find("<pdf:Producer>Press</pdf:Producer>"), std::string::npos);
  // The original packet used no pdf property, so the fix has to add the namespace declaration
  // along with the element; without it the written packet would not be readable as namespaced XML.
  EXPECT_NE(written.find("xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\""), std::string::npos);
  // The creator must be written as a sequence. The original packet contained just a title, which
  // is a language alternative, so a sequence found here can come from nothing but the new
  // dc:creator.
  EXPECT_NE(written.find("<rdf:Seq>"), std::string::npos);
}

TEST_F(ApiTest, RefusedFindingsAreNotFixed) {
  TestDocument doc;
  doc.SetMetadataStream(TitledPacket("XMP title", "1", "B"));
  doc.SetInfoString("Title", "Info title");
  Options options;
  // The set holds message identifiers, so a refusal covers each finding with that message,
  // whichever property it concerns. The consent callback is the way to decide finding by finding.
  options.refused = {"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync"};
  const Report report = pdfxmp::Fix(doc.db, options);
  const Finding notSync =
      Expected(2, "V_MetaDocInfoSync", "PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync", {"Title", "dc:title"},
               "Info entry Title is \"Info title\", but dc:title is \"XMP title\"; PDF/A-1 requires them to be "
               "equivalent");
  // A refused finding is still reported in full, but with the fixed flag off, and as an error of
  // PDF/A-1 it keeps the report from passing.
  EXPECT_EQ(report.findings, std::vector<Finding>{notSync});
  EXPECT_FALSE(report.Passed());
  EXPECT_EQ(InfoText(doc, "Title"), "Info title");
  std::string title;
  EXPECT_TRUE(pdfxmp::GetProperty(doc.db, "dc:title", title));
  EXPECT_EQ(title, "XMP title");
  // Checking again gives the identical finding, which shows that the refusal was respected on both
  // sides and not merely noted in the report.
  EXPECT_EQ(pdfxmp::Check(doc.db).findings, std::vector<Finding>{notSync});
}

TEST_F(ApiTest, ConsentIsAskedOncePerFinding) {
  TestDocument doc;
  doc.SetMetadataStream(TitledPacket("XMP title", "2", "B"));
  doc.SetInfoString("Title", "Info title");
  doc.SetInfoString("Keywords", "info words");
  std::vector<std::string> asked;
  Options options;
  // Refuses the title only; the keywords report that follows consents again.
  options.consent = [&](const Finding& f) {
    // Records the message and the first argument, so the list shows both the order of the
    // questions and that none is asked twice. The at() call is fine for these findings, which name
    // their Info key first; a finding without arguments would make it throw.
    asked.push_back(f.message + " " + f.arguments.at(0));
    return f.arguments.at(0) != "Title";
  };
  const Report report = pdfxmp::Fix(doc.db, options);
  // Exactly one question for each of the two differences, with Title ahead of Keywords. A fix that
  // asked once to report and again to write would show up here as repeated entries.
  EXPECT_EQ(asked, (std::vector<std::string>{"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync Title",
                                             "PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync Keywords"}));
  ASSERT_EQ(report.findings.size(), 2u);
  // Refusing one finding does not stop the rest: the title keeps its Info value, while the
  // keywords, which the packet lacked, are still copied into it.
  EXPECT_FALSE(report.findings[0].fixed);
  EXPECT_TRUE(report.findings[1].fixed);
  EXPECT_EQ(InfoText(doc, "Title"), "Info title");
  std::string keywords;
  EXPECT_TRUE(pdfxmp::GetProperty(doc.db, "pdf:Keywords", keywords));
  EXPECT_EQ(keywords, "info words");
}

TEST_F(ApiTest, ConsentThatThrowsRefuses) {
  TestDocument doc;
  doc.SetMetadataStream(TitledPacket("XMP title", "2", "B"));
  doc.SetInfoString("Title", "Info title");
  Options options;
  // The return type has to be written out. A lambda that does nothing but throw would be deduced
  // to return void, and could not be stored as a callback that gives a bool.
  options.consent = [](const Finding&) -> bool { throw std::runtime_error("no"); };
  const Report report = pdfxmp::Fix(doc.db, options);
  // The exception must not surface as an error of the fix. It counts as a refusal, and since the
  // title difference is the one finding there is, the note can say that consent was refused for
  // every finding.
  EXPECT_EQ(report.error, "");
  EXPECT_EQ(report.note, "consent was refused for every finding: nothing was written");
  EXPECT_FALSE(report.changed);
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_FALSE(report.findings[0].fixed);
  EXPECT_EQ(InfoText(doc, "Title"), "Info title");
}

// With nothing to correct, Fix must not rewrite the packet either. A rewrite would stamp new
// dates, which the comparison of the bytes at the end would catch, and the note stays empty
// because no finding was left open.
TEST_F(ApiTest, FixLeavesADocumentWithoutFindingsAlone) {
  TestDocument doc;
  const std::string packet = TitledPacket("Same", "2", "B");
  doc.SetMetadataStream(packet);
  doc.SetInfoString("Title", "Same");
  const Report report = pdfxmp::Fix(doc.db);
  EXPECT_EQ(report.findings, std::vector<Finding>());
  EXPECT_FALSE(report.changed);
  EXPECT_EQ(report.note, "");
  EXPECT_TRUE(report.Passed());
  EXPECT_EQ(MetadataBytes(doc), packet);
}

// A document whose only findings have no correction is put back as it was
// by the fix: no dates of the edit, no changes, and a note saying why; a
// second fix of a fixed document therefore changes nothing either.
TEST_F(ApiTest, FixThatCorrectsNothingLeavesTheDocumentAsItWas) {
  TestDocument doc;
  // The value 13 is allowed by the property's value type but is not among the values its schema
  // lists. There is no way to tell which listed value was meant, so the finding has no correction.
  const std::string tiff =
      Desc("xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"", "<tiff:PlanarConfiguration>13</tiff:PlanarConfiguration>");
  // The packet brings its own dates, which agree with the ModDate set in Info below. They yield no
  // finding of their own, and a date stamped by the fix would be visible as a change.
  const std::string dates = Desc(kXmpNs, "<xmp:ModifyDate>2020-01-02T03:04:05+01:00</xmp:ModifyDate>"
                                         "<xmp:MetadataDate>2020-01-02T03:04:05+01:00</xmp:MetadataDate>");
  const std::string packet = WrapPacket(XmpMeta(DcDesc(Title("Same")) + PdfaId("2", "B") + tiff + dates));
  CPdfStreamObj* stream = doc.SetMetadataStream(packet);
  doc.SetInfoString("Title", "Same");
  doc.SetInfoString("ModDate", "D:20200102030405+01'00'");
  // Clones are taken before the fix, since a pointer to the live dictionary would show the altered
  // state and compare equal to itself. The unique_ptr owns the clone.
  const std::unique_ptr<CPdfDictionary> streamDictionary(stream->GetStreamDictionary()->Clone());
  const std::unique_ptr<CPdfDictionary> info(doc.Info()->Clone());
  const std::vector<Finding> found = pdfxmp::Check(doc.db).findings;
  // Exactly one finding, so that the fix has nothing else it could correct; a second, correctable
  // one would turn this into a test of a normal write.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].arguments.at(1), "tiff:PlanarConfiguration");

  const Report report = pdfxmp::Fix(doc.db);
  EXPECT_EQ(report.error, "");
  EXPECT_FALSE(report.changed);
  EXPECT_TRUE(report.changes.empty());
  EXPECT_EQ(report.note, "no finding could be corrected: nothing was written");
  // The findings must equal those of the check with no flag turned on, so the report does not
  // claim a correction that was undone.
  EXPECT_EQ(report.findings, found);
  EXPECT_EQ(MetadataBytes(doc), packet);
  // The stream is looked up again through the catalog rather than through the pointer from the
  // start, which would miss a replaced object. Its dictionary is compared too, because an entry
  // there could change while the packet text stays the same.
  auto* after = PdfItemCast<CPdfStreamObj>(doc.db.Resolve(doc.MetadataEntry()));
  ASSERT_NE(after, nullptr);
  EXPECT_TRUE(after->GetStreamDictionary()->IsEqual(*streamDictionary));
  EXPECT_TRUE(doc.Info()->IsEqual(*info));
  EXPECT_EQ(pdfxmp::Check(doc.db).findings, found);
}

// Sync the same: under PDF/A-1, preferring an Info Author that is none of
// several creators, the difference stays, and nothing else is written.
TEST_F(ApiTest, SyncThatReconcilesNothingLeavesTheDocumentAsItWas) {
  // PDF/A-1 wants Info Author to equal a creator list of one item. Here the list is Ann and Bob
  // and the Info value, Carl, is neither, so taking it over would drop two names. The difference
  // is left standing instead.
  TestDocument doc;
  const std::string dates = Desc(kXmpNs, "<xmp:ModifyDate>2020-01-02T03:04:05+01:00</xmp:ModifyDate>"
                                         "<xmp:MetadataDate>2020-01-02T03:04:05+01:00</xmp:MetadataDate>");
  const std::string packet =
      WrapPacket(XmpMeta(DcDesc(Title("Same") + pdfxmp_test::Creators({"Ann", "Bob"})) + PdfaId("1", "B") + dates));
  doc.SetMetadataStream(packet);
  doc.SetInfoString("Title", "Same");
  doc.SetInfoString("Author", "Carl");
  doc.SetInfoString("ModDate", "D:20200102030405+01'00'");
  const std::unique_ptr<CPdfDictionary> info(doc.Info()->Clone());

  const Report report = pdfxmp::Sync(doc.db, /*preferInfo=*/true);
  EXPECT_EQ(report.error, "");
  // Needed before the loop, which would pass without checking a thing if the list were empty.
  ASSERT_FALSE(report.findings.empty());
  for (const Finding& f : report.findings) EXPECT_FALSE(f.fixed) << f.message;
  EXPECT_FALSE(report.changed);
  EXPECT_TRUE(report.changes.empty());
  EXPECT_EQ(report.note, "no finding could be corrected: nothing was written");
  EXPECT_EQ(MetadataBytes(doc), packet);
  EXPECT_TRUE(doc.Info()->IsEqual(*info));
}

// A finding that only the rewrite of the packet corrects: refusing it keeps
// the whole packet and the Info dictionary as they were.
TEST_F(ApiTest, RefusingARewriteOnlyFindingWritesNothing) {
  TestDocument doc;
  // The packet is stored bare, so its padding, header and trailer findings can be corrected only
  // by writing the whole packet anew. The title difference could be settled on its own, but it
  // shares the same write.
  const std::string packet = XmpMeta(DcDesc(Title("XMP title")));
  doc.SetMetadataStream(packet);
  doc.SetInfoString("Title", "Info title");
  Options options;
  options.refused = {"PDFA_LOG_MSG_Metadata_NoOrIncorrectPad"};
  const Report report = pdfxmp::Fix(doc.db, options);
  EXPECT_EQ(report.error, "");
  EXPECT_EQ(report.note,
            "consent was refused for PDFA_LOG_MSG_Metadata_NoOrIncorrectPad, but only rewriting the packet "
            "corrects it: nothing was written");
  EXPECT_FALSE(report.changed);
  // The complete list is compared with a fresh check, so the title difference, which was not
  // refused, must be reported as not fixed as well: the refusal of one rewrite-bound finding holds
  // back the entire fix.
  EXPECT_EQ(report.findings, pdfxmp::Check(doc.db).findings);
  EXPECT_EQ(MetadataBytes(doc), packet);
  EXPECT_EQ(InfoText(doc, "Title"), "Info title");
}

TEST_F(ApiTest, RefusedUnicodeDateWritesNothing) {
  TestDocument doc;
  const std::string packet = TitledPacket("T", "2", "B");
  doc.SetMetadataStream(packet);
  // The two bytes FE FF mark the string as big-endian UTF-16. Starting from a literal works here
  // because neither of them is zero.
  std::string utf16 = "\xFE\xFF";
  // Puts a zero byte in front of each ASCII character, so D becomes 00 44. The one-character
  // string is built explicitly because a literal holding just a zero byte would count as empty and
  // append nothing.
  for (char c : std::string("D:20110503102030Z")) utf16 += std::string(1, '\0') + c;
  doc.SetInfoString("CreationDate", utf16);
  Options options;
  options.refused = {"PDFA_LOG_MSG_Metadata_DocInfoUnicodeEncoding"};
  const Report report = pdfxmp::Fix(doc.db, options);
  // Stops before element 0 is read. The encoding finding is expected to come first, ahead of
  // whatever the comparison may add for the same date.
  ASSERT_FALSE(report.findings.empty());
  EXPECT_EQ(report.findings[0].message, "PDFA_LOG_MSG_Metadata_DocInfoUnicodeEncoding");
  EXPECT_EQ(report.findings[0].arguments, std::vector<std::string>{"CreationDate"});
  EXPECT_EQ(report.note,
            "consent was refused for PDFA_LOG_MSG_Metadata_DocInfoUnicodeEncoding, but rewriting the date corrects "
            "it: nothing was written");
  // The encoding can be corrected only by writing the date anew, so refusing that leaves the entry
  // with its original bytes, and the packet is not written either.
  EXPECT_EQ(InfoText(doc, "CreationDate"), utf16);
  EXPECT_EQ(MetadataBytes(doc), packet);
}

// Preferring Info, a refused difference would be written over all the same:
// the fix writes nothing instead.
TEST_F(ApiTest, RefusedDifferenceWhilePreferringInfoWritesNothing) {
  TestDocument doc;
  // The packet carries no claim, so the test shows that the rule does not depend on a PDF/A level.
  const std::string packet = TitledPacket("XMP title");
  doc.SetMetadataStream(packet);
  doc.SetInfoString("Title", "Info title");
  doc.SetInfoString("Producer", "Press");
  Options options;
  options.preferInfo = true;
  // Refuses the title alone and consents to the producer. The producer is not written either,
  // because the fix as a whole is called off once a refused value would be overwritten.
  options.consent = [](const Finding& f) { return f.arguments.at(0) != "Title"; };
  const Report report = pdfxmp::Fix(doc.db, options);
  EXPECT_EQ(report.note,
            "consent was refused for PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync, but preferring Info "
            "values corrects it: nothing was written");
  EXPECT_FALSE(report.changed);
  EXPECT_EQ(MetadataBytes(doc), packet);
  EXPECT_EQ(InfoText(doc, "Title"), "Info title");

  // With consent, Info wins.
  options.consent = nullptr;
  // The same document is used again, which works because the first attempt wrote nothing. A null
  // callback means that there is nobody to ask, and the findings are then corrected.
  const Report fixed = pdfxmp::Fix(doc.db, options);
  EXPECT_TRUE(fixed.changed);
  std::string title;
  EXPECT_TRUE(pdfxmp::GetProperty(doc.db, "dc:title", title));
  EXPECT_EQ(title, "Info title");
  EXPECT_EQ(pdfxmp::Check(doc.db).findings, std::vector<Finding>());
}

// A packet that the property walk refuses even after the repairs of
// validation is left alone: a foreign element there whose removal was
// refused.
TEST_F(ApiTest, FixLeavesAPacketItCannotWalk) {
  // The packet is otherwise sound; the foreign element in rdf:RDF is the single obstacle. Refusing
  // its removal leaves the walk without a packet that it understands, so the fix has to stop
  // before writing.
  const struct {
    const char* label;
    std::string packet;
    std::set<std::string> refused;
  } cases[] = {
      {"foreign element kept", WrapPacket(XmpMeta(DcDesc(Title("T")) + PdfaId("2", "B") + "<a/>")),
       {"PDFA_LOG_MSG_Metadata_UnexpectedNode"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TestDocument doc;
    doc.SetMetadataStream(c.packet);
    doc.SetInfoString("Title", "Info");
    Options options;
    options.refused = c.refused;
    const Report report = pdfxmp::Fix(doc.db, options);
    // Stopping here is a decision and not a failure, so the error stays empty and the reason is
    // given in the note.
    EXPECT_EQ(report.error, "");
    EXPECT_EQ(report.note,
              "the packet's structure is not understood, and rewriting it would lose data: nothing was written");
    EXPECT_FALSE(report.changed);
    EXPECT_EQ(MetadataBytes(doc), c.packet);
    // The Info title differs from the packet's, and that difference was not refused, but it must
    // remain as well: Info is not brought in line with a packet that could not be walked.
    EXPECT_EQ(InfoText(doc, "Title"), "Info");
  }
}

// With consent, a foreign element under rdf:RDF is taken out, and the
// packet is then walked, reconciled and written.
TEST_F(ApiTest, FixRemovesAForeignElementWithConsent) {
  TestDocument doc;
  doc.SetMetadataStream(WrapPacket(XmpMeta(DcDesc(Title("T")) + PdfaId("2", "B") + "<a/>")));
  doc.SetInfoString("Title", "Info");
  // Default options are enough here. The removal of an unexpected node is part of the repair of
  // the structure, and allowRemoval is not set.
  const Report report = pdfxmp::Fix(doc.db);
  EXPECT_EQ(report.note, "");
  EXPECT_TRUE(report.changed);
  EXPECT_TRUE(report.Passed()) << testing::PrintToString(report.findings);
  // Searches for the opening of the element rather than its full text, so a rewritten form such as
  // a separate start and end tag would be found as well.
  EXPECT_EQ(MetadataBytes(doc).find("<a"), std::string::npos);
  std::string title;
  EXPECT_TRUE(pdfxmp::GetProperty(doc.db, "dc:title", title));
  EXPECT_EQ(title, "T");
  // The packet's title wins, since preferInfo is off. It shows that the reconciliation ran after
  // the element was removed, while the same document with the removal refused keeps its Info
  // title.
  EXPECT_EQ(InfoText(doc, "Title"), "T");
  EXPECT_EQ(pdfxmp::Check(doc.db).findings, std::vector<Finding>());
}

TEST_F(ApiTest, FixGivesADocumentWithoutPacketTheTemplate) {
  // Info has a title and there is no packet, so the new packet is filled from Info. The missing
  // stream is the single finding, and it counts as fixed because the document has a packet
  // afterwards.
  TestDocument doc;
  doc.SetInfoString("Title", "Info title");
  const Report report = pdfxmp::Fix(doc.db);
  EXPECT_EQ(report.findings, (std::vector<Finding>{Expected(
                                 2, "V_MetaObjectCorrect", "PDFA_LOG_MSG_WrongReference", {},
                                 "The catalog has no metadata stream", true)}));
  EXPECT_TRUE(report.changed);
  std::string title;
  EXPECT_TRUE(pdfxmp::GetProperty(doc.db, "dc:title", title));
  EXPECT_EQ(title, "Info title");
  // No claim was asked for: the template carries no identification.
  EXPECT_EQ(pdfxmp::ReadProperties(doc.db).claim, "");
  // The automatic flavour finds no claim and so checks no level; a packet without identification
  // is then clean.
  EXPECT_EQ(pdfxmp::Check(doc.db).findings, std::vector<Finding>());
}

// A property set on a document without packet writes the template without
// a claim; checked without a level it is clean, checked as PDF/A-2b it
// lacks the identification, which a fix asked to claim 2b adds, after which
// the document checks clean.
TEST_F(ApiTest, SetPropertyThenFixGivesACleanDocument) {
  TestDocument doc;
  std::string error;
  // An ASSERT, because the remaining steps examine the packet that this call creates; the error
  // text is printed as the reason if it fails.
  ASSERT_TRUE(pdfxmp::SetProperty(doc.db, "dc:title", "Made here", &error)) << error;
  EXPECT_EQ(pdfxmp::Check(doc.db).findings, std::vector<Finding>());
  Options as2b;
  as2b.flavour = Flavour::A2b;
  // Here the level is requested for the check, which makes the missing identification a finding
  // although the same document was clean a moment ago.
  const Report before = pdfxmp::Check(doc.db, as2b);
  EXPECT_EQ(before.findings,
            (std::vector<Finding>{
                Expected(2, "V_MetaSchemaEmbedding", "PDFA_LOG_MSG_Metadata_MissedRequiredPropertyOfTheSchema",
                         {"conformance, part", "pdfaid"},
                         "The document has no PDF/A identification: the required properties conformance, part of "
                         "schema pdfaid are missing")}));
  // The claim option is not the flavour option: flavour says which rules to apply, while claim
  // asks the fix to write an identification into the packet. The reason code in the report tells
  // the two apart.
  Options claim2b;
  claim2b.claim = Flavour::A2b;
  const Report fixed = pdfxmp::Fix(doc.db, claim2b);
  EXPECT_EQ(fixed.flavourReasonCode, "claim-asked");
  EXPECT_TRUE(fixed.changed);
  EXPECT_TRUE(fixed.Passed());
  // No flavour is passed, so the level now comes from the new claim. The clean result is therefore
  // measured against 2b and not against no level at all, as at the start.
  EXPECT_EQ(pdfxmp::Check(doc.db).findings, std::vector<Finding>());
  EXPECT_EQ(pdfxmp::ReadProperties(doc.db).claim, "2b");
  std::string title;
  EXPECT_TRUE(pdfxmp::GetProperty(doc.db, "dc:title", title));
  EXPECT_EQ(title, "Made here");
}

TEST_F(ApiTest, FixThatCannotWriteRestoresInfo) {
  TestDocument doc;
  // /Metadata names a dictionary: nothing can be written into it.
  doc.SetMetadataEntry(doc.db.GetReference(doc.db.AddObject(new CPdfDictionary)).Clone());
  doc.SetInfoString("Title", "Info title");
  // A date is set beside the title so that a modification date stamped before the failed write
  // would be noticed.
  doc.SetInfoString("ModDate", "D:20200101000000Z");
  // A copy by value, taken before the fix. Comparing the live dictionary with it shows whether the
  // values were put back.
  const CPdfDictionary before(*doc.Info());
  const Report report = pdfxmp::Fix(doc.db);
  // Unlike a refusal, this is reported as an error, and the changed flag must agree that the
  // document holds nothing new.
  EXPECT_EQ(report.error, "the metadata could not be written back");
  EXPECT_FALSE(report.changed);
  EXPECT_TRUE(doc.Info()->IsEqual(before));
}

// --- Sync ------------------------------------------------------------------------------

TEST_F(ApiTest, SyncReconcilesInEitherDirection) {
  // The title column gives the value that both sides must end up with: the packet's by default,
  // and that of Info when it is preferred. The findings are the same either way, since they
  // describe the state before the reconciliation.
  const struct {
    bool preferInfo;
    const char* title;
  } cases[] = {{false, "XMP title"}, {true, "Info title"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preferInfo);
    TestDocument doc;
    doc.SetMetadataStream(TitledPacket("XMP title", "2", "B"));
    doc.SetInfoString("Title", "Info title");
    const Report report = pdfxmp::Sync(doc.db, c.preferInfo);
    // The claim's rules: a difference is a warning in PDF/A-2.
    EXPECT_EQ(report.flavour, "2b");
    EXPECT_EQ(report.claim, "2b");
    EXPECT_EQ(report.findings,
              (std::vector<Finding>{Expected(1, "V_MetaDocInfoSync",
                                             "PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync",
                                             {"Title", "dc:title"},
                                             "Info entry Title is \"Info title\", but dc:title is \"XMP "
                                             "title\"; they should be equivalent",
                                             true)}));
    EXPECT_TRUE(report.changed);
    // Checks Info and then the packet against the same expected title, because a sync that updated
    // one side alone would still leave a difference.
    EXPECT_EQ(InfoText(doc, "Title"), c.title);
    std::string title;
    EXPECT_TRUE(pdfxmp::GetProperty(doc.db, "dc:title", title));
    EXPECT_EQ(title, c.title);
  }
}

// Sync goes through the validating helper: an Info entry that the packet
// lacks is created in it, so that a new comparison agrees.
TEST_F(ApiTest, SyncCreatesMissingProperties) {
  // The titles agree, so the producer is the one difference. The last line runs the sync a second
  // time, which must find nothing left to do.
  TestDocument doc;
  doc.SetMetadataStream(TitledPacket("T"));
  doc.SetInfoString("Title", "T");
  doc.SetInfoString("Producer", "Press");
  const Report report = pdfxmp::Sync(doc.db, false);
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_EQ(report.findings[0].arguments, (std::vector<std::string>{"Producer", "pdf:Producer"}));
  EXPECT_TRUE(report.findings[0].fixed);
  std::string producer;
  EXPECT_TRUE(pdfxmp::GetProperty(doc.db, "pdf:Producer", producer));
  EXPECT_EQ(producer, "Press");
  EXPECT_EQ(pdfxmp::Sync(doc.db, false).findings, std::vector<Finding>());
}

// A creator list of three names against an Info Author naming the first,
// through Fix and Sync: PDF/A-2 keeps the list and Info as they are (the
// difference stays a warning); PDF/A-1 joins the names into the one item and
// Info Author; a refused difference changes neither side.
TEST_F(ApiTest, FixAndSyncNeverDropACreator) {
  // The list is joined with line breaks, as GetProperty gives an array, whereas the single item
  // written for PDF/A-1 joins the names with a comma and a blank. The two forms make it visible
  // whether the array was kept or collapsed.
  const std::string list = "A1\nB2\nC3";
  const std::string joined = "A1, B2, C3";
  // Under PDF/A-2 the difference is a warning, and it is expected to stay unfixed even with
  // consent, because copying either side over the other would lose names. Under PDF/A-1 it is an
  // error and the names are joined, so that both sides read "A1, B2, C3" and no name is lost.
  const struct {
    const char* label;
    const char* part;
    bool sync;
    bool refuse;
    int severity;
    bool fixed;
    std::string creatorAfter;  // as GetProperty gives it
    std::string authorAfter;
  } cases[] = {
      {"2b fix", "2", false, false, 1, false, list, "A1"},
      {"2b sync", "2", true, false, 1, false, list, "A1"},
      {"1b fix", "1", false, false, 2, true, joined, joined},
      {"1b sync", "1", true, false, 2, true, joined, joined},
      {"1b fix, refused", "1", false, true, 2, false, list, "A1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TestDocument doc;
    doc.SetMetadataStream(
        WrapPacket(XmpMeta(DcDesc(Title("T") + pdfxmp_test::Creators({"A1", "B2", "C3"})) + PdfaId(c.part, "B"))));
    doc.SetInfoString("Title", "T");
    doc.SetInfoString("Author", "A1");
    Options options;
    if (c.refuse) options.refused = {"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync"};
    // Sync is called without options, so the refusal column has an effect on Fix alone; no row
    // combines it with sync.
    const Report report = c.sync ? pdfxmp::Sync(doc.db, false) : pdfxmp::Fix(doc.db, options);
    EXPECT_EQ(report.error, "");
    std::vector<Finding> author;
    for (const Finding& f : report.findings) {
      // Selects by the exact pair of arguments and not by message, since a difference in another
      // entry would carry the same message.
      if (f.arguments == std::vector<std::string>{"Author", "dc:creator"}) author.push_back(f);
    }
    ASSERT_EQ(author.size(), 1u);
    EXPECT_EQ(author[0].severity, c.severity);
    EXPECT_EQ(author[0].fixed, c.fixed);
    std::string creator;
    EXPECT_TRUE(pdfxmp::GetProperty(doc.db, "dc:creator", creator));
    EXPECT_EQ(creator, c.creatorAfter);
    EXPECT_EQ(InfoText(doc, "Author"), c.authorAfter);
  }
}

// Sync follows the rules of the document's claim and says so.
TEST_F(ApiTest, SyncFollowsTheRulesOfTheClaim) {
  // The reason is given as its beginning. For the row without a claim it stops after the colon,
  // which leaves the rest of the sentence open.
  const struct {
    const char* label;
    std::string part;  // empty: no claim
    const char* conformance;
    int severity;
    const char* reasonStart;
  } cases[] = {
      {"1b", "1", "B", 2, "synchronisation follows the PDF/A-1 rules: claimed by pdfaid"},
      {"1a", "1", "A", 2, "synchronisation follows the PDF/A-1 rules: claimed by pdfaid"},
      {"3u", "3", "U", 1, "synchronisation follows the PDF/A-2 and -3 rules: claimed by pdfaid"},
      {"no claim", "", "", 1, "synchronisation follows the PDF/A-2 and -3 rules: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TestDocument doc;
    doc.SetMetadataStream(TitledPacket("XMP title", c.part, c.conformance));
    doc.SetInfoString("Title", "Info title");
    const Report report = pdfxmp::Sync(doc.db, false);
    // Compares the first characters of the reason with the expected beginning; for a reason that
    // is too short, compare works on what there is and does not give 0. The full reason is printed
    // on failure.
    EXPECT_EQ(report.flavourReason.compare(0, std::strlen(c.reasonStart), c.reasonStart), 0) << report.flavourReason;
    EXPECT_EQ(report.flavourReasonCode, "sync-rules");
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_EQ(report.findings[0].severity, c.severity);
    EXPECT_TRUE(report.findings[0].fixed);
    // The labels of the rows with a claim double as the expected flavour names, so changing such a
    // label changes what is tested.
    if (!c.part.empty()) {
      EXPECT_EQ(report.flavour, c.label);
    }
  }
}

// Neither side has a creation date: Fix and Sync write none, and add no
// document identifier to the kept packet.
TEST_F(ApiTest, FixAndSyncInventNoCreationDate) {
  for (const bool sync : {false, true}) {
    SCOPED_TRACE(sync ? "sync" : "fix");
    TestDocument doc;
    doc.SetMetadataStream(TitledPacket("XMP title", "1", "B"));
    // The titles differ on purpose. A consistent document would not be written at all, and the
    // missing creation date would then prove nothing.
    doc.SetInfoString("Title", "Info title");
    const Report report = sync ? pdfxmp::Sync(doc.db, false) : pdfxmp::Fix(doc.db);
    EXPECT_TRUE(report.changed);
    std::string value;
    EXPECT_FALSE(pdfxmp::GetProperty(doc.db, "xmp:CreateDate", value)) << value;
    EXPECT_EQ(InfoText(doc, "CreationDate"), "");
    EXPECT_FALSE(pdfxmp::GetProperty(doc.db, "xmpMM:DocumentID", value)) << value;
    // The stamped metadata date shows that a write did take place and that dates were handled in
    // it; the creation date was left out although the other date was set.
    EXPECT_TRUE(pdfxmp::GetProperty(doc.db, "xmp:MetadataDate", value));
    EXPECT_EQ(value, "2024-06-01T12:34:56Z");
  }
}

// A sync of a consistent file leaves it as it is: every Info entry keeps
// its bytes (a UTF-16 title too), and every property its text (dates in
// other zones too); no date of an edit is stamped on it.
TEST_F(ApiTest, SyncOfAConsistentFileChangesNothing) {
  // The length must be given, because the text contains zero bytes and a string built from the
  // literal alone would end after the byte-order mark. The six bytes are FE FF, 00 and T, 00 and
  // i, which reads "Ti", the same as the packet's title.
  const std::string utf16Title = std::string("\xFE\xFF\0T\0i", 6);
  for (const char* part : {"1", "2"}) {
    SCOPED_TRACE(part);
    TestDocument doc;
    doc.SetMetadataStream(WrapPacket(XmpMeta(
        DcDesc(Title("Ti") + pdfxmp_test::Creators({"Ann"})) +
        pdfxmp_test::XmpDesc(pdfxmp_test::Elem("xmp:CreateDate", "2016-03-14T17:19:21+01:00") +
                             pdfxmp_test::Elem("xmp:ModifyDate", "2016-03-15T10:00:00+01:00") +
                             pdfxmp_test::Elem("xmp:CreatorTool", "Writer")) +
        PdfDesc(pdfxmp_test::Elem("pdf:Producer", "Press")) + PdfaId(part, "B"))));
    doc.SetInfoString("Title", utf16Title);
    doc.SetInfoString("Author", "Ann");
    // The same instant as 17:19:21+01:00 in the packet, written in UTC as 16:19:21. The two must
    // count as equal, and neither may be rewritten into the other's time zone.
    doc.SetInfoString("CreationDate", "D:20160314161921Z");
    doc.SetInfoString("ModDate", "D:20160315100000+01'00'");
    doc.SetInfoString("Creator", "Writer");
    doc.SetInfoString("Producer", "Press");
    // A copy of the dictionary from before the sync; the loop below compares the live entries with
    // it, byte for byte.
    const CPdfDictionary infoBefore(*doc.Info());
    const pdfxmp::Properties before = pdfxmp::ReadProperties(doc.db);

    const Report report = pdfxmp::Sync(doc.db, false);
    EXPECT_EQ(report.findings, std::vector<Finding>());
    EXPECT_FALSE(report.changed);
    EXPECT_TRUE(report.changes.empty());
    const pdfxmp::Properties after = pdfxmp::ReadProperties(doc.db);
    EXPECT_EQ(after.xmp, before.xmp);
    // The packet text as a whole is compared in addition to the property values, so a rewrite that
    // keeps the values but changes the layout fails too.
    EXPECT_EQ(after.packet, before.packet);
    for (const char* key : {"Title", "Author", "CreationDate", "ModDate", "Creator", "Producer"}) {
      SCOPED_TRACE(key);
      // The old value must exist before it is compared; otherwise a misspelt key would compare
      // nothing with nothing.
      auto* was = PdfItemCast<CPdfStringObject>(infoBefore.GetDictionaryItem(key));
      ASSERT_NE(was, nullptr);
      EXPECT_EQ(InfoText(doc, key), was->GetValue());
    }
  }
}

// --- Message texts -------------------------------------------------------------------

TEST(ApiMessageTest, EveryMessageHasItsOwnText) {
  // Walks the table of identifiers itself, so a message added there without a text of its own
  // fails here and needs no new test row.
  for (const wchar_t* id : pdfxmp::ids::kMessageIds) {
    SCOPED_TRACE(pdfxmp_test::Narrow(id));
    // Both severities are tried because the wording can depend on them, and a text might exist for
    // one of them alone.
    for (int severity : {1, 2}) {
      Finding f;
      f.severity = severity;
      f.message = pdfxmp_test::Narrow(id);
      // Five placeholder arguments are passed whatever the message. The text has to come out
      // complete, and a brace or bracket left in it fails the test.
      f.arguments = {"a1", "a2", "a3", "a4", "a5"};
      const std::string text = pdfxmp::MessageText(f);
      EXPECT_FALSE(text.empty());
      // Not the generic text of an unknown identifier.
      EXPECT_EQ(text.find("PDFA_LOG_MSG"), std::string::npos) << text;
      EXPECT_EQ(text.find('{'), std::string::npos) << text;
      EXPECT_EQ(text.find('['), std::string::npos) << text;
    }
  }
}

// One identifier can stand for several texts, chosen by severity, by the number of arguments, and
// by their content. The rows vary one of these at a time to pin each wording.
TEST(ApiMessageTest, TextFollowsSeverityAndArguments) {
  struct Case {
    const char* message;
    int severity;
    std::vector<std::string> arguments;
    const char* text;
    // Most rows leave the check at this placeholder. It shows in the result just for the unknown
    // identifier, whose generic text names the check; the first row gives a real check.
    const char* check = "V_X";
  };
  // A trailing argument that is empty drops its part of the sentence: with an empty clause and
  // standard the value text ends after the value, and with a clause but no standard it reads
  // "(clause 6.6.2)". For the encoding, language and xmpmeta messages the severity or the argument
  // decides which of two different faults is described.
  const Case cases[] = {
      {"PDFA_LOG_MSG_Metadata_IncorrectValue", 1, {"13", "tiff:PlanarConfiguration", "6.6.2.3.1", "ISO 19005-2"},
       "Property tiff:PlanarConfiguration has the value \"13\", which its value type allows but its schema does not "
       "list (clause 6.6.2.3.1 of ISO 19005-2)",
       "V_MetaXMPValueCheck"},
      {"PDFA_LOG_MSG_Metadata_XMLCorrupted", 2, {}, "The XMP packet is not well-formed XML"},
      {"PDFA_LOG_MSG_Metadata_XMLCorrupted", 2, {"mismatched tag"}, "The XMP packet is not well-formed XML: mismatched tag"},
      {"PDFA_LOG_MSG_Metadata_XMLCorrupted", 2, {"DOCTYPE"},
       "The XMP packet has a document type declaration (<!DOCTYPE ...>), which XMP does not allow"},
      {"PDFA_LOG_MSG_Metadata_XMLCorrupted", 2, {"DOCTYPE", "e"},
       "The XMP packet has a document type declaration (<!DOCTYPE ...>), which XMP does not allow; the external "
       "entity e is not read and its text is missing"},
      {"PDFA_LOG_MSG_Metadata_NotUTF8", 1, {"x"},
       "The begin attribute of the XMP packet header is \"x\"; it should be the byte-order mark U+FEFF or empty"},
      {"PDFA_LOG_MSG_Metadata_NotUTF8", 2, {"UTF-16BE"},
       "The XMP packet is encoded in UTF-16BE; PDF/A-2 and PDF/A-3 require UTF-8"},
      {"PDFA_LOG_MSG_Metadata_Incorrect_xmpmeta", 1, {},
       "The packet has no x:xmpmeta element around rdf:RDF; it should have one"},
      {"PDFA_LOG_MSG_Metadata_Incorrect_xmpmeta", 2, {},
       "The x:xmpmeta element is misnamed or does not declare the namespace adobe:ns:meta/"},
      {"PDFA_LOG_MSG_Metadata_IncorrectValue", 1, {"2024-1-1", "xmp:CreateDate"},
       "Property xmp:CreateDate has the value \"2024-1-1\", which is valid but not written in its canonical form"},
      {"PDFA_LOG_MSG_Metadata_IncorrectValue", 2, {"x", "pdfaid:part", "6.7.11", "ISO 19005-1"},
       "Property pdfaid:part has the invalid value \"x\" (clause 6.7.11 of ISO 19005-1)"},
      {"PDFA_LOG_MSG_Metadata_IncorrectValue", 2, {"x", "pdfaid:part", "", ""},
       "Property pdfaid:part has the invalid value \"x\""},
      {"PDFA_LOG_MSG_Metadata_IncorrectFieldValue", 2, {"x", "stEvt:when", "xmpMM:History", "6.6.2", ""},
       "Field stEvt:when of xmpMM:History has the invalid value \"x\" (clause 6.6.2)"},
      {"PDFA_LOG_MSG_Metadata_UsedNonQualifiedName", 1, {"about"},
       "The attribute about is written without its rdf: prefix"},
      {"PDFA_LOG_MSG_Metadata_UsedNonQualifiedName", 2, {"lang"},
       "The attribute lang has no namespace prefix; the attributes of a description must be qualified names"},
      {"PDFA_LOG_MSG_Metadata_HasFilter", 1, {}, "The metadata stream has a /Filter; it should be stored unencoded, without a filter"},
      {"PDFA_LOG_MSG_Metadata_NoLanguageQuialifier", 2, {"xml:lang"},
       "A language alternative has more than one x-default item"},
      {"PDFA_LOG_MSG_Metadata_NoLanguageQuialifier", 2, {"dc:title"},
       "The x-default item of dc:title is not the first item of the language alternative"},
      {"PDFA_LOG_MSG_Metadata_NoSchemaDefinition", 2, {"xmlns"},
       "A default namespace is declared; no schema describes it"},
      {"PDFA_LOG_MSG_Metadata_NoSchemaDefinition", 2, {"foo"},
       "No predefined or extension schema describes the namespace of prefix foo"},
      {"PDFA_LOG_MSG_Metadata_MissedRequiredFieldInPropValueType", 2, {"xmpMM:History", "stEvt", "action, when"},
       "A value of xmpMM:History (type stEvt) lacks the required field(s) action, when"},
      {"NO_SUCH_MESSAGE", 2, {"a", "b"}, "Finding NO_SUCH_MESSAGE of check V_X: a, b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.message) + " " + std::to_string(c.severity));
    Finding f;
    f.severity = c.severity;
    f.check = c.check;
    f.message = c.message;
    f.arguments = c.arguments;
    EXPECT_EQ(pdfxmp::MessageText(f), c.text);
  }
}

// --- Properties ------------------------------------------------------------------------

TEST_F(ApiTest, ReadPropertiesGivesInfoPacketAndClaim) {
  TestDocument doc;
  const std::string packet = WrapPacket(XmpMeta(
      DcDesc(Title("T") + pdfxmp_test::Creators({"Ann", "Bob"})) +
      "<rdf:Description rdf:about=\"\" " + kXmpNs + " xmp:CreatorTool=\"Writer\"/>" +
      PdfDesc("<pdf:Producer>Press</pdf:Producer>") + PdfaId("2", "U")));
  doc.SetMetadataStream(packet);
  doc.SetInfoString("Title", std::string("\xFE\xFF\x00\xC4\x00T", 6));  // UTF-16BE "\u00C4T"
  // These three entries are not strings, and they must still be listed: a name with its slash, an
  // integer as digits, and a reference to an absent object as a marker text. The list is expected
  // in the order in which the entries were added.
  doc.Info()->AddDictionaryItem("Trapped", CPdfNamedObject("False"));
  doc.Info()->AddDictionaryItem("Pages", CPdfIntegerObject(3));
  doc.Info()->AddDictionaryItem("Gone", CPdfReferenceObject(999, 0));
  const pdfxmp::Properties p = pdfxmp::ReadProperties(doc.db);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(p.info,
            (Pairs{{"Title", "\xC3\x84T"}, {"Trapped", "/False"}, {"Pages", "3"}, {"Gone", "<missing object>"}}));
  // The creator tool is expected first although its description comes second in the packet; it is
  // the one property here that is written as an attribute. The pdfaid elements are not listed as
  // properties and appear just in the claim.
  EXPECT_EQ(p.xmp, (Pairs{{"xmp:CreatorTool", "Writer"}, {"dc:title", "T"}, {"dc:creator", "Ann\nBob"},
                          {"pdf:Producer", "Press"}}));
  // Guards the indexed reads below. The structured values are expected at the same positions as
  // the flat texts, so index 1 is the title and index 2 the creator list, whose parts stay
  // separate items instead of one text with a line break.
  ASSERT_EQ(p.values.size(), 4u);
  EXPECT_EQ(p.values[2].first, "dc:creator");
  EXPECT_EQ(p.values[2].second.kind, pdfxmp::PropertyValue::eArray);
  ASSERT_EQ(p.values[2].second.items.size(), 2u);
  EXPECT_EQ(p.values[2].second.items[1].text, "Bob");
  EXPECT_EQ(p.values[1].second.kind, pdfxmp::PropertyValue::eLanguages);
  EXPECT_EQ(p.values[1].second.names, std::vector<std::string>{"x-default"});
  EXPECT_EQ(p.claim, "2u");
  EXPECT_EQ(p.packet, packet);
}

TEST_F(ApiTest, ReadPropertiesGivesUtf8PacketText) {
  TestDocument doc;
  std::string utf16 = "\xFE\xFF";
  // Turns the markup into big-endian UTF-16 by putting a zero byte before each character. The
  // packet text is expected back as UTF-8, without the byte-order mark.
  for (char c : std::string("<a/>")) utf16 += std::string(1, '\0') + c;
  doc.SetMetadataStream(utf16);
  EXPECT_EQ(pdfxmp::ReadProperties(doc.db).packet, "<a/>");
  TestDocument latin;
  // The byte E9 on its own is not valid UTF-8. It is replaced by U+FFFD, whose UTF-8 form is EF BF
  // BD, so the caller gets valid text even from a damaged packet.
  latin.SetMetadataStream("caf\xE9");
  EXPECT_EQ(pdfxmp::ReadProperties(latin.db).packet, "caf\xEF\xBF\xBD");
}

TEST_F(ApiTest, SetPropertyWritesPacketAndInfoAndReadsBack) {
  struct Case {
    const char* name;
    const char* value;
    const char* infoKey;    // null: no Info counterpart
    const char* infoBytes;  // what Info then holds
  };
  // The Info column shows the conversion to PDF form: an XMP date loses its separators and gains
  // the D: prefix, with the zone written as +01'00', and the two UTF-8 bytes of the letter in the
  // last row become the single byte C4. Rows with a null key concern properties that exist in the
  // packet alone.
  const Case cases[] = {
      {"dc:title", "New title", "Title", "New title"},
      {"dc:creator", "Ann", "Author", "Ann"},
      {"dc:description", "About", "Subject", "About"},
      {"pdf:Keywords", "a, b", "Keywords", "a, b"},
      {"pdf:Producer", "Press", "Producer", "Press"},
      {"xmp:CreatorTool", "Writer", "Creator", "Writer"},
      {"xmp:CreateDate", "2011-05-03T10:20:30Z", "CreationDate", "D:20110503102030Z"},
      {"xmp:ModifyDate", "2012-01-02T03:04:05+01:00", "ModDate", "D:20120102030405+01'00'"},
      {"xmp:MetadataDate", "2012-01-02T03:04:05Z", nullptr, nullptr},
      {"xmpMM:DocumentID", "uuid:1", nullptr, nullptr},
      {"xmpMM:InstanceID", "uuid:2", nullptr, nullptr},
      {"dc:title", "\xC3\x84rger", "Title", "\xC4rger"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDocument doc;
    doc.SetMetadataStream(TitledPacket("Old title", "1", "B"));
    std::string error;
    // PDF/A-1 does not predefine xmpMM:InstanceID: it is set only when forced.
    pdfxmp::SetOptions set;
    // Turned on for the one name that needs it, so that the other rows also prove that they pass
    // without being forced.
    set.force = std::string(c.name) == "xmpMM:InstanceID";
    EXPECT_TRUE(pdfxmp::SetProperty(doc.db, c.name, c.value, set, &error)) << error;
    EXPECT_EQ(error, "");
    std::string value;
    EXPECT_TRUE(pdfxmp::GetProperty(doc.db, c.name, value));
    EXPECT_EQ(value, c.value);
    if (c.infoKey) {
      EXPECT_EQ(InfoText(doc, c.infoKey), c.infoBytes);
    }
    // What was written passes the loading checks, and the claim stays.
    Options options;
    // Reads the result back through a full check: a property that can be read again might still
    // have been written in a form that the rules reject.
    const Report report = pdfxmp::Check(doc.db, options);
    EXPECT_EQ(report.claim, "1b");
    for (const Finding& f : report.findings) {
      // PDF/A-1 predefines no xmpMM:InstanceID: it needs an embedded schema.
      if (std::string(c.name) == "xmpMM:InstanceID" && f.check == "V_MetaSchemaEmbedding") continue;
      EXPECT_EQ(f.check, "V_MetaDocInfoSync") << f.text;
    }
  }
}

// An empty value is a request to remove the property. The title is present on both sides
// beforehand, and both must lose it, or the next comparison would report a difference.
TEST_F(ApiTest, SetPropertyWithAnEmptyValueRemovesBothSides) {
  TestDocument doc;
  doc.SetMetadataStream(TitledPacket("Old"));
  doc.SetInfoString("Title", "Old");
  EXPECT_TRUE(pdfxmp::SetProperty(doc.db, "dc:title", ""));
  std::string value;
  EXPECT_FALSE(pdfxmp::GetProperty(doc.db, "dc:title", value));
  // Asks the dictionary directly, because InfoText gives an empty string both for a removed entry
  // and for one that was merely emptied.
  EXPECT_EQ(doc.Info()->GetDictionaryItem("Title"), nullptr);
}

TEST_F(ApiTest, SetPropertyOnADocumentWithoutPacketWritesTheTemplate) {
  TestDocument doc;
  // The packet is created on the fly and the title is written to Info as well, which had no
  // entries before. The new packet makes no PDF/A claim, since none was asked for.
  EXPECT_TRUE(pdfxmp::SetProperty(doc.db, "dc:title", "Fresh"));
  std::string value;
  EXPECT_TRUE(pdfxmp::GetProperty(doc.db, "dc:title", value));
  EXPECT_EQ(value, "Fresh");
  EXPECT_EQ(InfoText(doc, "Title"), "Fresh");
  EXPECT_EQ(pdfxmp::ReadProperties(doc.db).claim, "");
}

TEST_F(ApiTest, SetPropertyRefusesWhatItCannotDo) {
  struct Case {
    const char* label;
    std::string packet;
    const char* name;
    const char* value;
    const char* error;
  };
  // The rows cover the reasons in different places: the name itself, the value, the stored packet,
  // and the rules of the claimed part. The creator row is refused for its line break, which would
  // make an array of two items, and the error proposes the form on one line.
  const Case cases[] = {
      {"not a qualified name", TitledPacket("T"), "rights", "x",
       "\"rights\" is not a qualified XMP name (prefix:localName, such as dc:title)"},
      {"no setter", TitledPacket("T"), "dc:format", "x", "dc:format cannot be set"},
      {"bad date", TitledPacket("T"), "xmp:CreateDate", "soon",
       "\"soon\" is not a valid XMP date (such as 2024-06-01T12:34:56Z)"},
      {"unreadable packet", WrapPacket("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><a></b></x:xmpmeta>"), "dc:title", "x",
       "the document's XMP packet cannot be read or its structure is not understood"},
      {"title in a bag", WrapPacket(XmpMeta(DcDesc("<dc:title><rdf:Bag><rdf:li>T</rdf:li></rdf:Bag></dc:title>"))),
       "dc:title", "x", "the packet holds dc:title in a form that cannot be set"},
      {"control character", TitledPacket("T"), "dc:title", "a\x07",
       "the value for dc:title holds U+0007, a character XML cannot hold"},
      {"control character by name", TitledPacket("T"), "dc:rights", "\x1B[0m",
       "the value for dc:rights holds U+001B, a character XML cannot hold"},
      {"not defined for the claimed part", TitledPacket("T", "1", "B"), "xmp:Rating", "3",
       "xmp:Rating is not defined for PDF/A-1: it is neither predefined for that part nor declared by an extension "
       "schema of the packet"},
      {"several creators in PDF/A-1", TitledPacket("T", "1", "B"), "dc:creator", "Ann\nBob",
       "PDF/A-1 requires Info Author to equal a dc:creator of one item; give the names on one line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestDocument doc;
    doc.SetMetadataStream(c.packet);
    // Differs from the title in each of the packets, so a write of Info during a refused call
    // would be seen.
    doc.SetInfoString("Title", "Info");
    std::string error;
    EXPECT_FALSE(pdfxmp::SetProperty(doc.db, c.name, c.value, &error));
    EXPECT_EQ(error, c.error);
    // A refusal must come before the first write: both the packet, readable or not, and the Info
    // title have to be untouched.
    EXPECT_EQ(MetadataBytes(doc), c.packet);
    EXPECT_EQ(InfoText(doc, "Title"), "Info");
  }
}

// A packet with a property of every shape: a language alternative with two
// languages, a sequence and a bag of texts, a property of a custom schema, a
// structure, an array of structures and a property written as an attribute.
std::string ShapesPacket() {
  // The rights have a second language beside x-default so that a test can see whether setting the
  // text touches the translation.
  const std::string dc = DcDesc(Title("Report") +
                                "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>"
                                "<dc:subject><rdf:Bag><rdf:li>pdf</rdf:li><rdf:li>archive</rdf:li></rdf:Bag>"
                                "</dc:subject>"
                                "<dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">Open</rdf:li>"
                                "<rdf:li xml:lang=\"de\">Offen</rdf:li></rdf:Alt></dc:rights>");
  // Used for the schema and for its value type. The description that holds the values spells the
  // same URI out again, and the two must match, or the values would belong to an undeclared
  // namespace.
  const char kEx[] = "http://example.com/ns/ex/";
  // Declares more than the packet holds: New and Missing have no value. They separate a property
  // that can be created, because a schema describes it, from one that is simply not set. The date
  // property is declared as Date, which is what makes its values subject to date checks.
  const std::string extension = pdfxmp_test::ExtensionCarrier(pdfxmp_test::SchemaItem(
      "ex", kEx,
      pdfxmp_test::PropertyItem("Code", "Text") + pdfxmp_test::PropertyItem("Place", "Location") +
          pdfxmp_test::PropertyItem("New", "Text") + pdfxmp_test::PropertyItem("Missing", "Text") +
          pdfxmp_test::PropertyItem("Flag", "Text") + pdfxmp_test::PropertyItem("ModifyDate", "Date"),
      pdfxmp_test::ValueTypeItem("Location", "ex", kEx,
                                 pdfxmp_test::FieldItem("City", "Text") + pdfxmp_test::FieldItem("Zip", "Text"))));
  // Flag is written as an attribute of the description, Code as plain text, and Place as a
  // structure with two fields, so one namespace covers three ways of writing a property.
  const std::string ex = Desc("xmlns:ex=\"http://example.com/ns/ex/\" ex:Flag=\"yes\"",
                              "<ex:Code>A1</ex:Code><ex:ModifyDate>2020-01-02T03:04:05Z</ex:ModifyDate>"
                              "<ex:Place rdf:parseType=\"Resource\"><ex:City>Bern</ex:City><ex:Zip>3000</ex:Zip>"
                              "</ex:Place>");
  // An array whose single item is a structure. The structure's fields have a prefix of their own,
  // which the property path must show.
  const std::string mm = Desc(
      "xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\" "
      "xmlns:stEvt=\"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#\"",
      "<xmpMM:History><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><stEvt:action>created</stEvt:action>"
      "<stEvt:when>2024-06-01T12:00:00Z</stEvt:when></rdf:li></rdf:Seq></xmpMM:History>");
  const std::string pdf =
      "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" pdf:Producer=\"Press\"/>";
  // The packet makes no pdfaid claim, so the rules that tie a property to a part do not apply to
  // it.
  return WrapPacket(XmpMeta(dc + extension + ex + mm + pdf));
}

// The common end of the error for a malformed name. Tests put the quoted name in front of it.
const char kNotQualified[] = " is not a qualified XMP name (prefix:localName, such as dc:title)";

TEST_F(ApiTest, GetPropertyReadsAnyPropertyByName) {
  struct Case {
    const char* name;
    bool found;
    const char* expected;  // the value, or the error
  };
  // A structure reads as one line for each field, and an array of structures puts the item number,
  // counted from 1, in front. An expected error that begins with a quotation mark is an
  // abbreviation: it holds just the quoted name, and the loop adds the rest.
  const Case cases[] = {
      {"dc:title", true, "Report"},
      {"dc:creator", true, "Ann\nBob"},
      {"dc:subject", true, "pdf\narchive"},
      {"dc:rights", true, "Open"},
      {"ex:Code", true, "A1"},
      {"ex:Flag", true, "yes"},
      {"ex:ModifyDate", true, "2020-01-02T03:04:05Z"},
      {"ex:Place", true, "ex:City=Bern\nex:Zip=3000"},
      {"xmpMM:History", true, "[1]/stEvt:action=created\n[1]/stEvt:when=2024-06-01T12:00:00Z"},
      {"pdf:Producer", true, "Press"},
      {"dc:language", false, "dc:language is not set"},
      {"ex:Missing", false, "ex:Missing is not set"},
      {"title", false, "\"title\""},
      {"dc:", false, "\"dc:\""},
      {":title", false, "\":title\""},
      {"1dc:title", false, "\"1dc:title\""},
      {"dc:ti tle", false, "\"dc:ti tle\""},
      {"dc:a:b", false, "\"dc:a:b\""},
      {"dc:\xFF", false, "\"dc:\xFF\""},
  };
  TestDocument doc;
  doc.SetMetadataStream(ShapesPacket());
  const std::string before = MetadataBytes(doc);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string value, error;
    EXPECT_EQ(pdfxmp::GetProperty(doc.db, c.name, value, &error), c.found);
    if (c.found) {
      EXPECT_EQ(value, c.expected);
      EXPECT_EQ(error, "");
    } else {
      const std::string expected = c.expected;
      // The first character tells the two kinds of error apart: a quoted name gets the shared
      // ending, while "dc:language is not set" is compared as it stands.
      EXPECT_EQ(error, expected[0] == '"' ? expected + kNotQualified : expected);
    }
  }
  // Compared once after the loop, so it covers the failed reads as well as the successful ones.
  EXPECT_EQ(MetadataBytes(doc), before);
  std::string value, error;
  TestDocument empty;
  // A document without a packet gives an error of its own, which differs from the one for a
  // property that is not set.
  EXPECT_FALSE(pdfxmp::GetProperty(empty.db, "dc:title", value, &error));
  EXPECT_EQ(error, "the document has no readable XMP packet");
}

TEST_F(ApiTest, SetPropertySetsAnyPropertyByName) {
  struct Case {
    const char* name;
    const char* value;
    const char* readBack;  // null: the property is gone afterwards
    const char* kept;      // text the packet still holds, or null
  };
  // The kept column looks at the written packet: setting a flag that was an attribute is expected
  // to leave an element, and setting the rights replaces the x-default text but not the German
  // one. A date in PDF form is converted to XMP form, one in XMP form keeps its time zone. An
  // empty value removes the property in whatever shape it is, structures included.
  const Case cases[] = {
      {"ex:Code", "B2", "B2", nullptr},
      {"ex:Flag", "no", "no", "<ex:Flag>no</ex:Flag>"},
      {"ex:ModifyDate", "D:20240601123456Z", "2024-06-01T12:34:56Z", nullptr},
      {"ex:ModifyDate", "2024-06-01T12:34:56+02:00", "2024-06-01T12:34:56+02:00", nullptr},
      {"dc:subject", "one\ntwo\nthree", "one\ntwo\nthree", nullptr},
      {"dc:subject", "only", "only", nullptr},
      {"dc:rights", "Libre", "Libre", "<rdf:li xml:lang=\"de\">Offen</rdf:li>"},
      {"dc:rights", "", nullptr, nullptr},
      {"ex:Place", "", nullptr, nullptr},
      {"ex:New", "fresh", "fresh", nullptr},
      {"dc:contributor", "Cy\nDee", "Cy\nDee", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.value);
    TestDocument doc;
    doc.SetMetadataStream(ShapesPacket());
    doc.SetInfoString("Title", "Report");
    std::string error;
    EXPECT_TRUE(pdfxmp::SetProperty(doc.db, c.name, c.value, &error)) << error;
    std::string value;
    // Expects the read to fail exactly when the row has no value to read back, which covers
    // setting and removing with one line.
    EXPECT_EQ(pdfxmp::GetProperty(doc.db, c.name, value, &error), c.readBack != nullptr) << error;
    if (c.readBack) {
      EXPECT_EQ(value, c.readBack);
    }
    if (c.kept) {
      EXPECT_NE(MetadataBytes(doc).find(c.kept), std::string::npos) << MetadataBytes(doc);
    }
    // The other properties and the Info dictionary are as they were.
    EXPECT_TRUE(pdfxmp::GetProperty(doc.db, "dc:creator", value));
    // The untouched properties are of the shapes most easily harmed by a rewrite, a list and an
    // array of structures.
    EXPECT_EQ(value, "Ann\nBob");
    EXPECT_TRUE(pdfxmp::GetProperty(doc.db, "xmpMM:History", value));
    EXPECT_EQ(value, "[1]/stEvt:action=created\n[1]/stEvt:when=2024-06-01T12:00:00Z");
    EXPECT_EQ(InfoText(doc, "Title"), "Report");
    // None of the names in the table has an Info counterpart, so Info must keep its single entry
    // and gain no date.
    EXPECT_EQ(doc.Info()->GetSize(), 1u);
  }
}

TEST_F(ApiTest, SetPropertyRefusesToFlattenStructuresAndBadNames) {
  struct Case {
    const char* name;
    const char* value;
    std::string error;
  };
  // The shared end of the two errors about structures; each row puts the property name in front.
  const std::string lost = " holds structured values; setting it as one text would lose them (get shows them as "
                           "path=value lines)";
  // Text cannot replace a structure or an array of structures, although an empty value may remove
  // one. Removing a property that is not set is an error and not a silent success, and a name in
  // an unknown prefix cannot be created because nothing gives its namespace.
  const Case cases[] = {
      {"xmpMM:History", "created", "xmpMM:History" + lost},
      {"ex:Place", "Bern", "ex:Place" + lost},
      {"title", "x", std::string("\"title\"") + kNotQualified},
      {"dc:a b", "x", std::string("\"dc:a b\"") + kNotQualified},
      {"zz:Thing", "x", "zz:Thing is not in the packet and no schema gives its namespace, so it cannot be created"},
      {"ex:Missing", "", "ex:Missing is not set"},
      {"ex:ModifyDate", "soon", "\"soon\" is not a valid date for ex:ModifyDate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDocument doc;
    doc.SetMetadataStream(ShapesPacket());
    std::string error;
    EXPECT_FALSE(pdfxmp::SetProperty(doc.db, c.name, c.value, &error));
    EXPECT_EQ(error, c.error);
    // The packet is built anew for the comparison. The builder uses fixed text throughout, so two
    // calls give the same bytes.
    EXPECT_EQ(MetadataBytes(doc), ShapesPacket());
  }
}

// --- Packets as other writers lay them out ---------------------------------------------

namespace layouts {

const char kDcNs[] = "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";
const char kPdfNs[] = "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"";
const char kRdfNs[] = "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"";

// The packet of `descriptions` with every declaration `rootNs` on x:xmpmeta.
std::string OnWrapper(const std::string& rootNs, const std::string& descriptions) {
  // With the declarations on the outermost element, the descriptions have none of their own. A
  // reader that looks for namespaces on the description alone would miss them.
  return WrapPacket("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" " + rootNs + "><rdf:RDF " + kRdfNs + ">" + descriptions +
                    "</rdf:RDF></x:xmpmeta>");
}

// Writes a description without a namespace declaration; the declaration must come from the
// children or from an enclosing element, or the packet would use an unbound prefix.
std::string Bare(const std::string& children) { return "<rdf:Description rdf:about=\"\">" + children + "</rdf:Description>"; }

// The message ids of the Info/XMP comparison in `report`.
std::vector<std::string> SyncFindings(const Report& report) {
  // An entry is the identifier, a blank and the first argument, for example the message followed
  // by "Title". Corrected findings are skipped: in a check report the list shows the differences
  // found, in a fix report those still open.
  std::vector<std::string> out;
  for (const Finding& f : report.findings) {
    if (f.check == "V_MetaDocInfoSync" && !f.fixed) out.push_back(f.message + " " + f.arguments.at(0));
  }
  return out;
}

// A row gives the packet, the Info entries beside it, the differences that a check must report,
// and the state after a fix. An empty title means that the Info title is not examined, and the
// note defaults to empty because a plain fix has nothing to explain.
struct LayoutCase {
  const char* label;
  std::string packet;
  std::vector<std::pair<const char*, std::string>> info;
  std::vector<std::string> differences;  // Info/XMP findings of check (1b)
  std::string title;                     // Info /Title after fix
  std::string note = "";                 // the fix's note
};

std::vector<LayoutCase> Cases() {
  const std::string id = PdfaId("1", "B");
  // A qualifier carries its own namespace declaration, so it can be inserted into a value anywhere
  // without preparing the surrounding description.
  const std::string qualifier = "<q:note xmlns:q=\"http://example.com/q/\">n</q:note>";
  // Several layouts appear twice, once agreeing with Info and once with a real difference, because
  // a reader that found no value at all might also report no difference. In the row where Info
  // holds "E", that text equals the first item of the title but not its x-default item, so reading
  // the first item would wrongly hide the difference.
  return {
      {"comments and instructions between descriptions, items and properties",
       WrapPacket(XmpMeta("<!-- a -->" +
                          DcDesc("<!-- b --><dc:title><!-- c --><rdf:Alt><!-- d --><rdf:li xml:lang=\"x-default\">T"
                                 "</rdf:li><?pi e?></rdf:Alt></dc:title>") +
                          "<?pi f?>" + id + "<!-- g -->")),
       {{"Title", "T"}},
       {},
       "T"},
      {"comments, real title difference",
       WrapPacket(XmpMeta("<!-- a -->" + DcDesc(Title("T")) + "<?pi f?>" + id)),
       {{"Title", "Other"}},
       {"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync Title"},
       "T"},
      {"another language before x-default",
       WrapPacket(XmpMeta(DcDesc("<dc:title><rdf:Alt><rdf:li xml:lang=\"en\">E</rdf:li><rdf:li "
                                 "xml:lang=\"x-default\">T</rdf:li></rdf:Alt></dc:title>") +
                          id)),
       {{"Title", "T"}},
       {},
       "T"},
      {"another language before x-default, Info differs",
       WrapPacket(XmpMeta(DcDesc("<dc:title><rdf:Alt><rdf:li xml:lang=\"en\">E</rdf:li><rdf:li "
                                 "xml:lang=\"x-default\">T</rdf:li></rdf:Alt></dc:title>") +
                          id)),
       {{"Title", "E"}},
       {"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync Title"},
       "T"},
      {"CDATA title and producer",
       WrapPacket(XmpMeta(DcDesc("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\"><![CDATA[T & <b>]]></rdf:li>"
                                 "</rdf:Alt></dc:title>") +
                          PdfDesc("<pdf:Producer><![CDATA[P]]></pdf:Producer>") + id)),
       {{"Title", "T & <b>"}, {"Producer", "P"}},
       {},
       "T & <b>"},
      {"qualified title item and creator tool",
       WrapPacket(XmpMeta(DcDesc("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\" rdf:parseType=\"Resource\">"
                                 "<rdf:value>T</rdf:value>" +
                                 qualifier + "</rdf:li></rdf:Alt></dc:title>") +
                          Desc(kXmpNs, "<xmp:CreatorTool><rdf:Description><rdf:value>C</rdf:value>" + qualifier +
                                           "</rdf:Description></xmp:CreatorTool>") +
                          id)),
       {{"Title", "T"}, {"Creator", "C"}},
       {},
       "T"},
      {"one description with attributes, declarations on x:xmpmeta",
       OnWrapper(std::string(kDcNs) + " " + kPdfNs + " " + kXmpNs + " " + kIdNs,
                 "<rdf:Description rdf:about=\"\" pdf:Producer=\"P\" xmp:CreatorTool=\"C\" pdfaid:part=\"1\""
                 " pdfaid:conformance=\"B\">" +
                     Title("T") + "</rdf:Description>"),
       {{"Title", "T"}, {"Producer", "P"}, {"Creator", "C"}},
       {},
       "T"},
      {"attribute under another prefix, real difference",
       WrapPacket(XmpMeta("<rdf:Description rdf:about=\"\" xmlns:p=\"http://ns.adobe.com/pdf/1.3/\" p:Producer=\"P\"/>" +
                          id)),
       {{"Producer", "Other"}},
       {"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync Producer"},
       ""},
      // Written by exempi (the XMP toolkit) from one description: its default
      // form, and its compact form with simple properties as attributes.
      {"exempi, default form",
       WrapPacket("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Exempi + XMP Core 6.0.0\">\n"
                  " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                  "  <rdf:Description rdf:about=\"\"\n"
                  "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
                  "    xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n"
                  "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
                  "    xmlns:q=\"http://example.com/q/\"\n"
                  "    xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
                  "   <dc:title>\n    <rdf:Alt>\n     <rdf:li xml:lang=\"x-default\">T</rdf:li>\n"
                  "     <rdf:li xml:lang=\"en\">T</rdf:li>\n    </rdf:Alt>\n   </dc:title>\n"
                  "   <pdf:Producer>P</pdf:Producer>\n"
                  "   <xmp:CreatorTool rdf:parseType=\"Resource\">\n    <rdf:value>C</rdf:value>\n"
                  "    <q:note>n</q:note>\n   </xmp:CreatorTool>\n"
                  "   <xmp:CreateDate>2016-03-14T17:19:21+01:00</xmp:CreateDate>\n"
                  "   <pdfaid:part>1</pdfaid:part>\n   <pdfaid:conformance>B</pdfaid:conformance>\n"
                  "  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>"),
       {{"Title", "T"}, {"Producer", "P"}, {"Creator", "C"}, {"CreationDate", "D:20160314171921+01'00'"}},
       {},
       "T"},
      {"exempi, compact form",
       WrapPacket("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Exempi + XMP Core 6.0.0\">\n"
                  " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                  "  <rdf:Description rdf:about=\"\"\n"
                  "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
                  "    xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n"
                  "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
                  "    xmlns:q=\"http://example.com/q/\"\n"
                  "    xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"\n"
                  "   pdf:Producer=\"P\"\n   xmp:CreateDate=\"2016-03-14T17:19:21+01:00\"\n"
                  "   pdfaid:part=\"1\"\n   pdfaid:conformance=\"B\">\n"
                  "   <dc:title>\n    <rdf:Alt>\n     <rdf:li xml:lang=\"x-default\">T</rdf:li>\n"
                  "     <rdf:li xml:lang=\"en\">T</rdf:li>\n    </rdf:Alt>\n   </dc:title>\n"
                  "   <xmp:CreatorTool rdf:parseType=\"Resource\">\n    <rdf:value>C</rdf:value>\n"
                  "    <q:note>n</q:note>\n   </xmp:CreatorTool>\n"
                  "  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>"),
       {{"Title", "T"}, {"Producer", "P"}, {"Creator", "C"}, {"CreationDate", "D:20160314171921+01'00'"}},
       {},
       "T"},
      {"value and qualifier as property attributes",
       WrapPacket(XmpMeta(Desc(kXmpNs, "<xmp:CreatorTool rdf:value=\"C\" xmp:Label=\"l\"/>") +
                          PdfDesc("<pdf:Producer><rdf:Description rdf:value=\"P\" xmp:Label=\"l\" " +
                                  std::string(kXmpNs) + "/></pdf:Producer>") +
                          id)),
       {{"Creator", "C"}, {"Producer", "P"}},
       {},
       "",
       // The compact qualifier is read as a field no schema describes: the
       // fix keeps the value and says so.
       "no finding could be corrected: nothing was written; "
       "xmp:CreatorTool is a value that no schema of the packet describes: --allow-removal removes it"},
      {"qualified creator tool, real difference",
       WrapPacket(XmpMeta(Desc(kXmpNs, "<xmp:CreatorTool rdf:parseType=\"Resource\"><rdf:value>C</rdf:value>" +
                                           qualifier + "</xmp:CreatorTool>") +
                          id)),
       {{"Creator", "Other"}},
       {"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync Creator"},
       ""},
      {"each property in a description of its own, declared on the property",
       WrapPacket(XmpMeta(Bare("<dc:title " + std::string(kDcNs) +
                               "><rdf:Alt><rdf:li xml:lang=\"x-default\">T</rdf:li></rdf:Alt></dc:title>") +
                          Bare("<pdf:Producer " + std::string(kPdfNs) + ">P</pdf:Producer>") +
                          Bare("<pdfaid:part " + std::string(kIdNs) + ">1</pdfaid:part>") +
                          Bare("<pdfaid:conformance " + std::string(kIdNs) + ">B</pdfaid:conformance>"))),
       {{"Title", "T"}, {"Producer", "P"}},
       {},
       "T"},
  };
}

}  // namespace layouts

// The Info/XMP comparison reads every layout of the same values alike, and
// fix brings Info to the packet's value without touching the packet's text
// where nothing differed.
TEST_F(ApiTest, InfoComparisonReadsEveryLayout) {
  for (const layouts::LayoutCase& c : layouts::Cases()) {
    SCOPED_TRACE(c.label);
    TestDocument doc;
    doc.SetMetadataStream(c.packet);
    // The Info entries are set from pairs, since the rows need different keys. Entries left out of
    // a row are not compared against its packet unless the packet asks for them.
    for (const auto& [key, value] : c.info) doc.SetInfoString(key, value);
    Options options;
    options.flavour = Flavour::A1b;
    const Report check = pdfxmp::Check(doc.db, options);
    // The level is fixed at 1b, where a difference is an error, and the list must match exactly:
    // both a missed difference and an invented one fail the row.
    EXPECT_EQ(layouts::SyncFindings(check), c.differences);
    const Report fixed = pdfxmp::Fix(doc.db, options);
    EXPECT_EQ(fixed.note, c.note);
    // After the fix no difference may be left open. Together with the check that follows, it shows
    // that the values were really brought together and that the flag in the report is not the sole
    // evidence.
    EXPECT_EQ(layouts::SyncFindings(fixed), std::vector<std::string>{});
    if (!c.title.empty()) {
      EXPECT_EQ(InfoText(doc, "Title"), c.title);
    }
    const Report after = pdfxmp::Check(doc.db, options);
    EXPECT_EQ(layouts::SyncFindings(after), std::vector<std::string>{});
  }
}

// Fix and sync bring Info to the x-default item of a title whose x-default
// item is not the first, and leave every item of the packet as it was (sync
// does not validate, so nothing reorders the items first).
TEST_F(ApiTest, FixAndSyncKeepTheOtherLanguagesOfATitle) {
  // The English item comes first and x-default second, with different texts, so the result shows
  // which of the two was taken as the title.
  const std::string alt =
      "<dc:title><rdf:Alt><rdf:li xml:lang=\"en\">E</rdf:li><rdf:li xml:lang=\"x-default\">T</rdf:li></rdf:Alt>"
      "</dc:title>";
  for (const bool sync : {false, true}) {
    SCOPED_TRACE(sync ? "sync" : "fix");
    TestDocument doc;
    doc.SetMetadataStream(WrapPacket(XmpMeta(DcDesc(alt) + PdfaId("1", "B"))));
    // Info starts with the text of the English item. A comparison that used the first item would
    // see no difference and leave it there.
    doc.SetInfoString("Title", "E");
    Options options;
    options.flavour = Flavour::A1b;
    // Sync has no flavour argument here; it takes its rules from the claim in the packet, which is
    // 1b as well, so both runs follow the same level.
    const Report report = sync ? pdfxmp::Sync(doc.db, false) : pdfxmp::Fix(doc.db, options);
    EXPECT_EQ(layouts::SyncFindings(report), std::vector<std::string>{});
    EXPECT_EQ(InfoText(doc, "Title"), "T");
    const std::string packet = MetadataBytes(doc);
    // The items are searched for one by one, not as a block, because the order may change when the
    // fix validates the packet while the texts and languages may not.
    EXPECT_NE(packet.find("<rdf:li xml:lang=\"en\">E</rdf:li>"), std::string::npos) << packet;
    EXPECT_NE(packet.find("<rdf:li xml:lang=\"x-default\">T</rdf:li>"), std::string::npos) << packet;
  }
}

// show lists the properties of a packet with comments, and the values as the
// comparison reads them.
TEST_F(ApiTest, ReadPropertiesOfOtherLayouts) {
  TestDocument doc;
  doc.SetMetadataStream(WrapPacket(XmpMeta(
      "<!-- c -->" +
      DcDesc("<dc:title><rdf:Alt><rdf:li xml:lang=\"en\">E</rdf:li><rdf:li xml:lang=\"x-default\">T</rdf:li>"
             "</rdf:Alt></dc:title>") +
      "<?pi x?>" + PdfDesc("<pdf:Producer><![CDATA[P]]></pdf:Producer>") + PdfaId("2", "B"))));
  const pdfxmp::Properties p = pdfxmp::ReadProperties(doc.db);
  // Gives the x-default text although another language comes first, and the content of the CDATA
  // section without its delimiters. The comment and the instruction between the descriptions do
  // not end the listing.
  EXPECT_EQ(p.xmp, (std::vector<std::pair<std::string, std::string>>{{"dc:title", "T"}, {"pdf:Producer", "P"}}));
  EXPECT_EQ(p.claim, "2b");
}

// The claim is the part and conformance of the identification namespace,
// whatever its prefix and wherever it is declared.
TEST_F(ApiTest, ClaimIsReadByNamespace) {
  // Binds the usual prefix to a different URI. Elements that look like a claim by their names
  // alone must then not count as one.
  const std::string other = "xmlns:pdfaid=\"http://example.com/not-pdfa/\"";
  const struct {
    const char* label;
    std::string packet;
    const char* claim;
    const char* flavour;
  } cases[] = {
      {"usual prefix", WrapPacket(XmpMeta(PdfaId("1", "B"))), "1b", "1b"},
      {"another prefix",
       WrapPacket(XmpMeta("<rdf:Description rdf:about=\"\" xmlns:id=\"http://www.aiim.org/pdfa/ns/id/\">"
                          "<id:part>3</id:part><id:conformance>U</id:conformance></rdf:Description>")),
       "3u", "3u"},
      {"another prefix as attributes",
       WrapPacket(XmpMeta("<rdf:Description rdf:about=\"\" xmlns:id=\"http://www.aiim.org/pdfa/ns/id/\""
                          " id:part=\"1\" id:conformance=\"A\"/>")),
       "1a", "1a"},
      {"declared on x:xmpmeta", layouts::OnWrapper(kIdNs, layouts::Bare("<pdfaid:part>1</pdfaid:part>"
                                                                        "<pdfaid:conformance>B</pdfaid:conformance>")),
       "1b", "1b"},
      {"usual prefix bound to another namespace",
       WrapPacket(XmpMeta(Desc(other, "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"))),
       "", "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TestDocument doc;
    doc.SetMetadataStream(c.packet);
    const Report report = pdfxmp::Check(doc.db);
    // The last row expects an empty claim and no level, while the rows with an unusual prefix
    // expect a full one: the namespace decides, and the prefix counts for nothing in either
    // direction.
    EXPECT_EQ(report.claim, c.claim);
    EXPECT_EQ(report.flavour, c.flavour);
  }
}

}  // namespace

namespace {

// Preferring Info, a qualified value takes the Info text in its rdf:value
// and keeps its qualifiers.
TEST_F(ApiTest, PreferringInfoKeepsTheQualifiersOfAValue) {
  // The creator tool is a structure made of rdf:value and a qualifier. Replacing the whole element
  // by the Info text would lose the qualifier, so the new text has to go into rdf:value alone.
  TestDocument doc;
  doc.SetMetadataStream(WrapPacket(XmpMeta(
      Desc(std::string(kXmpNs) + " xmlns:xmpidq=\"http://ns.adobe.com/xmp/Identifier/qual/1.0/\"",
           "<xmp:CreatorTool rdf:parseType=\"Resource\"><rdf:value>C</rdf:value><xmpidq:Scheme>s</xmpidq:Scheme>"
           "</xmp:CreatorTool>") +
      PdfaId("1", "B"))));
  doc.SetInfoString("Creator", "Info tool");
  Options options;
  options.flavour = Flavour::A1b;
  // Without this the packet's value would win, and the test would see the Info entry change
  // instead of the qualified value.
  options.preferInfo = true;
  const Report report = pdfxmp::Fix(doc.db, options);
  EXPECT_EQ(report.note, "");
  const std::string packet = MetadataBytes(doc);
  // Looks for the new text inside rdf:value and then for the qualifier, since either could be
  // right while the other is lost. The Info entry, checked last, is the source and must keep its
  // text.
  EXPECT_NE(packet.find("<rdf:value>Info tool</rdf:value>"), std::string::npos) << packet;
  EXPECT_NE(packet.find("<xmpidq:Scheme>s</xmpidq:Scheme>"), std::string::npos) << packet;
  EXPECT_EQ(InfoText(doc, "Creator"), "Info tool");
}

}  // namespace
