#include "pdfxmp/tools/pdfxmp/Commands.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/tools/pdfxmp/Inputs.h"
#include "pdfxmp/tools/pdfxmp/Output.h"

namespace fs = std::filesystem;

namespace pdfxmp {
namespace tool {

namespace {

// A file that could not be worked on: kFileError when it could not be read
// or written, kUsage when the request itself was refused. The JSON records
// of check, fix and sync carry their verdict and versions.
FileResult Failure(const std::string& file, const std::string& message, const ToolOptions& options,
                   ExitCode code = ExitCode::kFileError) {
  FileResult result;
  result.code = code;
  const bool batch =
      options.command == Command::kCheck || options.command == Command::kFix || options.command == Command::kSync;
  if (options.json)
    result.out = JsonLine(batch ? RecordJson(ErrorJson(file, message)) : ErrorJson(file, message));
  else
    result.err = ErrorLine(file, message);
  return result;
}

// The file the result is written to: the input itself with --in-place (and
// with --dry-run, which writes nothing and names the input).
const std::string& Target(const ToolOptions& options) {
  return options.inPlace || options.dryRun ? options.inputs[0] : options.output;
}

// Runs `body` on the opened input; any failure to open, to work or to write
// (including an exception from qpdf on a damaged object) becomes one error.
template <class Body>
FileResult WithDocument(const std::string& file, const ToolOptions& options, bool writes, Body body) {
  if (writes && !options.inPlace && SameFile(file, options.output))
    return Failure(file, "refusing to write over the input file; use --in-place to rewrite it", options,
                   ExitCode::kUsage);
  try {
    std::string error;
    std::unique_ptr<QpdfDocument> document = OpenDocument(file, options.password, error);
    if (!document) return Failure(file, error, options);
    FileResult result;
    ExitCode failure = ExitCode::kFileError;
    if (!body(*document, result, error, failure)) return Failure(file, error, options, failure);
    return result;
  } catch (const std::exception& e) {
    return Failure(file, e.what(), options);
  } catch (...) {
    return Failure(file, "unexpected failure while working on the file", options);
  }
}

// With --output-dir, the folders of the target are made as needed.
bool MakeFolders(const ToolOptions& options, std::string& error) {
  if (options.outputDir.empty()) return true;
  const fs::path folder = fs::path(Target(options)).parent_path();
  std::error_code ec;
  if (folder.empty() || fs::create_directories(folder, ec) || !ec) return true;
  error = "cannot make the folder " + folder.string() + ": " + ec.message();
  return false;
}

// Writes the result, unless --dry-run, and says how that ended.
// `libraryChanged` is false when the library reported that it changed
// nothing: the input is then copied, not rewritten. For standard output
// (-o -) the result is made in `pdf`, which Deliver writes once everything
// else about it is known.
bool Write(QpdfDocument& document, const ToolOptions& options, std::string& error, WriteOutcome& outcome,
           bool libraryChanged, std::string& pdf) {
  outcome.dryRun = options.dryRun;
  if (options.dryRun) return true;
  if (IsStandardStream(Target(options)))
    return DocumentBytes(document, options.inputs[0], pdf, error, outcome.written, libraryChanged);
  if (!MakeFolders(options, error)) return false;
  if (WriteDocumentAndCompare(document, options.inputs[0], Target(options), error, outcome.written, libraryChanged))
    return true;
  if (error.empty()) error = "cannot write " + Target(options);
  return false;
}

// The result made for standard output goes there whole, after its check:
// nothing is written to it before the whole PDF is made.
bool Deliver(const ToolOptions& options, const std::string& pdf, std::string& error) {
  if (options.dryRun || !IsStandardStream(Target(options))) return true;
  return WriteStandardOutput(pdf, error);
}

bool IsCheckId(const std::string& id) {
  const std::wstring wide(id.begin(), id.end());
  for (const wchar_t* known : ids::kCheckIds)
    if (wide == known) return true;
  return false;
}

// The refused message ids go to the library as they are; a refused check id
// refuses every finding of that check.
Options LibraryOptions(const ToolOptions& options) {
  Options library;
  library.flavour = options.flavour;
  library.preferInfo = options.preferInfo;
  std::set<std::string> checks;
  for (const std::string& id : options.refused) (IsCheckId(id) ? checks : library.refused).insert(id);
  if (!checks.empty()) library.consent = [checks](const Finding& f) { return checks.count(f.check) == 0; };
  library.claim = options.claim;
  library.allowRemoval = options.allowRemoval;
  return library;
}

// Leaves out the findings the user does not want to see (--ignore,
// --min-severity), so that they count neither for the verdict nor for the
// exit code.
void Keep(Report& report, const ToolOptions& options) {
  auto dropped = [&](const Finding& f) {
    return f.severity < options.minSeverity || options.ignored.count(f.message) != 0 ||
           options.ignored.count(f.check) != 0;
  };
  report.findings.erase(std::remove_if(report.findings.begin(), report.findings.end(), dropped), report.findings.end());
}

// The message ids of the findings of `report` that remain, once each.
std::vector<std::string> RemainingMessages(const Report& report) {
  std::set<std::string> ids;
  for (const Finding& f : report.findings)
    if (!f.fixed) ids.insert(f.message);
  return std::vector<std::string>(ids.begin(), ids.end());
}

void AppendFindings(const std::string& file, const Report& report, std::string& out) {
  for (const Finding& f : report.findings)
    if (!f.fixed) out += FindingLine(file, f);
}

void AppendFixed(const std::string& file, const Report& report, std::string& out) {
  for (const Finding& f : report.findings)
    if (f.fixed) out += FixedLine(file, f);
}

// The findings that remain, then the verdict line.
std::string ReportText(const std::string& file, const Report& report) {
  std::string out;
  AppendFindings(file, report, out);
  return out + SummaryLine(file, report);
}

// False, with the library's reason after `prefix` in `error`, when the
// library could not do the operation at all.
bool Done(const Report& report, const std::string& prefix, std::string& error) {
  if (report.error.empty()) return true;
  error = prefix + report.error;
  return false;
}

// The check of the result: of the written file read back (of `pdf`, the
// result made for standard output), or with --dry-run of the changed
// document in memory.
bool CheckResult(QpdfDocument& document, const ToolOptions& options, const std::string& pdf, Report& remaining,
                 std::string& error) {
  const std::string& target = Target(options);
  if (options.dryRun) {
    remaining = Check(*document.Database(), LibraryOptions(options));
    return Done(remaining, "the changed document cannot be checked: ", error);
  }
  std::unique_ptr<QpdfDocument> written = IsStandardStream(target)
                                              ? OpenDocumentBytes(pdf, target, options.password, error)
                                              : OpenDocument(target, options.password, error);
  if (!written) {
    error = "the written file " + target + " cannot be read back: " + error;
    return false;
  }
  remaining = Check(*written->Database(), LibraryOptions(options));
  return Done(remaining, "the written file " + target + " cannot be checked: ", error);
}

ExitCode Verdict(const Report& report) { return report.Passed() ? ExitCode::kOk : ExitCode::kFindings; }

// With -o -, standard output holds the PDF alone: the text (or JSON) that
// would go there goes to standard error.
void Print(const FileResult& result, const ToolOptions& options) {
  if (!result.out.empty()) {
    std::FILE* stream = IsStandardStream(options.output) ? stderr : stdout;
    std::fwrite(result.out.data(), 1, result.out.size(), stream);
    std::fflush(stream);
  }
  if (!result.err.empty()) {
    std::fwrite(result.err.data(), 1, result.err.size(), stderr);
    std::fflush(stderr);
  }
}

// Runs work(i) on every file, in options.jobs worker processes, printing
// each file's output whole and in input order (with --quiet only that of the
// files that do not pass), then for more than one file the summary; the
// worst exit code of all. An input with a problem is reported as a file that
// could not be read, without work.
ExitCode RunEach(const std::vector<InputFile>& files, const ToolOptions& options,
                 const std::function<FileResult(size_t)>& work) {
  ExitCode code = ExitCode::kOk;
  BatchSummary summary;
  Progress progress(files.size());
  RunInOrder(
      files.size(), options.jobs,
      [&](size_t i) {
        return files[i].problem.empty() ? work(i) : Failure(files[i].path, files[i].problem, options);
      },
      [&](size_t i, const FileResult& result) {
        progress.Clear();
        // A worker that died left only the reason.
        FileResult shown = result.lost ? Failure(files[i].path, result.err, options) : result;
        if (!options.quiet || shown.code != ExitCode::kOk) Print(shown, options);
        code = Worst(code, shown.code);
        ++summary.files;
        if (shown.code == ExitCode::kOk)
          ++summary.pass;
        else if (shown.code == ExitCode::kFindings)
          ++summary.fail;
        else
          ++summary.unreadable;
        for (const std::string& id : shown.messages) ++summary.messages[id];
      },
      [&](size_t done) { progress.Update(done); });
  if (files.size() > 1) {
    FileResult last;
    last.out = options.json ? JsonLine(BatchSummaryJson(summary)) : BatchSummaryLine(summary);
    Print(last, options);
  }
  return code;
}

// Why the inputs `names` cannot be worked on as asked, where standard input
// is one of them ("-"): it can be read only once, and has no path to
// rewrite or to place below --output-dir. Empty when they can.
std::string StandardStreamProblem(const ToolOptions& options, const std::vector<std::string>& names) {
  const auto count = std::count_if(names.begin(), names.end(), IsStandardStream);
  if (count == 0) return std::string();
  if (count > 1) return "standard input (-) is named more than once; it can be read only once";
  if (IsStandardStream(options.filesFrom))
    return "standard input (-) cannot hold both the --files-from list and a PDF";
  if (options.inPlace) return "--in-place: standard input (-) cannot be rewritten; use -o OUT or -o -";
  if (!options.outputDir.empty())
    return "--output-dir: standard input (-) has no path below DIR; use -o OUT or -o - for it";
  return std::string();
}

// The files of check, fix and sync: those named, then those of the
// --files-from list. False, with the reason printed, when the list cannot be
// read.
bool Inputs(const ToolOptions& options, std::vector<InputFile>& files) {
  std::vector<std::string> names = options.inputs;
  if (!options.filesFrom.empty()) {
    std::string error;
    if (!ReadNameList(options.filesFrom, options.nullSeparated, names, error)) {
      std::fputs(("pdfxmp: " + error + "\n").c_str(), stderr);
      return false;
    }
  }
  const std::string problem = StandardStreamProblem(options, names);
  if (!problem.empty()) {
    std::fputs(("pdfxmp: " + problem + "\n").c_str(), stderr);
    return false;
  }
  files = ExpandInputFiles(names, options.allFiles);
  if (files.empty()) {
    std::fputs(("pdfxmp: the list " + options.filesFrom + " names no file\n").c_str(), stderr);
    return false;
  }
  return true;
}

ExitCode RunCheck(const ToolOptions& options) {
  std::vector<InputFile> files;
  if (!Inputs(options, files)) return ExitCode::kUsage;
  return RunEach(files, options, [&](size_t i) { return CheckFile(files[i].path, options); });
}

// One file of fix or sync: the options of a run on that file alone, whose
// Target is where its result goes.
ToolOptions OneFile(const ToolOptions& options, const InputFile& input) {
  ToolOptions one = options;
  one.inputs = {input.path};
  if (!options.outputDir.empty()) one.output = (fs::path(options.outputDir) / input.relative).string();
  return one;
}

// Lines on standard error for targets that two files would share, or that
// are another file's input (which would change before it is read); empty
// when every file has a target of its own. A target that is its own input
// is refused by the file's own run, as with -o.
std::string Collisions(const std::vector<ToolOptions>& runs, const std::vector<InputFile>& files) {
  std::map<std::string, size_t> inputs;
  for (size_t i = 0; i < runs.size(); ++i)
    if (files[i].problem.empty()) inputs.emplace(FileIdentity(runs[i].inputs[0]), i);
  std::map<std::string, size_t> targets;
  std::string lines;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (!files[i].problem.empty()) continue;
    const std::string& file = runs[i].inputs[0];
    const std::string& target = Target(runs[i]);
    const std::string identity = FileIdentity(target);
    auto [first, added] = targets.emplace(identity, i);
    if (!added) {
      lines += ErrorLine(target, "the results of " + runs[first->second].inputs[0] + " and " + file +
                                     " would both be written here");
      continue;
    }
    auto input = inputs.find(identity);
    if (input != inputs.end() && input->second != i)
      lines += ErrorLine(target, "the result of " + file + " would be written over the input " +
                                     runs[input->second].inputs[0]);
  }
  return lines;
}

// fix or sync on every file, each written to its own target; nothing is
// written when two of them would share one. A dry run writes nothing, so
// it has no targets to share.
ExitCode RunWriting(const ToolOptions& options, FileResult (*run)(const std::string&, const ToolOptions&)) {
  std::vector<InputFile> files;
  if (!Inputs(options, files)) return ExitCode::kUsage;
  std::vector<ToolOptions> runs;
  for (const InputFile& input : files) runs.push_back(OneFile(options, input));
  const std::string collisions = options.dryRun ? std::string() : Collisions(runs, files);
  if (!collisions.empty()) {
    std::fputs((collisions + "pdfxmp: nothing written\n").c_str(), stderr);
    return ExitCode::kUsage;
  }
  return RunEach(files, options, [&](size_t i) { return run(files[i].path, runs[i]); });
}

}  // namespace

FileResult CheckFile(const std::string& file, const ToolOptions& options) {
  return WithDocument(file, options, false, [&](QpdfDocument& document, FileResult& result, std::string& error, ExitCode&) {
    Report report = Check(*document.Database(), LibraryOptions(options));
    if (!Done(report, "", error)) return false;
    Keep(report, options);
    result.messages = RemainingMessages(report);
    // The metadata may be sound in a file whose structure is not: say so. A
    // metadata stream that had to be repaired is itself a finding.
    bool metadataStream = false;
    const std::string repaired = TakeRepairNote(document, &metadataStream);
    if (options.json) {
      Json out = ReportJson(file, report);
      if (!repaired.empty()) out["note"] = repaired;
      if (metadataStream) out["verdict"] = "fail";
      result.out = JsonLine(RecordJson(out));
    } else {
      const std::string line =
          repaired.empty() ? std::string() : metadataStream ? ErrorLine(file, repaired) : NoteLine(file, repaired);
      result.out = line + ReportText(file, report);
    }
    result.code = metadataStream ? Worst(Verdict(report), ExitCode::kFindings) : Verdict(report);
    return true;
  });
}

FileResult FixFile(const std::string& file, const ToolOptions& options) {
  return WithDocument(file, options, true, [&](QpdfDocument& document, FileResult& result, std::string& error, ExitCode&) {
    Report fixed = Fix(*document.Database(), LibraryOptions(options));
    if (!Done(fixed, "nothing written: ", error)) return false;
    WriteOutcome outcome;
    std::string pdf;
    if (!Write(document, options, error, outcome, fixed.changed, pdf)) return false;
    Report remaining;
    if (!CheckResult(document, options, pdf, remaining, error) || !Deliver(options, pdf, error)) return false;
    Keep(fixed, options);
    Keep(remaining, options);
    result.messages = RemainingMessages(remaining);
    const std::string& target = Target(options);
    const std::vector<std::string> notes = WriteNotes(document);
    if (options.json) {
      Json out = ReportJson(target, remaining);
      out["input"] = file;
      out["fixed"] = Json::array();
      for (const Finding& f : fixed.findings)
        if (f.fixed) out["fixed"].push_back(FindingJson(f));
      AddResultJson(out, fixed, notes, outcome);
      result.out = JsonLine(RecordJson(out));
    } else {
      AppendFixed(file, fixed, result.out);
      result.out += ResultText(file, target, fixed, notes, outcome, "") + ReportText(target, remaining);
      if (outcome.dryRun) result.out += DryRunLine(file);
    }
    result.code = Verdict(remaining);
    return true;
  });
}

FileResult SyncFile(const std::string& file, const ToolOptions& options) {
  return WithDocument(file, options, true, [&](QpdfDocument& document, FileResult& result, std::string& error, ExitCode&) {
    Report report = Sync(*document.Database(), options.preferInfo);
    if (!Done(report, "nothing written: ", error)) return false;
    WriteOutcome outcome;
    std::string pdf;
    if (!Write(document, options, error, outcome, report.changed, pdf) || !Deliver(options, pdf, error)) return false;
    Keep(report, options);
    result.messages = RemainingMessages(report);
    const std::vector<std::string> notes = WriteNotes(document);
    if (options.json) {
      Json out = ReportJson(Target(options), report);
      out["input"] = file;
      AddResultJson(out, report, notes, outcome);
      result.out = JsonLine(RecordJson(out));
    } else {
      AppendFixed(file, report, result.out);
      AppendFindings(file, report, result.out);
      result.out += ResultText(file, Target(options), report, notes, outcome, "");
      if (outcome.dryRun) result.out += DryRunLine(file);
    }
    result.code = RemainingErrors(report) > 0 ? ExitCode::kFindings : ExitCode::kOk;
    return true;
  });
}

FileResult ShowFile(const ToolOptions& options) {
  const std::string& file = options.inputs[0];
  return WithDocument(file, options, false, [&](QpdfDocument& document, FileResult& result, std::string&, ExitCode&) {
    Properties properties = ReadProperties(*document.Database());
    result.out = options.json ? JsonLine(PropertiesJson(file, properties)) : PropertiesText(file, properties);
    return true;
  });
}

FileResult GetFile(const ToolOptions& options) {
  const std::string& file = options.inputs[0];
  return WithDocument(file, options, false, [&](QpdfDocument& document, FileResult& result, std::string&, ExitCode&) {
    std::string value;
    std::string why;
    PropertyValue tree;
    if (options.json && GetPropertyValue(*document.Database(), options.name, tree, &why)) {
      result.out = JsonLine(GetJson(file, options.name, tree));
    } else if (!options.json && GetProperty(*document.Database(), options.name, value, &why)) {
      result.out = value + "\n";
    } else {
      result.err = file + ": " + why + "\n";
      result.code = ExitCode::kFindings;
    }
    return true;
  });
}

FileResult SetFile(const ToolOptions& options) {
  const std::string& file = options.inputs[0];
  return WithDocument(file, options, true, [&](QpdfDocument& document, FileResult& result, std::string& error, ExitCode& failure) {
    SetOptions set;
    set.force = options.force;
    Report report;  // what the set changed, as a fix reports it
    report.changed = true;
    if (!SetProperty(*document.Database(), options.name, options.value, set, report.changes, &error)) {
      if (error.empty()) error = "cannot set " + options.name;
      // A property only the part's definitions refuse can be set anyway.
      if (!options.force && error.rfind(options.name + " is not defined for PDF/A-", 0) == 0)
        error += " (--force sets it anyway)";
      failure = ExitCode::kUsage;
      return false;
    }
    WriteOutcome outcome;
    std::string pdf;
    if (!Write(document, options, error, outcome, true, pdf) || !Deliver(options, pdf, error)) return false;
    const std::vector<std::string> notes = WriteNotes(document);
    if (options.json) {
      Json out;
      out["file"] = Target(options);
      out["input"] = file;
      out["property"] = options.name;
      out["value"] = options.value;
      AddResultJson(out, report, notes, outcome);
      result.out = JsonLine(out);
    } else {
      result.out = ResultText(file, Target(options), report, notes, outcome, ", " + options.name + " set");
      if (outcome.dryRun) result.out += DryRunLine(file);
    }
    return true;
  });
}

ExitCode RunCommand(const ToolOptions& options) {
  switch (options.command) {
    case Command::kCheck: return RunCheck(options);
    case Command::kFix: return RunWriting(options, FixFile);
    case Command::kSync: return RunWriting(options, SyncFile);
    case Command::kListMessages: {
      FileResult list;
      list.out = MessageListText();
      Print(list, options);
      return ExitCode::kOk;
    }
    default: break;
  }
  FileResult result;
  switch (options.command) {
    case Command::kShow: result = ShowFile(options); break;
    case Command::kGet: result = GetFile(options); break;
    case Command::kSet: {
      const std::string problem = StandardStreamProblem(options, options.inputs);
      if (!problem.empty()) {
        std::fputs(("pdfxmp: " + problem + "\n").c_str(), stderr);
        return ExitCode::kUsage;
      }
      result = SetFile(options);
      break;
    }
    case Command::kCheck:
    case Command::kFix:
    case Command::kSync:
    case Command::kListMessages: break;
  }
  Print(result, options);
  return result.code;
}

}  // namespace tool
}  // namespace pdfxmp
