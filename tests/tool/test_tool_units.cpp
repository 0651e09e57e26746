// The tool's worker pool and output formatting, called directly.
#include <signal.h>

#include <set>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdfxmp/tools/pdfxmp/Output.h"
#include "pdfxmp/tools/pdfxmp/Workers.h"

using namespace pdfxmp;
using namespace pdfxmp::tool;

namespace {

// Builds the finding the output tests share. Its `text` holds a line break: the one-line text
// forms must turn it into a blank, while the JSON form must keep it as an escaped \n.
Finding MakeFinding(int severity, bool fixed) {
  Finding f;
  f.severity = severity;
  f.check = "V_MetaDocInfoSync";
  f.message = "PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync";
  f.arguments = {"Title"};
  f.text = "Info Title and\nXMP dc:title differ";
  f.fixed = fixed;
  return f;
}

// One call of the emit callback: the index RunInOrder passed and a copy of the result. The
// position in the vector gives the order of the calls, so position and `index` can be compared.
struct Emitted {
  size_t index;
  FileResult result;
};

// Records each emit call in the order it comes. The callback appends to a local vector by
// reference, so the calls have to happen in this process and before RunInOrder returns; an append
// made inside a worker process would never show up here.
std::vector<Emitted> RunAll(size_t count, int jobs, const std::function<FileResult(size_t)>& work) {
  std::vector<Emitted> emitted;
  RunInOrder(count, jobs, work, [&](size_t i, const FileResult& r) { emitted.push_back({i, r}); });
  return emitted;
}

}  // namespace

TEST(ToolOutput, FindingLinesAreOneLineEachWithIdentifiers) {
  // Severity 2 prints as "error" and 1 as "warning". FixedLine prints "fixed" in that place,
  // though the finding passed to it has severity 2.
  EXPECT_EQ(FindingLine("a.pdf", MakeFinding(2, false)),
            "a.pdf: error: Info Title and XMP dc:title differ "
            "[V_MetaDocInfoSync/PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync]\n");
  EXPECT_EQ(FindingLine("a.pdf", MakeFinding(1, false)),
            "a.pdf: warning: Info Title and XMP dc:title differ "
            "[V_MetaDocInfoSync/PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync]\n");
  EXPECT_EQ(FixedLine("a.pdf", MakeFinding(2, true)),
            "a.pdf: fixed: Info Title and XMP dc:title differ "
            "[V_MetaDocInfoSync/PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync]\n");
  // Each break character becomes one blank of its own, so "\r\n" leaves two blanks between the
  // words.
  EXPECT_EQ(ErrorLine("a.pdf", "cannot\r\nopen"), "a.pdf: error: cannot  open\n");
}

// Compares the whole record as one string, so the order of the keys is checked along with their
// values. A field added to the record changes this expectation too.
TEST(ToolOutput, ReportJsonHasEveryFieldInOrder) {
  Report report;
  report.flavour = "1b";
  report.flavourReason = "claimed";
  report.flavourReasonCode = "claimed";
  report.claim = "1B";
  report.findings = {MakeFinding(2, false), MakeFinding(1, true)};
  // A reference into the vector: it stays valid as long as nothing is added to `findings` after
  // this line.
  Finding& named = report.findings[0];
  named.fixable = true;
  named.clause = "6.7.3";
  named.property = "dc:title";
  named.infoValue = "Info";
  // Set but empty, and so still printed as "xmpValue":"". The second finding never sets the field
  // and its record has no such key, which keeps "empty" and "not set" apart.
  named.xmpValue = "";
  named.location.holder = "catalog";
  named.location.object = 7;
  named.location.line = 3;
  named.location.description = 1;
  EXPECT_EQ(JsonLine(ReportJson("a.pdf", report)),
            R"({"file":"a.pdf","flavour":"1b","flavourReason":"claimed","flavourReasonCode":"claimed","claim":"1B","findings":[)"
            R"({"severity":2,"level":"error","check":"V_MetaDocInfoSync","message":"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync",)"
            R"("arguments":["Title"],"text":"Info Title and\nXMP dc:title differ","fixed":false,"fixable":true,"clause":"6.7.3",)"
            R"("property":"dc:title","infoValue":"Info","xmpValue":"",)"
            R"("location":{"holder":"catalog","object":7,"generation":0,"line":3,"description":1}},)"
            R"({"severity":1,"level":"warning","check":"V_MetaDocInfoSync","message":"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync",)"
            R"("arguments":["Title"],"text":"Info Title and\nXMP dc:title differ","fixed":true,"fixable":false,"location":{}}],"verdict":"fail"})" "\n");
  // Of the two findings, one has severity 2 and is not fixed, and that is the one counted. The
  // other has severity 1 and is marked fixed.
  EXPECT_EQ(RemainingErrors(report), 1);
}

TEST(ToolOutput, JsonReplacesTextThatIsNotUtf8) {
  // The byte FF can't occur in UTF-8. It becomes U+FFFD (EF BF BD) in "file" and %FF in "fileRaw",
  // which follows the record's own fields.
  EXPECT_EQ(JsonLine(ErrorJson("bad\xff.pdf", "x")),
            "{\"file\":\"bad\xEF\xBF\xBD.pdf\",\"error\":\"x\",\"fileRaw\":\"bad%FF.pdf\"}\n");
}

// A name that is not UTF-8 keeps its bytes, percent-encoded, beside the
// replaced one; a UTF-8 name has no second field.
TEST(ToolOutput, JsonKeepsTheBytesOfNamesThatAreNotUtf8) {
  // The first name contains a percent sign but is valid UTF-8, so it gets no raw field. In the
  // second one the blank and the percent sign are encoded as well (%20, %25), so decoding the raw
  // form gives back exactly the bytes of the name.
  const struct {
    std::string name;
    const char* raw;  // nullptr: no fileRaw
  } cases[] = {
      {"caf\xC3\xA9 50%.pdf", nullptr},
      {"caf\xE9 50%.pdf", "caf%E9%2050%25.pdf"},
      {"a\xC3.pdf", "a%C3.pdf"},              // a sequence cut short
      {"a\xC0\xAF.pdf", "a%C0%AF.pdf"},      // an overlong form
      {"a\xED\xA0\x80.pdf", "a%ED%A0%80.pdf"},  // a surrogate
      {"end\xE2\x82", "end%E2%82"},          // cut short at the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json record;
    // Two keys carry the same name, to show that each gets a raw companion named after itself:
    // "fileRaw" and "inputRaw".
    record["file"] = c.name;
    record["input"] = c.name;
    const Json line = Json::parse(JsonLine(record));
    EXPECT_EQ(line.contains("fileRaw"), c.raw != nullptr);
    if (c.raw) {
      EXPECT_EQ(line["fileRaw"], c.raw);
      EXPECT_EQ(line["inputRaw"], c.raw);
    } else {
      EXPECT_EQ(line["file"], c.name);
    }
  }
}

// Each kind of change on one line, its values quoted with quotes,
// backslashes and line breaks escaped, the reason in parentheses.
TEST(ToolOutput, ChangeLinesQuoteTheirValues) {
  // The strings of a Change are, in order, the kind, the property, the old value, the new value
  // and the reason. "added" prints the new value alone, "removed" the old one alone, and an empty
  // reason leaves out the parentheses.
  const struct {
    Change change;
    std::string line;
  } cases[] = {
      {{"added", "xmp:MetadataDate", "", "2027-01-03T07:55:52Z", "date of this edit"},
       "f.pdf: added: xmp:MetadataDate = \"2027-01-03T07:55:52Z\" (date of this edit)\n"},
      {{"changed", "dc:title", "Old", "New", "Info Title wins"},
       "f.pdf: changed: dc:title \"Old\" -> \"New\" (Info Title wins)\n"},
      {{"removed", "pdfx:Foo", "bar", "", ""}, "f.pdf: removed: pdfx:Foo = \"bar\"\n"},
      {{"changed", "dc:creator", "A\nB", "say \"C\\D\"\r", ""},
       "f.pdf: changed: dc:creator \"A\\nB\" -> \"say \\\"C\\\\D\\\"\\r\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change.property);
    EXPECT_EQ(ChangeLines("f.pdf", {c.change}), c.line);
  }
}

TEST(ToolWorkers, ResultsComeInInputOrderWhateverTheJobs) {
  // With 7 items, 1 is a single worker, 2 and 5 make workers take several items, and 16 is more
  // workers than there are items.
  for (int jobs : {1, 2, 5, 16}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    // Later items finish first, so that the pool has to hold results back.
    std::vector<Emitted> emitted = RunAll(7, jobs, [](size_t i) {
      // Item 0 sleeps 14 ms and item 6 only 2 ms.
      usleep(static_cast<useconds_t>((7 - i) * 2000));
      FileResult r;
      r.code = i % 3 == 0 ? ExitCode::kFindings : ExitCode::kOk;
      // The output grows by 40,000 bytes an item, from no padding for item 0 to 240,000 bytes for
      // item 6, so long results have to arrive whole too.
      r.out = "out " + std::to_string(i) + "\n" + std::string(i * 40000, 'x');
      r.err = "err " + std::to_string(i);
      return r;
    });
    // ASSERT rather than EXPECT: with a wrong count the loop below would compare the wrong items.
    ASSERT_EQ(emitted.size(), 7u);
    for (size_t i = 0; i < emitted.size(); ++i) {
      EXPECT_EQ(emitted[i].index, i);
      EXPECT_EQ(emitted[i].result.out, "out " + std::to_string(i) + "\n" + std::string(i * 40000, 'x'));
      EXPECT_EQ(emitted[i].result.err, "err " + std::to_string(i));
      EXPECT_EQ(emitted[i].result.code, i % 3 == 0 ? ExitCode::kFindings : ExitCode::kOk);
      EXPECT_FALSE(emitted[i].result.lost);
    }
  }
}

TEST(ToolWorkers, AWorkerThatDiesCostsOnlyItsItem) {
  // Workers hold more than one item at once: those queued behind a crash
  // are done by another worker. Crashes next to each other, at the end, and
  // with a single worker left.
  const struct {
    size_t count;
    int jobs;
    // The indexes whose work kills its process. Some rows have more deaths than jobs, such as 9
    // items, 3 jobs and 4 deaths, so the remaining items get done only if dead workers are
    // replaced.
    std::set<size_t> dying;
  } rows[] = {{5, 2, {1}}, {9, 3, {1, 2, 7, 8}}, {6, 2, {0, 1, 2, 3, 4, 5}}, {4, 4, {3}}, {7, 2, {5, 6}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.count);
    std::vector<Emitted> emitted = RunAll(row.count, row.jobs, [&row](size_t i) {
      // SIGKILL can't be caught, so the worker ends without reporting anything. This relies on the
      // work running in a process of its own even with few jobs; run in the test's process it
      // would end the test.
      if (row.dying.count(i)) raise(SIGKILL);
      FileResult r;
      r.out = std::to_string(i);
      return r;
    });
    ASSERT_EQ(emitted.size(), row.count);
    for (size_t i = 0; i < emitted.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(emitted[i].index, i);
      if (row.dying.count(i)) {
        // A lost item is still emitted at its own position, with a result made up for it: the file
        // error code and a message naming the signal.
        EXPECT_TRUE(emitted[i].result.lost);
        EXPECT_EQ(emitted[i].result.code, ExitCode::kFileError);
        EXPECT_EQ(emitted[i].result.err, "the worker process crashed (signal 9)");
      } else {
        EXPECT_FALSE(emitted[i].result.lost);
        EXPECT_EQ(emitted[i].result.out, std::to_string(i));
      }
    }
  }
}
