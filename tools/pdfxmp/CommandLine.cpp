/*
 * Turns the argument list into ToolOptions, with CLI11 doing the parsing. ParseCommandLine
 * declares the subcommands, whose common options come from the Add helpers, turns away an unknown
 * first word, parses, and then checks the rules that span several options. Subcommands bind the
 * same option fields, which works because exactly one of them is accepted in a run. Flavour, claim
 * and the single file are first bound to local strings and moved into the options after a
 * successful parse. A refusal travels as a CLI11 exception to one handler, which prints it and
 * maps it to the tool's exit codes.
 */
#include "pdfxmp/tools/pdfxmp/CommandLine.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <CLI/CLI.hpp>

#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/tools/pdfxmp/Inputs.h"

namespace pdfxmp {
namespace tool {

namespace {

// The exit codes, in the words of each subcommand; a run over several files
// ends with the highest code of any of them.
const char kExitCodes[] =
    "Exit codes: 0 no requirement (severity 2) finding, 1 severity-2 findings remain,\n"
    "2 usage error, 3 a file could not be read or written (the other files are still worked on).";
// These texts are help output only. Nothing ties them to the ExitCode values, so a changed meaning
// of a code has to be carried over to each of them by hand.
const char kCheckExitCodes[] =
    "Exit codes: 0 no requirement (severity 2) finding in any file, 1 severity-2 findings remain,\n"
    "2 usage error, 3 a file could not be read (the other files are still checked).";
const char kWriteExitCodes[] =
    "Exit codes: 0 the check of every result finds no requirement (severity 2) finding, 1 severity-2\n"
    "findings remain, 2 usage error (also: two results would share a target), 3 a file could not be\n"
    "read or written (the other files are still worked on).";
const char kSyncExitCodes[] =
    "Exit codes: 0 no reconciliation leaves a severity-2 finding, 1 a severity-2 finding of the\n"
    "reconciliation remains (Info and XMP still differ where the claim requires them to agree),\n"
    "2 usage error (also: two results would share a target), 3 a file could not be read or written\n"
    "(the other files are still worked on).";
const char kShowExitCodes[] = "Exit codes: 0 printed, 2 usage error, 3 the file could not be read.";
const char kGetExitCodes[] =
    "Exit codes: 0 the value is printed, 1 the property is not set, 2 usage error, 3 the file could not be read.";
const char kSetExitCodes[] =
    "Exit codes: 0 set (and written, unless --dry-run), 2 usage error or a value that is refused,\n"
    "3 the file could not be read or written.";

void AddFlavour(CLI::App* app, std::string& text) {
  // CLI11 keeps a reference to `text`, so the string must outlive the parse. The default shown in
  // the help is only a label; the value used when the option is absent is what the caller put into
  // `text`.
  app->add_option("--flavour", text,
                  "PDF/A part and level to check against: 1a 1b 2a 2b 2u 3a 3b 3u, none (no level: XMP "
                  "well-formed and consistent with Info), or auto (the level the document claims, else none)")
      ->check([](const std::string& value) {
        // Filled and thrown away: the validator only decides whether the text is acceptable, and
        // ParseCommandLine converts it again later. To CLI11 an empty string means accepted, any
        // other string is the error message.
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
        // "auto" and "none" parse as flavours but name no part and level that could be written
        // into a file, so they are refused here.
        return ParseFlavour(value, f) && f != Flavour::Auto && f != Flavour::None
                   ? std::string()
                   : "unknown claim '" + value + "' (one of 1a 1b 2a 2b 2u 3a 3b 3u)";
      })
      ->type_name("FLAVOUR");
}

// Empty when `id` is one of the library's message or check identifiers.
std::string CheckFindingId(const std::string& id) {
  // Widens each char by itself, which is exact for ASCII text.
  const std::wstring wide(id.begin(), id.end());
  // An exact, case-sensitive comparison against both lists. For a comma-separated list CLI11 calls
  // the validator for each item, so "A,B" is refused if either is unknown, and the message names
  // that one.
  for (const wchar_t* known : ids::kMessageIds)
    if (wide == known) return std::string();
  for (const wchar_t* known : ids::kCheckIds)
    if (wide == known) return std::string();
  return "unknown message or check id '" + id + "' (pdfxmp list-messages lists the message ids)";
}

std::string CheckPropertyName(const std::string& name) {
  return IsQualifiedName(name) ? std::string()
                               : "'" + name + "' is not a qualified XMP name (prefix:localName, such as dc:title)";
}

// How FILE names standard input.
std::string StandardInputHelp() {
  // Shifting by 20 divides by 1,048,576. A limit that is no whole number of MiB would be shown
  // rounded down.
  return "-: the PDF on standard input, at most " + std::to_string(kMaxStandardInputBytes >> 20) + " MiB";
}

void AddPassword(CLI::App* app, ToolOptions& options) {
  app->add_option("--password", options.password, "password of an encrypted file")->type_name("PW");
}

// `batch`: the command takes several files, and --output-dir.
void AddTarget(CLI::App* app, ToolOptions& options, bool batch = false) {
  // A group of its own, so that the requirement below counts only these options and not the others
  // of the subcommand.
  CLI::App* target =
      app->add_option_group("output", "where the result is written, or --dry-run (one of them is required)");
  target
      ->add_option("-o,--output", options.output,
                   "write the result to OUT; never the input file. -: to standard output (the PDF alone; "
                   "the report, text or JSON, goes to standard error)")
      ->type_name("OUT");
  // Without `batch` there is one input file, and --output-dir is not offered at all.
  if (batch)
    target
        ->add_option("--output-dir", options.outputDir,
                     "write each result below DIR, at its path relative to the FILE or directory it came from")
        ->type_name("DIR");
  target->add_flag("--in-place", options.inPlace, batch ? "rewrite the input files themselves" : "rewrite the input file itself");
  target->add_flag("--dry-run", options.dryRun, "write nothing; print what would change and the verdict");
  // Exactly one of the group: both none and two of them end as a usage error. The input files are
  // therefore rewritten only when --in-place was typed.
  target->require_option(1);
}

// check, fix and sync: which files, and which of their findings are
// printed and counted.
void AddInputs(CLI::App* app, ToolOptions& options) {
  app->add_option("--files-from", options.filesFrom, "also work on the files named in LIST, one a line (-: standard input)")
      ->type_name("LIST");
  // Has a meaning only together with --files-from; CheckSomeInput refuses it alone.
  app->add_flag("--null", options.nullSeparated, "the names in the --files-from LIST are separated by NUL bytes");
  app->add_flag("--all-files", options.allFiles,
                "a directory walk takes every file that starts with %PDF-, not only *.pdf");
  // The comma splits one argument into several ids, and since no further arguments are taken,
  // "--ignore A,B x.pdf" leaves x.pdf as a FILE. Without that limit an option bound to a list
  // would go on to swallow the file names.
  app->add_option("--ignore", options.ignored,
                  "message or check ids whose findings are neither printed nor counted, comma-separated")
      ->delimiter(',')
      ->allow_extra_args(false)  // the names after it are files
      ->check(CheckFindingId)
      ->type_name("ID,...");
  // The range includes both ends. 1 lets warnings and errors through, 2 errors only.
  app->add_option("--min-severity", options.minSeverity, "print and count only findings of severity N or more (2: errors)")
      ->check(CLI::Range(1, 2))
      ->type_name("N");
  app->add_flag("-q,--quiet", options.quiet, "print only the files that do not pass, and the summary of several files");
  // Not marked as required, because --files-from can take its place. CheckSomeInput makes sure
  // that at least one of them is given.
  app->add_option("FILE", options.inputs,
                  "PDF files (any name; " + StandardInputHelp() + "), or directories walked for *.pdf");
}

// fix and sync: several files (and directories), each written to its own
// target, in worker processes as check does.
void AddBatch(CLI::App* app, ToolOptions& options) {
  app->add_option("-j,--jobs", options.jobs, "work on the files in N worker processes")
      ->check(CLI::Range(1, 256))
      ->type_name("N");
  AddTarget(app, options, true);
  AddInputs(app, options);
}

// check, fix and sync need some file, named or listed.
void CheckSomeInput(const ToolOptions& options) {
  // Thrown as CLI11's own exception types, so the handler in ParseCommandLine reports them just
  // like errors found while parsing. Calling this outside that try block would let them escape.
  if (options.inputs.empty() && options.filesFrom.empty())
    throw CLI::RequiredError("FILE (or --files-from LIST)");
  if (options.nullSeparated && options.filesFrom.empty())
    throw CLI::ValidationError("--null", "applies to the --files-from LIST");
}

// A first argument that is no option must name a subcommand; CLI11 alone
// would only say that one is required.
bool UnknownSubcommand(int argc, const char* const* argv, CLI::App& app) {
  // Options such as --help are left to CLI11, and so is an empty command line. An empty first
  // argument does not start with a dash and is reported as unknown.
  if (argc < 2 || argv[1][0] == '-') return false;
  std::string names;
  // With an empty filter CLI11 returns all declared subcommands; the overload without an argument
  // would return only the parsed ones, and nothing has been parsed yet.
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (sub->get_name() == argv[1]) return false;
    names += (names.empty() ? "" : ", ") + sub->get_name();
  }
  // Prints the message itself, since no CLI11 exception is involved; the caller only has to return
  // the usage code.
  std::fprintf(stderr, "pdfxmp: unknown subcommand %s (one of %s)\nRun with --help for more information.\n", argv[1],
               names.c_str());
  return true;
}

// -o names one file: the result of one input file.
void CheckOneOutput(const ToolOptions& options) {
  if (options.output.empty()) return;
  std::error_code ec;
  // The size is tested first, so inputs[0] exists when it is reached. With the error code argument
  // is_directory returns false for a path it can't examine instead of throwing, so a file that
  // doesn't exist gets past this check.
  if (options.inputs.size() != 1 || !options.filesFrom.empty() || std::filesystem::is_directory(options.inputs[0], ec))
    throw CLI::ValidationError("--output", "names the one output file of one input file; for several files or a "
                                           "directory use --output-dir DIR or --in-place");
}

void AddFile(CLI::App* app, std::string& file) {
  // Bound to the caller's string rather than to options.inputs; ParseCommandLine copies it there
  // after the parse.
  app->add_option("FILE", file, "the PDF file (" + StandardInputHelp() + ")")->required();
}

}  // namespace

ParseOutcome ParseCommandLine(int argc, const char* const* argv, ToolOptions& options) {
  CLI::App app{"Reads, checks and fixes the document metadata of PDF files (the Info dictionary and the XMP\n"
               "packet) against PDF/A-1, -2 and -3.",
               "pdfxmp"};
  app.set_version_flag("--version", std::string("pdfxmp ") + PDFXMP_TOOL_VERSION);
  // Exactly one subcommand, which is what lets them share option fields and the local strings
  // below.
  app.require_subcommand(1);
  app.footer(kExitCodes);
  // These strings are bound by reference and have to live until the parse is done. "auto" also
  // stands for the subcommands that offer no --flavour.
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
  // check writes no file, so it takes the inputs without AddBatch, which would also demand a
  // target. Its --jobs option is declared separately for that reason.
  AddInputs(check, options);

  CLI::App* fix = app.add_subcommand("fix", "correct the findings, reconcile Info and XMP, write the result");
  AddFlavour(fix, flavour);
  AddClaim(fix, claim);
  // The same validator and list handling as --ignore, but the ids land in a different list: a
  // refused finding is not corrected, an ignored one is not printed or counted.
  fix->add_option("--refuse", options.refused, "message or check ids not to correct, comma-separated")
      ->delimiter(',')
      ->allow_extra_args(false)  // the names after it are files
      ->check(CheckFindingId)
      ->type_name("ID,...");
  fix->add_flag("--prefer-info", options.preferInfo, "where Info and XMP differ, keep the Info value");
  fix->add_flag("--allow-removal", options.allowRemoval,
                "take out values that no schema describes and none can be embedded for");
  fix->add_flag("--json", options.json, "print the result as one JSON object per file (JSON Lines)");
  AddPassword(fix, options);
  AddBatch(fix, options);

  // Offers neither --flavour nor --claim, so the flavour stays "auto" and no claim is set for it.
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
  get->add_flag("--json", options.json, "print it as one JSON object, the value in its structure");
  AddPassword(get, options);
  // CLI11 fills positional arguments in the order they are declared, so FILE has to be added
  // before NAME, and in set before NAME and VALUE. Swapping the calls would swap the arguments.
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
  // Required even for removing a property: an empty argument has to be typed, so that a forgotten
  // value is an error and not a removal.
  set->add_option("VALUE", options.value, "the new value (arrays: one item per line; empty: remove)")->required();
  set->add_flag("--force", options.force,
                "set a property that the document's PDF/A part does not define (the file then fails)");
  set->add_flag("--json", options.json, "print the result as one JSON object");
  // Not a batch: one file in, one result out, so --output-dir is absent and CheckOneOutput is not
  // needed.
  AddTarget(set, options);

  CLI::App* listMessages =
      app.add_subcommand("list-messages", "print every message id with its level and its English text");

  check->footer(kCheckExitCodes);
  fix->footer(kWriteExitCodes);
  sync->footer(kSyncExitCodes);
  show->footer(kShowExitCodes);
  get->footer(kGetExitCodes);
  set->footer(kSetExitCodes);
  listMessages->footer("Exit codes: 0 printed, 2 usage error.");
  // A subcommand doesn't look up its options in the parent app, so "pdfxmp check --version" works
  // only because the flag is repeated here.
  for (CLI::App* sub : {check, fix, sync, show, get, set, listMessages})
    sub->set_version_flag("--version", std::string("pdfxmp ") + PDFXMP_TOOL_VERSION);

  // Needs the subcommands declared above, as it compares against their names, and has to run
  // before the parse, which would otherwise report the error in its own words.
  if (UnknownSubcommand(argc, argv, app)) return ParseOutcome{false, ExitCode::kUsage};

  ParseOutcome outcome;
  try {
    app.parse(argc, argv);
    // These rules depend on several options at once, so they can be tested only after the whole
    // line is parsed. `check` is left out of the second test because it has no --output.
    if (check->parsed() || fix->parsed() || sync->parsed()) CheckSomeInput(options);
    if (fix->parsed() || sync->parsed()) CheckOneOutput(options);
  } catch (const CLI::ParseError& e) {
    // --help and --version arrive here as exceptions too. exit prints the text or the error
    // message and returns 0 for these two.
    int code = app.exit(e);
    // CLI11 has error codes of its own, such as 106 for a required option that was not given. They
    // are all mapped to the one usage code, so they never reach the shell.
    outcome.code = code == 0 ? ExitCode::kOk : ExitCode::kUsage;
    return outcome;
  }
  // A new subcommand needs a row here as well; without one it would parse, but options.command
  // would keep its earlier value.
  const std::pair<CLI::App*, Command> commands[] = {{check, Command::kCheck}, {fix, Command::kFix},
                                                    {sync, Command::kSync},   {show, Command::kShow},
                                                    {get, Command::kGet},     {set, Command::kSet},
                                                    {listMessages, Command::kListMessages}};
  for (const auto& [sub, command] : commands)
    if (sub->parsed()) options.command = command;
  // These three bound the local `file`. Storing it as a list of one lets later code read the input
  // from the same field as for the batch commands.
  if (options.command == Command::kShow || options.command == Command::kGet || options.command == Command::kSet)
    options.inputs = {file};
  // The result needs no test: the text is either the default or has passed the validator, which
  // calls the same function.
  ParseFlavour(flavour, options.flavour);
  // An empty string means that --claim was not given; options.claim then keeps its initial value.
  if (!claim.empty()) ParseFlavour(claim, options.claim);
  // Set only here, after every check has passed. The paths that return earlier carry an exit code
  // for the caller to end with.
  outcome.run = true;
  return outcome;
}

}  // namespace tool
}  // namespace pdfxmp
