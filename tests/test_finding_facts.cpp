// The clause a finding names and whether Fix corrects it, as Check reports
// them for a flavour and options; and that Fix and Sync call fixable what
// they fixed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "metadata_test_support.h"
#include "pdfxmp/api/Metadata.h"

namespace {

using pdfxmp::Finding;
using pdfxmp::Flavour;
using pdfxmp::Options;
using pdfxmp::Report;
using pdfxmp_test::DcDesc;
using pdfxmp_test::Desc;
using pdfxmp_test::LangAlt;
using pdfxmp_test::PacketHeader;
using pdfxmp_test::TestDocument;
using pdfxmp_test::WrapPacket;
using pdfxmp_test::XmpMeta;

// Passed to Desc along with the elements that use the prefix, because a name such as pdfaid:part
// is only usable where its prefix is bound to a namespace.
const char kIdNs[] = "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"";
const char kExNs[] = "xmlns:ex=\"http://example.com/ns/ex/\"";

// Both arguments go into the markup unescaped, so they must be plain characters. The case of the
// letter counts: Claim("2", "b") is how the table of the second test gets a packet refused for its
// claim value.
std::string Claim(const std::string& part, const std::string& conformance) {
  return Desc(kIdNs, "<pdfaid:part>" + part + "</pdfaid:part><pdfaid:conformance>" + conformance +
                         "</pdfaid:conformance>");
}
std::string Title() { return DcDesc(LangAlt("dc:title", "Report")); }
// dc:creator written as one text where its type requires an rdf:Seq.
std::string SimpleCreator() { return DcDesc("<dc:creator>Ann</dc:creator>"); }
// A property of a namespace no schema describes: a simple text, or a structure.
std::string UndescribedText() { return Desc(kExNs, "<ex:Code>A-1</ex:Code>"); }
// In RDF, parseType="Resource" makes ex:Thing a structure whose field is ex:Part. It uses the same
// namespace as UndescribedText, so a packet holding both has one namespace without a schema, but
// two properties in it.
std::string UndescribedStructure() {
  return Desc(kExNs, "<ex:Thing rdf:parseType=\"Resource\"><ex:Part>1</ex:Part></ex:Thing>");
}

// The two members are independent, and an empty one is skipped by Build. Built{} therefore stands
// for a document with neither a metadata stream nor an Info title, which the WrongReference rows
// use.
struct Built {
  std::string packet;       // the stream's whole text; empty: no metadata stream
  std::string infoTitle;    // Info Title, when not empty
};

// Leaves infoTitle empty; a test that needs an Info entry sets it on the returned value.
Built Packet(const std::string& descriptions) { return {WrapPacket(XmpMeta(descriptions)), ""}; }

void Build(TestDocument& doc, const Built& b) {
  if (!b.packet.empty()) doc.SetMetadataStream(b.packet);
  if (!b.infoTitle.empty()) doc.SetInfoString("Title", b.infoTitle);
}

// The first finding of `message` in `r`, or null.
const Finding* FindingOf(const Report& r, const std::string& message) {
  // The result points into r.findings, so the report must be kept in a variable for as long as the
  // finding is used.
  for (const Finding& f : r.findings) {
    // Ids come with or without the Metadata_ part, so a row gives just the tail: "Array_Type"
    // matches PDFA_LOG_MSG_Metadata_Array_Type. The comparison covers the whole id, so a tail that
    // is merely contained in a longer id does not match.
    if (f.message == "PDFA_LOG_MSG_" + message || f.message == "PDFA_LOG_MSG_Metadata_" + message) return &f;
  }
  return nullptr;
}

// Attached to the assertions, so that a failure shows what was reported instead. An empty clause
// appears as [].
std::string Listed(const Report& r) {
  std::string s;
  for (const Finding& f : r.findings) s += "  " + f.message + " [" + f.clause + "] " + f.text + "\n";
  return s;
}

TEST(FindingFacts, EachFindingNamesTheClauseOfTheCheckedPart) {
  struct Case {
    const char* name;
    Built built;
    Flavour flavour;
    const char* message;
    const char* clause;
  };
  // Made outside the table because the Info title has to be set after Packet. The packet says
  // "Report" and Info says "Another title"; two rows share this input and differ only in flavour,
  // which alone turns the expected clause from 6.7.3 into an empty one.
  Built infoDiffers = Packet(Title() + Claim("1", "B"));
  infoDiffers.infoTitle = "Another title";
  // An empty clause is an expected result, not a gap in the table: it applies when no level is
  // checked and when the finding is only a recommendation. The Array_Type rows show the choice:
  // one packet gives 6.7.9 for A1b, 6.6.2.3.1 for A2u and A3b, and nothing for None.
  const Case cases[] = {
      {"value type, PDF/A-1", Packet(Title() + SimpleCreator()), Flavour::A1b, "Array_Type", "6.7.9"},
      {"value type, PDF/A-2", Packet(Title() + SimpleCreator()), Flavour::A2u, "Array_Type", "6.6.2.3.1"},
      {"value type, PDF/A-3", Packet(Title() + SimpleCreator()), Flavour::A3b, "Array_Type", "6.6.2.3.1"},
      {"value type, no level", Packet(Title() + SimpleCreator()), Flavour::None, "Array_Type", ""},
      {"undescribed property, PDF/A-1", Packet(Title() + UndescribedText()), Flavour::A1b, "NoSchemaDefinition",
       "6.7.9"},
      {"undescribed property, PDF/A-2", Packet(Title() + UndescribedText()), Flavour::A2b, "NoSchemaDefinition",
       "6.6.2.3.1"},
      {"no metadata stream, PDF/A-1", Built{}, Flavour::A1b, "WrongReference", "6.7.2"},
      {"no metadata stream, PDF/A-2", Built{}, Flavour::A2b, "WrongReference", "6.6.2.1"},
      {"claim of another part, PDF/A-1", Packet(Title() + Claim("2", "B")), Flavour::A1b, "IncorrectValue", "6.7.11"},
      {"claim of another part, PDF/A-2", Packet(Title() + Claim("1", "B")), Flavour::A2b, "IncorrectValue", "6.6.4"},
      {"no claim, PDF/A-2", Packet(Title()), Flavour::A2b, "MissedRequiredPropertyOfTheSchema", "6.6.4"},
      {"Info differs, PDF/A-1 requires equivalence", infoDiffers, Flavour::A1b, "DocInfoAndMetadataValuesNotSync",
       "6.7.3"},
      {"Info differs, PDF/A-2 only recommends it", infoDiffers, Flavour::A2b, "DocInfoAndMetadataValuesNotSync", ""},
      {"a recommendation of XMP", Built{PacketHeader() + XmpMeta(Title()) + "<?xpacket end=\"w\"?>", ""},
       Flavour::A1b, "NoOrIncorrectPad", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDocument doc;
    Build(doc, c.built);
    Options options;
    options.flavour = c.flavour;
    const Report r = pdfxmp::Check(doc.db, options);
    const Finding* f = FindingOf(r, c.message);
    // The next line dereferences f, so a missing finding has to stop here. ASSERT returns from the
    // whole test, which means the rows after a failing one are not run.
    ASSERT_NE(f, nullptr) << Listed(r);
    EXPECT_EQ(f->clause, c.clause) << Listed(r);
  }
}

TEST(FindingFacts, FixableFollowsTheOptionsAndTheValue) {
  // The trailer follows the XMP directly, without the whitespace that a packet keeps as padding
  // for later edits in place.
  const std::string unpadded = PacketHeader() + XmpMeta(Title() + Claim("2", "B") + Desc("", "")) +
                               "<?xpacket end=\"w\"?>";
  struct Case {
    const char* name;
    Built built;
    // Changes a default Options object, so each row states only what differs from the defaults.
    std::function<void(Options&)> options;
    const char* message;
    bool fixable;
  };
  auto none = [](Options&) {};
  auto removal = [](Options& o) { o.allowRemoval = true; };
  // Asks for a claim to be written, which is more than checking against a flavour: the row "no
  // claim, none asked" sets only o.flavour and expects the missing claim to stay unfixable.
  auto claim = [](Options& o) { o.claim = Flavour::A2b; };
  const Case cases[] = {
      {"a value in the wrong shape", Packet(Title() + Claim("2", "B") + SimpleCreator()), none, "Array_Type", true},
      {"that id refused", Packet(Title() + Claim("2", "B") + SimpleCreator()),
       [](Options& o) { o.refused = {"PDFA_LOG_MSG_Metadata_Array_Type"}; }, "Array_Type", false},
      {"an undescribed simple text is described", Packet(Title() + Claim("2", "B") + UndescribedText()), none,
       "NoSchemaDefinition", true},
      {"an undescribed structure is kept", Packet(Title() + Claim("2", "B") + UndescribedStructure()), none,
       "NoSchemaDefinition", false},
      {"an undescribed structure, removal allowed", Packet(Title() + Claim("2", "B") + UndescribedStructure()),
       removal, "NoSchemaDefinition", true},
      // The text gets the namespace a schema; the structure is then
      // reported on its own.
      {"an undescribed text beside an undescribed structure",
       Packet(Title() + Claim("2", "B") + UndescribedText() + UndescribedStructure()), none, "NoSchemaDefinition",
       true},
      {"its namespace stays with it", Packet(Title() + Claim("2", "B") + UndescribedStructure()), none,
       "NoSchemaDefinition", false},
      {"its namespace goes with it", Packet(Title() + Claim("2", "B") + UndescribedStructure()), removal,
       "NoSchemaDefinition", true},
      {"no claim, none asked", Packet(Title() + SimpleCreator()), [](Options& o) { o.flavour = Flavour::A2b; },
       "MissedRequiredPropertyOfTheSchema", false},
      {"no claim, one asked", Packet(Title() + SimpleCreator()), claim, "MissedRequiredPropertyOfTheSchema", true},
      {"missing padding", Built{unpadded, ""}, none, "NoOrIncorrectPad", true},
      // The walk refuses the packet for its claim value, which is kept: the
      // packet is not rewritten.
      {"missing padding of a packet refused for its claim",
       Built{PacketHeader() + XmpMeta(Title() + Claim("2", "b")) + "<?xpacket end=\"w\"?>", ""}, none,
       "NoOrIncorrectPad", false},
      {"the same, a claim asked",
       Built{PacketHeader() + XmpMeta(Title() + Claim("2", "b")) + "<?xpacket end=\"w\"?>", ""}, claim,
       "NoOrIncorrectPad", true},
      // Refused for an empty dc:description, which the fixing run repairs.
      {"missing padding of a packet refused for an empty value",
       Built{PacketHeader() + XmpMeta(Title() + Claim("2", "B") + DcDesc("<dc:description/>")) +
                 "<?xpacket end=\"w\"?>",
             ""},
       none, "NoOrIncorrectPad", true},
      {"text in rdf:RDF",
       Built{PacketHeader() + XmpMeta(Title() + Claim("2", "B") + "stray") + "<?xpacket end=\"w\"?>", ""}, none,
       "UnexpectedNode", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDocument doc;
    Build(doc, c.built);
    Options options;
    c.options(options);
    // Check has to run before Fix, because both work on the same document and Fix may rewrite the
    // packet that this report describes.
    const Report checked = pdfxmp::Check(doc.db, options);
    const Finding* f = FindingOf(checked, c.message);
    ASSERT_NE(f, nullptr) << Listed(checked);
    EXPECT_EQ(f->fixable, c.fixable) << Listed(checked);
    // Fix with the same options agrees: it corrects what was fixable.
    const Report fixed = pdfxmp::Fix(doc.db, options);
    // Looked up in the report of Fix for unfixable rows too: a finding that was not corrected must
    // still be listed, with fixed and fixable both false.
    const Finding* after = FindingOf(fixed, c.message);
    ASSERT_NE(after, nullptr) << Listed(fixed);
    EXPECT_EQ(after->fixed, c.fixable) << Listed(fixed);
    EXPECT_EQ(after->fixable, c.fixable) << Listed(fixed);
  }
}

// Sync takes no Options here, and the packet claims part 1, for which the table of the first test
// expects the same clause 6.7.3.
TEST(FindingFacts, SyncCallsWhatItReconciledFixable) {
  TestDocument doc;
  Built b = Packet(Title() + Claim("1", "B"));
  b.infoTitle = "Another title";
  Build(doc, b);
  // The two titles differ, so there is something to reconcile. The test looks only at the facts of
  // the finding and not at which title is left.
  const Report r = pdfxmp::Sync(doc.db, /*preferInfo=*/false);
  const Finding* f = FindingOf(r, "DocInfoAndMetadataValuesNotSync");
  ASSERT_NE(f, nullptr) << Listed(r);
  EXPECT_TRUE(f->fixed) << Listed(r);
  EXPECT_TRUE(f->fixable) << Listed(r);
  EXPECT_EQ(f->clause, "6.7.3") << Listed(r);
}

}  // namespace
