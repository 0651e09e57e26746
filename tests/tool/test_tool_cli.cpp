// The pdfxmp program run as a user runs it: exit codes, whole outputs, the
// files it writes.
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tool_test_support.h"

namespace fs = std::filesystem;
// Ordered, so that the order of the fields is seen.
using json = nlohmann::ordered_json;
using namespace tooltest;

namespace {

// Gives the names of the object's fields in the order the tool printed them, since ordered_json
// keeps the parse order. Comparing the result with a vector therefore fails for a moved field as
// well as for a missing or extra one.
std::vector<std::string> Keys(const json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Tests that need sample files use this fixture for dir, good and mismatch. The tests below rely
// on good passing the check (exit 0) and on mismatch failing it (exit 1) with exactly one finding,
// that its Info and XMP values differ.
class ToolTest : public SamplePdfs {};

}  // namespace

// Every case must stop at the command line: exit code 2, nothing on standard output, and the
// reason at the start of standard error. The test creates none of the files it names, so a usage
// error has to win over a file that cannot be read, which would give 3.
TEST(ToolCommandLine, UsageErrorsExitTwoWithAMessage) {
  // The message is searched for as a part of the first error line. Short entries such as "output"
  // or "--jobs" pin down which option is at fault and leave the wording free, while the longer
  // ones fix the wording too.
  const struct {
    std::vector<std::string> args;
    std::string message;  // part of the first line on standard error
  } cases[] = {
      {{}, "A subcommand is required"},
      {{"frobnicate"}, "pdfxmp: unknown subcommand frobnicate (one of check, fix, sync, show, get, set, list-messages)"},
      {{"chek", "x.pdf"}, "pdfxmp: unknown subcommand chek"},
      {{"check"}, "FILE (or --files-from LIST) is required"},
      {{"check", "--null", "x.pdf"}, "--null: applies to the --files-from LIST"},
      {{"check", "--min-severity", "3", "x.pdf"}, "--min-severity"},
      {{"check", "--ignore", "NoSuchId", "x.pdf"}, "--ignore: unknown message or check id 'NoSuchId'"},
      {{"check", "--flavour", "4z", "x.pdf"}, "unknown flavour '4z'"},
      {{"check", "--jobs", "0", "x.pdf"}, "--jobs"},
      {{"check", "--bogus", "x.pdf"}, "--bogus"},
      {{"fix", "x.pdf"}, "output"},
      {{"fix", "--refuse", "PDFA_LOG_MSG_Metadata_HasFilter,NoSuchId", "-o", "y.pdf", "x.pdf"},
       "--refuse: unknown message or check id 'NoSuchId'"},
      {{"fix", "-o", "y.pdf", "--in-place", "x.pdf"}, "output"},
      {{"sync", "x.pdf"}, "output"},
      // -o is the one output file of one input file.
      {{"fix", "-o", "y.pdf", "a.pdf", "b.pdf"}, "--output: names the one output file of one input file"},
      {{"sync", "-o", "y.pdf", "."}, "--output: names the one output file of one input file"},
      {{"fix", "a.pdf", "b.pdf"}, "output"},
      {{"fix", "--output-dir", "d", "--in-place", "x.pdf"}, "output"},
      {{"sync", "--output-dir", "d", "-o", "y.pdf", "x.pdf"}, "output"},
      {{"fix", "--dry-run", "--output-dir", "d", "a.pdf", "b.pdf"}, "output"},
      {{"sync", "--dry-run", "--in-place", "a.pdf", "b.pdf"}, "output"},
      {{"fix", "--jobs", "0", "--in-place", "x.pdf"}, "--jobs"},
      {{"set", "x.pdf", "dc:title", "T", "-o", "y.pdf", "--output-dir", "d"}, "not expected: d --output-dir"},
      {{"set", "x.pdf", "dc:title", "T"}, "output"},
      {{"get", "x.pdf"}, "NAME is required"},
      {{"show", "a.pdf", "b.pdf"}, "The following argument was not expected: b.pdf"},
  };
  for (const auto& c : cases) {
    // The arguments joined with spaces name the failing case in the report, as the loop runs all
    // cases inside one test.
    std::string label;
    for (const std::string& a : c.args) label += a + " ";
    SCOPED_TRACE(label);
    RunResult r = RunTool(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    // Needed before the [0] below, which must not index an empty vector. A failing ASSERT leaves
    // the whole test, so the cases after it do not run.
    ASSERT_FALSE(Lines(r.err).empty());
    EXPECT_NE(Lines(r.err)[0].find(c.message), std::string::npos) << r.err;
  }
}

TEST(ToolCommandLine, HelpAndVersionExitZero) {
  RunResult version = RunTool({"--version"});
  EXPECT_EQ(version.code, 0);
  // Adjacent string literals are joined by the compiler, so PDFXMP_VERSION has to be defined as a
  // quoted literal and not as a bare number. The comparison is of the whole output, line break
  // included.
  EXPECT_EQ(version.out, "pdfxmp " PDFXMP_VERSION "\n");

  RunResult help = RunTool({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* word : {"check", "fix", "sync", "show", "get", "set", "Exit codes: 0"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;

  // Each subcommand's help says what its exit codes mean for it, and how
  // standard input and output are named.
  const std::string stdinHelp = "-: the PDF on standard input, at most 256 MiB";
  const std::string stdoutHelp = "-: to standard output";
  // Each string must occur somewhere in the help of its command. Some hold a line break, such as
  // "3 a file could not be\nread or written", so the place where the help text wraps is part of
  // what is expected: rewording a sentence or changing the width can break these entries.
  const struct {
    const char* command;
    std::vector<std::string> options;
  } commands[] = {
      {"check", {"--flavour", "--json", "--jobs", "--password", "FILE", "3 a file could not be read", stdinHelp}},
      {"fix",
       {"--flavour", "--refuse", "--prefer-info", "--output", "--output-dir", "--in-place", "--dry-run", "--jobs",
        "FILE", "0 the check of every result", "3 a file could not be\nread or written", stdinHelp, stdoutHelp}},
      {"sync",
       {"--prefer-info", "--output", "--output-dir", "--in-place", "--dry-run", "--jobs", "FILE",
        "1 a severity-2 finding of the\nreconciliation remains", "2 usage error (also: two results would share a target)",
        stdinHelp, stdoutHelp}},
      {"show", {"--json", "FILE", "Exit codes: 0 printed, 2 usage error, 3 the file could not be read.", stdinHelp}},
      {"get", {"FILE", "NAME", "1 the property is not set", stdinHelp}},
      {"set",
       {"FILE", "NAME", "VALUE", "--output", "--in-place", "2 usage error or a value that is refused", stdinHelp,
        stdoutHelp}},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.command);
    RunResult r = RunTool({c.command, "--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    for (const std::string& option : c.options) EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
}

// The codes rank as 0 pass, 1 findings, 3 unreadable. In the last case the missing file stands
// between a failing and a passing one, so a tool that returned the code of the first file (1) or
// of the last file (0) would not give the expected 3.
TEST_F(ToolTest, CheckExitCodeIsTheWorstOfTheFiles) {
  const struct {
    std::vector<std::string> files;
    int code;
  } cases[] = {
      {{good}, 0},
      {{mismatch}, 1},
      {{good, mismatch}, 1},
      {{mismatch, dir + "/missing.pdf", good}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files.size());
    std::vector<std::string> args{"check"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    EXPECT_EQ(RunTool(args).code, c.code);
  }
}

TEST_F(ToolTest, CheckPrintsFindingsLikeACompiler) {
  RunResult r = RunTool({"check", mismatch});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_GE(lines.size(), 2u);
  // compare(0, n, text) == 0 serves as a "starts with" test here and in the tests below. A line
  // shorter than the prefix compares unequal instead of throwing, and the streamed line shows what
  // was printed.
  const std::string prefix = mismatch + ": error: ";
  EXPECT_EQ(lines[0].compare(0, prefix.size(), prefix), 0) << lines[0];
  EXPECT_NE(lines[0].find("[V_MetaDocInfoSync/PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync]"),
            std::string::npos)
      << lines[0];
  // The 16 is the length of ": fail as PDF/A-", and ": pass as PDF/A-" below is equally long. The
  // flavour that follows the dash is left open. The verdict is the last line for a file, after its
  // findings.
  EXPECT_EQ(lines.back().compare(0, mismatch.size() + 16, mismatch + ": fail as PDF/A-"), 0) << lines.back();

  RunResult clean = RunTool({"check", good});
  EXPECT_EQ(clean.code, 0);
  EXPECT_EQ(Lines(clean.out).back().compare(0, good.size() + 16, good + ": pass as PDF/A-"), 0) << clean.out;
}

TEST_F(ToolTest, CheckJsonIsOneObjectPerFile) {
  // The three files cover the three outcomes: pass, fail and unreadable. With --json the
  // unreadable file is reported in its own record on standard output, so standard error has to
  // stay empty although the exit code is 3.
  RunResult r = RunTool({"check", "--json", good, mismatch, dir + "/missing.pdf"});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines = Lines(r.out);
  // Three records, one for each file in the order of the arguments, and a fourth line with the
  // summary.
  ASSERT_EQ(lines.size(), 4u);
  const std::vector<std::string> reportKeys{"file",     "flavour", "flavourReason", "flavourReasonCode", "claim", "findings",
                                            "verdict", "version", "tool"};
  // Every finding begins with the same keys; the named fields that apply follow.
  const std::vector<std::string> findingKeys{"severity", "level", "check", "message", "arguments", "text", "fixed",
                                             "fixable"};
  const std::set<std::string> namedKeys{"clause",   "property",  "field",     "qualifier", "found", "expected",
                                        "canonical", "infoValue", "xmpValue", "location"};
  json first = json::parse(lines[0]), second = json::parse(lines[1]), third = json::parse(lines[2]);
  EXPECT_EQ(Keys(first), reportKeys);
  EXPECT_EQ(first["file"], good);
  EXPECT_EQ(first["verdict"], "pass");
  EXPECT_EQ(Keys(second), reportKeys);
  EXPECT_EQ(second["file"], mismatch);
  EXPECT_EQ(second["verdict"], "fail");
  ASSERT_FALSE(second["findings"].empty());
  for (const json& finding : second["findings"]) {
    std::vector<std::string> keys = Keys(finding);
    // Must hold before the next line, which forms keys.begin() + 8 and would run past the end of a
    // shorter list.
    ASSERT_GE(keys.size(), findingKeys.size());
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + findingKeys.size()), findingKeys);
    // The keys after the first eight depend on the finding, so each is checked for membership in
    // the set and not for its place. The one exception is "location", which every finding must
    // have and which must come last.
    for (size_t i = findingKeys.size(); i < keys.size(); ++i) EXPECT_EQ(namedKeys.count(keys[i]), 1u) << keys[i];
    EXPECT_EQ(keys.back(), "location");
  }
  // ordered_json compares objects member by member in sequence, so this also fixes the order of
  // the fields in an error record. The directory is pasted into the JSON text unescaped, which
  // works as long as its path holds no quote or backslash.
  EXPECT_EQ(third, json::parse(R"({"file":")" + dir +
                               R"(/missing.pdf","error":"no such file","verdict":"error","version":1,"tool":")" +
                               PDFXMP_VERSION + R"("})"));
  // The counts follow from the arguments: one pass, one fail and one unreadable make three files.
  // The messages map counts findings by message id, and the single entry of 1 is the one finding
  // of the mismatching sample.
  EXPECT_EQ(json::parse(lines[3])["summary"],
            json::parse(R"({"files":3,"pass":1,"fail":1,"unreadable":1,)"
                        R"("messages":{"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync":1}})"));
}

// Each record says why its flavour was taken as a code, and each finding
// its level as a word beside the severity.
TEST_F(ToolTest, JsonGivesTheFlavourReasonCodeAndTheLevelOfEachFinding) {
  // A packet without its PDF/A claim. The text to cut must match the output of PdfA1bPacket to the
  // space: if that layout changes, find returns npos and erase throws std::out_of_range, so the
  // test fails instead of going on with an unaltered packet.
  std::string unclaimed = PdfA1bPacket("Sample");
  const std::string claim = "   <pdfaid:part>1</pdfaid:part>\n   <pdfaid:conformance>B</pdfaid:conformance>\n";
  unclaimed.erase(unclaimed.find(claim), claim.size());
  const std::string noClaim = dir + "/no-claim.pdf", nopad = dir + "/no-padding.pdf";
  WritePdf(noClaim, Pdf("Sample", unclaimed));
  // This file is wrong in two ways on purpose: 2000 spaces of its padding are removed, and its XMP
  // title "Other" differs from the Info title "Sample". One check thus yields a warning and an
  // error, which shows that the level belongs to the finding and not to the file.
  std::string unpadded = PdfA1bPacket("Other");
  unpadded.erase(unpadded.find(std::string(2000, ' ')), 2000);
  WritePdf(nopad, Pdf("Sample", unpadded));
  // Each row reaches one reason code: "claimed" from the packet, "requested" from --flavour,
  // "no-claim" without either, "claim-asked" from fix --claim and "sync-rules" from sync. The fix
  // and sync rows use --dry-run, so they need no output option. An empty list of levels means that
  // no finding may be reported.
  const struct {
    std::vector<std::string> args;
    const char* code;
    std::vector<std::pair<std::string, std::string>> levels;  // message, level of each finding
  } cases[] = {
      {{"check", "--json", good}, "claimed", {}},
      {{"check", "--json", "--flavour", "2b", good}, "requested",
       {{"PDFA_LOG_MSG_Metadata_IncorrectValue", "error"}}},
      {{"check", "--json", noClaim}, "no-claim", {}},
      {{"check", "--json", nopad}, "claimed",
       {{"PDFA_LOG_MSG_Metadata_NoOrIncorrectPad", "warning"},
        {"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync", "error"}}},
      {{"fix", "--json", "--dry-run", "--claim", "2b", noClaim}, "claim-asked", {}},
      {{"sync", "--json", "--dry-run", mismatch}, "sync-rules",
       {{"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync", "error"}}},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += a + " ";
    SCOPED_TRACE(label);
    RunResult r = RunTool(c.args);
    std::vector<std::string> lines = Lines(r.out);
    // For a single input there is no summary line after the record, unlike the runs over several
    // files above.
    ASSERT_EQ(lines.size(), 1u) << r.out << r.err;
    json record = json::parse(lines[0]);
    EXPECT_EQ(record["flavourReasonCode"], c.code);
    std::vector<std::pair<std::string, std::string>> levels;
    // The JSON values convert to std::string here, and a value that is not a string makes the
    // conversion throw. The pairs are compared as a list, so the findings must also come in the
    // order given in the table.
    for (const json& f : record["findings"]) levels.emplace_back(f["message"], f["level"]);
    EXPECT_EQ(levels, c.levels);
  }
}

// get --json and show --json give each value in its structure; show gives
// the value get gives, whatever shape the packet writes it in.
TEST_F(ToolTest, GetAndShowGiveValuesInTheirStructure) {
  const std::string dcNs = "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";
  const std::string mmNs = "xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\" "
                           "xmlns:stEvt=\"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#\"";
  // Wraps the descriptions in the smallest packet the tool reads. It carries no PDF/A claim and no
  // padding, which get and show do not ask for, so these packets are not meant for a passing
  // check.
  auto packet = [](const std::string& body) {
    return "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" + body +
           "</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
  };
  // The value column is JSON text, not a C++ string: the bare title is "Plain" with its quotes.
  // For two languages get prints the x-default text alone, while the JSON value maps every
  // language to its text. Structures come out as path=value lines, with items counted from 1, so
  // the second event starts with [2]/.
  const struct {
    const char* label;
    std::string body;  // the descriptions
    const char* name;
    const char* getText;  // what get prints, without the last line break
    const char* value;    // the JSON value of get and show
    bool shown;           // show lists it
  } cases[] = {
      {"array of texts", "<rdf:Description rdf:about=\"\" " + dcNs +
           "><dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator></rdf:Description>",
       "dc:creator", "Ann\nBob", R"(["Ann","Bob"])", true},
      {"two languages", "<rdf:Description rdf:about=\"\" " + dcNs +
           "><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Hello</rdf:li><rdf:li xml:lang=\"de\">Hallo</rdf:li>"
           "</rdf:Alt></dc:title></rdf:Description>",
       "dc:title", "Hello", R"({"x-default":"Hello","de":"Hallo"})", true},
      {"bare title", "<rdf:Description rdf:about=\"\" " + dcNs + "><dc:title>Plain</dc:title></rdf:Description>",
       "dc:title", "Plain", R"("Plain")", true},
      {"array of structures", "<rdf:Description rdf:about=\"\" " + mmNs +
           "><xmpMM:History><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><stEvt:action>created</stEvt:action>"
           "<stEvt:when>2024-01-01</stEvt:when></rdf:li><rdf:li stEvt:action=\"saved\"/></rdf:Seq></xmpMM:History>"
           "</rdf:Description>",
       "xmpMM:History", "[1]/stEvt:action=created\n[1]/stEvt:when=2024-01-01\n[2]/stEvt:action=saved",
       R"([{"stEvt:action":"created","stEvt:when":"2024-01-01"},{"stEvt:action":"saved"}])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Every case writes the same path again, so the expected JSON differs between the cases in
    // name and value only.
    const std::string file = dir + "/values.pdf";
    WritePdf(file, Pdf("", packet(c.body)));
    RunResult text = RunTool({"get", file, c.name});
    EXPECT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(text.out, std::string(c.getText) + "\n");
    RunResult got = RunTool({"get", "--json", file, c.name});
    EXPECT_EQ(got.code, 0) << got.err;
    EXPECT_EQ(json::parse(got.out), json::parse(R"({"file":")" + file + R"(","name":")" + c.name +
                                                R"(","value":)" + c.value + "}"));
    RunResult shown = RunTool({"show", "--json", file});
    EXPECT_EQ(shown.code, 0) << shown.err;
    json xmp = json::parse(shown.out)["xmp"];
    if (c.shown) {
      // If the property is missing, operator[] on this non-const object adds a null, so the
      // comparison fails with a readable message and does not abort the program.
      EXPECT_EQ(xmp[c.name], json::parse(c.value));
      std::string line = std::string("  ") + c.name + ": " + c.getText;
      // show indents the further lines of a value by four spaces, so the expected text is built
      // the same way: "  dc:creator: Ann\nBob" becomes "  dc:creator: Ann\n    Bob". Searching on
      // from at + 1 finds the next line break and never the same one twice.
      for (size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at + 1)) line.insert(at + 1, "    ");
      EXPECT_NE(RunTool({"show", file}).out.find(line + "\n"), std::string::npos) << line;
    } else {
      // An array of structures is left out of the xmp object of show, although get prints it.
      EXPECT_FALSE(xmp.contains(c.name));
    }
  }
}

TEST_F(ToolTest, UnreadableFilesGiveOneErrorEachAndTheBatchGoesOn) {
  std::string bytes = ReadFile(good);
  WriteFile(dir + "/not-a-pdf.pdf", "Hello, this is plain text.\n");
  // The first 40 bytes keep the start of the PDF but lose its end, so the expected message is
  // "damaged" and not "not a PDF".
  WriteFile(dir + "/truncated.pdf", bytes.substr(0, 40));
  // Apart from the password this document is a valid one with matching titles. That is why the
  // check at the end of the test, given the password, can expect exit code 0.
  PdfFixture encrypted = Pdf("Sample", PdfA1bPacket("Sample"));
  encrypted.userPassword = "secret";
  WritePdf(dir + "/encrypted.pdf", encrypted);
  PdfFixture dictionary = Pdf("Sample", "");
  dictionary.metadataIsDictionary = true;
  WritePdf(dir + "/metadata-dictionary.pdf", dictionary);
  PdfFixture badFlate = Pdf("Sample", "");
  badFlate.metadataBadFlate = true;
  WritePdf(dir + "/metadata-bad-flate.pdf", badFlate);
  // The trailer has an /Info entry but no /Root, so there is no way from it to a catalog.
  WriteFile(dir + "/no-catalog.pdf",
            "%PDF-1.4\n1 0 obj\n<< /Title (x) >>\nendobj\ntrailer\n<< /Size 2 /Info 1 0 R >>\n%%EOF\n");
  const struct {
    const char* file;
    const char* message;  // part of the error
  } cases[] = {
      {"not-a-pdf.pdf", "not a PDF"},
      {"truncated.pdf", "damaged"},
      {"encrypted.pdf", "password"},
      {"no-catalog.pdf", "no catalog"},
      {"metadata-dictionary.pdf", "broken /Metadata: the catalog's /Metadata entry is a dictionary, not a stream"},
      {"metadata-bad-flate.pdf", "broken /Metadata: its stream data cannot be decoded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string bad = dir + "/" + c.file;
    // The unreadable file comes first, so the result for the good one proves that the run went on
    // after the error. In text mode the two are separated: the error goes to standard error, the
    // verdict and the summary to standard output.
    RunResult text = RunTool({"check", bad, good});
    EXPECT_EQ(text.code, 3);
    std::vector<std::string> errors = Lines(text.err);
    ASSERT_EQ(errors.size(), 1u) << text.err;
    // The 9 is the length of ": error: ", and the same offset is used further down to cut the bare
    // message out of this line.
    EXPECT_EQ(errors[0].compare(0, bad.size() + 9, bad + ": error: "), 0) << errors[0];
    EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
    ASSERT_EQ(Lines(text.out).size(), 2u) << text.out;
    EXPECT_EQ(Lines(text.out)[0].compare(0, good.size() + 6, good + ": pass"), 0) << text.out;
    EXPECT_EQ(Lines(text.out)[1], "2 files: 1 pass, 0 fail, 1 unreadable");

    RunResult asJson = RunTool({"check", "--json", bad, good});
    EXPECT_EQ(asJson.code, 3);
    EXPECT_EQ(asJson.err, "");
    std::vector<std::string> lines = Lines(asJson.out);
    ASSERT_EQ(lines.size(), 3u);
    // The error field must equal the text-mode message without its "path: error: " prefix, so both
    // forms of output have to give the same wording. The record itself goes to standard output,
    // and standard error stays empty.
    EXPECT_EQ(json::parse(lines[0]), json({{"file", bad},
                                           {"error", errors[0].substr(bad.size() + 9)},
                                           {"verdict", "error"},
                                           {"version", 1},
                                           {"tool", PDFXMP_VERSION}}));
    EXPECT_EQ(json::parse(lines[1])["verdict"], "pass");
  }
  EXPECT_EQ(RunTool({"check", "--password", "secret", dir + "/encrypted.pdf"}).code, 0);
}

// The run without --jobs is the reference, and each parallel run must match it byte for byte on
// both streams. Files finish in any order when several jobs run, so the tool has to hold back
// results until the earlier files have been printed.
TEST_F(ToolTest, JobsKeepTheOutputOfEachFileWholeAndInOrder) {
  std::vector<std::string> args{"check"};
  for (int i = 0; i < 6; ++i) {
    std::string file = dir + "/f" + std::to_string(i) + ".pdf";
    // Odd files get an Info title that differs from the packet and fail, even ones pass.
    // Neighbouring files thus print different text, and swapped or mixed output cannot go
    // unnoticed.
    WritePdf(file, Pdf(i % 2 ? "Other" : "Same", PdfA1bPacket("Same")));
    args.push_back(file);
  }
  args.push_back(dir + "/missing.pdf");
  RunResult serial = RunTool(args);
  for (const char* jobs : {"2", "4", "16"}) {
    SCOPED_TRACE(jobs);
    std::vector<std::string> parallelArgs = args;
    // Inserted at position 1, directly after the subcommand, since --jobs is an option of check.
    // The value 16 is larger than the seven files given, so there are also more jobs than work.
    parallelArgs.insert(parallelArgs.begin() + 1, {"--jobs", jobs});
    RunResult parallel = RunTool(parallelArgs);
    EXPECT_EQ(parallel.code, serial.code);
    EXPECT_EQ(parallel.out, serial.out);
    EXPECT_EQ(parallel.err, serial.err);
  }
  // Fixes the code of the reference run itself: 3 for the missing file. Without this, runs that
  // all failed in the same way, for example with a usage error, would still agree with each other.
  EXPECT_EQ(serial.code, 3);
}

TEST_F(ToolTest, ProgressGoesToATerminalOnlyAndIsClearedAtTheEnd) {
  RunResult several = RunToolWithTerminal({"check", "--json", good, mismatch, good});
  EXPECT_EQ(several.code, 1);
  EXPECT_EQ(Lines(several.out).size(), 4u);  // and the summary
  // Each step begins with a carriage return and the terminal sequence that erases to the end of
  // the line, so it replaces the step before it. The text after the count is left open.
  for (const char* step : {"\r\033[K1/3 files, ", "\r\033[K2/3 files, ", "\r\033[K3/3 files, "})
    EXPECT_NE(several.err.find(step), std::string::npos) << several.err;
  // Keeps size() - 4 below from wrapping around on a short string. The last four characters are
  // the carriage return, the escape character, "[" and "K": the line is erased and nothing is
  // written after it.
  ASSERT_GE(several.err.size(), 4u);
  EXPECT_EQ(several.err.substr(several.err.size() - 4), "\r\033[K");

  // A single file shows no progress even on a terminal, and several files show none without a
  // terminal.
  EXPECT_EQ(RunToolWithTerminal({"check", "--json", good}).err, "");
  EXPECT_EQ(RunTool({"check", "--json", good, mismatch, good}).err, "");
}

// The tree covers three rules: subdirectories are entered, the extension counts in either case
// (b.PDF), and other files are passed over without an error (notes.txt). The file in the
// subdirectory is created first but must be reported second, so the order comes from the paths.
TEST_F(ToolTest, DirectoriesAreWalkedForPdfFilesInPathOrder) {
  fs::create_directories(dir + "/tree/sub");
  fs::copy_file(good, dir + "/tree/sub/b.PDF");
  fs::copy_file(mismatch, dir + "/tree/a.pdf");
  WriteFile(dir + "/tree/notes.txt", "not a PDF");
  RunResult r = RunTool({"check", "--json", dir + "/tree"});
  EXPECT_EQ(r.code, 1);
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 3u);  // and the summary
  EXPECT_EQ(json::parse(lines[0])["file"], dir + "/tree/a.pdf");
  EXPECT_EQ(json::parse(lines[1])["file"], dir + "/tree/sub/b.PDF");
}

TEST_F(ToolTest, OutputNeverOverwritesTheInput) {
  // The four output names all lead to the one input file: its own path, a path with "/./", one
  // that goes up and back down through "..", and a symbolic link. Comparing path strings would
  // catch the first alone, so the tool has to compare the files they lead to.
  fs::create_symlink(mismatch, dir + "/link.pdf");
  const std::string original = ReadFile(mismatch);
  const std::string dirName = fs::path(dir).filename().string();
  const std::vector<std::string> sameFile{mismatch, dir + "/./mismatch.pdf", dir + "/../" + dirName + "/mismatch.pdf",
                                          dir + "/link.pdf"};
  for (const std::string& out : sameFile) {
    // The first list names its type because the loop deduces the element type from it; the bare
    // braces after it could not be deduced. set takes its file before the name and value, so its
    // arguments are in another order.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"fix", "-o", out, mismatch}, {"sync", "-o", out, mismatch},
          {"set", mismatch, "dc:title", "New", "-o", out}}) {
      SCOPED_TRACE(command[0] + " -o " + out);
      RunResult r = RunTool(command);
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, mismatch + ": error: refusing to write over the input file; use --in-place to rewrite it\n");
      // Read again after every run, so the test also catches a tool that reports the refusal but
      // has already touched the input.
      EXPECT_EQ(ReadFile(mismatch), original);
    }
  }
}

TEST_F(ToolTest, FixWritesAFileThatPassesQpdfAndTheCheck) {
  const std::string original = ReadFile(mismatch);
  const std::string out = dir + "/fixed.pdf";
  RunResult r = RunTool({"fix", "-o", out, mismatch});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_GE(lines.size(), 3u);
  // The output changes its subject on the way: the lines for the repairs name the input, while
  // "written" and the closing verdict name the output file, as that verdict comes from checking
  // the result.
  EXPECT_EQ(lines[0].compare(0, mismatch.size() + 9, mismatch + ": fixed: "), 0) << lines[0];
  EXPECT_NE(std::find(lines.begin(), lines.end(), out + ": written"), lines.end()) << r.out;
  EXPECT_EQ(lines.back().compare(0, out.size() + 6, out + ": pass"), 0) << lines.back();
  EXPECT_EQ(ReadFile(mismatch), original);
  // The result is judged twice from outside the fix: qpdf confirms the PDF structure, and a
  // separate check run confirms the metadata, so the tool's own "pass" line is not taken on trust.
  EXPECT_EQ(QpdfCheck(out), 0);
  EXPECT_EQ(RunTool({"check", out}).code, 0);

  const std::string again = dir + "/fixed-again.pdf";
  RunResult asJson = RunTool({"fix", "--json", "-o", again, mismatch});
  EXPECT_EQ(asJson.code, 0);
  json fixedJson = json::parse(asJson.out);
  EXPECT_EQ(Keys(fixedJson), (std::vector<std::string>{"file", "flavour", "flavourReason", "flavourReasonCode", "claim", "findings",
                                                       "verdict", "input", "fixed", "changes", "written", "dryRun",
                                                       "version", "tool"}));
  // In the JSON record of a fix, "file" is the output, because the verdict and the findings
  // describe the result. The source is found under "input".
  EXPECT_EQ(fixedJson["file"], again);
  EXPECT_EQ(fixedJson["input"], mismatch);
  EXPECT_EQ(fixedJson["verdict"], "pass");
  ASSERT_FALSE(fixedJson["fixed"].empty());
  EXPECT_EQ(fixedJson["fixed"][0]["message"], "PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync");
  EXPECT_EQ(fixedJson["fixed"][0]["fixed"], true);
}

// Files up to 64 MiB are read whole and parsed from memory, larger ones by
// qpdf as it needs them: both give the same findings and the same repair.
TEST_F(ToolTest, AFileTooLargeToReadWholeIsCheckedAndFixedAlike) {
  const std::string small = dir + "/filler-small.pdf", large = dir + "/filler-large.pdf";
  PdfFixture fixture = Pdf("Other title", PdfA1bPacket("Sample"));
  // The two files differ in the amount of filler alone, 1 MiB against 64 MiB plus one byte, so
  // each falls on its own side of the limit. The size is asserted below because the test would
  // prove nothing if the large file slipped under it.
  fixture.fillerBytes = 1 << 20;
  WritePdf(small, fixture);
  fixture.fillerBytes = (64 << 20) + 1;
  WritePdf(large, fixture);
  ASSERT_GT(fs::file_size(large), static_cast<uintmax_t>(64 << 20));
  RunResult smallCheck = RunTool({"check", small});
  RunResult largeCheck = RunTool({"check", large});
  EXPECT_EQ(smallCheck.code, 1) << smallCheck.out << smallCheck.err;
  EXPECT_EQ(largeCheck.code, smallCheck.code);
  std::string expected = smallCheck.out;
  // Puts the large file's path in place of the small one, after which both outputs must be equal.
  // The loop ends because the new path does not contain the old one; keep this in mind when
  // renaming the files.
  for (size_t at; (at = expected.find(small)) != std::string::npos;) expected.replace(at, small.size(), large);
  EXPECT_EQ(largeCheck.out, expected);
  RunResult fixed = RunTool({"fix", "--in-place", large});
  EXPECT_EQ(fixed.code, 0) << fixed.out << fixed.err;
  EXPECT_EQ(QpdfCheck(large), 0);
  EXPECT_EQ(RunTool({"check", large}).code, 0);
}

TEST_F(ToolTest, ASignedDocumentIsNotRewritten) {
  // The titles differ so that the fix has a real repair to make. The signature field alone must
  // then stop it, with one error, exit code 3 and no output file.
  PdfFixture fixture = Pdf("Other title", PdfA1bPacket("Sample"));
  fixture.signatureField = true;
  const std::string signedFile = dir + "/signed.pdf", out = dir + "/signed-fixed.pdf";
  WritePdf(signedFile, fixture);
  RunResult r = RunTool({"fix", "-o", out, signedFile});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.out, "");
  std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_EQ(lines[0].compare(0, signedFile.size() + 9, signedFile + ": error: "), 0) << lines[0];
  EXPECT_NE(lines[0].find("signed"), std::string::npos) << lines[0];
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(ToolTest, FixKeepsWhatTheUserRefused) {
  const std::string out = dir + "/refused.pdf";
  RunResult r = RunTool({"fix", "--refuse", "PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync", "-o", out, mismatch});
  // Refusing a repair is not an error: the output is still written and is a sound PDF, but the
  // finding remains in it, so both the fix and the later check give 1.
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_EQ(r.out.find(": fixed: "), std::string::npos) << r.out;
  EXPECT_EQ(QpdfCheck(out), 0);
  EXPECT_EQ(RunTool({"check", out}).code, 1);
}

// A structure of a namespace no schema describes stays, and the note says
// so, unless --allow-removal is given; a simple text of that namespace is
// declared and kept either way.
TEST_F(ToolTest, FixRemovesUndescribedValuesOnlyWhenAllowed) {
  std::string packet = PdfA1bPacket("Sample");
  // Adds one simple text and one structure of the same undescribed namespace, so a single file
  // shows both treatments. The insertion point is the start of the description that holds the
  // PDF/A claim.
  packet.insert(packet.find("  <rdf:Description rdf:about=\"\" xmlns:pdfaid"),
                "  <rdf:Description rdf:about=\"\" xmlns:acme=\"http://acme.example/ns/1.0/\">\n"
                "   <acme:Press>Heidelberg</acme:Press>\n"
                "   <acme:Job rdf:parseType=\"Resource\"><acme:Id>J-17</acme:Id></acme:Job>\n"
                "  </rdf:Description>\n");
  const std::string file = dir + "/undescribed.pdf";
  WritePdf(file, Pdf("Sample", packet));
  const std::string note =
      "note: acme:Job is a structure that no schema of the packet describes: --allow-removal removes it";
  const struct {
    std::vector<std::string> options;
    int code;
    bool noted;
    std::string job;  // get acme:Job on the result
  } rows[] = {
      {{}, 1, true, "acme:Id=J-17\n"},
      {{"--json"}, 1, true, "acme:Id=J-17\n"},
      {{"--allow-removal"}, 0, false, ""},
  };
  for (const auto& row : rows) {
    const std::string out = dir + "/undescribed-fixed.pdf";
    std::vector<std::string> args = {"fix"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.insert(args.end(), {"-o", out, file});
    SCOPED_TRACE(row.options.empty() ? "text" : row.options[0]);
    RunResult r = RunTool(args);
    EXPECT_EQ(r.code, row.code) << r.out << r.err;
    // substr(6) drops the leading "note: ", since the JSON record gives the sentence without it.
    // The row with --allow-removal also searches for the shorter form, which is the stricter test
    // that no note was given. In each row the sentence must be found exactly when the note is
    // expected.
    EXPECT_EQ(r.out.find(row.noted && row.options.empty() ? note : note.substr(6)) != std::string::npos, row.noted)
        << r.out;
    EXPECT_EQ(RunTool({"get", out, "acme:Press"}).out, "Heidelberg\n");
    EXPECT_EQ(RunTool({"get", out, "acme:Job"}).out, row.job);
  }
}

TEST_F(ToolTest, InPlaceRewritesTheInputItself) {
  const std::string copy = dir + "/copy.pdf";
  fs::copy_file(mismatch, copy);
  for (const char* command : {"fix", "sync"}) {
    SCOPED_TRACE(command);
    // Puts the faulty file back before each command. Otherwise sync would get the file that fix
    // has just corrected and would have nothing to do.
    fs::copy_file(mismatch, copy, fs::copy_options::overwrite_existing);
    RunResult r = RunTool({command, "--in-place", copy});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(ReadFile(copy), ReadFile(mismatch));
    EXPECT_EQ(QpdfCheck(copy), 0);
    EXPECT_EQ(RunTool({"check", copy}).code, 0);
  }
}

TEST_F(ToolTest, SetGetAndShowAStandardProperty) {
  const std::string out = dir + "/titled.pdf";
  RunResult set = RunTool({"set", good, "dc:title", "A new title", "-o", out});
  EXPECT_EQ(set.code, 0) << set.err;
  // Setting dc:title also changes the Info Title, so that the two stay equal. The change lines
  // name the input and the last line names the output; the whole text is compared, so no further
  // property may be reported as changed.
  EXPECT_EQ(set.out, good + ": changed: dc:title \"Sample\" -> \"A new title\"\n" + good +
                         ": changed: Info Title \"Sample\" -> \"A new title\"\n" + out + ": written, dc:title set\n");
  EXPECT_EQ(QpdfCheck(out), 0);

  RunResult get = RunTool({"get", out, "dc:title"});
  EXPECT_EQ(get.code, 0);
  EXPECT_EQ(get.out, "A new title\n");
  EXPECT_EQ(RunTool({"get", good, "dc:title"}).out, "Sample\n");

  RunResult show = RunTool({"show", "--json", out});
  EXPECT_EQ(show.code, 0);
  json shown = json::parse(show.out);
  EXPECT_EQ(Keys(shown), (std::vector<std::string>{"file", "info", "xmp", "claim", "packet"}));
  // A title in one language is still shown as a map from language to text, because the packet
  // stores it as language alternatives.
  EXPECT_EQ(shown["xmp"]["dc:title"], json::parse(R"({"x-default":"A new title"})"));
  EXPECT_NE(shown["packet"].get<std::string>().find("A new title"), std::string::npos);

  RunResult text = RunTool({"show", out});
  EXPECT_EQ(text.code, 0);
  EXPECT_EQ(Lines(text.out)[0], "file: " + out);
  EXPECT_NE(text.out.find("\n  dc:title: A new title\n"), std::string::npos) << text.out;
}

TEST_F(ToolTest, GetAndSetReachAnyPropertyByName) {
  std::string packet = PdfA1bPacket("Sample");
  const std::string dcEnd = "</dc:title>\n";
  // Goes in directly after the title's closing tag, inside the same description, where the dc
  // prefix is already declared.
  packet.insert(packet.find(dcEnd) + dcEnd.size(),
                "   <dc:subject><rdf:Bag><rdf:li>pdf</rdf:li><rdf:li>archive</rdf:li></rdf:Bag></dc:subject>\n");
  packet.insert(packet.find("  <rdf:Description rdf:about=\"\" xmlns:pdfaid"),
                "  <rdf:Description rdf:about=\"\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\""
                " xmlns:stEvt=\"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#\">\n"
                "   <xmpMM:History><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><stEvt:action>created</stEvt:action>"
                "<stEvt:when>2024-06-01T12:00:00Z</stEvt:when></rdf:li></rdf:Seq></xmpMM:History>\n"
                "  </rdf:Description>\n");
  const std::string file = dir + "/shapes.pdf";
  WritePdf(file, Pdf("Sample", packet));
  const std::string notQualified = "NAME: 'title' is not a qualified XMP name (prefix:localName, such as dc:title)";

  // Exit code 1 is kept for a property that is merely absent, and 2 for a request that cannot be
  // met. A badly formed name is reported against the argument NAME and without the file. Both
  // refused set calls name never.pdf, which must not exist after the loop.
  const struct {
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string errLine;  // the first line on standard error
  } cases[] = {
      {{"get", file, "dc:title"}, 0, "Sample\n", ""},
      {{"get", file, "dc:subject"}, 0, "pdf\narchive\n", ""},
      {{"get", file, "xmpMM:History"}, 0, "[1]/stEvt:action=created\n[1]/stEvt:when=2024-06-01T12:00:00Z\n", ""},
      {{"get", file, "dc:rights"}, 1, "", file + ": dc:rights is not set"},
      {{"get", file, "title"}, 2, "", notQualified},
      {{"set", file, "title", "x", "-o", dir + "/never.pdf"}, 2, "", notQualified},
      {{"set", file, "xmpMM:History", "created", "-o", dir + "/never.pdf"}, 2, "",
       file + ": error: xmpMM:History holds structured values; setting it as one text would lose them (get shows them "
              "as path=value lines)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[2]);
    RunResult r = RunTool(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(Lines(r.err).empty() ? std::string() : Lines(r.err)[0], c.errLine);
  }
  EXPECT_FALSE(fs::exists(dir + "/never.pdf"));

  const std::string out = dir + "/subjects.pdf";
  // Line breaks in the value separate the items of an array, so this stores three subjects. The
  // report prints each break as a backslash and an n, which keeps the change on one line. The
  // history and the title, read back below, must survive the rewrite.
  RunResult set = RunTool({"set", file, "dc:subject", "one\ntwo\nthree", "-o", out});
  EXPECT_EQ(set.code, 0) << set.err;
  EXPECT_EQ(set.out, file + ": changed: dc:subject \"pdf\\narchive\" -> \"one\\ntwo\\nthree\"\n" + out +
                         ": written, dc:subject set\n");
  EXPECT_EQ(QpdfCheck(out), 0);
  EXPECT_EQ(RunTool({"get", out, "dc:subject"}).out, "one\ntwo\nthree\n");
  EXPECT_EQ(RunTool({"get", out, "xmpMM:History"}).out,
            "[1]/stEvt:action=created\n[1]/stEvt:when=2024-06-01T12:00:00Z\n");
  EXPECT_EQ(RunTool({"get", out, "dc:title"}).out, "Sample\n");
}

// `set` prints "set" only for a value the written file holds as given;
// anything else is refused with the reason and nothing is written.
TEST_F(ToolTest, SetReportsOnlyWhatTheFileHolds) {
  std::string packet2b = PdfA1bPacket("Sample");
  // The 15 is the length of "<pdfaid:part>1<". The result claims PDF/A-2, which the table needs
  // because some values refused under part 1 are accepted under part 2.
  packet2b.replace(packet2b.find("<pdfaid:part>1<"), 15, "<pdfaid:part>2<");
  const std::string a2b = dir + "/a2b.pdf";
  WritePdf(a2b, Pdf("Sample", packet2b));
  const std::string notHeld = ": error: xmpMM:History was not stored as given: the packet would not hold it (its value "
                              "type is seq ResourceEvent)";
  const std::string rating = ": error: xmp:Rating is not defined for PDF/A-1: it is neither predefined for that part "
                             "nor declared by an extension schema of the packet (--force sets it anyway)";

  // Some rows belong together. Two creators are refused for part 1 and joined as "Alice, Bob" in
  // Info for part 2; xmp:Rating needs --force for part 1 alone. Dates work in both notations:
  // D:20240601123456+02'00' is stored in XMP as 2024-06-01T12:34:56+02:00. The literal "a\x01" "b"
  // is split because \x takes all hex digits that follow, so "\x01b" would be one character.
  const struct {
    std::string file;
    std::vector<std::string> flags;
    std::string name;
    std::string value;
    int code;
    std::string message;  // after "OUT: " when written, after "FILE" when refused
    std::string got;      // what get prints afterwards (the input's value when refused)
    std::string infoKey;
    std::string info;     // that Info entry afterwards, empty when absent
  } cases[] = {
      {good, {}, "pdfaid:part", "7", 2, ": error: pdfaid:part was not stored as given: the packet would hold \"1\"",
       "1\n", "Title", "Sample"},
      {good, {}, "pdfaid:conformance", "Q", 2,
       ": error: pdfaid:conformance was not stored as given: the packet would hold \"B\"", "B\n", "Title", "Sample"},
      {a2b, {}, "dc:creator", "Alice\nBob", 0, ": written, dc:creator set", "Alice\nBob\n", "Author", "Alice, Bob"},
      {good, {}, "dc:creator", "Alice\nBob", 2,
       ": error: PDF/A-1 requires Info Author to equal a dc:creator of one item; give the names on one line", "",
       "Author", ""},
      {good, {}, "dc:creator", "Alice", 0, ": written, dc:creator set", "Alice\n", "Author", "Alice"},
      {good, {}, "xmp:CreateDate", "D:20240601123456+02'00'", 0, ": written, xmp:CreateDate set",
       "2024-06-01T12:34:56+02:00\n", "CreationDate", "D:20240601123456+02'00'"},
      {good, {}, "xmp:ModifyDate", "2024-06-01T12:34:56-05:00", 0, ": written, xmp:ModifyDate set",
       "2024-06-01T12:34:56-05:00\n", "ModDate", "D:20240601123456-05'00'"},
      {good, {}, "xmpMM:History", "x", 2, notHeld, "", "Title", "Sample"},
      {good, {}, "dc:title", "a\x01" "b", 2,
       ": error: the value for dc:title holds U+0001, a character XML cannot hold", "Sample\n", "Title", "Sample"},
      {good, {}, "dc:rights", "a\x1F", 2, ": error: the value for dc:rights holds U+001F, a character XML cannot hold",
       "", "Title", "Sample"},
      {good, {}, "xmp:Rating", "3", 2, rating, "", "Title", "Sample"},
      {good, {"--force"}, "xmp:Rating", "3", 0, ": written, xmp:Rating set", "3\n", "Title", "Sample"},
      {a2b, {}, "xmp:Rating", "3", 0, ": written, xmp:Rating set", "3\n", "Title", "Sample"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " = " + c.value);
    // Each case gets its own output name, so the test for existence below cannot be met by a file
    // from an earlier case.
    const std::string out = dir + "/set" + std::to_string(++n) + ".pdf";
    std::vector<std::string> args = {"set", c.file, c.name, c.value, "-o", out};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const RunResult r = RunTool(args);
    EXPECT_EQ(r.code, c.code) << r.out << r.err;
    // Written, the change lines come before the outcome.
    const std::string shown = c.code == 0 && !r.out.empty() ? Lines(r.out).back() + "\n" : r.err;
    // A written result names the output file on the last line of standard output; a refusal names
    // the input and is all that standard error holds.
    EXPECT_EQ(shown, (c.code == 0 ? out : c.file) + c.message + "\n");
    EXPECT_EQ(fs::exists(out), c.code == 0);
    // Where nothing was written, the input is read instead, and the expected columns then give its
    // unchanged values.
    const std::string after = c.code == 0 ? out : c.file;
    EXPECT_EQ(RunTool({"get", after, c.name}).out, c.got);
    const json info = json::parse(RunTool({"show", "--json", after}).out)["info"];
    // contains comes first because operator[] on a const object requires the key to exist. An
    // absent entry counts as an empty string, which is how the table writes it.
    EXPECT_EQ(info.contains(c.infoKey) ? info[c.infoKey].get<std::string>() : std::string(), c.info);
  }
  // Refused in place, the file keeps its bytes.
  const std::string copy = dir + "/in-place.pdf";
  fs::copy_file(good, copy);
  const std::string before = ReadFile(copy);
  EXPECT_EQ(RunTool({"set", copy, "pdfaid:part", "7", "--in-place"}).code, 2);
  EXPECT_EQ(ReadFile(copy), before);
}

// A fix that has nothing to change says so: the output is a byte copy of
// the input and is not reported as written; in place, the file is left as
// it was.
TEST_F(ToolTest, AFixThatChangesNothingSaysSo) {
  const std::string first = dir + "/first.pdf";
  // This first pass may still change something in the sample. Its output is what the tool itself
  // considers finished, so the second fix really has nothing left to do.
  ASSERT_EQ(RunTool({"fix", "-o", first, good}).code, 0);
  const std::string second = dir + "/second.pdf";
  const RunResult copy = RunTool({"fix", "-o", second, first});
  EXPECT_EQ(copy.code, 0) << copy.out << copy.err;
  EXPECT_EQ(Lines(copy.out).front(), second + ": unchanged copy of " + first + " (nothing needed changing)")
      << copy.out;
  // The word must not appear anywhere in the output, so the usual "written" line has to be
  // replaced by the "unchanged copy" line and not added to it.
  EXPECT_EQ(copy.out.find("written"), std::string::npos) << copy.out;
  EXPECT_EQ(ReadFile(second), ReadFile(first));
  const std::string before = ReadFile(second);
  const RunResult inPlace = RunTool({"fix", "--in-place", second});
  EXPECT_EQ(inPlace.code, 0) << inPlace.out << inPlace.err;
  EXPECT_EQ(Lines(inPlace.out).front(), second + ": unchanged (nothing needed changing)") << inPlace.out;
  EXPECT_EQ(ReadFile(second), before);
}

// `pdf` (as WritePdf writes it) with an incremental update appended that
// gives it a new Info dictionary holding `info` (entries without << >>).
std::string WithInfoUpdate(const std::string& pdf, const std::string& info) {
  // Searches from the end, so the newest trailer and startxref are used. If a part is missing the
  // PDF comes back without an update, and the callers then fail because the note about merged
  // revisions does not appear.
  const size_t trailer = pdf.rfind("trailer");
  const size_t size = pdf.find("/Size ", trailer);
  const size_t root = pdf.find("/Root ", trailer);
  const size_t startxref = pdf.rfind("startxref");
  if (trailer == std::string::npos || size == std::string::npos || root == std::string::npos ||
      startxref == std::string::npos || pdf.find(" R", root) == std::string::npos)
    return pdf;
  // /Size is one more than the highest object number, so it is the first free number. With /Size 6
  // the new dictionary becomes object 6 and the new trailer says /Size 7.
  const int number = std::stoi(pdf.substr(size + 6));
  // Copies the whole entry with its closing " R". If /Root starts at 100 and " R" at 109, the
  // length is 109 + 2 - 100 = 11, which is "/Root 1 0 R".
  const std::string rootRef = pdf.substr(root, pdf.find(" R", root) + 2 - root);
  // Skips the nine letters of "startxref"; stoul passes over the line break before the number.
  // This offset of the old cross-reference table becomes /Prev, through which a reader still finds
  // all the unchanged objects.
  const std::string prev = std::to_string(std::stoul(pdf.substr(startxref + 9)));
  std::string text = pdf;
  char entry[32];
  // Must run before the object is appended, while text.size() is still the offset at which the
  // object will start. A cross-reference entry is exactly 20 bytes long, hence the ten digits and
  // the space before the line break.
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", text.size());
  text += std::to_string(number) + " 0 obj\n<< " + info + " >>\nendobj\n";
  const size_t xref = text.size();
  return text + "xref\n0 1\n0000000000 65535 f \n" + std::to_string(number) + " 1\n" + entry + "trailer\n<< " +
         rootRef + " /Info " + std::to_string(number) + " 0 R /Size " + std::to_string(number + 1) + " /Prev " + prev +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// A linearized input is written linearized, or, when qpdf cannot linearize
// it again, without linearization and the fix says so. An input with
// incremental updates is written as one revision holding the newest values,
// and the fix says so. The notes come in text and in JSON; an ordinary input
// gives none.
TEST_F(ToolTest, FixKeepsLinearizationAndSaysWhenRevisionsAreMerged) {
  PdfFixture fixture = Pdf("Other title", PdfA1bPacket("Sample"));
  // A page is needed here because qpdf refuses to linearize a document without one, which is the
  // very case the pageless file below is made for.
  fixture.page = true;
  const std::string plain = dir + "/plain.pdf", linearized = dir + "/linearized.pdf", updated = dir + "/updated.pdf",
                    pageless = dir + "/pageless.pdf";
  WritePdf(plain, fixture);
  ASSERT_EQ(RunProgram(PDFXMP_QPDF_PROGRAM, {"--linearize", plain, linearized}).code, 0);
  WritePdf(updated, Pdf("Sample", PdfA1bPacket("Sample")));
  // The first revision has matching titles and the update makes them differ, so there is something
  // to fix in the newest revision alone. The Subject exists only in the update and later shows
  // that its values were kept.
  WriteFile(updated, WithInfoUpdate(ReadFile(updated), "/Title (Other title) /Subject (Newest)"));
  // The page tree loses its page, the file its length: still linearized.
  std::string bytes = ReadFile(linearized);
  const size_t kids = bytes.find("/Kids [");
  ASSERT_NE(kids, std::string::npos);
  const size_t kidsEnd = bytes.find(']', kids);
  // Overwrites the page references with the same number of spaces; the 7 is the length of "/Kids
  // [". Because no byte moves, the cross-reference offsets and the file length recorded for
  // linearization stay correct.
  bytes.replace(kids + 7, kidsEnd - kids - 7, std::string(kidsEnd - kids - 7, ' '));
  WriteFile(pageless, bytes);
  const std::string merged = "the file's 2 revisions (1 incremental update) were merged into one: the newest values "
                             "are kept, the earlier revisions are not";
  const std::string unlinearized = "the file is linearized, but qpdf cannot linearize it again (no pages found while "
                                   "calculating linearization data): it was written without linearization";
  const struct {
    std::string in;
    bool linearized;
    std::string note;
  } rows[] = {{plain, false, ""}, {linearized, true, ""}, {updated, false, merged}, {pageless, false, unlinearized}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.in);
    const std::string out = row.in + ".fixed.pdf";
    const RunResult text = RunTool({"fix", "-o", out, row.in});
    EXPECT_EQ(text.code, 0) << text.out << text.err;
    EXPECT_NE(text.out.find(out + ": written\n"), std::string::npos) << text.out;
    const std::vector<std::string> lines = Lines(text.out);
    // Looks for the whole line, so the note must appear exactly once and name the input. For a row
    // without a note the next check is the telling one: no line may hold ": note:" at all.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), row.in + ": note: " + row.note), row.note.empty() ? 0 : 1)
        << text.out;
    EXPECT_EQ(text.out.find(": note:") != std::string::npos, !row.note.empty()) << text.out;
    const RunResult linearization = RunProgram(PDFXMP_QPDF_PROGRAM, {"--check-linearization", out});
    // qpdf's one-line answer counts as "linearized", and any other output as not. The result is
    // compared with the column of the row, so an ordinary file must not become linearized either.
    EXPECT_EQ(linearization.out == out + ": no linearization errors\n", row.linearized) << linearization.out;
    EXPECT_EQ(QpdfCheck(out), 0);
    if (row.in == updated) {
      EXPECT_NE(RunTool({"show", out}).out.find("Newest"), std::string::npos);
    }

    const RunResult asJson = RunTool({"fix", "--json", "-o", out, row.in});
    EXPECT_EQ(asJson.code, 0) << asJson.out << asJson.err;
    const json fixed = json::parse(asJson.out);
    // The note field is left out, not left empty, when there is nothing to say.
    EXPECT_EQ(fixed.contains("note"), !row.note.empty()) << asJson.out;
    if (!row.note.empty()) {
      EXPECT_EQ(fixed["note"], row.note);
    }
  }
}

// sync and set write one revision too, and say so before the file written.
TEST_F(ToolTest, SyncAndSetSayWhenRevisionsAreMerged) {
  const std::string updated = dir + "/updated.pdf", out = dir + "/out.pdf";
  WritePdf(updated, Pdf("Sample", PdfA1bPacket("Sample")));
  WriteFile(updated, WithInfoUpdate(ReadFile(updated), "/Title (Other title)"));
  const std::string note = updated + ": note: the file's 2 revisions (1 incremental update) were merged into one: "
                                     "the newest values are kept, the earlier revisions are not";
  // Both rows write the same output path, the second over the result of the first, while the input
  // with its two revisions stays as it is.
  const struct {
    std::vector<std::string> args;
    std::string written;
  } rows[] = {{{"sync", "-o", out, updated}, out + ": written"},
              {{"set", updated, "dc:title", "New", "-o", out}, out + ": written, dc:title set"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args[0]);
    const RunResult r = RunTool(row.args);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 2u) << r.out;
    // The note has to be the line directly before the outcome, so it is counted from the end; the
    // number of change lines before it differs between the commands.
    EXPECT_EQ(lines[lines.size() - 2], note) << r.out;
    EXPECT_EQ(lines.back(), row.written) << r.out;
  }
}

// Comments and processing instructions inside rdf:RDF are ignored: the
// Info/XMP comparison runs, show lists the properties, and fix corrects
// the difference and keeps the comments.
TEST_F(ToolTest, CommentsInsideThePacketAreIgnored) {
  std::string packet = PdfA1bPacket("Sample");
  const std::string idDesc = "  <rdf:Description rdf:about=\"\" xmlns:pdfaid";
  // Replacing zero characters inserts the text, here a comment and a processing instruction
  // between two descriptions inside rdf:RDF.
  packet.replace(packet.find(idDesc), 0, "  <!-- identification -->\n  <?pi data?>\n");
  const std::string file = dir + "/commented.pdf";
  WritePdf(file, Pdf("Other title", packet));

  const RunResult check = RunTool({"check", file});
  EXPECT_EQ(check.code, 1) << check.out;
  EXPECT_NE(check.out.find("PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync"), std::string::npos) << check.out;
  // A parser that took the comment for content would report a structure error, so the absence of
  // that message matters as much as the presence of the title finding above.
  EXPECT_EQ(check.out.find("WrongStructure"), std::string::npos) << check.out;

  const RunResult show = RunTool({"show", file});
  EXPECT_NE(show.out.find("XMP:\n  dc:title: Sample\n"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("PDF/A claim: 1b\n"), std::string::npos) << show.out;

  const std::string out = dir + "/commented-fixed.pdf";
  const RunResult fix = RunTool({"fix", "-o", out, file});
  EXPECT_EQ(fix.code, 0) << fix.out << fix.err;
  EXPECT_NE(fix.out.find(out + ": written\n"), std::string::npos) << fix.out;
  // The difference is settled in favour of the packet: the XMP title stays "Sample" and the Info
  // title "Other title" gives way.
  EXPECT_EQ(RunTool({"get", out, "dc:title"}).out, "Sample\n");
  // show prints the packet itself as well, which is where the kept comment can be seen.
  EXPECT_NE(RunTool({"show", out}).out.find("<!-- identification -->"), std::string::npos);
}
