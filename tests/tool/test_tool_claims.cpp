// The PDF/A and PDF/UA claims of a file are its user's: fix and sync keep
// them unless --claim asks for one, and a file without a claim is checked
// without a PDF/A level.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_test_support.h"

using namespace tooltest;

namespace {

// A packet with dc:title "Sample" and the descriptions `more` (the claims).
std::string PacketWith(const std::string& more) {
  // Adjacent literals join into one before `+` runs, and `more` lands between the dc description
  // and the closing rdf:RDF. It must therefore be empty or made of complete rdf:Description
  // elements that end in a newline. The bytes EF BB BF are the UTF-8 byte order mark that an XMP
  // header carries in `begin`. The 2000 spaces before the trailer are the usual padding, and
  // end="w" marks the packet as writable in place.
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
         " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
         "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Sample</rdf:li></rdf:Alt></dc:title>\n"
         "  </rdf:Description>\n" +
         more + " </rdf:RDF>\n</x:xmpmeta>\n" + std::string(2000, ' ') + "\n<?xpacket end=\"w\"?>";
}

// A pdfaid description with these elements, written as a PDF/A writer does.
std::string Claim(const std::string& elements) {
  // The pdfaid prefix is declared on the description itself, so `elements` can use it without a
  // declaration of their own. They bring their own indentation and newlines, and the result fits
  // PacketWith's `more` as it is.
  return "  <rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n" + elements +
         "  </rdf:Description>\n";
}

// The packet spells the conformance as a capital B, while the tool's options and messages in the
// cases below write the same claim as 1b.
const std::string kClaim1b =
    Claim("   <pdfaid:part>1</pdfaid:part>\n   <pdfaid:conformance>B</pdfaid:conformance>\n");
// This claim has a rev and no conformance, so the two directions can be told apart: a kept claim
// must not gain a pdfaid:conformance, and one replaced by 2b must lose its pdfaid:rev.
const std::string kClaim4 = Claim("   <pdfaid:part>4</pdfaid:part>\n   <pdfaid:rev>2020</pdfaid:rev>\n");
// hyperxmp 5.9 writes its counter unexpanded.
const std::string kClaim245 =
    Claim("   <pdfaid:part>245</pdfaid:part>\n   <pdfaid:conformance>B</pdfaid:conformance>\n");
// Written out in full because Claim() declares only the pdfaid namespace. Appended to kClaim1b it
// gives the packet a second description, so a file carries both claims side by side.
const std::string kUaClaim =
    "  <rdf:Description rdf:about=\"\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">\n"
    "   <pdfuaid:part>1</pdfuaid:part>\n  </rdf:Description>\n";

// Counts occurrences that do not overlap, since each search resumes behind the last match: "aa" in
// "aaaa" is found at 0 and 2, which makes 2. `what` must not be empty, because an empty string
// matches again at the same position and the loop would not end.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace

// Each case: a file (its Info title differs from dc:title unless said, so
// that a fix has something to write), a command, what its output says, and
// what the packet of the result holds and does not hold.
TEST(ToolClaims, FixAndSyncKeepTheClaimsUnlessOneIsAsked) {
  const struct Case {
    const char* label;
    std::string packet;  // empty: no /Metadata
    // The command without its paths; the loop appends the output and the input.
    std::vector<std::string> command;
    // A 1 does not mean that no file came out: the loop reads the result in those cases too, so
    // even an unchanged copy has to exist.
    int code;
    // A text that ends in \n also pins the end of its output line; the others may be followed by
    // more, such as the warning count.
    std::vector<std::string> said;     // each occurs in the output
    std::vector<std::string> held;     // each occurs in the packet of the result
    // How far a fragment reaches matters. "<pdfaid:part>2" rules out every part that begins with
    // 2, but the case that keeps part 245 has to look for "<pdfaid:part>2<", or the kept 245
    // itself would match.
    std::vector<std::string> notHeld;  // none occurs there
  } cases[] = {
      {"an ordinary file gets no claim",
       PacketWith(""),
       {"fix"},
       0,
       {"fixed: Info entry Title is \"Other title\", but dc:title is \"Sample\"",
        ": pass: XMP well-formed and consistent with Info; no PDF/A level checked (no pdfaid claim): 0 errors"},
       {"<rdf:li xml:lang=\"x-default\">Sample</rdf:li>"},
       {"pdfaid"}},
      {"a file without packet gets a template without claim",
       "",
       {"fix"},
       0,
       {": written\n", ": pass: XMP well-formed and consistent with Info; no PDF/A level checked (no pdfaid claim)"},
       {"dc:title"},
       {"pdfaid"}},
      {"a 1b file fixed as 2b keeps part 1",
       PacketWith(kClaim1b),
       {"fix", "--flavour", "2b"},
       1,
       {"fixed: Info entry Title is \"Other title\", but dc:title is \"Sample\"",
        "note: the pdfaid claim 1b was left as it is; --claim 2b rewrites it\n",
        ": error: The pdfaid claim is PDF/A-1b, but the document is checked as PDF/A-2b "
        "[V_MetaXMPValueCheck/PDFA_LOG_MSG_Metadata_IncorrectValue]\n",
        ": fail as PDF/A-2b (requested): 1 error"},
       {"<pdfaid:part>1</pdfaid:part>", "<pdfaid:conformance>B</pdfaid:conformance>"},
       {"<pdfaid:part>2"}},
      {"a PDF/A-4 claim stays as it was",
       PacketWith(kClaim4),
       {"fix"},
       0,
       {"fixed: Info entry Title is \"Other title\", but dc:title is \"Sample\"",
        ": pass: XMP well-formed and consistent with Info; no PDF/A level checked (pdfaid claims \"4\", which is "
        "not a PDF/A-1, -2 or -3 flavour): 0 errors"},
       {"<pdfaid:part>4</pdfaid:part>", "<pdfaid:rev>2020</pdfaid:rev>"},
       {"<pdfaid:part>2", "<pdfaid:conformance>"}},
      {"an unreadable part is reported and kept",
       PacketWith(kClaim245),
       {"fix"},
       1,
       {": error: The PDF/A identification and the standard properties are not taken from the packet, because "
        "pdfaid:part is \"245\", not 1, 2, 3 or 4",
        "unchanged copy of ", " (the pdfaid claim 245b was left as it is; --claim FLAVOUR rewrites it: nothing was "
        "written)\n"},
       {"<pdfaid:part>245</pdfaid:part>"},
       {"<pdfaid:part>2<"}},
      {"--claim 2b on a 1b file writes 2/B",
       PacketWith(kClaim1b),
       {"fix", "--claim", "2b"},
       0,
       {"fixed: The pdfaid claim is PDF/A-1b, but the document is checked as PDF/A-2b",
        ": pass as PDF/A-2b (requested): 0 errors"},
       {"<pdfaid:part>2</pdfaid:part>", "<pdfaid:conformance>B</pdfaid:conformance>"},
       {"<pdfaid:part>1<"}},
      {"--claim 2b replaces a PDF/A-4 claim",
       PacketWith(kClaim4),
       {"fix", "--claim", "2b"},
       0,
       {": pass as PDF/A-2b (requested): 0 errors"},
       {"<pdfaid:part>2</pdfaid:part>", "<pdfaid:conformance>B</pdfaid:conformance>"},
       {"pdfaid:rev", "<pdfaid:part>4<"}},
      // Kept, and described by the schema the fix embeds for it.
      {"a PDF/UA claim is kept",
       PacketWith(kClaim1b + kUaClaim),
       {"fix"},
       0,
       {"fixed: Property pdfuaid:part is not predefined and needs its definition embedded in an extension schema"},
       {"<pdfuaid:part>1</pdfuaid:part>", "<pdfaid:part>1</pdfaid:part>", "<pdfaSchema:prefix>pdfuaid</pdfaSchema:prefix>"},
       {}},
      {"sync keeps a claim the walk cannot read",
       PacketWith(kClaim245),
       {"sync"},
       1,
       {"unchanged copy of ", " (the packet's structure is not understood, and the template that would replace it "
        "drops the pdfaid claim 245b: nothing was written)\n"},
       {"<pdfaid:part>245</pdfaid:part>"},
       {}},
      {"sync keeps a PDF/A-4 claim",
       PacketWith(kClaim4),
       {"sync"},
       0,
       {"fixed: Info entry Title is \"Other title\", but dc:title is \"Sample\""},
       {"<pdfaid:part>4</pdfaid:part>", "<pdfaid:rev>2020</pdfaid:rev>"},
       {}},
      {"sync keeps a 1b claim and a PDF/UA claim",
       PacketWith(kClaim1b + kUaClaim),
       {"sync"},
       0,
       {"fixed: Info entry Title is \"Other title\", but dc:title is \"Sample\""},
       {"<pdfaid:part>1</pdfaid:part>", "<pdfaid:conformance>B</pdfaid:conformance>", "<pdfuaid:part>1</pdfuaid:part>"},
       {}},
  };
  const std::string dir = WorkDir();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The number goes up only in the next statement, so input and output of a case share it:
    // in0.pdf gives out0.pdf. All cases use one directory, and the numbers keep a result from
    // being mistaken for that of an earlier case.
    const std::string in = dir + "/in" + std::to_string(n) + ".pdf";
    const std::string out = dir + "/out" + std::to_string(n++) + ".pdf";
    WritePdf(in, Pdf("Other title", c.packet));
    std::vector<std::string> args = c.command;
    // {"fix", "--claim", "2b"} becomes fix --claim 2b -o out5.pdf in5.pdf for the sixth case.
    args.insert(args.end(), {"-o", out, in});
    const RunResult run = RunTool(args);
    EXPECT_EQ(run.code, c.code) << run.out << run.err;
    for (const std::string& line : c.said) EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    // The packet is read back through the tool's own show command, not searched for in the raw
    // bytes of the PDF.
    const RunResult shown = RunTool({"show", out});
    const size_t at = shown.out.find("\npacket (");
    EXPECT_NE(at, std::string::npos) << shown.out << shown.err;
    // substr would throw for npos. The failure is already recorded, and going on to the next case
    // lets the remaining ones still run, where an ASSERT would leave the test.
    if (at == std::string::npos) continue;
    // Cutting at the packet heading keeps whatever show prints before it from satisfying `held` or
    // breaking `notHeld`.
    const std::string packet = shown.out.substr(at);
    for (const std::string& text : c.held) EXPECT_NE(packet.find(text), std::string::npos) << text << "\n" << packet;
    for (const std::string& text : c.notHeld) EXPECT_EQ(packet.find(text), std::string::npos) << text << "\n" << packet;
  }
}

// A flavour other than the claim is one finding naming both; `none` checks
// no level: no claim required, no extension schema for other namespaces.
TEST(ToolClaims, CheckNamesADifferentClaimOnceAndNoneChecksNoLevel) {
  const struct Case {
    const char* label;
    std::string packet;
    // Empty leaves the level to the file: with the 1b claim the verdict says "claimed by pdfaid",
    // without a claim no level is checked.
    std::vector<std::string> options;
    int code;
    std::vector<std::string> lines;  // the whole output, in order
  } cases[] = {
      {"1b checked as 2b",
       PacketWith(kClaim1b),
       {"--flavour", "2b"},
       1,
       {": error: The pdfaid claim is PDF/A-1b, but the document is checked as PDF/A-2b "
        "[V_MetaXMPValueCheck/PDFA_LOG_MSG_Metadata_IncorrectValue]",
        ": fail as PDF/A-2b (requested): 1 error, 0 warnings"}},
      {"1a checked as 1b",
       PacketWith(Claim("   <pdfaid:part>1</pdfaid:part>\n   <pdfaid:conformance>A</pdfaid:conformance>\n")),
       {"--flavour", "1b"},
       1,
       {": error: The pdfaid claim is PDF/A-1a, but the document is checked as PDF/A-1b "
        "[V_MetaXMPValueCheck/PDFA_LOG_MSG_Metadata_IncorrectValue]",
        ": fail as PDF/A-1b (requested): 1 error, 0 warnings"}},
      {"no claim, auto",
       PacketWith(""),
       {},
       0,
       {": pass: XMP well-formed and consistent with Info; no PDF/A level checked (no pdfaid claim): 0 errors, "
        "0 warnings"}},
      {"a PDF/UA property checked as none",
       PacketWith(kClaim1b + kUaClaim),
       {"--flavour", "none"},
       0,
       {": pass: XMP well-formed and consistent with Info; no PDF/A level checked (requested): 0 errors, 0 warnings"}},
      {"a PDF/UA property checked as claimed",
       PacketWith(kClaim1b + kUaClaim),
       {},
       1,
       {": error: No predefined or extension schema describes the namespace http://www.aiim.org/pdfua/ns/id/ of "
        "prefix pdfuaid, used by pdfuaid:part [V_MetaSchemaEmbedding/PDFA_LOG_MSG_Metadata_NoSchemaDefinition]",
        ": error: Property pdfuaid:part is not predefined and needs its definition embedded in an extension schema "
        "[V_MetaSchemaEmbedding/PDFA_LOG_MSG_Metadata_PropertyShallUseEmbeddedSchema]",
        ": fail as PDF/A-1b (claimed by pdfaid): 2 errors, 0 warnings"}},
  };
  const std::string dir = WorkDir();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string in = dir + "/in" + std::to_string(n++) + ".pdf";
    // The Info title equals dc:title here, unlike in the test above. A difference would add a
    // finding of its own, and the output is compared as a whole.
    WritePdf(in, Pdf("Sample", c.packet));
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(in);
    const RunResult run = RunTool(args);
    EXPECT_EQ(run.code, c.code) << run.out << run.err;
    // Each expected line is the input path, the case's text and a newline, so the texts begin with
    // the colon that follows the file name.
    std::string expected;
    for (const std::string& line : c.lines) expected += in + line + "\n";
    // Equality, not a search: an additional finding, a repeated one or another order fails the
    // case.
    EXPECT_EQ(run.out, expected);
    // Follows from the equality above when that holds. When it does not, the two counts show
    // whether the claim was named too often: for 1b checked as 2b the expected text has the phrase
    // once, in the error line, as the verdict says only "requested".
    EXPECT_EQ(Count(run.out, "pdfaid claim"), Count(expected, "pdfaid claim"));
  }
}

// --claim takes a PDF/A flavour only; --flavour takes none too.
TEST(ToolClaims, ClaimAndFlavourOptionsTakeTheirNames) {
  const std::string dir = WorkDir();
  const std::string in = dir + "/in.pdf";
  // Title and claim are consistent, so the exit code depends on the options and not on a finding
  // in the file.
  WritePdf(in, Pdf("Sample", PacketWith(kClaim1b)));
  const struct {
    std::vector<std::string> args;
    // 2 is the code of a refused command line, 0 that of an accepted one. The value 4 is refused
    // for --claim although a packet may hold such a claim, check refuses --claim even with the
    // value 2b that fix accepts, and 1B and NONE show that capitals are accepted.
    int code;
  } cases[] = {
      {{"fix", "--claim", "none", "-o", dir + "/a.pdf", in}, 2},
      {{"fix", "--claim", "auto", "-o", dir + "/b.pdf", in}, 2},
      {{"fix", "--claim", "4", "-o", dir + "/c.pdf", in}, 2},
      {{"check", "--claim", "2b", in}, 2},
      {{"fix", "--claim", "1B", "-o", dir + "/d.pdf", in}, 0},
      {{"fix", "--flavour", "none", "-o", dir + "/e.pdf", in}, 0},
      {{"check", "--flavour", "NONE", in}, 0},
  };
  for (const auto& c : cases) {
    const RunResult run = RunTool(c.args);
    // args[2], the option's value, tells the rows apart in a failure message; a new row needs at
    // least three arguments for this index to be valid.
    EXPECT_EQ(run.code, c.code) << c.args[0] << " " << c.args[2] << "\n" << run.out << run.err;
  }
}
