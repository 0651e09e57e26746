// How the pdfxmp tool prints findings, reports and properties: compiler-like
// text lines, or one JSON object per file (JSON Lines).
#ifndef PDFXMP_TOOLS_PDFXMP_OUTPUT_H
#define PDFXMP_TOOLS_PDFXMP_OUTPUT_H

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pdfxmp/api/Metadata.h"

namespace pdfxmp {
namespace tool {

using Json = nlohmann::ordered_json;

// "error" for severity 2 (a requirement is not met), "warning" for 1 (a
// recommendation is not met), "note" for anything else.
const char* SeverityWord(int severity);

// `text` with every line break replaced by a space, so that one finding or
// one error stays on one line whatever the document put into it.
std::string OneLine(const std::string& text);

// "FILE: error|warning: TEXT [CHECK/MESSAGE]\n".
std::string FindingLine(const std::string& file, const Finding& finding);
// "FILE: fixed: TEXT [CHECK/MESSAGE]\n", for a finding that was corrected.
std::string FixedLine(const std::string& file, const Finding& finding);
// "FILE: note: MESSAGE\n", for what the tool says about a file beside its
// findings (the damage qpdf repaired).
std::string NoteLine(const std::string& file, const std::string& message);
// "FILE: error: MESSAGE\n", for a file that could not be read or written.
std::string ErrorLine(const std::string& file, const std::string& message);
// "FILE: pass|fail as PDF/A-2b (REASON): N errors, M warnings\n", counting
// the findings that were not fixed.
std::string SummaryLine(const std::string& file, const Report& report);

// One line per change: "FILE: added: NAME = "AFTER"", "FILE: changed: NAME
// "BEFORE" -> "AFTER"", "FILE: removed: NAME = "BEFORE"", each followed by
// " (REASON)" when the change has one. Values are quoted with \\, \" and
// line breaks (\n, \r) escaped, so that an array stays on its line.
std::string ChangeLines(const std::string& file, const std::vector<Change>& changes);

// How the result of fix, sync or set ended.
struct WriteOutcome {
  bool dryRun = false;   // --dry-run: nothing was written
  bool written = false;  // the target holds bytes other than the input's
};

// What fix, sync and set say about their result, in this order: the
// library's note (a note line; when nothing was written, the reason of the
// unchanged line instead), the change lines, `notes` (what the write could
// not keep) on note lines, and the line of the outcome: "TARGET: written"
// followed by `what`, "FILE: unchanged (REASON)" for a file left in place,
// "TARGET: unchanged copy of FILE (REASON)"; REASON is the note, else
// "nothing needed changing" when the library changed nothing, else that the
// rewritten file has the input's bytes. A dry run has no outcome line here
// (DryRunLine ends its output).
std::string ResultText(const std::string& file, const std::string& target, const Report& report,
                       const std::vector<std::string>& notes, const WriteOutcome& outcome, const std::string& what);
// "FILE: dry run, nothing written\n".
std::string DryRunLine(const std::string& file);
// Adds to `out` "changes" (each {"kind", "property", "before", "after",
// "reason"}), "written", "dryRun", and "note" when the library's note or
// `notes` say something (joined by "; ").
void AddResultJson(Json& out, const Report& report, const std::vector<std::string>& notes,
                   const WriteOutcome& outcome);

// Severity-2 findings that were not fixed.
int RemainingErrors(const Report& report);

// {"severity", "check", "message", "arguments", "text", "fixed"}.
Json FindingJson(const Finding& finding);
// {"file", "flavour", "flavourReason", "claim", "findings", "verdict"}; the
// verdict is "pass" or "fail".
Json ReportJson(const std::string& file, const Report& report);
// {"file", "error"}.
Json ErrorJson(const std::string& file, const std::string& message);
// `record` as check, fix and sync print it: with "verdict" ("error" for a
// record with an "error", else what it has), "version" (of these records:
// 1) and "tool" (the tool's version).
Json RecordJson(Json record);

// What a batch of check, fix or sync came to: a file passes with exit code
// kOk, fails with kFindings, and is unreadable with any other; `messages`
// counts for each message id the files with a finding of it.
struct BatchSummary {
  size_t files = 0;
  size_t pass = 0;
  size_t fail = 0;
  size_t unreadable = 0;
  std::map<std::string, size_t> messages;
};
// "N files: P pass, F fail, U unreadable\n".
std::string BatchSummaryLine(const BatchSummary& summary);
// {"summary": {"files", "pass", "fail", "unreadable", "messages": {ID: N}}},
// with "version" and "tool" as RecordJson gives them.
Json BatchSummaryJson(const BatchSummary& summary);

// The message ids with the level and English template of each of their
// texts, one a line: "ID: LEVEL: TEXT" (LEVEL "error", "warning", or
// "error or warning" for a text of either; {1}... stand for the arguments,
// a part in brackets is left out when its argument is empty, and a text
// kept for one argument value or one check says so after it).
std::string MessageListText();
// A value as JSON: text as a string, an array as an array, a language
// alternative as an object keyed by language, a structure as an object
// keyed by field name.
Json PropertyValueJson(const PropertyValue& value);
// {"file", "info": {KEY: VALUE...}, "xmp": {NAME: VALUE...}, "claim", "packet"},
// the XMP values as PropertyValueJson gives them.
Json PropertiesJson(const std::string& file, const Properties& properties);
// {"file", "name", "value"}: the value as PropertyValueJson gives it.
Json GetJson(const std::string& file, const std::string& name, const PropertyValue& value);
// The object on one line followed by a line break. Text that is not valid
// UTF-8 (it comes from the document) is written with replacement characters;
// a "file" or "input" name that is not gets "fileRaw" or "inputRaw" too: its
// bytes with every byte outside '!'..'~', and '%', written as %XX.
std::string JsonLine(const Json& object);

// The properties as text: the Info entries, the standard XMP properties, the
// PDF/A claim and the packet.
std::string PropertiesText(const std::string& file, const Properties& properties);

}  // namespace tool
}  // namespace pdfxmp

#endif
