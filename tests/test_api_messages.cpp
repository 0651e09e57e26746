// MessageDescriptions: every message id, and each description is the text
// MessageText gives a finding that meets its severity and condition.
#include <cwchar>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/api/Metadata.h"

namespace {

// The template with every {n} replaced by args[n-1] and every named
// placeholder {name} by "<name>" (all of them non-empty, so that every
// bracketed part stays, without its brackets).
std::string Filled(const std::string& text, const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '[' || text[i] == ']') continue;
    if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}' && text[i + 1] >= '1' && text[i + 1] <= '9') {
      out += args[static_cast<size_t>(text[i + 1] - '1')];
      i += 2;
      continue;
    }
    const size_t close = text[i] == '{' ? text.find('}', i) : std::string::npos;
    if (close != std::string::npos) {
      const std::string name = text.substr(i + 1, close - i - 1);
      out += name == "line" ? "7" : name == "column" ? "9" : "<" + name + ">";
      i = close;
      continue;
    }
    out += text[i];
  }
  return out;
}

// The named fields the description's text uses, or its condition asks for
// ("with info,!xmp": info set, xmp unset), set, each to "<its placeholder
// name>", the line and column to 7 and 9; the others unset, so that a row
// that needs one of them does not take the finding first.
void SetNamedFields(pdfxmp::Finding& f, const pdfxmp::MessageDescription& d) {
  const size_t with = d.condition.find("with ");
  const std::string needs = with == std::string::npos ? std::string() : "," + d.condition.substr(with + 5) + ",";
  const auto wanted = [&](const char* name) {
    const std::string n = name;
    return d.text.find("{" + n + "}") != std::string::npos || needs.find("," + n + ",") != std::string::npos;
  };
  const auto text = [&](const char* name) { return wanted(name) ? "<" + std::string(name) + ">" : std::string(); };
  const auto value = [&](const char* name) {
    return wanted(name) ? std::optional<std::string>("<" + std::string(name) + ">") : std::nullopt;
  };
  f.property = text("property");
  f.field = text("field");
  f.qualifier = text("qualifier");
  f.found = value("found");
  f.expected = value("expected");
  f.canonical = value("canonical");
  f.infoValue = value("info");
  f.xmpValue = value("xmp");
  f.location.line = wanted("line") ? 7 : 0;
  f.location.column = wanted("column") ? 9 : 0;
}

TEST(ApiMessages, EveryDescriptionIsTheTextOfAFindingThatMeetsIt) {
  const std::vector<pdfxmp::MessageDescription> all = pdfxmp::MessageDescriptions();
  std::set<std::string> ids;
  std::string id;
  int taken = 0;  // the severity an earlier unconditional text of the id is for
  for (const pdfxmp::MessageDescription& d : all) {
    SCOPED_TRACE(d.message + ": " + d.text);
    if (d.message != id) id = d.message, taken = 0;
    ids.insert(d.message);
    pdfxmp::Finding f;
    f.message = d.message;
    f.severity = d.severity != 0 ? d.severity : taken == 2 ? 1 : 2;
    f.arguments = {"first", "second", "third", "fourth", "fifth"};
    SetNamedFields(f, d);
    const std::string argumentIs = "argument ";
    if (d.condition.rfind(argumentIs, 0) == 0) {
      const size_t n = static_cast<size_t>(d.condition[argumentIs.size()] - '1');
      const size_t is = d.condition.find(" is ");
      const size_t end = d.condition.find(", ");
      f.arguments[n] = d.condition.substr(is + 4, end == std::string::npos ? std::string::npos : end - is - 4);
    }
    const size_t check = d.condition.find("check ");
    if (check != std::string::npos) {
      const size_t end = d.condition.find(", ", check);
      f.check = d.condition.substr(check + 6, end == std::string::npos ? std::string::npos : end - check - 6);
    }
    EXPECT_EQ(pdfxmp::MessageText(f), Filled(d.text, f.arguments));
    if (d.severity != 0 && d.condition.empty()) taken = d.severity;
  }
  std::set<std::string> library;
  for (const wchar_t* wide : pdfxmp::ids::kMessageIds) library.insert(std::string(wide, wide + std::wcslen(wide)));
  EXPECT_EQ(ids, library);
}

}  // namespace
