// Metadata helper: opening a document (template, wrapper check, parse,
// property walk), the one-call synchronisation with write-back, and the
// wrapper check and packet load on large hostile packets.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"
#include "bench_support.h"

namespace {

using pdfxmp_bench::BenchDocument;
using pdfxmp_bench::Fail;
using pdfxmp_bench::MakeDocument;

void SetBytes(benchmark::State& state, size_t perIteration) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(perIteration));
}

const pdfxmp_bench::Sample& SampleArg(const benchmark::State& state) {
  return pdfxmp_bench::SelectedSamples().at(static_cast<size_t>(state.range(0)));
}

// --- Opening a document ------------------------------------------------------------

// A document without packet: the fixed cost of every helper (reading and
// parsing the template from the resources directory, finding catalog and
// Info dictionary).
void BM_HelperOpenNoPacket(benchmark::State& state) {
  std::unique_ptr<BenchDocument> doc = MakeDocument(std::string());
  {
    CMetadataHelperBase probe(&doc->db, true);
    CQueltXmlDocument* tmpl = probe.GetTemplateSchemasDoc();
    if (tmpl == nullptr || tmpl->GetRoot() == nullptr) return Fail(state, "template metadata.xml not found");
  }
  for (auto _ : state) {
    CMetadataHelperBase helper(&doc->db, true);
    benchmark::DoNotOptimize(helper.m_pTemplateDoc);
  }
}
BENCHMARK(BM_HelperOpenNoPacket);

// The editing constructor on a document with an Info dictionary and a
// sample packet: template, wrapper check, parse and standard-property walk.
void BM_HelperOpen(benchmark::State& state) {
  const pdfxmp_bench::Sample& sample = SampleArg(state);
  state.SetLabel(sample.id);
  std::unique_ptr<BenchDocument> doc = MakeDocument(sample.bytes);
  {
    CMetadataHelperBase probe(&doc->db, true);
    if (probe.m_pMetadataDoc == nullptr || probe.m_metadataNodes.pRDF == nullptr) {
      return Fail(state, "sample packet not parsed: " + sample.id);
    }
  }
  for (auto _ : state) {
    CMetadataHelperBase helper(&doc->db, true);
    benchmark::DoNotOptimize(helper.m_metadataNodes.pRDF);
  }
  SetBytes(state, sample.bytes.size());
}
BENCHMARK(BM_HelperOpen)->DenseRange(0, 1);

// --- Synchronisation and write-back ---------------------------------------------------

// SyncMetadataDocInfo(db, false) on a fresh document per iteration: open,
// reconcile Info and XMP, regenerate and write the packet back. Building and
// destroying the document are not timed. An empty packet measures the path
// that builds the packet from the template.
void RunSync(benchmark::State& state, const std::string& packet) {
  {
    std::unique_ptr<BenchDocument> probe = MakeDocument(packet);
    if (!SyncMetadataDocInfo(&probe->db, false)) return Fail(state, "synchronisation wrote nothing");
  }
  std::unique_ptr<BenchDocument> doc;
  for (auto _ : state) {
    state.PauseTiming();
    doc.reset();
    doc = MakeDocument(packet);
    state.ResumeTiming();
    benchmark::DoNotOptimize(SyncMetadataDocInfo(&doc->db, false));
  }
  // The timer stopped with the loop: the last document goes untimed.
  doc.reset();
}

void BM_SyncMetadataDocInfo(benchmark::State& state) {
  const pdfxmp_bench::Sample& sample = SampleArg(state);
  state.SetLabel(sample.id);
  RunSync(state, sample.bytes);
  SetBytes(state, sample.bytes.size());
}
BENCHMARK(BM_SyncMetadataDocInfo)->DenseRange(0, 1);

void BM_SyncMetadataDocInfoNoPacket(benchmark::State& state) {
  state.SetLabel("from template");
  RunSync(state, std::string());
}
BENCHMARK(BM_SyncMetadataDocInfoNoPacket);

// --- Hostile packets ---------------------------------------------------------------------

// Sizes of the hostile packets: 1, 4 and 16 MB.
void HostileSizes(benchmark::internal::Benchmark* b) {
  b->RangeMultiplier(4)->Range(1 << 20, 1 << 24)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
}

// The wrapper check on N bytes; the check rewrites its argument, so every
// iteration gets a fresh copy (not timed).
void RunCheckPacket(benchmark::State& state, const std::string& input) {
  std::unique_ptr<BenchDocument> doc = MakeDocument(std::string());
  CMetadataHelperBase helper(&doc->db, nullptr, ePDFA2b);
  std::string packet;
  for (auto _ : state) {
    state.PauseTiming();
    packet = input;
    state.ResumeTiming();
    benchmark::DoNotOptimize(helper.CheckPacketProperties(packet));
  }
  state.SetComplexityN(static_cast<int64_t>(input.size()));
  SetBytes(state, input.size());
}

// Random bytes without a header: the check searches for a root element and
// a trailer and gives up.
void BM_CheckPacketPropertiesGarbage(benchmark::State& state) {
  RunCheckPacket(state, pdfxmp_bench::Garbage(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_CheckPacketPropertiesGarbage)->Apply(HostileSizes);

// The same behind a UTF-16BE byte-order mark: transcoded first.
void BM_CheckPacketPropertiesUtf16Garbage(benchmark::State& state) {
  const std::string& garbage = pdfxmp_bench::Garbage(static_cast<size_t>(state.range(0)));
  RunCheckPacket(state, "\xFE\xFF" + garbage.substr(2));
}
BENCHMARK(BM_CheckPacketPropertiesUtf16Garbage)->Apply(HostileSizes);

// LoadMetaData on a /Metadata stream holding `packet`: read the stream,
// check the wrapper, parse. `parses` is what the load must return.
void RunLoadMetaData(benchmark::State& state, const std::string& packet, bool parses) {
  std::unique_ptr<BenchDocument> doc = MakeDocument(packet);
  CMetadataHelperBase helper(&doc->db, nullptr, ePDFA2b);
  CPdfItem* entry = doc->MetadataEntry();
  if (helper.LoadMetaData(entry) != parses) return Fail(state, "packet loaded differently than built for");
  for (auto _ : state) benchmark::DoNotOptimize(helper.LoadMetaData(entry));
  state.SetComplexityN(static_cast<int64_t>(packet.size()));
  SetBytes(state, packet.size());
}

void BM_LoadMetaDataGarbage(benchmark::State& state) {
  RunLoadMetaData(state, pdfxmp_bench::Garbage(static_cast<size_t>(state.range(0))), false);
}
BENCHMARK(BM_LoadMetaDataGarbage)->Apply(HostileSizes);

// A real packet whose padding is N bytes of space lines.
void BM_LoadMetaDataPadding(benchmark::State& state) {
  const std::string& sample = pdfxmp_bench::SelectedSamples().at(0).bytes;
  RunLoadMetaData(state, pdfxmp_bench::WithPadding(sample, static_cast<size_t>(state.range(0))), true);
}
BENCHMARK(BM_LoadMetaDataPadding)->Apply(HostileSizes);

// A packet whose title is N bytes of text full of character references.
void BM_LoadMetaDataLongTitle(benchmark::State& state) {
  RunLoadMetaData(state, pdfxmp_bench::PacketWithLongTitle(static_cast<size_t>(state.range(0))), true);
}
BENCHMARK(BM_LoadMetaDataLongTitle)->Apply(HostileSizes);

}  // namespace
