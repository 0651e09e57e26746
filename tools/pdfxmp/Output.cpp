/*
 * Turns findings, changes, properties and verdicts into text lines or JSON objects and returns
 * them; nothing is printed here and no state is kept. The text functions pass messages and values
 * through OneLine or Quoted, so that a finding or a change stays on one line. On the JSON side,
 * builders such as ReportJson and ErrorJson make the object, RecordJson adds the verdict where it
 * is missing, the version and the tool, and JsonLine turns the result into one line. Both sides
 * take severity words from SeverityWord and the verdict from Report::Passed.
 */
#include "pdfxmp/tools/pdfxmp/Output.h"

#include <algorithm>

namespace pdfxmp {
namespace tool {

namespace {

std::string Identifier(const Finding& finding) { return "[" + finding.check + "/" + finding.message + "]"; }

std::string Plural(int count, const char* word) {
  // Every count but 1 takes the "s", zero included: "0 errors", "1 error". It suits only words
  // with a regular plural.
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// Keeps a value on one line with a recognisable end. The backslash is escaped too, so that a real
// line break and the two characters \n in a value look different. Other bytes pass through as they
// are.
std::string Quoted(const std::string& value) {
  std::string out = "\"";
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

std::string ChangeLine(const std::string& file, const Change& change) {
  std::string line = file + ": " + change.kind + ": " + OneLine(change.property);
  // A change shows both values and a removal the old one; any other kind shows the new one.
  if (change.kind == "changed") {
    line += " " + Quoted(change.before) + " -> " + Quoted(change.after);
  } else {
    line += " = " + Quoted(change.kind == "removed" ? change.before : change.after);
  }
  if (!change.reason.empty()) line += " (" + OneLine(change.reason) + ")";
  return line + "\n";
}

}  // namespace

// Any value but 1 and 2 falls to "note", so an unexpected severity still gives a word.
const char* SeverityWord(int severity) {
  switch (severity) {
    case 2: return "error";
    case 1: return "warning";
    default: return "note";
  }
}

// Each break becomes one space, so the length is kept and a CR LF pair leaves two spaces.
std::string OneLine(const std::string& text) {
  std::string line = text;
  std::replace(line.begin(), line.end(), '\n', ' ');
  std::replace(line.begin(), line.end(), '\r', ' ');
  return line;
}

std::string FindingLine(const std::string& file, const Finding& finding) {
  return file + ": " + SeverityWord(finding.severity) + ": " + OneLine(finding.text) + " " + Identifier(finding) + "\n";
}

// "fixed" takes the place of the severity word, so the line no longer tells whether the finding
// was an error or a warning.
std::string FixedLine(const std::string& file, const Finding& finding) {
  return file + ": fixed: " + OneLine(finding.text) + " " + Identifier(finding) + "\n";
}

std::string NoteLine(const std::string& file, const std::string& message) {
  return file + ": note: " + OneLine(message) + "\n";
}

std::string ErrorLine(const std::string& file, const std::string& message) {
  return file + ": error: " + OneLine(message) + "\n";
}

std::string ChangeLines(const std::string& file, const std::vector<Change>& changes) {
  std::string out;
  for (const Change& c : changes) out += ChangeLine(file, c);
  return out;
}

std::string ResultText(const std::string& file, const std::string& target, const Report& report,
                       const std::vector<std::string>& notes, const WriteOutcome& outcome, const std::string& what) {
  // A dry run is not "unchanged": it wrote nothing by request, and its changes are still to be
  // shown.
  const bool unchanged = !outcome.dryRun && !outcome.written;
  std::string out;
  // When the file is unchanged, this note serves as the reason at the end of the text and would
  // otherwise appear twice.
  if (!report.note.empty() && !unchanged) out += NoteLine(file, report.note);
  out += ChangeLines(file, report.changes);
  for (const std::string& note : notes) out += NoteLine(file, note);
  // A dry run ends without a line about the target; DryRunLine supplies that sentence separately.
  if (outcome.dryRun) return out;
  // `what` follows "written" directly, so it has to bring its own leading space or punctuation.
  if (outcome.written) return out + target + ": written" + what + "\n";
  // The first reason that applies wins: the report's own note, then no change at all, then changes
  // whose rewritten file came out with the same bytes.
  const std::string reason = !report.note.empty() ? report.note
                             : !report.changed    ? "nothing needed changing"
                                                  : "the rewritten file has the input's bytes";
  if (target == file) return out + file + ": unchanged (" + OneLine(reason) + ")\n";
  return out + target + ": unchanged copy of " + file + " (" + OneLine(reason) + ")\n";
}

std::string DryRunLine(const std::string& file) { return file + ": dry run, nothing written\n"; }

void AddResultJson(Json& out, const Report& report, const std::vector<std::string>& notes,
                   const WriteOutcome& outcome) {
  // Made an array before the loop, so that no changes give [] rather than a missing key.
  out["changes"] = Json::array();
  for (const Change& c : report.changes) {
    Json change;
    change["kind"] = c.kind;
    change["property"] = c.property;
    change["before"] = c.before;
    change["after"] = c.after;
    change["reason"] = c.reason;
    out["changes"].push_back(change);
  }
  out["written"] = outcome.written;
  out["dryRun"] = outcome.dryRun;
  std::string note = report.note;
  // Joins all the notes into one string: "a" in the report with "b" and "c" in `notes` gives "a;
  // b; c". With no notes the key is left out.
  for (const std::string& n : notes) note += (note.empty() ? "" : "; ") + n;
  if (!note.empty()) out["note"] = note;
}

// Counts severity 2 only, and leaves out errors that were fixed, so after a fix it tells what is
// still wrong.
int RemainingErrors(const Report& report) {
  return static_cast<int>(std::count_if(report.findings.begin(), report.findings.end(),
                                        [](const Finding& f) { return f.severity == 2 && !f.fixed; }));
}

std::string SummaryLine(const std::string& file, const Report& report) {
  int warnings = static_cast<int>(std::count_if(report.findings.begin(), report.findings.end(),
                                                [](const Finding& f) { return f.severity == 1 && !f.fixed; }));
  // The verdict comes from the report, not from the counts printed beside it. With flavour "2b"
  // and one open warning, a passing file reads "a.pdf: pass as PDF/A-2b: 0 errors, 1 warning".
  std::string line = file + ": " + (report.Passed() ? "pass" : "fail");
  if (report.flavour == FlavourName(Flavour::None)) {
    // No level was checked: the verdict says what was.
    line += report.Passed() ? ": XMP well-formed and consistent with Info; no PDF/A level checked"
                            : ": no PDF/A level checked";
  } else {
    line += " as PDF/A-" + report.flavour;
  }
  if (!report.flavourReason.empty()) line += " (" + OneLine(report.flavourReason) + ")";
  return line + ": " + Plural(RemainingErrors(report), "error") + ", " + Plural(warnings, "warning") + "\n";
}

Json FindingJson(const Finding& finding) {
  Json out;
  out["severity"] = finding.severity;
  out["level"] = SeverityWord(finding.severity);
  out["check"] = finding.check;
  out["message"] = finding.message;
  out["arguments"] = finding.arguments;
  out["text"] = finding.text;
  out["fixed"] = finding.fixed;
  out["fixable"] = finding.fixable;
  // For these plain strings empty means not set, and the key is left out.
  if (!finding.clause.empty()) out["clause"] = finding.clause;
  if (!finding.property.empty()) out["property"] = finding.property;
  if (!finding.field.empty()) out["field"] = finding.field;
  if (!finding.qualifier.empty()) out["qualifier"] = finding.qualifier;
  // These are optionals, so a value that is present but empty is still written as "", unlike an
  // absent one. Pointers spare copying each string into the table.
  const std::pair<const char*, const std::optional<std::string>*> values[] = {
      {"found", &finding.found},         {"expected", &finding.expected}, {"canonical", &finding.canonical},
      {"infoValue", &finding.infoValue}, {"xmpValue", &finding.xmpValue},
  };
  for (const auto& [key, value] : values) {
    if (*value) out[key] = **value;
  }
  const FindingLocation& at = finding.location;
  Json location = Json::object();
  if (!at.holder.empty()) location["holder"] = at.holder;
  // No indirect object has number 0 in a PDF, so 0 means that no object is known. A generation of
  // 0 is ordinary, so it is written whenever the object is.
  if (at.object != 0) {
    location["object"] = at.object;
    location["generation"] = at.generation;
  }
  if (at.line > 0) location["line"] = at.line;
  if (at.column > 0) location["column"] = at.column;
  if (at.description > 0) location["description"] = at.description;
  // Written even when nothing is known about the place, as an empty object, so a reader can rely
  // on the key.
  out["location"] = location;
  return out;
}

Json ReportJson(const std::string& file, const Report& report) {
  Json out;
  out["file"] = file;
  out["flavour"] = report.flavour;
  out["flavourReason"] = report.flavourReason;
  out["flavourReasonCode"] = report.flavourReasonCode;
  out["claim"] = report.claim;
  out["findings"] = Json::array();
  for (const Finding& f : report.findings) out["findings"].push_back(FindingJson(f));
  out["verdict"] = report.Passed() ? "pass" : "fail";
  return out;
}

// Carries no verdict of its own; RecordJson recognises the "error" key and adds one.
Json ErrorJson(const std::string& file, const std::string& message) {
  Json out;
  out["file"] = file;
  out["error"] = OneLine(message);
  return out;
}

Json RecordJson(Json record) {
  // A verdict already there is kept, as in an object from ReportJson. Without one, an "error" key
  // gives "error" and anything else "fail".
  if (!record.contains("verdict")) record["verdict"] = record.contains("error") ? "error" : "fail";
  record["version"] = 1;
  record["tool"] = PDFXMP_TOOL_VERSION;
  return record;
}

std::string BatchSummaryLine(const BatchSummary& summary) {
  // For example "3 files: 1 pass, 1 fail, 1 unreadable".
  return Plural(static_cast<int>(summary.files), "file") + ": " + std::to_string(summary.pass) + " pass, " +
         std::to_string(summary.fail) + " fail, " + std::to_string(summary.unreadable) + " unreadable\n";
}

Json BatchSummaryJson(const BatchSummary& summary) {
  Json counts;
  counts["files"] = summary.files;
  counts["pass"] = summary.pass;
  counts["fail"] = summary.fail;
  counts["unreadable"] = summary.unreadable;
  // Starts as an empty object, so that a batch without messages gives {} rather than null.
  counts["messages"] = Json::object();
  for (const auto& [id, files] : summary.messages) counts["messages"][id] = files;
  Json out;
  out["summary"] = counts;
  out["version"] = 1;
  out["tool"] = PDFXMP_TOOL_VERSION;
  return out;
}

std::string MessageListText() {
  std::string out;
  // A text for any severity that follows an unconditional text for one
  // severity of the same id is left with the other.
  std::string id;
  int taken = 0;
  for (const MessageDescription& d : MessageDescriptions()) {
    // The memory is cleared at each new id, so this relies on the descriptions of one id standing
    // next to each other.
    if (d.message != id) {
      id = d.message;
      taken = 0;
    }
    // Severity 0 stands for either one. After an unconditional error text (taken = 2) it becomes 3
    // - 2 = 1, a warning; after a warning text it becomes 3 - 1 = 2, an error. With nothing taken
    // it stays 0 and prints "error or warning".
    const int severity = d.severity != 0 ? d.severity : taken != 0 ? 3 - taken : 0;
    // A text with a condition covers only some cases of its severity, so it does not use that
    // severity up.
    if (d.severity != 0 && d.condition.empty()) taken = d.severity;
    const char* level = severity == 2 ? "error" : severity == 1 ? "warning" : "error or warning";
    out += d.message + ": " + level + ": " + d.text;
    if (!d.condition.empty()) out += " (" + d.condition + ")";
    out += "\n";
  }
  return out;
}

// Recursive, so arrays and structures nest to any depth. Text becomes a string and an array a JSON
// array; languages and structures leave the switch and share the object form below.
Json PropertyValueJson(const PropertyValue& value) {
  switch (value.kind) {
    case PropertyValue::eText: return value.text;
    case PropertyValue::eArray: {
      Json out = Json::array();
      for (const PropertyValue& item : value.items) out.push_back(PropertyValueJson(item));
      return out;
    }
    case PropertyValue::eLanguages:
    case PropertyValue::eStructure: break;
  }
  // `names` and `items` run in parallel, a name for each item; the loop stops at the shorter of
  // the two.
  Json out = Json::object();
  // A name written twice keeps its first value, as a reader by name finds it.
  for (size_t i = 0; i < value.items.size() && i < value.names.size(); ++i) {
    if (!out.contains(value.names[i])) out[value.names[i]] = PropertyValueJson(value.items[i]);
  }
  return out;
}

Json GetJson(const std::string& file, const std::string& name, const PropertyValue& value) {
  Json out;
  out["file"] = file;
  out["name"] = name;
  out["value"] = PropertyValueJson(value);
  return out;
}

Json PropertiesJson(const std::string& file, const Properties& properties) {
  Json out;
  out["file"] = file;
  out["info"] = Json::object();
  for (const auto& [key, value] : properties.info) out["info"][key] = value;
  out["xmp"] = Json::object();
  // Takes the structured `values`, whereas PropertiesText prints the ready-made text in `xmp`.
  for (const auto& [name, value] : properties.values) out["xmp"][name] = PropertyValueJson(value);
  out["claim"] = properties.claim;
  out["packet"] = properties.packet;
  return out;
}

bool IsUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // `more` is the number of bytes that follow the lead byte, and `code` collects the code point.
    // For E2 82 AC, `more` is 2 and `code` goes from 0x2 to 0x82 to 0x20AC.
    size_t more = 0;
    unsigned long code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      more = 1, code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2, code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3, code = c & 0x07;
    } else {
      // Continuation bytes with no lead byte end here, as do C0 and C1, which could only begin
      // overlong forms, and F5 and above, which lie beyond U+10FFFF.
      return false;
    }
    // i + more is the index of the last byte of the sequence, so a sequence cut off by the end of
    // the text is refused before it is read.
    if (i + more >= text.size()) return false;
    for (size_t k = 1; k <= more; ++k) {
      const unsigned char n = static_cast<unsigned char>(text[i + k]);
      // Each following byte must have the form 10xxxxxx; its low six bits are then appended to
      // `code`.
      if ((n & 0xC0) != 0x80) return false;
      code = (code << 6) | (n & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond U+10FFFF.
    if ((more == 2 && code < 0x800) || (more == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += more + 1;
  }
  return true;
}

// The percent sign is encoded too, so decoding gives back exactly the original bytes; so are the
// space, control characters and everything from 0x7F up. "a b%" becomes "a%20b%25".
std::string PercentEncoded(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : bytes) {
    // Unsigned, so that c >> 4 stays within 0 to 15 as an index into kHex; byte 0xE9 gives "%E9".
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c > 0x20 && c < 0x7F && c != '%') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string JsonLine(const Json& object) {
  // A file name that is not UTF-8 is written with replacement characters,
  // and its bytes, percent-encoded, beside it so that it can be recovered.
  if (object.is_object()) {
    Json copy = object;
    bool added = false;
    for (const char* key : {"file", "input"}) {
      auto at = object.find(key);
      if (at == object.end() || !at->is_string() || IsUtf8(at->get<std::string>())) continue;
      // Gives "fileRaw" or "inputRaw". The name is read from `object`, while only the copy is
      // changed, since the parameter is const.
      copy[std::string(key) + "Raw"] = PercentEncoded(at->get<std::string>());
      added = true;
    }
    if (added) return copy.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  }
  // An indent of -1 puts the whole object on one line. The replace handler covers every string in
  // it: with the default one, dump would throw on bytes that are not UTF-8.
  return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string PropertiesText(const std::string& file, const Properties& properties) {
  std::string out = "file: " + file + "\nInfo:\n";
  for (const auto& [key, value] : properties.info) out += "  " + key + ": " + OneLine(value) + "\n";
  out += "XMP:\n";
  // A value of several lines (an array, a structure) continues on lines
  // indented under its name.
  for (const auto& [name, value] : properties.xmp) {
    std::string shown = value;
    // "a\nb" becomes "a\n    b". The search goes on behind the break just handled, and the
    // inserted spaces hold no break, so each one is indented once.
    for (size_t at = shown.find('\n'); at != std::string::npos; at = shown.find('\n', at + 1)) {
      shown.insert(at + 1, "    ");
    }
    // Done after the indenting, so that a CR LF pair ends up as a plain line break.
    shown.erase(std::remove(shown.begin(), shown.end(), '\r'), shown.end());
    out += "  " + name + ": " + shown + "\n";
  }
  out += "PDF/A claim: " + (properties.claim.empty() ? std::string("none") : properties.claim) + "\n";
  // The size counts the packet's own bytes. The packet is printed as it is, and a final line break
  // added below is not part of the count.
  out += "packet (" + std::to_string(properties.packet.size()) + " bytes):\n" + properties.packet;
  if (!properties.packet.empty() && properties.packet.back() != '\n') out += "\n";
  return out;
}

}  // namespace tool
}  // namespace pdfxmp
