#include "pdfxmp/tools/pdfxmp/Commands.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

#include "pdfxmp/tools/pdfxmp/Inputs.h"
#include "pdfxmp/tools/pdfxmp/Output.h"

namespace fs = std::filesystem;

namespace pdfxmp {
namespace tool {

namespace {

FileResult Failure(const std::string& file, const std::string& message, bool json) {
  FileResult result;
  result.code = ExitCode::kError;
  if (json)
    result.out = JsonLine(ErrorJson(file, message));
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
    return Failure(file, "refusing to write over the input file; use --in-place to rewrite it", options.json);
  try {
    std::string error;
    std::unique_ptr<QpdfDocument> document = OpenDocument(file, options.password, error);
    if (!document) return Failure(file, error, options.json);
    FileResult result;
    if (!body(*document, result, error)) return Failure(file, error, options.json);
    return result;
  } catch (const std::exception& e) {
    return Failure(file, e.what(), options.json);
  } catch (...) {
    return Failure(file, "unexpected failure while working on the file", options.json);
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
// nothing: the input is then copied, not rewritten.
bool Write(QpdfDocument& document, const ToolOptions& options, std::string& error, WriteOutcome& outcome,
           bool libraryChanged) {
  outcome.dryRun = options.dryRun;
  if (options.dryRun) return true;
  if (!MakeFolders(options, error)) return false;
  if (WriteDocumentAndCompare(document, options.inputs[0], Target(options), error, outcome.written, libraryChanged))
    return true;
  if (error.empty()) error = "cannot write " + Target(options);
  return false;
}

Options LibraryOptions(const ToolOptions& options) {
  Options library;
  library.flavour = options.flavour;
  library.preferInfo = options.preferInfo;
  library.refused = options.refused;
  library.claim = options.claim;
  library.allowRemoval = options.allowRemoval;
  return library;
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

// The check of the result: of the written file read back, or with
// --dry-run of the changed document in memory.
bool CheckResult(QpdfDocument& document, const ToolOptions& options, Report& remaining, std::string& error) {
  const std::string& target = Target(options);
  if (options.dryRun) {
    remaining = Check(*document.Database(), LibraryOptions(options));
    return Done(remaining, "the changed document cannot be checked: ", error);
  }
  std::unique_ptr<QpdfDocument> written = OpenDocument(target, options.password, error);
  if (!written) {
    error = "the written file " + target + " cannot be read back: " + error;
    return false;
  }
  remaining = Check(*written->Database(), LibraryOptions(options));
  return Done(remaining, "the written file " + target + " cannot be checked: ", error);
}

ExitCode Verdict(const Report& report) { return report.Passed() ? ExitCode::kOk : ExitCode::kFindings; }

void Print(const FileResult& result) {
  if (!result.out.empty()) {
    std::fwrite(result.out.data(), 1, result.out.size(), stdout);
    std::fflush(stdout);
  }
  if (!result.err.empty()) {
    std::fwrite(result.err.data(), 1, result.err.size(), stderr);
    std::fflush(stderr);
  }
}

// Runs work(i) on every file, in options.jobs worker processes, printing
// each file's output whole and in input order; the worst exit code of all.
ExitCode RunEach(const std::vector<std::string>& files, const ToolOptions& options,
                 const std::function<FileResult(size_t)>& work) {
  ExitCode code = ExitCode::kOk;
  Progress progress(files.size());
  RunInOrder(
      files.size(), options.jobs, work,
      [&](size_t i, const FileResult& result) {
        progress.Clear();
        // A worker that died left only the reason.
        FileResult shown = result.lost ? Failure(files[i], result.err, options.json) : result;
        Print(shown);
        code = Worst(code, shown.code);
      },
      [&](size_t done) { progress.Update(done); });
  return code;
}

ExitCode RunCheck(const ToolOptions& options) {
  std::vector<std::string> files = ExpandInputs(options.inputs);
  return RunEach(files, options, [&](size_t i) { return CheckFile(files[i], options); });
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
std::string Collisions(const std::vector<ToolOptions>& runs) {
  std::map<std::string, size_t> inputs;
  for (size_t i = 0; i < runs.size(); ++i) inputs.emplace(FileIdentity(runs[i].inputs[0]), i);
  std::map<std::string, size_t> targets;
  std::string lines;
  for (size_t i = 0; i < runs.size(); ++i) {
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
  std::vector<ToolOptions> runs;
  std::vector<std::string> files;
  for (const InputFile& input : ExpandInputFiles(options.inputs)) {
    runs.push_back(OneFile(options, input));
    files.push_back(input.path);
  }
  const std::string collisions = options.dryRun ? std::string() : Collisions(runs);
  if (!collisions.empty()) {
    std::fputs((collisions + "pdfxmp: nothing written\n").c_str(), stderr);
    return ExitCode::kError;
  }
  return RunEach(files, options, [&](size_t i) { return run(files[i], runs[i]); });
}

}  // namespace

FileResult CheckFile(const std::string& file, const ToolOptions& options) {
  return WithDocument(file, options, false, [&](QpdfDocument& document, FileResult& result, std::string& error) {
    Report report = Check(*document.Database(), LibraryOptions(options));
    if (!Done(report, "", error)) return false;
    // The metadata may be sound in a file whose structure is not: say so. A
    // metadata stream that had to be repaired is itself a finding.
    bool metadataStream = false;
    const std::string repaired = TakeRepairNote(document, &metadataStream);
    if (options.json) {
      Json out = ReportJson(file, report);
      if (!repaired.empty()) out["note"] = repaired;
      if (metadataStream) out["verdict"] = "fail";
      result.out = JsonLine(out);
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
  return WithDocument(file, options, true, [&](QpdfDocument& document, FileResult& result, std::string& error) {
    Report fixed = Fix(*document.Database(), LibraryOptions(options));
    if (!Done(fixed, "nothing written: ", error)) return false;
    WriteOutcome outcome;
    if (!Write(document, options, error, outcome, fixed.changed)) return false;
    Report remaining;
    if (!CheckResult(document, options, remaining, error)) return false;
    const std::string& target = Target(options);
    const std::vector<std::string> notes = WriteNotes(document);
    if (options.json) {
      Json out = ReportJson(target, remaining);
      out["input"] = file;
      out["fixed"] = Json::array();
      for (const Finding& f : fixed.findings)
        if (f.fixed) out["fixed"].push_back(FindingJson(f));
      AddResultJson(out, fixed, notes, outcome);
      result.out = JsonLine(out);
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
  return WithDocument(file, options, true, [&](QpdfDocument& document, FileResult& result, std::string& error) {
    Report report = Sync(*document.Database(), options.preferInfo);
    if (!Done(report, "nothing written: ", error)) return false;
    WriteOutcome outcome;
    if (!Write(document, options, error, outcome, report.changed)) return false;
    const std::vector<std::string> notes = WriteNotes(document);
    if (options.json) {
      Json out = ReportJson(Target(options), report);
      out["input"] = file;
      AddResultJson(out, report, notes, outcome);
      result.out = JsonLine(out);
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
  return WithDocument(file, options, false, [&](QpdfDocument& document, FileResult& result, std::string&) {
    Properties properties = ReadProperties(*document.Database());
    result.out = options.json ? JsonLine(PropertiesJson(file, properties)) : PropertiesText(file, properties);
    return true;
  });
}

FileResult GetFile(const ToolOptions& options) {
  const std::string& file = options.inputs[0];
  return WithDocument(file, options, false, [&](QpdfDocument& document, FileResult& result, std::string&) {
    std::string value;
    std::string why;
    if (GetProperty(*document.Database(), options.name, value, &why)) {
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
  return WithDocument(file, options, true, [&](QpdfDocument& document, FileResult& result, std::string& error) {
    SetOptions set;
    set.force = options.force;
    Report report;  // what the set changed, as a fix reports it
    report.changed = true;
    if (!SetProperty(*document.Database(), options.name, options.value, set, report.changes, &error)) {
      if (error.empty()) error = "cannot set " + options.name;
      // A property only the part's definitions refuse can be set anyway.
      if (!options.force && error.rfind(options.name + " is not defined for PDF/A-", 0) == 0)
        error += " (--force sets it anyway)";
      return false;
    }
    WriteOutcome outcome;
    if (!Write(document, options, error, outcome, true)) return false;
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
    default: break;
  }
  FileResult result;
  switch (options.command) {
    case Command::kShow: result = ShowFile(options); break;
    case Command::kGet: result = GetFile(options); break;
    case Command::kSet: result = SetFile(options); break;
    case Command::kCheck:
    case Command::kFix:
    case Command::kSync: break;
  }
  Print(result);
  return result.code;
}

}  // namespace tool
}  // namespace pdfxmp
