// What fix, sync and set say they changed: the change lines and the JSON
// "changes", "written" only for a file whose bytes changed, and --dry-run.
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tool_test_support.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using namespace tooltest;

namespace {

// `text` with the time of an edit and new document ids replaced, so that
// two runs a moment apart compare equal.
std::string WithoutNow(const std::string& text) {
  static const std::regex now("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z|D:[0-9]{14}Z|uuid:[0-9A-Fa-f-]+");
  return std::regex_replace(text, now, "<now>");
}

// The files in `dir`, hidden ones (temporaries) included.
std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != ".run") names.insert(name);  // the test's own record of runs
  }
  return names;
}

// The lines of `out` that say what was fixed or changed, the outcome and
// the verdict left out.
std::vector<std::string> ChangeLines(const std::string& out) {
  std::vector<std::string> lines;
  for (const std::string& line : Lines(WithoutNow(out))) {
    for (const char* kind : {": fixed: ", ": added: ", ": changed: ", ": removed: "}) {
      if (line.find(kind) != std::string::npos) {
        lines.push_back(line);
        break;
      }
    }
  }
  return lines;
}

class ToolChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = WorkDir();
    mismatch = dir + "/mismatch.pdf";
    WritePdf(mismatch, Pdf("Other title", PdfA1bPacket("Sample")));
  }

  std::string dir, mismatch;
};

// A title difference is shown as a changed value naming the winner, after
// the fixed lines and before the file written, in text and in JSON, by fix
// and sync alike; set shows the property and its Info entry.
TEST_F(ToolChangesTest, FixSyncAndSetShowTheirChanges) {
  const std::string out = dir + "/out.pdf";
  const std::string infoLoses = mismatch + ": changed: Info Title \"Other title\" -> \"Sample\" (dc:title wins)";
  const std::string packetLoses = mismatch + ": changed: dc:title \"Sample\" -> \"Other title\" (Info Title wins)";
  const struct {
    std::vector<std::string> args;
    std::string line;  // a change line the output holds
    json change;       // the same in JSON
    std::string written;
  } cases[] = {
      {{"fix", "-o", out, mismatch}, infoLoses,
       {{"kind", "changed"}, {"property", "Info Title"}, {"before", "Other title"}, {"after", "Sample"},
        {"reason", "dc:title wins"}},
       out + ": written"},
      {{"fix", "--prefer-info", "-o", out, mismatch}, packetLoses,
       {{"kind", "changed"}, {"property", "dc:title"}, {"before", "Sample"}, {"after", "Other title"},
        {"reason", "Info Title wins"}},
       out + ": written"},
      {{"sync", "-o", out, mismatch}, infoLoses,
       {{"kind", "changed"}, {"property", "Info Title"}, {"before", "Other title"}, {"after", "Sample"},
        {"reason", "dc:title wins"}},
       out + ": written"},
      {{"set", mismatch, "dc:rights", "Line \"one\"\ntwo", "-o", out},
       mismatch + ": added: dc:rights = \"Line \\\"one\\\"\\ntwo\"",
       {{"kind", "added"}, {"property", "dc:rights"}, {"before", ""}, {"after", "Line \"one\"\ntwo"}, {"reason", ""}},
       out + ": written, dc:rights set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const RunResult text = RunTool(c.args);
    EXPECT_EQ(text.code, 0) << text.out << text.err;
    const std::vector<std::string> lines = Lines(text.out);
    const auto line = std::find(lines.begin(), lines.end(), c.line);
    const auto written = std::find(lines.begin(), lines.end(), c.written);
    ASSERT_NE(line, lines.end()) << text.out;
    ASSERT_NE(written, lines.end()) << text.out;
    EXPECT_LT(line, written) << text.out;
    // Every fixed line comes before the first change line.
    for (auto it = line; it != lines.end(); ++it) EXPECT_EQ(it->find(": fixed: "), std::string::npos) << text.out;

    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, "--json");
    const RunResult asJson = RunTool(args);
    EXPECT_EQ(asJson.code, 0) << asJson.out << asJson.err;
    const json result = json::parse(asJson.out);
    ASSERT_TRUE(result.contains("changes")) << asJson.out;
    EXPECT_NE(std::find(result["changes"].begin(), result["changes"].end(), c.change), result["changes"].end())
        << asJson.out;
    for (const json& change : result["changes"]) {
      std::vector<std::string> keys;
      for (auto it = change.begin(); it != change.end(); ++it) keys.push_back(it.key());
      EXPECT_EQ(keys, (std::vector<std::string>{"kind", "property", "before", "after", "reason"})) << change;
    }
    EXPECT_EQ(result["written"], true);
    EXPECT_EQ(result["dryRun"], false);
  }
}

// --dry-run writes no file, not even a temporary one, and prints the fixed
// and change lines of the real run, the verdict the written file gets, and
// a last line saying that nothing was written; the exit code is the real
// run's.
TEST_F(ToolChangesTest, DryRunPrintsTheRealRunsLinesAndWritesNothing) {
  const std::string out = dir + "/out.pdf";
  const std::string refuse = "--refuse=PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync";
  const struct {
    std::vector<std::string> args;  // the real run; --dry-run replaces "-o OUT"
    std::string verdict;            // the check line of the result, after "FILE: "
    bool changes;                   // whether it changes anything
  } cases[] = {
      {{"fix", "-o", out, mismatch}, "pass as PDF/A-1b (claimed by pdfaid): 0 errors, 0 warnings", true},
      {{"fix", refuse, "-o", out, mismatch}, "fail as PDF/A-1b (claimed by pdfaid): 1 error, 0 warnings", false},
      {{"sync", "--prefer-info", "-o", out, mismatch}, "", true},
      {{"set", mismatch, "dc:title", "New", "-o", out}, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    fs::remove(out);
    std::vector<std::string> dry = c.args;
    const auto o = std::find(dry.begin(), dry.end(), "-o");
    dry.erase(o, o + 2);
    dry.insert(dry.begin() + 1, "--dry-run");
    const std::set<std::string> before = FilesIn(dir);
    const RunResult trial = RunTool(dry);
    EXPECT_EQ(FilesIn(dir), before);
    const RunResult real = RunTool(c.args);
    ASSERT_TRUE(fs::exists(out)) << real.out << real.err;

    EXPECT_EQ(trial.code, real.code) << trial.out << real.out;
    EXPECT_EQ(ChangeLines(trial.out).empty(), !c.changes) << trial.out;
    EXPECT_EQ(ChangeLines(trial.out), ChangeLines(real.out)) << trial.out << real.out;
    const std::vector<std::string> lines = Lines(trial.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), mismatch + ": dry run, nothing written");
    const std::regex outcome(": (written|unchanged)");
    for (const std::string& line : lines) EXPECT_FALSE(std::regex_search(line, outcome)) << line;
    if (!c.verdict.empty()) {
      ASSERT_GE(lines.size(), 2u);
      EXPECT_EQ(lines[lines.size() - 2], mismatch + ": " + c.verdict);
      EXPECT_EQ(Lines(real.out).back(), out + ": " + c.verdict) << real.out;
    }
  }
  // -o and --dry-run exclude each other.
  EXPECT_EQ(RunTool({"fix", "--dry-run", "-o", out, mismatch}).code, 2);
}

// A result with the input's bytes is not called written: a sync of a
// consistent file, or a fix that may not write, leaves the file (or a byte
// copy) and says why, with the library's note in text and in JSON.
TEST_F(ToolChangesTest, UnchangedResultsSayWhy) {
  const std::string fixed = dir + "/fixed.pdf";
  ASSERT_EQ(RunTool({"fix", "-o", fixed, mismatch}).code, 0);
  std::string packet = PdfA1bPacket("Sample");
  packet.insert(packet.find(" </rdf:RDF>"), "  <a/>\n");
  const std::string foreign = dir + "/foreign.pdf";
  WritePdf(foreign, Pdf("Other title", packet));
  const std::string note = "the packet's structure is not understood, and rewriting it would lose data: nothing was "
                           "written";
  const std::string copy = dir + "/copy.pdf";
  // A fixed file whose one finding, a warning, has no correction.
  std::string tiffPacket = PdfA1bPacket("Sample");
  tiffPacket.insert(tiffPacket.find(" </rdf:RDF>"),
                    "  <rdf:Description rdf:about=\"\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\">"
                    "<tiff:PlanarConfiguration>13</tiff:PlanarConfiguration></rdf:Description>\n");
  const std::string tiff = dir + "/tiff.pdf", uncorrectable = dir + "/uncorrectable.pdf";
  WritePdf(tiff, Pdf("Sample", tiffPacket));
  ASSERT_EQ(RunTool({"fix", "-o", uncorrectable, tiff}).code, 0);
  const std::string nothingCorrected = "no finding could be corrected: nothing was written";
  const struct {
    std::vector<std::string> args;
    std::string input;
    std::string target;
    std::string line;  // the outcome line
    std::string note;  // the JSON note, empty when none
  } cases[] = {
      {{"fix", "-o", copy, fixed}, fixed, copy, copy + ": unchanged copy of " + fixed + " (nothing needed changing)",
       ""},
      {{"fix", "--in-place", fixed}, fixed, fixed, fixed + ": unchanged (nothing needed changing)", ""},
      {{"sync", "-o", copy, fixed}, fixed, copy, copy + ": unchanged copy of " + fixed + " (nothing needed changing)",
       ""},
      {{"sync", "--in-place", fixed}, fixed, fixed, fixed + ": unchanged (nothing needed changing)", ""},
      {{"fix", "--refuse", "PDFA_LOG_MSG_Metadata_UnexpectedNode", "-o", copy, foreign}, foreign, copy,
       copy + ": unchanged copy of " + foreign + " (" + note + ")", note},
      {{"fix", "-o", copy, uncorrectable}, uncorrectable, copy,
       copy + ": unchanged copy of " + uncorrectable + " (" + nothingCorrected + ")", nothingCorrected},
      {{"fix", "--in-place", uncorrectable}, uncorrectable, uncorrectable,
       uncorrectable + ": unchanged (" + nothingCorrected + ")", nothingCorrected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const std::string bytes = ReadFile(c.input);
    const RunResult text = RunTool(c.args);
    EXPECT_LE(text.code, 1) << text.err;
    const std::vector<std::string> lines = Lines(text.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << text.out;
    EXPECT_EQ(text.out.find("written\n"), std::string::npos) << text.out;
    EXPECT_EQ(ReadFile(c.input), bytes);
    EXPECT_EQ(ReadFile(c.target), bytes);

    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, "--json");
    const json result = json::parse(RunTool(args).out);
    EXPECT_EQ(result["written"], false);
    EXPECT_EQ(result["changes"], json::array());
    EXPECT_EQ(result.contains("note") ? result["note"].get<std::string>() : std::string(), c.note);
  }
}

}  // namespace
