// The library against the floor and the peer on the same bytes: Expat
// parsing a packet without callbacks (parser creation included), exempi's
// new + parse + serialise, and the library's load, open, sync and
// write-back. Inputs are the packets of the corpus PDFs (smallest, median,
// largest, all) and synthetic packets of 1 KB to 10 MB.
//
// Besides the Google Benchmark runs (bytes per second), two reports:
//   --pdfxmp_table   times every job on every corpus packet and every
//                    synthetic size and prints the median ratios to the
//                    floor and to the peer, and the growth exponents;
//   --pdfxmp_memory  the peak resident memory of opening a 10 MB packet as
//                    a multiple of its size (each job in a child process).
#include "bench_corpus.h"

#include <benchmark/benchmark.h>
#include <exempi/xmp.h>
#include <expat.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/QueltXmlLib/QueltXml_internal.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBaseEx.h"
#include "pdfxmp/host/qpdf/QpdfDocument.h"

namespace pdfxmp_bench {

namespace {

// --- Inputs ------------------------------------------------------------------------------

std::string CorpusDir() {
  const char* dir = std::getenv("PDFXMP_CORPUS");
  return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string(PDFXMP_BENCH_CORPUS_DIR);
}

// The catalog /Metadata stream of every corpus file that has one, decoded,
// sorted by size (then name, so runs compare). Extracted once per process.
const std::vector<Sample>& CorpusPackets() {
  static const std::vector<Sample> packets = [] {
    std::vector<Sample> out;
    const std::string dir = CorpusDir();
    std::ifstream manifest(dir + "/manifest.tsv");
    std::string line;
    std::getline(manifest, line);  // column names
    while (std::getline(manifest, line)) {
      std::vector<std::string> cols;
      std::stringstream fields(line);
      for (std::string col; std::getline(fields, col, '\t');) cols.push_back(col);
      if (cols.size() < 10 || cols[9] != "y") continue;
      const std::string path = dir + "/pdf/" + cols[1] + "/" + cols[2];
      std::unique_ptr<pdfxmp::QpdfDocument> doc = pdfxmp::QpdfDocument::Open(path);
      if (!doc) continue;
      try {
        QPDFObjectHandle metadata = doc->Qpdf().getRoot().getKey("/Metadata");
        if (!metadata.isStream()) continue;
        std::shared_ptr<Buffer> data = metadata.getStreamData(qpdf_dl_generalized);
        if (!data || data->getSize() == 0) continue;
        out.push_back(Sample{cols[0], std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize())});
      } catch (const std::exception&) {
        // A stream qpdf cannot decode is left out.
      }
    }
    std::sort(out.begin(), out.end(), [](const Sample& a, const Sample& b) {
      return a.bytes.size() != b.bytes.size() ? a.bytes.size() < b.bytes.size() : a.id < b.id;
    });
    return out;
  }();
  return packets;
}

const char kHeader[] = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
const char kTrailer[] = "<?xpacket end=\"w\"?>";

// A packet around `description` with `padding` blanks before the trailer.
std::string Wrap(const std::string& description, size_t padding = 2000) {
  return std::string(kHeader) +
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
         " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n" +
         description + " </rdf:RDF>\n</x:xmpmeta>\n" + std::string(padding, ' ') + "\n" + kTrailer;
}

// An indented packet with the standard properties and a dc:subject bag
// grown to make the whole packet about `size` bytes.
std::string SyntheticPacket(size_t size) {
  std::string items;
  const std::string head =
      "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
      "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
      "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Test title</rdf:li></rdf:Alt></dc:title>\n"
      "   <dc:creator><rdf:Seq><rdf:li>An author</rdf:li></rdf:Seq></dc:creator>\n"
      "   <xmp:CreateDate>2015-03-10T17:19:21+01:00</xmp:CreateDate>\n"
      "   <xmp:ModifyDate>2016-01-01T12:00:00Z</xmp:ModifyDate>\n"
      "   <pdf:Producer>Bench producer 1.0</pdf:Producer>\n"
      "   <dc:subject>\n    <rdf:Bag>\n";
  const std::string tail = "    </rdf:Bag>\n   </dc:subject>\n  </rdf:Description>\n";
  // Small packets get little padding, so that 1 KB is reachable.
  const size_t padding = size < (8u << 10) ? 64 : 2000;
  const size_t fixed = Wrap(head + tail, padding).size();
  char item[64];
  for (unsigned n = 0; fixed + items.size() < size; ++n) {
    std::snprintf(item, sizeof item, "     <rdf:li>keyword %07u</rdf:li>\n", n);
    items += item;
  }
  return Wrap(head + items + tail, padding);
}

// One property whose value is a 64 KB attribute: a single token far larger
// than an input block.
std::string LongAttributePacket() {
  return Wrap("  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Label=\"" +
              std::string(64 * 1024, 'x') + "\"/>\n");
}

const std::vector<size_t>& SyntheticSizes() {
  static const std::vector<size_t> sizes = {1u << 10, 10u << 10, 100u << 10, 1u << 20, 10u << 20};
  return sizes;
}

const std::string& Synthetic(size_t size) {
  static std::vector<std::pair<size_t, std::string>> cache;
  for (const auto& entry : cache) {
    if (entry.first == size) return entry.second;
  }
  cache.emplace_back(size, SyntheticPacket(size));
  return cache.back().second;
}

// --- Jobs --------------------------------------------------------------------------------

// One job on one packet. Prepare builds what every run needs (untimed);
// Reset, when fresh state is needed, renews it before each run (untimed).
class Runner {
 public:
  virtual ~Runner() = default;
  virtual bool NeedsReset() const { return false; }
  virtual void Reset() {}
  virtual void Run() = 0;
};

class FloorRunner : public Runner {
 public:
  explicit FloorRunner(const std::string& packet) : m_packet(packet) {}
  void Run() override {
    XML_Parser parser = XML_ParserCreate(nullptr);
    benchmark::DoNotOptimize(XML_Parse(parser, m_packet.data(), static_cast<int>(m_packet.size()), XML_TRUE));
    XML_ParserFree(parser);
  }

 private:
  const std::string& m_packet;
};

class PeerRunner : public Runner {
 public:
  explicit PeerRunner(const std::string& packet) : m_packet(packet) {
    static const bool initialised = xmp_init();
    (void)initialised;
  }
  void Run() override {
    XmpPtr xmp = xmp_new(m_packet.data(), m_packet.size());
    if (xmp == nullptr) return;
    XmpStringPtr out = xmp_string_new();
    benchmark::DoNotOptimize(xmp_serialize(xmp, out, 0, 0));
    xmp_string_free(out);
    xmp_free(xmp);
  }

 private:
  const std::string& m_packet;
};

class LoadRunner : public Runner {
 public:
  explicit LoadRunner(const std::string& packet) : m_packet(packet) {}
  // The route of packets already in memory, as the helper loads them.
  void Run() override {
    CQueltXmlDocument doc;
    LoadXmlBytes(doc, m_packet.data(), m_packet.size(), 0);
    benchmark::DoNotOptimize(doc.GetRoot());
  }

 private:
  const std::string& m_packet;
};

class OpenRunner : public Runner {
 public:
  explicit OpenRunner(const std::string& packet) : m_doc(MakeDocument(packet)) {}
  void Run() override {
    CMetadataHelperBase helper(&m_doc->db, true);
    benchmark::DoNotOptimize(helper.m_metadataNodes.pRDF);
  }

 private:
  std::unique_ptr<BenchDocument> m_doc;
};

class SyncRunner : public Runner {
 public:
  explicit SyncRunner(const std::string& packet) : m_packet(packet) {}
  bool NeedsReset() const override { return true; }
  void Reset() override {
    m_doc.reset();
    m_doc = MakeDocument(m_packet);
  }
  void Run() override { benchmark::DoNotOptimize(SyncMetadataDocInfo(&m_doc->db, false)); }

 private:
  const std::string& m_packet;
  std::unique_ptr<BenchDocument> m_doc;
};

// Serialising the opened packet and writing it into its stream, again and
// again on one helper.
class WriteBackRunner : public Runner {
 public:
  explicit WriteBackRunner(const std::string& packet)
      : m_doc(MakeDocument(packet)), m_helper(std::make_unique<CMetadataHelperBase>(&m_doc->db, true)) {}
  void Run() override { benchmark::DoNotOptimize(m_helper->ApplyMetadataObject()); }

 private:
  std::unique_ptr<BenchDocument> m_doc;
  std::unique_ptr<CMetadataHelperBase> m_helper;
};

// The PDF/A flavour a packet claims (pdfaid:part and pdfaid:conformance, as
// attributes or elements), PDF/A-2b when it claims none the library knows.
eFileValidationMode ClaimedMode(const std::string& packet) {
  auto value = [&packet](const char* name) -> char {
    const std::string key = std::string("pdfaid:") + name;
    for (size_t at = packet.find(key); at != std::string::npos; at = packet.find(key, at + 1)) {
      size_t v = at + key.size();
      while (v < packet.size() && (packet[v] == ' ' || packet[v] == '=' || packet[v] == '"' || packet[v] == '\'' ||
                                   packet[v] == '>')) {
        ++v;
      }
      if (v < packet.size() && std::isalnum(static_cast<unsigned char>(packet[v]))) return packet[v];
    }
    return 0;
  };
  const char part = value("part");
  const char level = static_cast<char>(std::tolower(static_cast<unsigned char>(value("conformance"))));
  if (part == '1') return level == 'a' ? ePDFA1a : ePDFA1b;
  if (part == '3') return level == 'a' ? ePDFA3a : level == 'u' ? ePDFA3u : ePDFA3b;
  return level == 'a' ? ePDFA2a : level == 'u' ? ePDFA2u : ePDFA2b;
}

// Validation as a host runs it: the validating helper for the packet's own
// flavour, the packet loaded, ValidateMetadata(true), and the packet
// serialised into its stream. With fixing on every finding is consented to
// (the base's issue channel answers yes); each run gets a fresh document,
// since fixing changes it.
class ValidateRunner : public Runner {
 public:
  ValidateRunner(const std::string& packet, bool fix) : m_packet(packet), m_mode(ClaimedMode(packet)), m_fix(fix) {}
  bool NeedsReset() const override { return true; }
  void Reset() override {
    m_doc.reset();
    m_doc = MakeDocument(m_packet);
  }
  void Run() override {
    CMetadataHelperBaseEx helper(&m_doc->db, nullptr, m_mode);
    CPdfItem* item = m_doc->MetadataEntry();
    if (!helper.LoadMetaData(item)) return;
    if (m_fix) helper.DoFixing(true);
    benchmark::DoNotOptimize(helper.ValidateMetadata(true));
    benchmark::DoNotOptimize(helper.ApplyMetadataObject(item, 0, true));
  }

 private:
  const std::string& m_packet;
  eFileValidationMode m_mode;
  bool m_fix;
  std::unique_ptr<BenchDocument> m_doc;
};

struct Job {
  const char* name;
  std::function<std::unique_ptr<Runner>(const std::string&)> make;
};

const std::vector<Job>& Jobs() {
  static const std::vector<Job> jobs = {
      {"floor", [](const std::string& p) { return std::unique_ptr<Runner>(new FloorRunner(p)); }},
      {"peer", [](const std::string& p) { return std::unique_ptr<Runner>(new PeerRunner(p)); }},
      {"load", [](const std::string& p) { return std::unique_ptr<Runner>(new LoadRunner(p)); }},
      {"open", [](const std::string& p) { return std::unique_ptr<Runner>(new OpenRunner(p)); }},
      {"sync", [](const std::string& p) { return std::unique_ptr<Runner>(new SyncRunner(p)); }},
      {"writeback", [](const std::string& p) { return std::unique_ptr<Runner>(new WriteBackRunner(p)); }},
      {"validate", [](const std::string& p) { return std::unique_ptr<Runner>(new ValidateRunner(p, false)); }},
      {"validate-fix", [](const std::string& p) { return std::unique_ptr<Runner>(new ValidateRunner(p, true)); }},
  };
  return jobs;
}

// --- Google Benchmark runs ----------------------------------------------------------------

using Clock = std::chrono::steady_clock;

// Runs `runners` once each per iteration, timing only their Run calls.
void RunAll(benchmark::State& state, std::vector<std::unique_ptr<Runner>>& runners, size_t bytes) {
  for (auto _ : state) {
    double seconds = 0;
    for (auto& runner : runners) {
      if (runner->NeedsReset()) runner->Reset();
      const Clock::time_point start = Clock::now();
      runner->Run();
      seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void RunOnPackets(benchmark::State& state, const Job& job, const std::vector<const Sample*>& packets) {
  if (packets.empty()) {
    state.SkipWithError("no corpus packets (set PDFXMP_CORPUS)");
    return;
  }
  std::vector<std::unique_ptr<Runner>> runners;
  size_t bytes = 0;
  for (const Sample* p : packets) {
    runners.push_back(job.make(p->bytes));
    bytes += p->bytes.size();
  }
  if (packets.size() == 1) state.SetLabel(packets[0]->id + " (" + std::to_string(bytes) + " B)");
  RunAll(state, runners, bytes);
}

std::vector<const Sample*> CorpusSelection(const std::string& which) {
  const std::vector<Sample>& all = CorpusPackets();
  std::vector<const Sample*> out;
  if (all.empty()) return out;
  if (which == "smallest") out.push_back(&all.front());
  if (which == "median") out.push_back(&all[all.size() / 2]);
  if (which == "largest") out.push_back(&all.back());
  if (which == "all") {
    for (const Sample& s : all) out.push_back(&s);
  }
  return out;
}

void RegisterAll() {
  for (const Job& job : Jobs()) {
    for (const char* which : {"smallest", "median", "largest", "all"}) {
      const std::string name = std::string("BM_") + job.name + "/corpus-" + which;
      benchmark::RegisterBenchmark(name.c_str(), [&job, which](benchmark::State& state) {
        RunOnPackets(state, job, CorpusSelection(which));
      })->UseManualTime();
    }
    for (size_t size : SyntheticSizes()) {
      const std::string name = std::string("BM_") + job.name + "/synthetic-" + std::to_string(size >> 10) + "KiB";
      benchmark::RegisterBenchmark(name.c_str(), [&job, size](benchmark::State& state) {
        std::vector<std::unique_ptr<Runner>> runners;
        runners.push_back(job.make(Synthetic(size)));
        state.SetLabel(std::to_string(Synthetic(size).size()) + " B");
        RunAll(state, runners, Synthetic(size).size());
      })->UseManualTime();
    }
    const std::string name = std::string("BM_") + job.name + "/attribute-64KiB";
    benchmark::RegisterBenchmark(name.c_str(), [&job](benchmark::State& state) {
      static const std::string packet = LongAttributePacket();
      std::vector<std::unique_ptr<Runner>> runners;
      runners.push_back(job.make(packet));
      RunAll(state, runners, packet.size());
    })->UseManualTime();
  }
}

// --- The ratio table -----------------------------------------------------------------------

// Seconds per run of `job` on `packet`: the least of three rounds, each of
// at least `roundSeconds` of runs.
double TimeJob(const Job& job, const std::string& packet, double roundSeconds) {
  std::unique_ptr<Runner> runner = job.make(packet);
  if (runner->NeedsReset()) runner->Reset();
  runner->Run();  // warm-up
  double best = 1e30;
  for (int round = 0; round < 3; ++round) {
    double spent = 0;
    long runs = 0;
    while (spent < roundSeconds || runs < 2) {
      if (runner->NeedsReset()) runner->Reset();
      const Clock::time_point start = Clock::now();
      runner->Run();
      spent += std::chrono::duration<double>(Clock::now() - start).count();
      ++runs;
    }
    best = std::min(best, spent / static_cast<double>(runs));
  }
  return best;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Slope of log(time) over log(size): 1 is linear.
double Exponent(const std::vector<double>& sizes, const std::vector<double>& times) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  const double n = static_cast<double>(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    const double x = std::log(sizes[i]), y = std::log(times[i]);
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

void PrintTable() {
  const std::vector<Job>& jobs = Jobs();
  const std::vector<Sample>& corpus = CorpusPackets();
  std::printf("\nRatios over %zu corpus packets (per packet: job time / floor time, job time / peer time)\n\n",
              corpus.size());
  // times[j][p]: job j on corpus packet p.
  std::vector<std::vector<double>> times(jobs.size(), std::vector<double>(corpus.size()));
  for (size_t p = 0; p < corpus.size(); ++p) {
    for (size_t j = 0; j < jobs.size(); ++j) times[j][p] = TimeJob(jobs[j], corpus[p].bytes, 2e-4);
  }
  std::printf("| job | median time | median MB/s | median ratio to floor | max ratio to floor | median ratio to peer |\n");
  std::printf("|---|---:|---:|---:|---:|---:|\n");
  for (size_t j = 0; j < jobs.size(); ++j) {
    std::vector<double> toFloor, toPeer, speed;
    for (size_t p = 0; p < corpus.size(); ++p) {
      toFloor.push_back(times[j][p] / times[0][p]);
      toPeer.push_back(times[j][p] / times[1][p]);
      speed.push_back(static_cast<double>(corpus[p].bytes.size()) / times[j][p] / 1e6);
    }
    std::printf("| %s | %.1f µs | %.1f | %.2f× | %.2f× | %.2f× |\n", jobs[j].name, Median(times[j]) * 1e6,
                Median(speed), Median(toFloor), *std::max_element(toFloor.begin(), toFloor.end()), Median(toPeer));
  }
  // Which packet gave each job its largest ratio, with its size.
  std::printf("\nLargest ratio to floor:");
  for (size_t j = 1; j < jobs.size(); ++j) {
    size_t worst = 0;
    for (size_t p = 1; p < corpus.size(); ++p) {
      if (times[j][p] / times[0][p] > times[j][worst] / times[0][worst]) worst = p;
    }
    std::printf("%s %s %s (%zu B, %.1f µs, floor %.1f µs)", j == 1 ? "" : ";", jobs[j].name,
                corpus[worst].id.c_str(), corpus[worst].bytes.size(), times[j][worst] * 1e6, times[0][worst] * 1e6);
  }
  std::printf("\n");

  std::printf("\nSynthetic packets (ratio to floor; exponent: slope of log time over log size)\n\n");
  std::printf("| job |");
  for (size_t size : SyntheticSizes()) std::printf(" %zu KiB |", size >> 10);
  std::printf(" 64 KiB attribute | exponent |\n|---|");
  for (size_t i = 0; i <= SyntheticSizes().size() + 1; ++i) std::printf("---:|");
  std::printf("\n");
  const std::string attribute = LongAttributePacket();
  std::vector<double> floorTimes;
  double floorAttribute = 0;
  for (size_t j = 0; j < jobs.size(); ++j) {
    std::vector<double> sizes, jobTimes;
    std::printf("| %s |", jobs[j].name);
    for (size_t i = 0; i < SyntheticSizes().size(); ++i) {
      const std::string& packet = Synthetic(SyntheticSizes()[i]);
      const double t = TimeJob(jobs[j], packet, 2e-3);
      if (j == 0) floorTimes.push_back(t);
      sizes.push_back(static_cast<double>(packet.size()));
      jobTimes.push_back(t);
      if (j == 0) {
        std::printf(" %.3g ms |", t * 1e3);
      } else {
        std::printf(" %.2f× |", t / floorTimes[i]);
      }
    }
    const double a = TimeJob(jobs[j], attribute, 2e-3);
    if (j == 0) {
      floorAttribute = a;
      std::printf(" %.3g ms |", a * 1e3);
    } else {
      std::printf(" %.2f× |", a / floorAttribute);
    }
    std::printf(" %.3f |\n", Exponent(sizes, jobTimes));
  }
}

// --- Peak memory ---------------------------------------------------------------------------

long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
  }
  return -1;
}

// In a child process: resident memory at the start, then the job prepared
// on the packet (open and validate: a document whose stream holds the bytes,
// the input string then freed; load and peer: the input string), the peak reset, the
// job run once. Prints the peak over the start as a multiple of the packet
// size, so the one copy of the input counts.
void MeasurePeak(const Job& job, size_t size, bool keepsInput) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    const long start = StatusKiB("VmRSS:");
    size_t bytes = 0;
    {
      std::unique_ptr<std::string> packet(new std::string(SyntheticPacket(size)));
      bytes = packet->size();
      std::unique_ptr<Runner> runner = job.make(*packet);
      if (runner->NeedsReset()) runner->Reset();
      if (!keepsInput) packet.reset();
      std::ofstream("/proc/self/clear_refs") << "5";
      runner->Run();
    }
    const long peak = StatusKiB("VmHWM:");
    std::printf("| %s | %zu | %.1f× |\n", job.name, bytes, static_cast<double>(peak - start) * 1024.0 / bytes);
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

void PrintMemory() {
  std::printf("\nPeak resident memory of one run on a 10 MiB synthetic packet, over the process at start\n"
              "(the packet's bytes, in the document's stream or as the input, count once)\n\n");
  std::printf("| job | packet bytes | peak / packet size |\n|---|---:|---:|\n");
  for (const Job& job : Jobs()) {
    const std::string name = job.name;
    if (name == "load" || name == "peer") MeasurePeak(job, 10u << 20, true);
    if (name == "open" || name == "validate") MeasurePeak(job, 10u << 20, false);
  }
}

}  // namespace

void RegisterCorpusBenchmarks() { RegisterAll(); }

bool RunCorpusReports(int& argc, char** argv) {
  bool table = false, memory = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pdfxmp_table") == 0) {
      table = true;
    } else if (std::strcmp(argv[i], "--pdfxmp_memory") == 0) {
      memory = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  if (memory) PrintMemory();
  if (table) PrintTable();
  return table || memory;
}

}  // namespace pdfxmp_bench
