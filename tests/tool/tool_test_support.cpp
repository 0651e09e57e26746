/*
 * Runs the program under test as a child process and makes the PDF files it works on. The runs go
 * through StartProgram, which attaches the three standard streams, and Finish, which waits for the
 * child and reads its output back; the public run functions differ in what they attach and in when
 * they wait. The output files lie in the .run folder of the current test's WorkDir and are reused
 * by each run, so two runs at the same time would mix their output. WritePdf builds the fixtures
 * through qpdf, and BatchSummaryOf works out the expected summary of a batch from the results of
 * single runs.
 */
#include "tool_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <utility>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

// POSIX leaves this declaration to the program. posix_spawn needs it to hand the test's
// environment on to the child.
extern char** environ;

namespace fs = std::filesystem;

namespace tooltest {

namespace {

// Starts `program`; standard input comes from `inPath`, standard output
// goes to WorkDir()/.run/stdout, standard error to `errPath`, a file or a
// terminal.
// `inFd` and `outFd`, when not -1, are pipe ends that become standard input
// or output instead.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& args, const std::string& errPath,
                   const std::string& inPath = "/dev/null", int inFd = -1, int outFd = -1) {
  std::string dir = WorkDir() + "/.run";
  // The redirections below open files in this folder. If it didn't exist, the spawn itself would
  // fail.
  fs::create_directories(dir);
  std::string outPath = dir + "/stdout";
  // Owns the bytes that `argv` points into. The pointers are taken only once the vector is
  // complete, because growing it could move the strings and leave the pointers dangling.
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy that dup2 makes stays open across the exec, while the pipe end itself, opened with
  // O_CLOEXEC by the callers, is closed in the child.
  if (inFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, inFd, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
  if (outFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // `errPath` may be a terminal; O_NOCTTY keeps the child from getting it as its controlling
  // terminal.
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0644);
  pid_t pid = -1;
  // posix_spawn returns the error number instead of setting errno, and it does not search PATH, so
  // `program` has to be a path.
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  // Comes before the throw, so that a failed start frees the actions too.
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  return pid;
}

// The exit code and standard output of a program StartProgram started,
// once it ended.
RunResult Finish(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult result;
  // A child killed by signal 9 gives 137, as a shell reports it, so a crash can't be taken for one
  // of the tool's own small exit codes.
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Read only after the child has ended, when the file is complete. When standard output went into
  // a pipe, this file is not the child's output.
  result.out = ReadFile(WorkDir() + "/.run/stdout");
  return result;
}

RunResult Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& errPath) {
  return Finish(StartProgram(program, args, errPath));
}

// The tool's program and the arguments before the caller's: the tool alone,
// or the program PDFXMP_TOOL_WRAPPER names (such as scripts/valgrind-run)
// with the tool as its first argument.
std::pair<std::string, std::vector<std::string>> ToolCommand(const std::vector<std::string>& args) {
  // A variable that is set but empty counts as not set. With a wrapper W and the arguments "check
  // a.pdf" the result is W with the arguments tool path, "check", "a.pdf".
  const char* wrapper = std::getenv("PDFXMP_TOOL_WRAPPER");
  if (wrapper == nullptr || *wrapper == '\0') return {PDFXMP_TOOL_PATH, args};
  std::vector<std::string> all{PDFXMP_TOOL_PATH};
  all.insert(all.end(), args.begin(), args.end());
  return {wrapper, all};
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
  std::string errPath = WorkDir() + "/.run/stderr";
  // Both outputs go to files, so the child can write any amount while this process only waits;
  // there is no pipe that could fill up and block it.
  RunResult result = Spawn(program, args, errPath);
  result.err = ReadFile(errPath);
  return result;
}

RunResult RunToolWithTerminal(const std::vector<std::string>& args) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  // The other side of a pseudo-terminal can be opened only after grantpt and unlockpt, so both
  // have to come before the child is started with its name.
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
  const auto command = ToolCommand(args);
  RunResult result = Spawn(command.first, command.second, ptsname(master));
  // What the program wrote stays readable after it ended, until the
  // terminal reports that no side is open any more.
  fcntl(master, F_SETFL, O_NONBLOCK);
  char chunk[4096];
  // Ends on end of file as well as on an error, since a terminal whose other side is closed may
  // report either. With usual terminal settings line breaks arrive here as "\r\n".
  for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0;) result.err.append(chunk, static_cast<size_t>(n));
  close(master);
  return result;
}

RunResult RunTool(const std::vector<std::string>& args) {
  const auto command = ToolCommand(args);
  return RunProgram(command.first, command.second);
}

RunResult RunToolWithInput(const std::vector<std::string>& args, const std::string& input) {
  const std::string inPath = WorkDir() + "/.run/stdin", errPath = WorkDir() + "/.run/stderr";
  // WriteFile creates no folders, and StartProgram would create this one too late for the input
  // file.
  fs::create_directories(WorkDir() + "/.run");
  WriteFile(inPath, input);
  const auto command = ToolCommand(args);
  RunResult result = Finish(StartProgram(command.first, command.second, errPath, inPath));
  result.err = ReadFile(errPath);
  return result;
}

RunResult RunToolWithPipedInput(const std::vector<std::string>& args, const std::string& input, size_t fillerBytes) {
  int fds[2];
  // O_CLOEXEC matters for the writing end: a child that inherited it would hold its own standard
  // input open and never see its end.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  const auto command = ToolCommand(args);
  const std::string errPath = WorkDir() + "/.run/stderr";
  pid_t pid = StartProgram(command.first, command.second, errPath, "", fds[0]);
  // With this copy closed the child holds the only reading end, so a write after the child has
  // gone fails instead of blocking once the pipe is full.
  close(fds[0]);
  // A tool that stops reading must not end this test with SIGPIPE.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  // Done after the child was started, because an ignored signal stays ignored across an exec and
  // the tool would then run with a SIGPIPE setting it doesn't normally have.
  sigaction(SIGPIPE, &ignore, &previous);
  // Writes everything although write may take only a part, and retries when a signal interrupts
  // it. False means that the reader is gone or the write failed, which ends the feeding but not
  // the test.
  auto writeAll = [&](const char* data, size_t size) {
    while (size > 0) {
      const ssize_t n = write(fds[1], data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  };
  const std::string spaces(64 * 1024, ' ');
  bool open = writeAll(input.data(), input.size());
  // Sends the filler in blocks of at most 64 KiB: 100,000 bytes go out as 65,536 and then 34,464.
  // It stops early once a write fails.
  for (size_t left = fillerBytes; open && left > 0; left -= std::min(left, spaces.size()))
    open = writeAll(spaces.data(), std::min(left, spaces.size()));
  // The child sees the end of its input only now. Waiting in Finish before this close would leave
  // both processes waiting for each other.
  close(fds[1]);
  sigaction(SIGPIPE, &previous, nullptr);
  RunResult result = Finish(pid);
  result.err = ReadFile(errPath);
  return result;
}

pid_t StartToolWithOutputPipe(const std::vector<std::string>& args, int* stdoutPipe) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  const auto command = ToolCommand(args);
  // FinishTool then finds no standard output of an earlier run.
  fs::create_directories(WorkDir() + "/.run");
  WriteFile(WorkDir() + "/.run/stdout", "");
  pid_t pid = StartProgram(command.first, command.second, WorkDir() + "/.run/stderr", "/dev/null", -1, fds[1]);
  // Leaves the child as the only writer, so the reader gets end of file when the tool ends. The
  // caller owns the reading end, and has to read or close it before FinishTool if the tool may
  // write more than the pipe holds.
  close(fds[1]);
  *stdoutPipe = fds[0];
  return pid;
}

// Must be paired with FinishTool, which also reaps the child, before the same test starts another
// run.
pid_t StartTool(const std::vector<std::string>& args) {
  const auto command = ToolCommand(args);
  return StartProgram(command.first, command.second, WorkDir() + "/.run/stderr");
}

RunResult FinishTool(pid_t pid) {
  RunResult result = Finish(pid);
  result.err = ReadFile(WorkDir() + "/.run/stderr");
  return result;
}

// Starts qpdf directly, not through ToolCommand, so the wrapper doesn't apply to it. It overwrites
// the output files of the run before.
int QpdfCheck(const std::string& file) { return RunProgram(PDFXMP_QPDF_PROGRAM, {"--check", file}).code; }

std::string WorkDir() {
  // Null outside a running test, so WorkDir, and with it every run function, can be called only
  // from a test body or its SetUp and TearDown.
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Names of parameterized tests contain slashes, which would make nested folders:
  // "All/Suite.Name/3" becomes "All_Suite.Name_3".
  for (char& c : name)
    if (c == '/') c = '_';
  fs::path dir = fs::path(PDFXMP_TOOL_WORK_DIR) / name;
  // Remembers the last folder, so that only the first call in a test empties it. Without this each
  // call would delete the files the test has already written.
  static std::string created;
  if (created != dir.string()) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    created = dir.string();
  }
  return dir.string();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // Text after the last line break counts as a line too, while a break at the very end adds
    // none: "a\n\nb" gives "a", "" and "b", and "a\n" gives just "a".
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void SamplePdfs::SetUp() {
  dir = WorkDir();
  good = dir + "/good.pdf";
  mismatch = dir + "/mismatch.pdf";
  WritePdf(good, Pdf("Sample", PdfA1bPacket("Sample")));
  // Only the Info title differs; both files carry the same packet.
  WritePdf(mismatch, Pdf("Other title", PdfA1bPacket("Sample")));
}

std::string ReadFile(const std::string& path) {
  // A file that can't be opened reads as an empty string, without an error, so a test can't tell
  // it from an empty file by this result.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Joined(const std::vector<std::string>& args) {
  std::string label;
  for (const std::string& a : args) label += a + " ";
  return label;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // Replaces an existing file. The bytes are on their way to the file only when `out` is closed at
  // the end of the function.
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string PdfA1bPacket(const std::string& title) {
  // `title` goes into the XML as it is, so a caller has to escape characters such as & and <
  // itself.
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
         " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
         "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
         title +
         "</rdf:li></rdf:Alt></dc:title>\n"
         "  </rdf:Description>\n"
         "  <rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
         "   <pdfaid:part>1</pdfaid:part>\n"
         "   <pdfaid:conformance>B</pdfaid:conformance>\n"
         "  </rdf:Description>\n"
         " </rdf:RDF>\n"
         "</x:xmpmeta>\n" +
         std::string(2000, ' ') + "\n<?xpacket end=\"w\"?>";
}

PdfFixture Pdf(const std::string& title, const std::string& packet) {
  PdfFixture fixture;
  fixture.infoTitle = title;
  fixture.packet = packet;
  return fixture;
}

void WritePdf(const std::string& path, const PdfFixture& fixture) {
  QPDF pdf;
  pdf.emptyPDF();
  if (!fixture.infoTitle.empty()) {
    QPDFObjectHandle info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(fixture.infoTitle));
    // Runs after /Title is set, so an entry with the key "Title" replaces it. newString keeps the
    // bytes as given, whereas newUnicodeString above picks a PDF text encoding.
    for (const auto& entry : fixture.infoStrings) {
      info.replaceKey("/" + entry.first, QPDFObjectHandle::newString(entry.second));
    }
    pdf.getTrailer().replaceKey("/Info", info);
  }
  QPDFObjectHandle catalog = pdf.getRoot();
  // Takes precedence: with this flag neither the packet nor the bad stream is written.
  if (fixture.metadataIsDictionary) {
    catalog.replaceKey("/Metadata", pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Metadata >>")));
  } else if (!fixture.packet.empty() || fixture.metadataBadFlate) {
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, fixture.packet);
    // qpdf would try to decode a stream marked as metadata while writing it.
    if (fixture.metadataBadFlate) {
      // Replaces the packet altogether. The declared filter then can't decode the data, which is
      // the point of this fixture.
      stream.replaceStreamData("this is not deflated data", QPDFObjectHandle::newName("/FlateDecode"),
                               QPDFObjectHandle::newNull());
    } else {
      stream.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
      stream.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    }
    catalog.replaceKey("/Metadata", stream);
  }
  if (fixture.signatureField) {
    // The field has no /V entry: there is a place for a signature, but nothing is signed.
    QPDFObjectHandle field = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /FT /Sig /T (Signature1) >>"));
    QPDFObjectHandle form = QPDFObjectHandle::parse("<< /SigFlags 3 >>");
    form.replaceKey("/Fields", QPDFObjectHandle::newArray({field}));
    catalog.replaceKey("/AcroForm", form);
  }
  if (fixture.fillerBytes != 0) {
    // The stream has to hang from something reachable, because qpdf writes only the objects it can
    // reach from the trailer.
    catalog.replaceKey("/PieceInfo", QPDFObjectHandle::newStream(&pdf, std::string(fixture.fillerBytes, 'x')));
  }
  if (fixture.page) {
    // emptyPDF leaves a page tree without pages. /Parent, /Kids and /Count have to be changed
    // together for the tree to agree with itself.
    QPDFObjectHandle pages = catalog.getKey("/Pages");
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 200 200] >>"));
    page.replaceKey("/Parent", pages);
    pages.replaceKey("/Kids", QPDFObjectHandle::newArray({page}));
    pages.replaceKey("/Count", QPDFObjectHandle::newInteger(1));
  }
  QPDFWriter writer(pdf, path.c_str());
  if (fixture.userPassword.empty()) writer.setStaticID(true);
  // This and the next setting write streams with the bytes they were given. Otherwise qpdf could
  // compress the packet, which tests may look for as plain text, or try to decode the broken
  // stream.
  writer.setCompressStreams(false);
  writer.setDecodeLevel(qpdf_dl_none);
  // The owner password is fixed to "owner" and all permissions are granted; the last argument has
  // the metadata stream encrypted as well.
  if (!fixture.userPassword.empty())
    writer.setR6EncryptionParameters(fixture.userPassword.c_str(), "owner", true, true, true, true, true, true,
                                     qpdf_r3p_full, true);
  writer.write();
}

std::string BatchSummaryOf(const std::vector<RunResult>& ones, bool json) {
  // Exit code 0 counts as pass and 1 as fail; everything else, a death by signal included, counts
  // as unreadable.
  size_t pass = 0, fail = 0, unreadable = 0;
  std::map<std::string, size_t> messages;
  for (const RunResult& one : ones) {
    (one.code == 0 ? pass : one.code == 1 ? fail : unreadable) += 1;
    // A set for each run, so that a file with three findings of one message adds 1 to that
    // message, not 3.
    std::set<std::string> ids;
    std::istringstream lines(one.out);
    // `json` sits in the loop condition, so text output is never parsed.
    for (std::string line; json && std::getline(lines, line);) {
      const nlohmann::json record = nlohmann::json::parse(line);
      if (!record.contains("findings")) continue;
      for (const nlohmann::json& finding : record["findings"])
        if (!finding["fixed"].get<bool>()) ids.insert(finding["message"].get<std::string>());
    }
    for (const std::string& id : ids) ++messages[id];
  }
  if (!json)
    return std::to_string(ones.size()) + " file" + (ones.size() == 1 ? "" : "s") + ": " + std::to_string(pass) +
           " pass, " + std::to_string(fail) + " fail, " + std::to_string(unreadable) + " unreadable\n";
  nlohmann::ordered_json counts{{"files", ones.size()}, {"pass", pass}, {"fail", fail}, {"unreadable", unreadable}};
  // Set explicitly, so that a batch without findings prints {} here; a value never assigned would
  // print null.
  counts["messages"] = nlohmann::ordered_json::object();
  // The map hands the ids over in sorted order and ordered_json keeps the order of insertion, so
  // the record can be compared as a string.
  for (const auto& [id, files] : messages) counts["messages"][id] = files;
  nlohmann::ordered_json record{{"summary", counts}, {"version", 1}, {"tool", PDFXMP_VERSION}};
  return record.dump() + "\n";
}

}  // namespace tooltest
