// The table of message cases (tests/data/message-cases/*.json): each case
// builds a document, checks it, and compares the whole text and every named
// field of the finding it names. Every message identifier has a case, or is
// listed in unraised.json with the reason the library never raises it.
//
// A case:
//   {"name": "...",                     what it shows
//    "flavour": "1b",                   optional; "auto" when left out
//    "xmp": "<rdf:Description ...>",    descriptions, wrapped in x:xmpmeta, rdf:RDF and the packet wrapper
//    "packet": "...",                   or the stream's whole text (then "xmp" is not used)
//    "noMetadata": true,                or no metadata stream at all
//    "filter": "FlateDecode",           optional /Filter name on the stream
//    "info": {"Title": "..."},          optional Info strings
//    "infoUtf16": {"Title": "..."},     optional Info strings written as UTF-16BE with its byte-order mark
//    "expect": {"message": ..., "severity": 2, "check": ..., "text": ...,
//               "property", "field", "qualifier", "found", "expected", "canonical",
//               "infoValue", "xmpValue", "clause", "fixable", "location": {...}}}
// A named field left out of "expect" must be empty (or unset) in the finding.
#include <cwchar>
#include <dirent.h>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "metadata_test_support.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/api/Metadata.h"

namespace {

using Json = nlohmann::json;

const std::string kCaseDir = std::string(PDFXMP_TEST_DATA_DIR) + "/message-cases";

Json ReadJson(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return Json::parse(text.str());
}

// Every case of every table file, each with the file it came from.
std::vector<std::pair<std::string, Json>> AllCases() {
  std::vector<std::pair<std::string, Json>> cases;
  DIR* dir = opendir(kCaseDir.c_str());
  if (!dir) return cases;
  std::set<std::string> names;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0 && name != "unraised.json") {
      names.insert(name);
    }
  }
  closedir(dir);
  for (const std::string& name : names) {
    for (const Json& c : ReadJson(kCaseDir + "/" + name)) cases.emplace_back(name, c);
  }
  return cases;
}

std::string Text(const Json& j, const char* key) { return j.contains(key) ? j[key].get<std::string>() : ""; }

std::optional<std::string> Optional(const Json& j, const char* key) {
  if (!j.contains(key)) return std::nullopt;
  return j[key].get<std::string>();
}

std::string Show(const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : "(unset)"; }

std::string Show(const pdfxmp::Finding& f) {
  std::string s = f.message + " [" + f.check + ", " + std::to_string(f.severity) + "]: " + f.text;
  return s;
}

// Runs the case and compares; the failures name the case.
void RunCase(const std::string& file, const Json& c) {
  const std::string name = Text(c, "name");
  SCOPED_TRACE(file + ": " + name);
  pdfxmp_test::TestDocument doc;
  if (!c.value("noMetadata", false)) {
    const std::string bytes =
        c.contains("packet") ? Text(c, "packet") : pdfxmp_test::WrapPacket(pdfxmp_test::XmpMeta(Text(c, "xmp")));
    const std::string filter = Text(c, "filter");
    doc.SetMetadataStream(bytes, eStreamReadInMemory, filter.empty() ? nullptr : filter.c_str());
  }
  if (c.contains("info")) {
    for (const auto& [key, value] : c["info"].items()) doc.SetInfoString(key.c_str(), value.get<std::string>());
  }
  if (c.contains("infoUtf16")) {
    for (const auto& [key, value] : c["infoUtf16"].items()) {
      std::string bytes = "\xFE\xFF";
      for (char ch : value.get<std::string>()) bytes += std::string(1, '\0') + ch;  // ASCII texts only
      doc.SetInfoString(key.c_str(), bytes);
    }
  }
  pdfxmp::Options options;
  if (c.contains("flavour")) ASSERT_TRUE(pdfxmp::ParseFlavour(Text(c, "flavour"), options.flavour));
  const pdfxmp::Report report = pdfxmp::Check(doc.db, options);

  const Json& want = c["expect"];
  const std::string message = Text(want, "message");
  const std::string text = Text(want, "text");
  const pdfxmp::Finding* got = nullptr;
  std::string seen;
  for (const pdfxmp::Finding& f : report.findings) {
    seen += "\n  " + Show(f);
    if (f.message == message && (got == nullptr || f.text == text)) {
      if (got == nullptr || got->text != text) got = &f;
    }
  }
  ASSERT_NE(got, nullptr) << "no " << message << " among the findings:" << seen;
  EXPECT_EQ(got->text, text) << "findings:" << seen;
  EXPECT_EQ(got->severity, want.value("severity", 0));
  EXPECT_EQ(got->check, Text(want, "check"));
  EXPECT_EQ(got->property, Text(want, "property"));
  EXPECT_EQ(got->field, Text(want, "field"));
  EXPECT_EQ(got->qualifier, Text(want, "qualifier"));
  const std::pair<const char*, const std::optional<std::string>*> values[] = {
      {"found", &got->found},         {"expected", &got->expected}, {"canonical", &got->canonical},
      {"infoValue", &got->infoValue}, {"xmpValue", &got->xmpValue},
  };
  for (const auto& [key, value] : values) {
    EXPECT_EQ(Show(*value), Show(Optional(want, key))) << key;
  }
  EXPECT_EQ(got->clause, Text(want, "clause"));
  EXPECT_EQ(got->fixable, want.value("fixable", false));
  const Json location = want.value("location", Json::object());
  EXPECT_EQ(got->location.holder, Text(location, "holder"));
  EXPECT_EQ(got->location.object, location.value("object", 0u));
  EXPECT_EQ(got->location.generation, location.value("generation", 0u));
  EXPECT_EQ(got->location.line, location.value("line", 0));
  EXPECT_EQ(got->location.column, location.value("column", 0));
  EXPECT_EQ(got->location.description, location.value("description", 0));
}

TEST(MessageTable, EveryCaseRaisesItsFindingWithTheWholeTextAndNamedFields) {
  const auto cases = AllCases();
  ASSERT_FALSE(cases.empty()) << "no cases under " << kCaseDir;
  for (const auto& [file, c] : cases) RunCase(file, c);
}

TEST(MessageTable, EveryMessageIdHasACaseOrASaidReasonWhyItIsNeverRaised) {
  std::set<std::string> covered;
  for (const auto& [file, c] : AllCases()) covered.insert(Text(c["expect"], "message"));
  const Json unraised = ReadJson(kCaseDir + "/unraised.json");
  for (const auto& [id, reason] : unraised.items()) {
    EXPECT_FALSE(reason.get<std::string>().empty()) << id;
    EXPECT_EQ(covered.count(id), 0u) << id << " has a case and is listed as never raised";
    covered.insert(id);
  }
  std::set<std::string> library;
  for (const wchar_t* wide : pdfxmp::ids::kMessageIds) library.insert(std::string(wide, wide + std::wcslen(wide)));
  for (const std::string& id : library) EXPECT_EQ(covered.count(id), 1u) << id << " has no case";
  for (const std::string& id : covered) EXPECT_EQ(library.count(id), 1u) << id << " is not a message id";
}

}  // namespace
