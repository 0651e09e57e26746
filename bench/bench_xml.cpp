// XML document model: loading real packets, serialising them, and loading
// wide and deep trees.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "bench_support.h"

namespace {

using pdfxmp_bench::Fail;

// Parses `xml` into a fresh document, as the helper does for every packet;
// the document is destroyed inside the timed region too.
bool LoadOnce(const std::string& xml) {
  std::istringstream in(xml);
  CQueltXmlDocument doc;
  const bool ok = doc.Load(in, 0);
  benchmark::DoNotOptimize(doc.m_pDocNode);
  return ok;
}

// One sample packet (header and trailer instructions included) loaded.
void BM_XmlLoadSample(benchmark::State& state) {
  const pdfxmp_bench::Sample& sample = pdfxmp_bench::SelectedSamples().at(static_cast<size_t>(state.range(0)));
  state.SetLabel(sample.id);
  if (!LoadOnce(sample.bytes)) return Fail(state, "sample does not load: " + sample.id);
  for (auto _ : state) benchmark::DoNotOptimize(LoadOnce(sample.bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sample.bytes.size()));
}
BENCHMARK(BM_XmlLoadSample)->DenseRange(0, 1);

// Every sample packet loaded once per iteration: the mix of a test corpus.
void BM_XmlLoadAllSamples(benchmark::State& state) {
  const auto& samples = pdfxmp_bench::AllSamples();
  if (samples.empty()) return Fail(state, "no sample packets found");
  int64_t bytes = 0;
  for (const auto& s : samples) bytes += static_cast<int64_t>(s.bytes.size());
  for (auto _ : state) {
    for (const auto& s : samples) benchmark::DoNotOptimize(LoadOnce(s.bytes));
  }
  state.SetLabel(std::to_string(samples.size()) + " packets");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_XmlLoadAllSamples);

// One loaded sample serialised with an indentation step of 2; the bytes
// counted are the bytes written.
void BM_XmlSaveSample(benchmark::State& state) {
  const pdfxmp_bench::Sample& sample = pdfxmp_bench::SelectedSamples().at(static_cast<size_t>(state.range(0)));
  state.SetLabel(sample.id);
  std::istringstream in(sample.bytes);
  CQueltXmlDocument doc;
  if (!doc.Load(in, 0)) return Fail(state, "sample does not load: " + sample.id);
  size_t written = 0;
  for (auto _ : state) {
    std::ostringstream out;
    if (!doc.Save(out, 2)) return Fail(state, "sample does not save: " + sample.id);
    written = out.str().size();
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(written));
}
BENCHMARK(BM_XmlSaveSample)->DenseRange(0, 1);

// A root element with N children: loading must stay linear in N.
void BM_XmlLoadFlat(benchmark::State& state) {
  const std::string xml = pdfxmp_bench::FlatXml(static_cast<size_t>(state.range(0)));
  if (!LoadOnce(xml)) return Fail(state, "flat document does not load");
  for (auto _ : state) benchmark::DoNotOptimize(LoadOnce(xml));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_XmlLoadFlat)->RangeMultiplier(8)->Range(1 << 9, 1 << 18)->Complexity(benchmark::oN);

// Nesting at the loader's bound (loads) and one past it (refused).
void BM_XmlLoadNested(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const bool expected = depth <= kMaxXmlNestingDepth;
  state.SetLabel(expected ? "loads" : "refused");
  const std::string xml = pdfxmp_bench::NestedXml(depth);
  if (LoadOnce(xml) != expected) return Fail(state, "nesting bound not applied as documented");
  for (auto _ : state) benchmark::DoNotOptimize(LoadOnce(xml));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_XmlLoadNested)->Arg(kMaxXmlNestingDepth)->Arg(kMaxXmlNestingDepth + 1);

}  // namespace
