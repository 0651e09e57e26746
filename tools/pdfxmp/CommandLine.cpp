#include "pdfxmp/tools/pdfxmp/CommandLine.h"

#include <filesystem>
#include <system_error>

#include <CLI/CLI.hpp>

#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"

namespace pdfxmp {
namespace tool {

namespace {

const char kExitCodes[] =
    "Exit codes: 0 no requirement (severity 2) finding, 1 severity-2 findings remain,\n"
    "2 usage error or a file that could not be read or written.";

void AddFlavour(CLI::App* app, std::string& text) {
  app->add_option("--flavour", text,
                  "PDF/A part and level to check against: 1a 1b 2a 2b 2u 3a 3b 3u, none (no level: XMP "
                  "well-formed and consistent with Info), or auto (the level the document claims, else none)")
      ->check([](const std::string& value) {
        Flavour f;
        return ParseFlavour(value, f) ? std::string() : "unknown flavour '" + value + "'";
      })
      ->type_name("F")
      ->default_str("auto");
}

void AddClaim(CLI::App* app, std::string& text) {
  app->add_option("--claim", text,
                  "write this PDF/A claim (pdfaid part and conformance: 1a 1b 2a 2b 2u 3a 3b 3u) and fix against "
                  "it; without it the claim is never changed")
      ->check([](const std::string& value) {
        Flavour f;
        return ParseFlavour(value, f) && f != Flavour::Auto && f != Flavour::None
                   ? std::string()
                   : "unknown claim '" + value + "' (one of 1a 1b 2a 2b 2u 3a 3b 3u)";
      })
      ->type_name("FLAVOUR");
}

// Empty when `id` is one of the library's message identifiers.
std::string CheckMessageId(const std::string& id) {
  for (const wchar_t* known : ids::kMessageIds)
    if (std::wstring(known) == std::wstring(id.begin(), id.end())) return std::string();
  return "unknown message id '" + id + "'";
}

std::string CheckPropertyName(const std::string& name) {
  return IsQualifiedName(name) ? std::string()
                               : "'" + name + "' is not a qualified XMP name (prefix:localName, such as dc:title)";
}

void AddPassword(CLI::App* app, ToolOptions& options) {
  app->add_option("--password", options.password, "password of an encrypted file")->type_name("PW");
}

// `batch`: the command takes several files, and --output-dir.
void AddTarget(CLI::App* app, ToolOptions& options, bool batch = false) {
  CLI::App* target =
      app->add_option_group("output", "where the result is written, or --dry-run (one of them is required)");
  target->add_option("-o,--output", options.output, "write the result to OUT; never the input file")
      ->type_name("OUT");
  if (batch)
    target
        ->add_option("--output-dir", options.outputDir,
                     "write each result below DIR, at its path relative to the FILE or directory it came from")
        ->type_name("DIR");
  target->add_flag("--in-place", options.inPlace, batch ? "rewrite the input files themselves" : "rewrite the input file itself");
  target->add_flag("--dry-run", options.dryRun, "write nothing; print what would change and the verdict");
  target->require_option(1);
}

// fix and sync: several files (and directories), each written to its own
// target, in worker processes as check does.
void AddBatch(CLI::App* app, ToolOptions& options) {
  app->add_option("-j,--jobs", options.jobs, "work on the files in N worker processes")
      ->check(CLI::Range(1, 256))
      ->type_name("N");
  AddTarget(app, options, true);
  app->add_option("FILE", options.inputs, "PDF files, or directories walked for *.pdf")->required();
}

// -o names one file: the result of one input file.
void CheckOneOutput(const ToolOptions& options) {
  if (options.output.empty()) return;
  std::error_code ec;
  if (options.inputs.size() > 1 || std::filesystem::is_directory(options.inputs[0], ec))
    throw CLI::ValidationError("--output", "names the one output file of one input file; for several files or a "
                                           "directory use --output-dir DIR or --in-place");
}

void AddFile(CLI::App* app, std::string& file) {
  app->add_option("FILE", file, "the PDF file")->required();
}

}  // namespace

ParseOutcome ParseCommandLine(int argc, const char* const* argv, ToolOptions& options) {
  CLI::App app{"Reads, checks and fixes the document metadata of PDF files (the Info dictionary and the XMP\n"
               "packet) against PDF/A-1, -2 and -3.",
               "pdfxmp"};
  app.set_version_flag("--version", std::string("pdfxmp ") + PDFXMP_TOOL_VERSION);
  app.require_subcommand(1);
  app.footer(kExitCodes);
  std::string flavour = "auto";
  std::string claim;
  std::string file;  // the one file of every command but check

  CLI::App* check = app.add_subcommand("check", "check the metadata of PDF files");
  AddFlavour(check, flavour);
  check->add_flag("--json", options.json, "one JSON object per file (JSON Lines)");
  check->add_option("-j,--jobs", options.jobs, "check files in N worker processes")
      ->check(CLI::Range(1, 256))
      ->type_name("N");
  AddPassword(check, options);
  check->add_option("FILE", options.inputs, "PDF files, or directories walked for *.pdf")->required();

  CLI::App* fix = app.add_subcommand("fix", "correct the findings, reconcile Info and XMP, write the result");
  AddFlavour(fix, flavour);
  AddClaim(fix, claim);
  fix->add_option("--refuse", options.refused, "message ids not to correct, comma-separated")
      ->delimiter(',')
      ->check(CheckMessageId)
      ->type_name("ID,...");
  fix->add_flag("--prefer-info", options.preferInfo, "where Info and XMP differ, keep the Info value");
  fix->add_flag("--allow-removal", options.allowRemoval,
                "take out values that no schema describes and none can be embedded for");
  fix->add_flag("--json", options.json, "print the result as one JSON object per file (JSON Lines)");
  AddPassword(fix, options);
  AddBatch(fix, options);

  CLI::App* sync = app.add_subcommand("sync", "reconcile the Info dictionary and the XMP packet, write the result");
  sync->add_flag("--prefer-info", options.preferInfo, "where Info and XMP differ, keep the Info value");
  sync->add_flag("--json", options.json, "print the result as one JSON object per file (JSON Lines)");
  AddPassword(sync, options);
  AddBatch(sync, options);

  CLI::App* show = app.add_subcommand("show", "print the Info entries, the standard properties, the claim and the packet");
  show->add_flag("--json", options.json, "print them as one JSON object");
  AddPassword(show, options);
  AddFile(show, file);

  CLI::App* get = app.add_subcommand("get", "print the value of any XMP property by its qualified name");
  AddPassword(get, options);
  AddFile(get, file);
  get->add_option("NAME", options.name, "qualified property name, e.g. dc:title")
      ->required()
      ->check(CheckPropertyName);

  CLI::App* set = app.add_subcommand("set", "set any XMP property by its qualified name and write the result");
  AddPassword(set, options);
  AddFile(set, file);
  set->add_option("NAME", options.name, "qualified property name, e.g. dc:title")
      ->required()
      ->check(CheckPropertyName);
  set->add_option("VALUE", options.value, "the new value (arrays: one item per line; empty: remove)")->required();
  set->add_flag("--force", options.force,
                "set a property that the document's PDF/A part does not define (the file then fails)");
  set->add_flag("--json", options.json, "print the result as one JSON object");
  AddTarget(set, options);

  for (CLI::App* sub : {check, fix, sync, show, get, set}) sub->footer(kExitCodes);

  ParseOutcome outcome;
  try {
    app.parse(argc, argv);
    if (fix->parsed() || sync->parsed()) CheckOneOutput(options);
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    outcome.code = code == 0 ? ExitCode::kOk : ExitCode::kError;
    return outcome;
  }
  const std::pair<CLI::App*, Command> commands[] = {{check, Command::kCheck}, {fix, Command::kFix},
                                                    {sync, Command::kSync},   {show, Command::kShow},
                                                    {get, Command::kGet},     {set, Command::kSet}};
  for (const auto& [sub, command] : commands)
    if (sub->parsed()) options.command = command;
  if (options.command != Command::kCheck && options.command != Command::kFix && options.command != Command::kSync)
    options.inputs = {file};
  ParseFlavour(flavour, options.flavour);
  if (!claim.empty()) ParseFlavour(claim, options.claim);
  outcome.run = true;
  return outcome;
}

}  // namespace tool
}  // namespace pdfxmp
