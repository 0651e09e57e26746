// Base64 codec on 1 KB and 1 MB.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pdfxmp/QueltXmlLib/QueltXmlEncoding.h"
#include "bench_support.h"

namespace {

using pdfxmp_bench::Fail;

// Times encoding and strict decoding of pseudo-file bytes from the shared generator, at 1024 and
// 1048576 input bytes. Each benchmark sizes its buffers and checks a result before its loop, so a
// failure is reported instead of timed and the loop reuses the same memory.
void Sizes(benchmark::internal::Benchmark* b) { b->Arg(1 << 10)->Arg(1 << 20); }

// Bytes counted: the raw input bytes.
void BM_Base64Encode(benchmark::State& state) {
  const std::string& input = pdfxmp_bench::Garbage(static_cast<size_t>(state.range(0)));
  // With a null destination of size 0 the call only returns the length needed; the error value
  // must be ruled out before it becomes a vector size.
  const size_t needed = Base64Encode(nullptr, 0, input.data(), input.size());
  if (needed == kBase64Error) return Fail(state, "encoding size not computed");
  std::vector<char> out(needed);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Base64Encode(out.data(), out.size(), input.data(), input.size()));
    // DoNotOptimize keeps just the returned count alive; this makes the compiler treat the bytes
    // written to the buffer as used too.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
}
BENCHMARK(BM_Base64Encode)->Apply(Sizes);

// Strict decoding of the encoding of N random bytes. Bytes counted: the
// decoded bytes, so the rate compares with encoding.
void BM_Base64Decode(benchmark::State& state) {
  const std::string& raw = pdfxmp_bench::Garbage(static_cast<size_t>(state.range(0)));
  std::string text(Base64Encode(nullptr, 0, raw.data(), raw.size()), '\0');
  // The second call must write exactly as many characters as the sizing call reported.
  if (Base64Encode(text.data(), text.size(), raw.data(), raw.size()) != text.size()) {
    return Fail(state, "encoding failed");
  }
  std::vector<char> out(raw.size());
  // The output buffer has no slack, and the check compares the length, not the decoded content.
  if (Base64Decode(out.data(), out.size(), text.data(), text.size(), eBase64Strict, nullptr) != raw.size()) {
    return Fail(state, "decoding failed");
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(Base64Decode(out.data(), out.size(), text.data(), text.size(), eBase64Strict, nullptr));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(raw.size()));
}
BENCHMARK(BM_Base64Decode)->Apply(Sizes);

}  // namespace
