// Benchmarks of the library against the floor (Expat alone) and the peer
// toolkit on corpus and synthetic packets, and their reports.
#ifndef PDFXMP_BENCH_BENCH_CORPUS_H
#define PDFXMP_BENCH_BENCH_CORPUS_H

namespace pdfxmp_bench {

// Registers the job x input benchmarks (BM_<job>/<input>).
void RegisterCorpusBenchmarks();
// Takes --pdfxmp_table and --pdfxmp_memory out of the arguments and prints
// those reports; true when one was asked for (the benchmarks then only run
// when a filter is given as well).
bool RunCorpusReports(int& argc, char** argv);

}  // namespace pdfxmp_bench

#endif
