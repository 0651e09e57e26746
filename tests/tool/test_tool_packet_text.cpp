// Text of the packet through the tool: what a document type declaration
// stands for is read and written out in full, and the dates that fix keeps
// keep the text they were written with.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tool_test_support.h"

using json = nlohmann::ordered_json;
using namespace tooltest;

namespace {

// The findings of `check --json` on `file` with the given message id.
std::vector<json> FindingsWith(const std::string& file, const std::string& message) {
  const RunResult r = RunTool({"check", "--json", file});
  std::vector<json> out;
  const json report = json::parse(r.out);
  for (const json& f : report["findings"]) {
    if (f["message"] == message) out.push_back(f);
  }
  return out;
}

}  // namespace

// A packet that declares its title as an entity: check reads the title (no
// false Info/XMP difference) and reports the declaration, which XMP does
// not allow; fix writes the packet without it and with the title's text.
TEST(ToolPacketText, ADocumentTypeIsReportedAndFixWritesItsTextWithoutIt) {
  const std::string dir = WorkDir();
  std::string packet = PdfA1bPacket("&t;");
  packet.insert(packet.find("<x:xmpmeta"), "<!DOCTYPE x:xmpmeta [<!ENTITY t \"Sample\">]>\n");
  const std::string file = dir + "/doctype.pdf";
  WritePdf(file, Pdf("Sample", packet));

  const RunResult check = RunTool({"check", "--json", file});
  EXPECT_EQ(check.code, 1) << check.out;
  const std::vector<json> doctype = FindingsWith(file, "PDFA_LOG_MSG_Metadata_XMLCorrupted");
  ASSERT_EQ(doctype.size(), 1u) << check.out;
  EXPECT_EQ(doctype[0]["severity"], 2);
  EXPECT_EQ(doctype[0]["arguments"][0], "DOCTYPE");
  EXPECT_EQ(FindingsWith(file, "PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync").size(), 0u) << check.out;
  EXPECT_EQ(RunTool({"get", file, "dc:title"}).out, "Sample\n");

  const std::string fixed = dir + "/doctype-fixed.pdf";
  const RunResult fix = RunTool({"fix", "-o", fixed, file});
  EXPECT_EQ(fix.code, 0) << fix.out << fix.err;
  EXPECT_EQ(QpdfCheck(fixed), 0);
  EXPECT_EQ(RunTool({"check", fixed}).code, 0);
  const json shown = json::parse(RunTool({"show", "--json", fixed}).out);
  const std::string written = shown["packet"].get<std::string>();
  EXPECT_EQ(written.find("DOCTYPE"), std::string::npos) << written;
  EXPECT_NE(written.find(">Sample</rdf:li>"), std::string::npos) << written;
}

namespace {

// A PDF/A-1b packet titled "Sample" that holds xmp:CreateDate `created`.
std::string PacketCreated(const std::string& created) {
  std::string packet = PdfA1bPacket("Sample");
  packet.insert(packet.find("  <rdf:Description rdf:about=\"\" xmlns:pdfaid"),
                "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
                "   <xmp:CreateDate>" + created + "</xmp:CreateDate>\n"
                "  </rdf:Description>\n");
  return packet;
}

}  // namespace

// Info dates as producers write them name the same instant as the packet's
// date: no difference is reported.
TEST(ToolPacketText, InfoDatesInTheFormsProducersWriteCompareEqual) {
  const std::string dir = WorkDir();
  const struct {
    const char* info;
    const char* packet;
  } rows[] = {
      {"D:20270103044549Z'", "2027-01-03T04:45:49Z"},        // LibreOffice
      {"D:20270103044549Z00'00'", "2027-01-03T04:45:49Z"},   // Ghostscript
      {"D:20270103054549+01'00'", "2027-01-03T04:45:49Z"},
      {"D:20270103044549Z'", "2027-01-03T05:45:49+01:00"},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.info);
    PdfFixture fixture = Pdf("Sample", PacketCreated(row.packet));
    fixture.infoStrings = {{"CreationDate", row.info}};
    const std::string file = dir + "/dates-" + std::to_string(n++) + ".pdf";
    WritePdf(file, fixture);
    const RunResult check = RunTool({"check", "--json", file});
    EXPECT_EQ(check.code, 0) << check.out;
    EXPECT_EQ(FindingsWith(file, "PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync").size(), 0u) << check.out;
  }
}

// fix keeps the packet's creation date as written, offset included, and
// gives Info the same wall clock and offset; the dates fix is meant to
// update are updated.
TEST(ToolPacketText, FixKeepsTheTextOfADateAndGivesInfoItsOffset) {
  const std::string dir = WorkDir();
  PdfFixture fixture = Pdf("Sample", PacketCreated("2016-03-14T17:19:21+01:00"));
  fixture.infoStrings = {{"CreationDate", "D:19990101000000Z"}};
  const std::string file = dir + "/offset.pdf";
  WritePdf(file, fixture);
  EXPECT_EQ(RunTool({"check", file}).code, 1);

  const std::string fixed = dir + "/offset-fixed.pdf";
  const RunResult fix = RunTool({"fix", "-o", fixed, file});
  EXPECT_EQ(fix.code, 0) << fix.out << fix.err;
  EXPECT_EQ(RunTool({"get", fixed, "xmp:CreateDate"}).out, "2016-03-14T17:19:21+01:00\n");
  const json shown = json::parse(RunTool({"show", "--json", fixed}).out);
  EXPECT_EQ(shown["info"]["CreationDate"], "D:20160314171921+01'00'") << shown.dump();
  const std::string written = shown["packet"].get<std::string>();
  EXPECT_NE(written.find("<xmp:CreateDate>2016-03-14T17:19:21+01:00</xmp:CreateDate>"), std::string::npos)
      << written;
  EXPECT_NE(written.find("<xmp:ModifyDate>"), std::string::npos) << written;
  EXPECT_NE(written.find("<xmp:MetadataDate>"), std::string::npos) << written;
  EXPECT_EQ(RunTool({"check", fixed}).code, 0);
}

// White space that a producer wrote as character references is part of the
// value: check and get read it, and fix writes it so that it reads again
// the same (a packet written by fix is loaded like any other).
TEST(ToolPacketText, FixKeepsLineFeedsWrittenAsReferencesInFrontOfAValue) {
  const std::string dir = WorkDir();
  std::string packet = PdfA1bPacket("Sample");
  packet.insert(packet.find("  </rdf:Description>"),
                "   <dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">&#xA;&#xA;Copyright 2016</rdf:li>"
                "</rdf:Alt></dc:rights>\n");
  PdfFixture fixture = Pdf("Sample", packet);
  // Something for fix to change, so that it writes the packet.
  fixture.infoStrings = {{"Author", "Someone"}};
  const std::string file = dir + "/rights.pdf";
  WritePdf(file, fixture);
  EXPECT_EQ(RunTool({"get", file, "dc:rights"}).out, "\n\nCopyright 2016\n");

  const std::string fixed = dir + "/rights-fixed.pdf";
  const RunResult fix = RunTool({"fix", "-o", fixed, file});
  EXPECT_EQ(fix.code, 0) << fix.out << fix.err;
  EXPECT_EQ(RunTool({"get", fixed, "dc:rights"}).out, "\n\nCopyright 2016\n");
  const json shown = json::parse(RunTool({"show", "--json", fixed}).out);
  const std::string written = shown["packet"].get<std::string>();
  EXPECT_NE(written.find("<rdf:li>Someone</rdf:li>"), std::string::npos) << "not written anew: " << written;
  EXPECT_NE(written.find(">&#xA;&#xA;Copyright 2016</rdf:li>"), std::string::npos) << written;
  EXPECT_EQ(RunTool({"check", fixed}).code, 0);
}

// White space between the elements of a packet is no value however it is
// written: spelt as references it gives the same findings as written
// literally, and fix writes the packet without it.
TEST(ToolPacketText, WhiteSpaceReferencesBetweenElementsAreNoValue) {
  const std::string dir = WorkDir();
  const std::string plain = PdfA1bPacket("Sample");
  std::string spelt = plain;
  const std::string white = "&#xA;&#x20;&#x9;";
  for (const std::string tag :
       {"<rdf:RDF", "<rdf:Description", "<dc:title>", "<rdf:Alt>", "<pdfaid:part>", "</rdf:RDF>"}) {
    for (size_t at = spelt.find(tag); at != std::string::npos; at = spelt.find(tag, at + white.size() + 1)) {
      spelt.insert(at, white);
    }
  }
  spelt.insert(spelt.find("</rdf:Alt>"), "&#xD;");
  const std::string plainFile = dir + "/plain.pdf";
  const std::string speltFile = dir + "/spelt.pdf";
  // Info differs from the packet: there is a finding to compare, and
  // something for fix to write.
  WritePdf(plainFile, Pdf("Other", plain));
  WritePdf(speltFile, Pdf("Other", spelt));

  // The findings are the same but for where they stand in the packet.
  auto withoutPlace = [](json findings) {
    for (json& f : findings) {
      f["location"].erase("line");
      f["location"].erase("column");
    }
    return findings;
  };
  const json plainReport = json::parse(RunTool({"check", "--json", plainFile}).out);
  const json speltReport = json::parse(RunTool({"check", "--json", speltFile}).out);
  EXPECT_EQ(withoutPlace(speltReport["findings"]), withoutPlace(plainReport["findings"])) << spelt;
  EXPECT_EQ(RunTool({"get", speltFile, "dc:title"}).out, "Sample\n");

  const std::string fixed = dir + "/spelt-fixed.pdf";
  const RunResult fix = RunTool({"fix", "-o", fixed, speltFile});
  EXPECT_EQ(fix.code, 0) << fix.out << fix.err;
  EXPECT_EQ(RunTool({"check", fixed}).code, 0);
  const std::string written = json::parse(RunTool({"show", "--json", fixed}).out)["packet"].get<std::string>();
  EXPECT_EQ(written.find("&#x"), std::string::npos) << written;
}
