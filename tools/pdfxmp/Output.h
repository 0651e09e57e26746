// How the pdfxmp tool prints findings, reports and properties: compiler-like
// text lines, or one JSON object per file (JSON Lines).
#ifndef PDFXMP_TOOLS_PDFXMP_OUTPUT_H
#define PDFXMP_TOOLS_PDFXMP_OUTPUT_H

#include <string>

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

// Severity-2 findings that were not fixed.
int RemainingErrors(const Report& report);

// {"severity", "check", "message", "arguments", "text", "fixed"}.
Json FindingJson(const Finding& finding);
// {"file", "flavour", "flavourReason", "claim", "findings", "verdict"}; the
// verdict is "pass" or "fail".
Json ReportJson(const std::string& file, const Report& report);
// {"file", "error"}.
Json ErrorJson(const std::string& file, const std::string& message);
// {"file", "info": {KEY: VALUE...}, "xmp": {NAME: VALUE...}, "claim", "packet"}.
Json PropertiesJson(const std::string& file, const Properties& properties);
// The object on one line followed by a line break. Text that is not valid
// UTF-8 (it comes from the document) is written with replacement characters.
std::string JsonLine(const Json& object);

// The properties as text: the Info entries, the standard XMP properties, the
// PDF/A claim and the packet.
std::string PropertiesText(const std::string& file, const Properties& properties);

}  // namespace tool
}  // namespace pdfxmp

#endif
