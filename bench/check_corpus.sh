#!/bin/sh
# Whole files: `pdfxmp check` over a corpus with one worker and with one per
# core. Prints files per second (best of three runs; the corpus is listed
# REPEAT times so that a run lasts long enough to time) and, when perf is
# installed, the share of one worker's time spent opening files with qpdf
# (QpdfDocument::Open) and in the library (pdfxmp::Check).
#
# usage: bench/check_corpus.sh [PDFXMP] [CORPUS] [REPEAT]
set -eu
PDFXMP=${1:-build-rel/bin/pdfxmp}
CORPUS=${2:-../shared/corpus}
REPEAT=${3:-10}
JOBS=$(nproc)

files=$(find "$CORPUS/pdf" -name '*.pdf' | wc -l)
set --
i=0
while [ "$i" -lt "$REPEAT" ]; do set -- "$@" "$CORPUS/pdf"; i=$((i + 1)); done
total=$((files * REPEAT))

# Seconds of the best of three runs of `pdfxmp check --jobs $1`.
best() {
  jobs=$1
  shift
  b=""
  for _ in 1 2 3; do
    s=$(date +%s.%N)
    "$PDFXMP" check --jobs "$jobs" "$@" >/dev/null 2>&1 || true
    e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc -l)
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc -l)" = 1 ]; then b=$t; fi
  done
  echo "$b"
}

t1=$(best 1 "$@")
tn=$(best "$JOBS" "$@")
echo "| jobs | files | seconds | files/s |"
echo "|---:|---:|---:|---:|"
printf '| 1 | %d | %.2f | %.0f |\n' "$total" "$t1" "$(echo "$total / $t1" | bc -l)"
printf '| %d | %d | %.2f | %.0f |\n' "$JOBS" "$total" "$tn" "$(echo "$total / $tn" | bc -l)"
printf 'speed-up with %d jobs: %.2f\n' "$JOBS" "$(echo "$t1 / $tn" | bc -l)"

if command -v perf >/dev/null 2>&1; then
  data=$(mktemp)
  perf record -q --call-graph dwarf -F 1000 -o "$data" "$PDFXMP" check --jobs 1 "$CORPUS/pdf" "$CORPUS/pdf" \
    >/dev/null 2>&1 || true
  perf report -i "$data" --children --sort symbol --stdio -g none 2>/dev/null |
    awk 'function pc(s) { sub(/%/, "", s); return s + 0 }
         /\[\.\] pdfxmp::QpdfDocument::Open / { if (pc($1) > q) q = pc($1) }
         /\[\.\] pdfxmp::Check / { if (pc($1) > l) l = pc($1) }
         END { printf "one worker: qpdf opening %.1f%%, library (pdfxmp::Check) %.1f%% of the samples\n", q, l }'
  rm -f "$data"
fi
