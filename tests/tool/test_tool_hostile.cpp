// Damaged and hostile PDF files through `pdfxmp check`, `fix -o` and
// `sync -o`: each gives a clear error or finding and an exit code of 1 or 2
// (0 only where the file is sound after all), never a crash or a hang, and
// either writes nothing or writes a whole file that qpdf accepts.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../qpdf/qpdf_test_support.h"
#include "tool_test_support.h"

namespace fs = std::filesystem;
using namespace tooltest;

namespace {

const char kPages[] = "<< /Type /Pages /Kids [] /Count 0 >>";

// A catalog (object 1) with `entries` besides its page tree (object 2).
std::string Catalog(const std::string& entries) { return "<< /Type /Catalog /Pages 2 0 R " + entries + " >>"; }

// A metadata stream object holding `data` with the dictionary entries
// `entries` before /Length `length`.
std::string Stream(const std::string& data, const std::string& entries, const std::string& length) {
  return "<< /Type /Metadata /Subtype /XML " + entries + " /Length " + length + " >>\nstream\n" + data +
         "\nendstream";
}

std::string Stream(const std::string& data, const std::string& entries = "") {
  return Stream(data, entries, std::to_string(data.size()));
}

// A file whose catalog's /Metadata is object 3, `metadata`, and whose Info
// (object 4) has the title the packet has.
std::string WithMetadataObject(const std::string& metadata) {
  return qpdf_test::PdfText({Catalog("/Metadata 3 0 R"), kPages, metadata, "<< /Title (Sample) >>"},
                            "/Root 1 0 R /Info 4 0 R");
}

// A file whose catalog holds `entries` and whose Info is object 3.
std::string WithCatalogEntries(const std::string& entries) {
  return qpdf_test::PdfText({Catalog(entries), kPages, "<< /Title (Sample) >>"}, "/Root 1 0 R /Info 3 0 R");
}

// A sound metadata stream and the Info objects `info` (objects 4, 5, ...;
// the trailer's /Info is object 4).
std::string WithInfoObjects(const std::vector<std::string>& info) {
  std::vector<std::string> objects{Catalog("/Metadata 3 0 R"), kPages, Stream(PdfA1bPacket("Sample"))};
  objects.insert(objects.end(), info.begin(), info.end());
  return qpdf_test::PdfText(objects, "/Root 1 0 R /Info 4 0 R");
}

// Just over the 64 MiB that the host decodes at most, in a few kilobytes.
const std::string& DecompressionBomb() {
  static const std::string bomb = qpdf_test::Deflate(std::string((size_t{64} << 20) + 1, ' '));
  return bomb;
}

// What a command must do with a file: its exit code and a text that its
// output (standard output and error together) holds.
struct Outcome {
  int code;
  std::string says;
};

struct HostileCase {
  const char* name;
  std::string pdf;
  Outcome check, fix, sync;
  bool written;  // whether fix and sync write the output file
};

const char kNotAStream[] = "broken /Metadata: the catalog's /Metadata entry is a ";
const char kNotDecoded[] = "broken /Metadata: its stream data cannot be decoded";
const char kNoCatalog[] = "no catalog";

std::vector<HostileCase> HostileCases() {
  const std::string packet = PdfA1bPacket("Sample");
  const Outcome noStream{3, kNotAStream};
  const Outcome notDecoded{3, kNotDecoded};
  const Outcome noCatalog{3, kNoCatalog};
  const Outcome bomb{3, "broken /Metadata: its decoded data is larger than the limit of 64 MiB (67108864 bytes)"};
  const Outcome pass{0, ": pass as PDF/A-1b"};
  const Outcome written{0, ": written"};
  // A fix or sync with nothing to correct leaves a byte copy.
  const Outcome copied{0, ": unchanged copy of "};
  // The packet is read in full, but the metadata stream's /Length lied: a
  // finding about the stream, as qpdf repaired it.
  const Outcome repaired{1, ": error: the /Metadata stream is damaged; qpdf repaired it while reading: "};
  return {
      {"metadata-dictionary", WithMetadataObject("<< /Type /Metadata /Subtype /XML >>"),
       {3, std::string(kNotAStream) + "dictionary, not a stream"}, noStream, noStream, false},
      {"metadata-string", WithCatalogEntries("/Metadata (not a stream)"),
       {3, std::string(kNotAStream) + "string, not a stream"}, noStream, noStream, false},
      {"metadata-number", WithCatalogEntries("/Metadata 42"),
       {3, std::string(kNotAStream) + "integer, not a stream"}, noStream, noStream, false},
      {"metadata-null", WithCatalogEntries("/Metadata null"), {1, "PDFA_LOG_MSG_WrongReference"}, written, written,
       true},
      {"metadata-missing-object", WithCatalogEntries("/Metadata 9 0 R"), {1, "PDFA_LOG_MSG_WrongReference"}, written,
       written, true},
      {"length-too-long", WithMetadataObject(Stream(packet, "", std::to_string(packet.size() + 5000))),
       {1, ": error: the /Metadata stream is damaged; qpdf repaired it while reading: expected endstream (3 warnings)"},
       written, written, true},
      {"length-too-short", WithMetadataObject(Stream(packet, "", "10")), repaired, written, written, true},
      {"length-negative", WithMetadataObject(Stream(packet, "", "-7")), repaired, written, written, true},
      {"length-not-a-number", WithMetadataObject(Stream(packet, "", "/Long")),
       {1, ": error: the /Metadata stream is damaged; qpdf repaired it while reading: /Length key in stream dictionary "
           "is not an integer"},
       written, written, true},
      {"flate-corrupt", WithMetadataObject(Stream("this is not deflated data", "/Filter /FlateDecode")), notDecoded,
       notDecoded, notDecoded, false},
      {"filter-unknown", WithMetadataObject(Stream(packet, "/Filter /NoSuchDecode")), notDecoded, notDecoded,
       notDecoded, false},
      {"filter-array-bad-member", WithMetadataObject(Stream(qpdf_test::Deflate(packet), "/Filter [/FlateDecode 7]")),
       notDecoded, notDecoded, notDecoded, false},
      {"decompression-bomb", WithMetadataObject(Stream(DecompressionBomb(), "/Filter /FlateDecode")), bomb, bomb, bomb,
       false},
      {"info-refers-to-itself", WithInfoObjects({"<< /Title (Sample) /Self 4 0 R >>"}), pass, copied, copied, true},
      {"info-title-refers-to-info", WithInfoObjects({"<< /Title 4 0 R >>"}), {1, "PDFA_LOG_MSG"}, written, written,
       true},
      {"info-loop-through-two-objects", WithInfoObjects({"<< /Title (Sample) /Next 5 0 R >>", "<< /Back 4 0 R >>"}),
       pass, copied, copied, true},
      {"catalog-array", qpdf_test::PdfText({"[/Catalog]"}), noCatalog, noCatalog, noCatalog, false},
      {"catalog-stream", qpdf_test::PdfText({"<< /Type /Catalog /Length 4 >>\nstream\nabcd\nendstream"}), noCatalog,
       noCatalog, noCatalog, false},
      {"catalog-missing", qpdf_test::PdfText({Catalog(""), kPages}, "/Info 2 0 R"), noCatalog, noCatalog, noCatalog,
       false},
  };
}

}  // namespace

TEST(ToolHostilePdfs, EachCommandGivesAClearAnswerAndWritesAWholeFileOrNone) {
  const std::string dir = WorkDir();
  for (const HostileCase& c : HostileCases()) {
    SCOPED_TRACE(c.name);
    const std::string input = dir + "/" + c.name + ".pdf";
    qpdf_test::WriteBytes(input, c.pdf);
    const struct {
      const char* command;
      std::vector<std::string> args;
      const Outcome& expected;
    } runs[] = {
        {"check", {"check", input}, c.check},
        {"fix", {"fix", "-o", dir + "/" + c.name + "-fixed.pdf", input}, c.fix},
        {"sync", {"sync", "-o", dir + "/" + c.name + "-synced.pdf", input}, c.sync},
    };
    for (const auto& run : runs) {
      SCOPED_TRACE(run.command);
      const RunResult r = RunTool(run.args);
      EXPECT_EQ(r.code, run.expected.code) << r.out << r.err;
      EXPECT_NE((r.out + r.err).find(run.expected.says), std::string::npos) << r.out << r.err;
      if (run.args[1] != "-o") continue;
      const std::string& output = run.args[2];
      EXPECT_EQ(fs::exists(output), c.written);
      if (fs::exists(output)) {
        EXPECT_EQ(QpdfCheck(output), 0);
        EXPECT_LE(RunTool({"check", output}).code, 1);
      }
      // No temporary file (".NAME.XXXXXX") is left beside the output.
      for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name[0] != '.' || name == ".run") << name;
      }
    }
  }
}

TEST(ToolHostilePdfs, TheRepairNoteIsPartOfTheJsonReport) {
  const std::string dir = WorkDir();
  const std::string damaged = dir + "/damaged.pdf", sound = dir + "/sound.pdf", xref = dir + "/xref.pdf";
  qpdf_test::WriteBytes(damaged, WithMetadataObject(Stream(PdfA1bPacket("Sample"), "", "10")));
  qpdf_test::WriteBytes(sound, WithMetadataObject(Stream(PdfA1bPacket("Sample"))));
  // A cross-reference offset that points nowhere: the file is damaged, its
  // metadata stream is not.
  std::string text = WithMetadataObject(Stream(PdfA1bPacket("Sample")));
  const size_t at = text.rfind("startxref\n");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, text.find('\n', at + 10) - at, "startxref\n7");
  qpdf_test::WriteBytes(xref, text);
  const RunResult r = RunTool({"check", "--json", damaged, sound, xref});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<nlohmann::ordered_json> lines;
  for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(nlohmann::ordered_json::parse(r.out.substr(start, end - start)));
  }
  ASSERT_EQ(lines.size(), 4u) << r.out;  // and the summary
  EXPECT_EQ(lines[0]["verdict"], "fail");
  EXPECT_EQ(lines[0]["note"],
            "the /Metadata stream is damaged; qpdf repaired it while reading: expected endstream (3 warnings)");
  EXPECT_EQ(lines[1]["verdict"], "pass");
  EXPECT_FALSE(lines[1].contains("note"));
  EXPECT_EQ(lines[2]["verdict"], "pass");
  ASSERT_TRUE(lines[2].contains("note"));
  EXPECT_EQ(lines[2]["note"].get<std::string>().rfind("the file is damaged; qpdf repaired it while reading: ", 0), 0u)
      << lines[2]["note"];
}
