// fix and sync over several files and folders: every result at its own
// target, each file's output as a run on that file alone prints it, in input
// order, and nothing written when two files would share a target.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_test_support.h"

namespace fs = std::filesystem;
using namespace tooltest;

namespace {

// The files below `dir` (any depth) by their paths relative to it.
std::set<std::string> FilesBelow(const std::string& dir) {
  std::set<std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) files.insert(fs::path(it->path()).lexically_relative(dir).string());
  return files;
}

// `text` with every XMP date-time replaced, so that runs a second apart
// print the same.
std::string WithoutTimes(const std::string& text) {
  static const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d(:\d\d(\.\d+)?)?(Z|[+-]\d\d:\d\d)?)");
  return std::regex_replace(text, time, "TIME");
}

class ToolBatch : public ::testing::Test {
 protected:
  // A folder tree of inputs at three depths (one needing no fix, one
  // whose extension is in capitals, a file that is not a PDF) and a file
  // outside it.
  void SetUp() override {
    dir = WorkDir();
    pristine = dir + "/pristine";
    fs::create_directories(pristine + "/tree/sub/deeper");
    fs::create_directories(pristine + "/loose");
    WritePdf(pristine + "/tree/a.pdf", Pdf("Other title", PdfA1bPacket("Sample")));
    WritePdf(pristine + "/tree/sub/b.PDF", Pdf("Sample", PdfA1bPacket("Sample")));
    WritePdf(pristine + "/tree/sub/deeper/c.pdf", Pdf("Third", PdfA1bPacket("Sample")));
    WritePdf(pristine + "/loose/d.pdf", Pdf("Fourth", PdfA1bPacket("Sample")));
    WriteFile(pristine + "/tree/notes.txt", "not a PDF");
    Reset();
  }

  // The inputs as SetUp made them, at dir/in, and no output folder.
  void Reset() {
    fs::remove_all(in());
    fs::remove_all(out());
    fs::copy(pristine, in(), fs::copy_options::recursive);
  }

  std::string in() const { return dir + "/in"; }
  std::string out() const { return dir + "/out"; }

  std::string dir, pristine;
};

TEST_F(ToolBatch, EachFileIsWrittenAndReportedAsARunOnItAlone) {
  // The batch's inputs (below in()) and, per file found, its path below the
  // input argument it came from.
  const std::vector<std::string> arguments{"tree", "loose/d.pdf", "missing.pdf"};
  const std::vector<std::pair<std::string, std::string>> files{{"tree/a.pdf", "a.pdf"},
                                                               {"tree/sub/b.PDF", "sub/b.PDF"},
                                                               {"tree/sub/deeper/c.pdf", "sub/deeper/c.pdf"},
                                                               {"loose/d.pdf", "d.pdf"},
                                                               {"missing.pdf", "missing.pdf"}};
  const struct {
    std::vector<std::string> command;
    bool inPlace;
  } rows[] = {
      {{"fix"}, false},
      {{"sync"}, false},
      {{"fix", "--json"}, false},
      {{"fix"}, true},
      {{"sync"}, true},
  };
  for (const auto& row : rows) {
    std::string label;
    for (const std::string& a : row.command) label += a + " ";
    label += row.inPlace ? "--in-place" : "--output-dir";
    SCOPED_TRACE(label);

    // What a run on each file alone prints, to the target the batch gives
    // it (the folders made beforehand, since -o makes none).
    Reset();
    std::string expectedOut, expectedErr;
    int expectedCode = 0;
    std::vector<RunResult> ones;
    for (const auto& [file, relative] : files) {
      std::vector<std::string> args = row.command;
      const std::string target = out() + "/" + relative;
      if (row.inPlace) {
        args.push_back("--in-place");
      } else {
        fs::create_directories(fs::path(target).parent_path());
        args.insert(args.end(), {"-o", target});
      }
      args.push_back(in() + "/" + file);
      RunResult one = RunTool(args);
      expectedOut += one.out;
      expectedErr += one.err;
      expectedCode = std::max(expectedCode, one.code);
      ones.push_back(one);
    }
    EXPECT_EQ(expectedCode, 3);  // the missing file
    // The batch ends with its summary.
    expectedOut += BatchSummaryOf(ones, row.command.back() == "--json");

    Reset();
    std::vector<std::string> args = row.command;
    if (row.inPlace)
      args.push_back("--in-place");
    else
      args.insert(args.end(), {"--output-dir", out()});
    for (const std::string& a : arguments) args.push_back(in() + "/" + a);
    RunResult batch = RunTool(args);
    EXPECT_EQ(batch.code, expectedCode);
    EXPECT_EQ(WithoutTimes(batch.out), WithoutTimes(expectedOut));
    EXPECT_EQ(batch.err, expectedErr);

    std::set<std::string> written;
    for (const auto& [file, relative] : files) {
      if (file == "missing.pdf") continue;
      const std::string target = row.inPlace ? in() + "/" + file : out() + "/" + relative;
      SCOPED_TRACE(target);
      written.insert(relative);
      EXPECT_EQ(QpdfCheck(target), 0);
      EXPECT_EQ(RunTool({"check", target}).code, 0);
      if (!row.inPlace) {
        EXPECT_EQ(ReadFile(in() + "/" + file), ReadFile(pristine + "/" + file)) << "the input changed";
      }
    }
    if (row.inPlace) {
      EXPECT_FALSE(fs::exists(out()));
      EXPECT_NE(ReadFile(in() + "/tree/a.pdf"), ReadFile(pristine + "/tree/a.pdf"));
    } else {
      EXPECT_EQ(FilesBelow(out()), written);
    }
  }
}

TEST_F(ToolBatch, JobsPrintWhatOneJobPrints) {
  // More files than jobs, so that workers take several each; a missing file
  // and one that is not a PDF among them.
  std::vector<std::string> inputs;
  for (int i = 0; i < 8; ++i) {
    const std::string file = in() + "/many/f" + std::to_string(i) + ".pdf";
    fs::create_directories(fs::path(file).parent_path());
    WritePdf(file, Pdf(i % 3 ? "Other" : "Same", PdfA1bPacket("Same")));
    inputs.push_back(file);
  }
  WriteFile(in() + "/many/f8.pdf", "not a PDF");
  inputs.insert(inputs.begin() + 3, in() + "/missing.pdf");
  inputs.push_back(in() + "/many/f8.pdf");
  const std::vector<std::vector<std::string>> commands{
      {"fix", "--output-dir", out()}, {"fix", "--json", "--output-dir", out()}, {"sync", "--output-dir", out()}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0] + " " + command[1]);
    RunResult results[2];
    std::set<std::string> written[2];
    const char* jobs[2] = {"1", "3"};
    for (int k = 0; k < 2; ++k) {
      fs::remove_all(out());
      std::vector<std::string> args = command;
      args.insert(args.end(), {"--jobs", jobs[k]});
      args.insert(args.end(), inputs.begin(), inputs.end());
      results[k] = RunTool(args);
      written[k] = FilesBelow(out());
    }
    EXPECT_EQ(results[0].code, 3);
    EXPECT_EQ(results[1].code, results[0].code);
    EXPECT_EQ(WithoutTimes(results[1].out), WithoutTimes(results[0].out));
    EXPECT_EQ(results[1].err, results[0].err);
    EXPECT_EQ(written[1], written[0]);
    EXPECT_EQ(written[0].size(), 8u);
  }
}

// --dry-run on several files and folders writes nothing for any of them and
// prints, per file in input order, what a dry run on it alone prints; a
// file named twice is not a collision, since no target is written.
TEST_F(ToolBatch, DryRunOnSeveralFilesWritesNothing) {
  const std::vector<std::string> files{"tree/a.pdf", "tree/sub/b.PDF", "tree/sub/deeper/c.pdf", "loose/d.pdf",
                                       "loose/../loose/d.pdf"};
  const std::vector<std::vector<std::string>> commands{{"fix"}, {"sync"}, {"fix", "--json"}, {"sync", "--json"}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command.size() > 1 ? command[0] + " " + command[1] : command[0]);
    std::string expectedOut, expectedErr;
    int expectedCode = 0;
    std::vector<RunResult> ones;
    for (const std::string& file : files) {
      std::vector<std::string> args = command;
      args.insert(args.end(), {"--dry-run", in() + "/" + file});
      RunResult one = RunTool(args);
      expectedOut += one.out;
      expectedErr += one.err;
      expectedCode = std::max(expectedCode, one.code);
      ones.push_back(one);
    }
    expectedOut += BatchSummaryOf(ones, command.back() == "--json");
    EXPECT_NE(expectedOut.find("dry"), std::string::npos) << expectedOut;
    for (const char* jobs : {"1", "3"}) {
      SCOPED_TRACE(jobs);
      const std::set<std::string> before = FilesBelow(in());
      std::vector<std::string> args = command;
      args.insert(args.end(), {"--dry-run", "--jobs", jobs, in() + "/tree", in() + "/loose/d.pdf",
                               in() + "/loose/../loose/d.pdf"});
      RunResult batch = RunTool(args);
      EXPECT_EQ(batch.code, expectedCode) << batch.err;
      EXPECT_EQ(WithoutTimes(batch.out), WithoutTimes(expectedOut));
      EXPECT_EQ(batch.err, expectedErr);
      EXPECT_EQ(FilesBelow(in()), before);
      for (const std::string& file : before)
        EXPECT_EQ(ReadFile(in() + "/" + file), ReadFile(pristine + "/" + file)) << file;
    }
  }
}

TEST_F(ToolBatch, TargetsTwoFilesWouldShareAreRefusedBeforeAnythingIsWritten) {
  // in()/tree/sub gets an a.pdf of its own, so that the results of
  // tree/a.pdf and tree/sub/a.pdf would meet in one folder.
  fs::copy_file(in() + "/tree/a.pdf", in() + "/tree/sub/a.pdf");
  fs::create_symlink(in() + "/loose/d.pdf", in() + "/link.pdf");
  fs::create_directories(in() + "/p/q");
  fs::copy_file(in() + "/loose/d.pdf", in() + "/p/q/d.pdf");
  const std::string tree = in() + "/tree", sub = in() + "/tree/sub", d = in() + "/loose/d.pdf";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } rows[] = {
      {{"fix", "--output-dir", out(), tree + "/a.pdf", sub + "/a.pdf"},
       out() + "/a.pdf: error: the results of " + tree + "/a.pdf and " + sub + "/a.pdf would both be written here\n"},
      // One file, once by its name and once found in its folder.
      {{"sync", "--in-place", "--jobs", "2", tree, sub + "/b.PDF"},
       sub + "/b.PDF: error: the results of " + sub + "/b.PDF and " + sub + "/b.PDF would both be written here\n"},
      {{"fix", "--in-place", d, in() + "/link.pdf", in() + "/loose/../loose/d.pdf"},
       in() + "/link.pdf: error: the results of " + d + " and " + in() + "/link.pdf would both be written here\n" +
           in() + "/loose/../loose/d.pdf: error: the results of " + d + " and " + in() +
           "/loose/../loose/d.pdf would both be written here\n"},
      // The result of loose/d.pdf would change the input p/q/d.pdf before
      // it is read (whose own result goes to p/q/q/d.pdf).
      {{"fix", "--output-dir", in() + "/p/q", d, in() + "/p"},
       in() + "/p/q/d.pdf: error: the result of " + d + " would be written over the input " + in() + "/p/q/d.pdf\n"},
  };
  for (const auto& row : rows) {
    std::string label;
    for (const std::string& a : row.args) label += a + " ";
    SCOPED_TRACE(label);
    const std::set<std::string> before = FilesBelow(in());
    RunResult r = RunTool(row.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, row.err + "pdfxmp: nothing written\n");
    EXPECT_FALSE(fs::exists(out()));
    EXPECT_FALSE(fs::exists(in() + "/p/q/q"));
    EXPECT_EQ(FilesBelow(in()), before);
    for (const std::string& file : before) {
      if (fs::exists(pristine + "/" + file)) {
        EXPECT_EQ(ReadFile(in() + "/" + file), ReadFile(pristine + "/" + file)) << file;
      }
    }
  }
}

}  // namespace
