// The tool's batches: what each exit code means, where the files come from
// (lists, walks), the summary that ends a batch, and the options that keep
// findings out of the output.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tool_test_support.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using namespace tooltest;

namespace {

class ToolInputs : public SamplePdfs {};

TEST_F(ToolInputs, EachExitCodeMeansOneThing) {
  const std::string out = dir + "/out.pdf", missing = dir + "/missing.pdf";
  // PDF/A-1 wants Info Author equal to a one-item dc:creator: with Info
  // preferred, an Author that names neither creator is not written over them.
  const std::string creators = dir + "/creators.pdf";
  std::string packet = PdfA1bPacket("Sample");
  packet.insert(packet.find("</dc:title>") + 11,
                "\n   <dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>");
  PdfFixture fixture = Pdf("Sample", packet);
  fixture.infoStrings = {{"Author", "Carol"}};
  WritePdf(creators, fixture);
  // show prints what there is, also of a packet that is no XML.
  const std::string broken = dir + "/broken.pdf";
  WritePdf(broken, Pdf("Sample", "<not xml"));
  const struct {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"check", good}, 0},
      {{"check", mismatch}, 1},
      {{"check", "--bogus", good}, 2},
      {{"check", missing}, 3},
      {{"check", good, mismatch, missing}, 3},
      {{"check", "--json", missing, good}, 3},
      {{"fix", "-o", out, mismatch}, 0},
      {{"fix", "-o", out, missing}, 3},
      {{"fix", "-o", mismatch, mismatch}, 2},
      {{"fix", "--refuse", "PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync", "-o", out, mismatch}, 1},
      {{"fix", "-o", dir + "/no/such/folder/out.pdf", mismatch}, 3},
      {{"sync", "--dry-run", mismatch}, 0},
      {{"sync", "--prefer-info", "--dry-run", creators}, 1},
      {{"sync", "--bogus", "--dry-run", good}, 2},
      {{"sync", "--dry-run", missing}, 3},
      {{"show", good}, 0},
      {{"show", broken}, 0},
      {{"show", good, mismatch}, 2},
      {{"show", missing}, 3},
      {{"get", good, "dc:title"}, 0},
      {{"get", good, "dc:rights"}, 1},
      {{"get", broken, "dc:title"}, 1},
      {{"get", good, "title"}, 2},
      {{"get", missing, "dc:title"}, 3},
      {{"set", good, "dc:title", "New", "-o", out}, 0},
      {{"set", good, "pdfaid:part", "7", "-o", out}, 2},
      {{"set", missing, "dc:title", "New", "-o", out}, 3},
      {{"set", good, "dc:title", "New", "-o", dir + "/no/such/folder/out.pdf"}, 3},
      {{"chek", good}, 2},
      {{"list-messages"}, 0},
      {{"list-messages", "--bogus"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    RunResult r = RunTool(c.args);
    EXPECT_EQ(r.code, c.code) << r.out << r.err;
  }
}

// A list of names: one a line (a CRLF list too, empty lines skipped), or
// NUL-separated, from a file or standard input; they come after the named
// files.
TEST_F(ToolInputs, FilesFromAListInAFileOrOnStandardInput) {
  const std::string spaced = dir + "/with space.pdf";
  fs::copy_file(good, spaced);
  const std::string list = dir + "/list";
  const struct {
    std::vector<std::string> args;
    std::string listText;
    bool onStdin;
  } cases[] = {
      {{"check", "--files-from", list}, spaced + "\n" + mismatch + "\n", false},
      {{"check", "--files-from", list}, spaced + "\r\n\r\n" + mismatch, false},
      {{"check", "--null", "--files-from", list}, spaced + '\0' + mismatch + '\0', false},
      {{"check", "--files-from", "-"}, spaced + "\n" + mismatch + "\n", true},
      {{"check", "--files-from", "-", "--null"}, spaced + '\0' + mismatch, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.args) + (c.onStdin ? "(stdin)" : ""));
    if (!c.onStdin) WriteFile(list, c.listText);
    RunResult r = c.onStdin ? RunToolWithInput(c.args, c.listText) : RunTool(c.args);
    EXPECT_EQ(r.code, 1) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], spaced + ": pass as PDF/A-1b (claimed by pdfaid): 0 errors, 0 warnings");
    EXPECT_EQ(lines[2], mismatch + ": fail as PDF/A-1b (claimed by pdfaid): 1 error, 0 warnings");
    EXPECT_EQ(lines[3], "2 files: 1 pass, 1 fail, 0 unreadable");
  }
  // Named files first, then the list's.
  WriteFile(list, mismatch + "\n");
  RunResult both = RunTool({"check", "--json", good, "--files-from", list});
  ASSERT_EQ(Lines(both.out).size(), 3u) << both.out;
  EXPECT_EQ(json::parse(Lines(both.out)[0])["file"], good);
  EXPECT_EQ(json::parse(Lines(both.out)[1])["file"], mismatch);
  // A list that cannot be read is a usage error; nothing is checked.
  RunResult unreadable = RunTool({"check", "--files-from", dir + "/no-list", good});
  EXPECT_EQ(unreadable.code, 2);
  EXPECT_EQ(unreadable.out, "");
  EXPECT_EQ(unreadable.err.rfind("pdfxmp: cannot read the list " + dir + "/no-list: ", 0), 0u) << unreadable.err;
}

// A walk follows links to folders once each (a loop ends), and reports a
// dangling link and a walk that found no PDF as one line each, counted as
// unreadable; an empty folder inside a walk that found files is nothing to
// report.
TEST_F(ToolInputs, AWalkFollowsFolderLinksOnceAndReportsDanglingLinksAndEmptyWalks) {
  const std::string tree = dir + "/tree";
  fs::create_directories(tree + "/sub");
  fs::create_directories(tree + "/elsewhere");
  fs::create_directories(dir + "/outside");
  fs::copy_file(good, tree + "/a.pdf");
  fs::copy_file(mismatch, tree + "/sub/b.pdf");
  fs::copy_file(good, dir + "/outside/c.pdf");
  fs::create_symlink("..", tree + "/sub/loop");              // back to tree
  fs::create_symlink("../outside", tree + "/linked");        // a folder outside, through a link
  fs::create_symlink("gone.pdf", tree + "/dangling.pdf");    // points nowhere
  RunResult r = RunTool({"check", tree});
  EXPECT_EQ(r.code, 3) << r.out << r.err;
  EXPECT_EQ(r.err, tree + "/dangling.pdf: error: dangling link to gone.pdf\n");
  std::vector<std::string> verdicts;
  for (const std::string& line : Lines(r.out))
    if (line.find(": pass as ") != std::string::npos || line.find(": fail as ") != std::string::npos)
      verdicts.push_back(line.substr(0, line.find(": ")));
  EXPECT_EQ(verdicts, (std::vector<std::string>{tree + "/a.pdf", tree + "/linked/c.pdf", tree + "/sub/b.pdf"}));
  EXPECT_EQ(Lines(r.out).back(), "4 files: 2 pass, 1 fail, 1 unreadable");

  // An empty folder named itself.
  fs::create_directories(dir + "/empty");
  RunResult empty = RunTool({"check", dir + "/empty"});
  EXPECT_EQ(empty.code, 3);
  EXPECT_EQ(empty.err, dir + "/empty: error: the folder holds no *.pdf file\n");

}

// A folder that cannot be read is one error line, and the walk goes on (not
// as root, who reads it anyway).
TEST_F(ToolInputs, AFolderThatCannotBeReadIsReported) {
  const std::string tree = dir + "/tree";
  fs::create_directories(tree + "/sub");
  fs::copy_file(good, tree + "/a.pdf");
  fs::copy_file(mismatch, tree + "/sub/b.pdf");
  const std::string locked = tree + "/locked";
  fs::create_directories(locked);
  fs::copy_file(good, locked + "/d.pdf");
  fs::permissions(locked, fs::perms::none);
  if (access(locked.c_str(), R_OK) == 0) {
    fs::permissions(locked, fs::perms::owner_all);
    GTEST_SKIP() << "permissions do not keep this user out of a folder";
  }
  RunResult denied = RunTool({"check", tree});
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(denied.code, 3);
  EXPECT_NE(denied.err.find(locked + ": error: cannot read the folder: Permission denied\n"), std::string::npos)
      << denied.err;
  EXPECT_EQ(Lines(denied.out).back(), "3 files: 1 pass, 1 fail, 1 unreadable");
}

// Named, any file is taken; a walk takes *.pdf, and with --all-files every
// file that starts with the PDF header.
TEST_F(ToolInputs, FileNamesAndTheAllFilesWalk) {
  const std::string tree = dir + "/tree";
  fs::create_directories(tree);
  fs::copy_file(good, tree + "/scan.bin");
  fs::copy_file(mismatch, tree + "/m.pdf");
  WriteFile(tree + "/notes.txt", "not a PDF");
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> files;  // the files checked, in order
  } cases[] = {
      {{"check", "--json", tree}, {tree + "/m.pdf"}},
      {{"check", "--json", "--all-files", tree}, {tree + "/m.pdf", tree + "/scan.bin"}},
      {{"check", "--json", tree + "/scan.bin", tree + "/notes.txt"}, {tree + "/scan.bin", tree + "/notes.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    RunResult r = RunTool(c.args);
    std::vector<std::string> files;
    for (const std::string& line : Lines(r.out)) {
      const json record = json::parse(line);
      if (record.contains("file")) files.push_back(record["file"]);
    }
    EXPECT_EQ(files, c.files) << r.out;
  }
}

// A batch ends with its summary: a line, or a last JSON record counting the
// files per message id; every record has a verdict, the version of the
// records and of the tool. One file has no summary.
TEST_F(ToolInputs, ABatchEndsWithItsSummary) {
  const std::string missing = dir + "/missing.pdf", out = dir + "/out";
  const std::string summary = R"({"summary":{"files":4,"pass":1,"fail":2,"unreadable":1,"messages":)"
                              R"({"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync":2}},"version":1,"tool":")" +
                              std::string(PDFXMP_VERSION) + "\"}";
  const struct {
    std::vector<std::string> args;
    std::string last;  // the last line of standard output
  } cases[] = {
      {{"check", good, mismatch, missing, mismatch}, "4 files: 1 pass, 2 fail, 1 unreadable"},
      {{"check", "--jobs", "3", good, mismatch, missing, mismatch}, "4 files: 1 pass, 2 fail, 1 unreadable"},
      {{"check", "--json", good, mismatch, missing, mismatch}, summary},
      {{"sync", "--dry-run", good, mismatch, missing}, "3 files: 2 pass, 0 fail, 1 unreadable"},
      {{"fix", "--output-dir", out, good, mismatch}, "2 files: 2 pass, 0 fail, 0 unreadable"},
      {{"check", "--quiet", good, mismatch, missing, mismatch}, "4 files: 1 pass, 2 fail, 1 unreadable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    RunResult r = RunTool(c.args);
    ASSERT_FALSE(Lines(r.out).empty()) << r.err;
    EXPECT_EQ(Lines(r.out).back(), c.last);
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"check", "--json", good, mismatch, missing},
        {"fix", "--json", "--dry-run", mismatch, missing}, {"sync", "--json", "--dry-run", mismatch, missing}}) {
    SCOPED_TRACE(Joined(args));
    const std::vector<std::string> lines = Lines(RunTool(args).out);
    ASSERT_EQ(lines.size(), args.size() - (args[0] == "check" ? 1 : 2));
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      const json record = json::parse(lines[i]);
      EXPECT_EQ(record["verdict"], record.contains("error") ? "error" : record["verdict"]) << lines[i];
      EXPECT_TRUE(record["verdict"] == "pass" || record["verdict"] == "fail" || record["verdict"] == "error");
      EXPECT_EQ(record["version"], 1);
      EXPECT_EQ(record["tool"], PDFXMP_VERSION);
    }
    EXPECT_TRUE(json::parse(lines.back()).contains("summary")) << lines.back();
  }
  // The error record of set keeps its own form.
  const RunResult set = RunTool({"set", "--json", missing, "dc:title", "T", "-o", dir + "/set.pdf"});
  EXPECT_EQ(json::parse(set.out), json::parse(R"({"file":")" + missing + R"(","error":"no such file"})"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"check", mismatch}, {"check", "--json", mismatch}, {"fix", "--dry-run", mismatch}}) {
    SCOPED_TRACE(Joined(args));
    EXPECT_EQ(RunTool(args).out.find("summary"), std::string::npos);
    EXPECT_EQ(RunTool(args).out.find(" files: "), std::string::npos);
  }
}

// --ignore (message or check ids), --min-severity and --quiet: what is left
// out is neither printed nor counted for the verdict and the exit code.
TEST_F(ToolInputs, IgnoredFindingsAreNeitherPrintedNorCounted) {
  const std::string unpadded = dir + "/unpadded.pdf";
  std::string packet = PdfA1bPacket("Sample");
  const size_t end = packet.find("<?xpacket end");
  const size_t padding = packet.find_last_not_of(" \n", end - 1) + 1;
  packet.erase(padding, end - padding);
  WritePdf(unpadded, Pdf("Other title", packet));  // one error and one warning
  const std::string sync = "[V_MetaDocInfoSync/PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync]";
  const std::string pad = "[V_MetaXMPPacketStructure/PDFA_LOG_MSG_Metadata_NoOrIncorrectPad]";
  const struct {
    std::vector<std::string> options;
    int code;
    std::vector<std::string> shown;  // the identifiers of the printed findings
    std::string verdict;             // the end of the verdict line
  } cases[] = {
      {{}, 1, {pad, sync}, "fail as PDF/A-1b (claimed by pdfaid): 1 error, 1 warning"},
      {{"--ignore", "PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync"}, 0, {pad},
       "pass as PDF/A-1b (claimed by pdfaid): 0 errors, 1 warning"},
      {{"--ignore", "V_MetaDocInfoSync,V_MetaXMPPacketStructure"}, 0, {},
       "pass as PDF/A-1b (claimed by pdfaid): 0 errors, 0 warnings"},
      {{"--ignore", "V_MetaXMPPacketStructure", "--ignore", "PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync"},
       0, {}, "pass as PDF/A-1b (claimed by pdfaid): 0 errors, 0 warnings"},
      {{"--min-severity", "2"}, 1, {sync}, "fail as PDF/A-1b (claimed by pdfaid): 1 error, 0 warnings"},
      {{"--min-severity", "1"}, 1, {pad, sync}, "fail as PDF/A-1b (claimed by pdfaid): 1 error, 1 warning"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.options));
    std::vector<std::string> args{"check"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(unpadded);
    RunResult r = RunTool(args);
    EXPECT_EQ(r.code, c.code);
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), c.shown.size() + 1) << r.out;
    for (size_t i = 0; i < c.shown.size(); ++i)
      EXPECT_EQ(lines[i].substr(lines[i].size() - c.shown[i].size()), c.shown[i]) << lines[i];
    EXPECT_EQ(lines.back(), unpadded + ": " + c.verdict);
  }
  // Ignored findings are not counted in the summary either.
  RunResult ignored = RunTool({"check", "--json", "--ignore", "V_MetaDocInfoSync", unpadded, mismatch});
  EXPECT_EQ(ignored.code, 0);
  EXPECT_EQ(json::parse(Lines(ignored.out).back())["summary"]["messages"],
            json::parse(R"({"PDFA_LOG_MSG_Metadata_NoOrIncorrectPad":1})"));
  // --quiet prints the files that do not pass, and the summary.
  RunResult quiet = RunTool({"check", "--quiet", good, mismatch, dir + "/missing.pdf"});
  EXPECT_EQ(quiet.code, 3);
  const std::vector<std::string> lines = Lines(quiet.out);
  ASSERT_EQ(lines.size(), 3u) << quiet.out;
  EXPECT_EQ(lines[0].rfind(mismatch + ": error: ", 0), 0u);
  EXPECT_EQ(lines[1].rfind(mismatch + ": fail as ", 0), 0u);
  EXPECT_EQ(lines[2], "3 files: 1 pass, 1 fail, 1 unreadable");
  EXPECT_EQ(quiet.err, dir + "/missing.pdf: error: no such file\n");
  EXPECT_EQ(RunTool({"check", "--quiet", good}).out, "");
}

// --refuse takes a check id for every message of that check.
TEST_F(ToolInputs, RefuseTakesACheckId) {
  for (const std::string& id : {"V_MetaDocInfoSync", "PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync"}) {
    SCOPED_TRACE(id);
    RunResult r = RunTool({"fix", "--refuse", id, "--dry-run", mismatch});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_EQ(r.out.find(": fixed: "), std::string::npos) << r.out;
  }
  EXPECT_EQ(RunTool({"fix", "--refuse", "V_MetaXMPPacketStructure", "--dry-run", mismatch}).code, 0);
}

// list-messages: every message id, each text with its level.
TEST(ToolListMessages, EveryMessageIdWithItsLevelAndText) {
  RunResult r = RunTool({"list-messages"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = Lines(r.out);
  const struct {
    std::string line;
  } expected[] = {
      {"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync: error: Info entry {1} is \"{info}\", but {2} is "
       "\"{xmp}\"; PDF/A-1 requires them to be equivalent (with info,xmp)"},
      {"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync: warning: Info entry {1} is \"{info}\", but {2} is not "
       "set; they should be equivalent (with info,!xmp)"},
      {"PDFA_LOG_MSG_Metadata_NoLanguageQuialifier: error or warning: A language alternative has more than one "
       "x-default item (argument 1 is xml:lang)"},
  };
  for (const auto& e : expected) EXPECT_NE(std::find(lines.begin(), lines.end(), e.line), lines.end()) << e.line;
  // Every id of the library, in alphabetical order, each with a level.
  std::vector<std::string> ids;
  for (const std::string& line : lines) {
    const std::string id = line.substr(0, line.find(": "));
    const std::string rest = line.substr(id.size());
    EXPECT_TRUE(rest.rfind(": error: ", 0) == 0 || rest.rfind(": warning: ", 0) == 0 ||
                rest.rfind(": error or warning: ", 0) == 0)
        << line;
    if (ids.empty() || ids.back() != id) ids.push_back(id);
  }
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  for (const char* id : {"PDFA_LOG_MSG_Metadata_Array_Type", "PDFA_LOG_MSG_ProhibitedValue", "PDFA_LOG_MSG_WrongReference"})
    EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
}

TEST(ToolCommandLine, EverySubcommandPrintsTheVersion) {
  for (const char* command : {"check", "fix", "sync", "show", "get", "set", "list-messages"}) {
    SCOPED_TRACE(command);
    RunResult r = RunTool({command, "--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "pdfxmp " PDFXMP_VERSION "\n");
  }
}

}  // namespace
