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
