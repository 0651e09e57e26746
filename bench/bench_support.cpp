// Inputs of the benchmarks and the program's entry point.
#include "bench_support.h"

#include "bench_corpus.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace pdfxmp_bench {

namespace {

// Builds the packets and documents the benchmarks run on and drives the program from main. Sample
// packets and garbage are built on first use and kept in function-local statics, so their callers
// share one copy by reference, while the other builders return a fresh string or document on each
// call. A benchmark that cannot use its input calls Fail, which sets this flag. main reads the
// flag only after the benchmarks have run, to choose the exit code.
std::atomic<bool> g_failed{false};

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // Inserting from an unopened or empty file puts nothing into the stream, so both cases return an
  // empty string without an error.
  out << in.rdbuf();
  return out.str();
}

const std::string kXmpDir = std::string(PDFXMP_BENCH_DATA_DIR) + "/xmp";

Sample LoadSample(const std::string& id) { return Sample{id, ReadFileBytes(kXmpDir + "/" + id + ".xmp")}; }

// Stops before the quote so that trailers written with either quote character match.
const char kTrailerStart[] = "<?xpacket end=";

}  // namespace

void Fail(benchmark::State& state, const std::string& message) {
  g_failed = true;
  // This does not leave the calling benchmark, so callers must return right after Fail.
  state.SkipWithError(message.c_str());
}

bool AnyFailure() { return g_failed; }

const std::vector<Sample>& SelectedSamples() {
  // Benchmarks pick a sample by its index here, so reordering the entries changes what they
  // measure.
  static const std::vector<Sample> samples = {
      LoadSample("vp-1b-6-7-3-t05-pass-a"),
      LoadSample("bfo-pdfa2-6-1-5-t01-pass"),
  };
  return samples;
}

const std::vector<Sample>& AllSamples() {
  static const std::vector<Sample> samples = [] {
    std::vector<std::string> ids;
    if (DIR* dir = opendir(kXmpDir.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string ext = ".xmp";
        // The size test keeps the subtraction from wrapping on short names such as "." and also
        // rejects a bare ".xmp".
        if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0) {
          ids.push_back(name.substr(0, name.size() - ext.size()));
        }
      }
      closedir(dir);
    }
    // readdir promises no order; sorting makes it the same on every machine.
    std::sort(ids.begin(), ids.end());
    std::vector<Sample> out;
    for (const std::string& id : ids) out.push_back(LoadSample(id));
    return out;
  }();
  return samples;
}

const std::string& Garbage(size_t size) {
  static std::map<size_t, std::string> cache;
  std::string& bytes = cache[size];
  // A new cache entry is an empty string, so a size mismatch means it is not built yet. Size 0
  // matches at once and stays empty.
  if (bytes.size() != size) {
    std::mt19937_64 rng(0x5eed + size);
    bytes.resize(size);
    for (size_t i = 0; i < size; i += 8) {
      const uint64_t word = rng();
      // Shifting takes the low byte first whatever the host's byte order. For size 10 the second
      // word fills only bytes 8 and 9.
      for (size_t k = 0; k < 8 && i + k < size; ++k) bytes[i + k] = static_cast<char>(word >> (8 * k));
    }
    if (size > 0) bytes[0] = 'G';
  }
  return bytes;
}

std::string WithPadding(const std::string& packet, size_t padding) {
  const size_t trailer = packet.rfind(kTrailerStart);
  if (trailer == std::string::npos) return packet;
  // The padding sits between the end of the root element and the trailer.
  const size_t rootEnd = packet.rfind('>', trailer == 0 ? 0 : trailer - 1);
  // For "<a></a>", three spaces and a trailer at 10, the last '>' is at 6, so 7 bytes are kept and
  // the old spaces dropped. Without a '>' everything before the trailer stays.
  const size_t keep = rootEnd == std::string::npos ? trailer : rootEnd + 1;
  std::string pad;
  pad.reserve(padding);
  const std::string line = std::string(99, ' ') + "\n";
  while (pad.size() + line.size() <= padding) pad += line;
  // The rest is too short for a full line: padding 250 gives two lines of 100 bytes, then 50
  // spaces. The line feed added before the padding is not counted.
  pad.append(padding - pad.size(), ' ');
  return packet.substr(0, keep) + "\n" + pad + packet.substr(trailer);
}

// The size counts bytes as written, references included, and is rounded up to whole 27-byte
// pieces: 100 gives 108 bytes, which parse to 48 characters.
std::string PacketWithLongTitle(size_t size) {
  std::string text;
  text.reserve(size + 16);
  // Every fourth character is a reference, so the parser hands the text
  // over in many small pieces that the loader has to join.
  const char pieces[] = "abc&#x44;efg&amp;ijk&#1234;";
  while (text.size() < size) text += pieces;
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
         "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
         text +
         "</rdf:li></rdf:Alt></dc:title>"
         "</rdf:Description></rdf:RDF></x:xmpmeta>\n" +
         std::string(2000, ' ') + "\n<?xpacket end=\"w\"?>";
}

std::string FlatXml(size_t count) {
  std::string xml = "<r>";
  const std::string child = "<e a=\"v\">text</e>";
  // The 4 is the length of the closing tag; 512 children of 17 bytes make 8711 bytes in all.
  xml.reserve(xml.size() + count * child.size() + 4);
  for (size_t i = 0; i < count; ++i) xml += child;
  xml += "</r>";
  return xml;
}

std::string NestedXml(int depth) {
  std::string xml;
  for (int i = 0; i < depth; ++i) xml += "<e>";
  for (int i = 0; i < depth; ++i) xml += "</e>";
  return xml;
}

CPdfItem* BenchDocument::MetadataEntry() {
  CPdfDictionary* catalog = db.GetCatalogDictionary();
  return catalog ? catalog->GetDictionaryItem("Metadata") : nullptr;
}

std::unique_ptr<BenchDocument> MakeDocument(const std::string& packet) {
  auto doc = std::make_unique<BenchDocument>();
  // The catalog must exist before the metadata reference can be added to it below.
  doc->db.AddCatalog();
  if (!packet.empty()) {
    auto* dict = new CPdfDictionary;
    dict->AddDictionaryItem("Type", CPdfNamedObject("Metadata"));
    dict->AddDictionaryItem("Subtype", CPdfNamedObject("XML"));
    // The stream becomes an indirect object first, because the catalog entry refers to it by
    // reference.
    CPdfIndirectObject* record = doc->db.AddObject(doc->db.MakeStream(dict, packet, eStreamReadInMemory));
    doc->db.GetCatalogDictionary()->AddDictionaryItem("Metadata", doc->db.GetReference(record));
  }
  // Values that partly agree with the samples and partly differ, so that a
  // synchronisation has entries to write on both sides.
  auto* info = new CPdfDictionary;
  info->AddDictionaryItem("Title", CPdfStringObject("Test title"));
  info->AddDictionaryItem("Author", CPdfStringObject("Another author"));
  info->AddDictionaryItem("Subject", CPdfStringObject("Test description"));
  info->AddDictionaryItem("Keywords", CPdfStringObject("benchmark, xmp"));
  info->AddDictionaryItem("Creator", CPdfStringObject("Bench builder"));
  info->AddDictionaryItem("Producer", CPdfStringObject("Bench producer 1.0"));
  info->AddDictionaryItem("CreationDate", CPdfStringObject("D:20150310171921+01'00'"));
  info->AddDictionaryItem("ModDate", CPdfStringObject("D:20160101120000Z"));
  doc->db.AddInfo(info);
  return doc;
}

}  // namespace pdfxmp_bench

int main(int argc, char** argv) {
  // The helper loads its template from the resources directory on every
  // construction; point it at the source tree unless the caller chose one.
  setenv("PDFXMP_RESOURCES", PDFXMP_BENCH_RESOURCES_DIR, 0);
  bool filtered = false;
  // 18 is the length of the flag's name, so a form with "=value" matches too. The scan comes
  // before Initialize, which removes the flags it knows from argv.
  for (int i = 1; i < argc; ++i) filtered = filtered || std::strncmp(argv[i], "--benchmark_filter", 18) == 0;
  // The reports alone unless benchmarks were picked as well.
  if (pdfxmp_bench::RunCorpusReports(argc, argv) && !filtered) return 0;
  // Registration has to come before the run, which only sees benchmarks already registered.
  pdfxmp_bench::RegisterCorpusBenchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return pdfxmp_bench::AnyFailure() ? 1 : 0;
}
