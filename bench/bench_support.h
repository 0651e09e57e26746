// Shared inputs of the benchmarks: the sample packets, hostile packets and
// in-memory documents built around a packet.
//
// Every builder is deterministic (fixed seeds), so runs compare.
#ifndef PDFXMP_BENCH_BENCH_SUPPORT_H
#define PDFXMP_BENCH_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "pdfxmp/host/pdf/MemoryPdfObjectDataBase.h"
#include "pdfxmp/host/pdf/PdfObjects.h"

namespace pdfxmp_bench {

// Marks the benchmark as failed to set up (it reports the message instead of
// timings) and makes the program exit non-zero. Used for broken inputs, never
// for timings.
void Fail(benchmark::State& state, const std::string& message);
// True once Fail was called.
bool AnyFailure();

// One XMP packet of tests/data/xmp.
struct Sample {
  std::string id;     // file name without ".xmp"
  std::string bytes;  // the whole file
};

// Sample packets measured one by one, in this order: index 0 is a small
// indented packet holding the standard properties, index 1 a compact packet
// with an extension schema. Empty bytes when a file is missing.
const std::vector<Sample>& SelectedSamples();
// Every packet of tests/data/xmp, sorted by name; empty when the directory
// cannot be read.
const std::vector<Sample>& AllSamples();

// `size` pseudo-random bytes (fixed seed) that start with 'G', so that no
// byte-order mark or zero-byte pattern makes them look like UTF-16/32.
// Cached per size: the first call for a size builds it.
const std::string& Garbage(size_t size);

// `packet` (a wrapped XMP packet) with its padding replaced by `padding`
// bytes of lines of 99 spaces and a line feed; the trailer stays. `packet`
// when it has no trailer.
std::string WithPadding(const std::string& packet, size_t padding);

// A wrapped packet whose dc:title holds about `size` bytes of text in which
// every fourth character is written as a character reference.
std::string PacketWithLongTitle(size_t size);

// A root element with `count` children <e a="v">text</e>.
std::string FlatXml(size_t count);
// `depth` nested elements <e>...</e>, the root at depth 1.
std::string NestedXml(int depth);

// A document in memory: a catalog, an Info dictionary with the eight
// standard entries and, when `packet` is not empty, a /Metadata stream
// holding it (in memory, unfiltered).
struct BenchDocument {
  CMemoryPdfObjectDataBase db;

  // The catalog's /Metadata entry (a reference), or null.
  CPdfItem* MetadataEntry();
};
std::unique_ptr<BenchDocument> MakeDocument(const std::string& packet);

}  // namespace pdfxmp_bench

#endif
