#!/usr/bin/env python3
"""scripts/corpus-report on a three-file corpus made of the samples: the
table, the per-file verdicts, and the baseline check, which must fail on a
verdict that stopped agreeing and list one that started to.

  corpus_report_selftest.py REPO TOOL WORK_DIR
"""

import os
import shutil
import subprocess
import sys


def main():
    repo, tool, work = sys.argv[1], sys.argv[2], sys.argv[3]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "pdf", "samples"))
    for name in ("valid-pdfa1b.pdf", "info-title-mismatch-pdfa1b.pdf", "packet-encoding-pdfa2b.pdf"):
        shutil.copy(os.path.join(repo, "samples", name), os.path.join(work, "pdf", "samples", name))
    with open(os.path.join(work, "manifest.tsv"), "w") as f:
        f.write("id\tsource\tpath\tflavour\tclause\texpected\n"
                "valid\tsamples\tvalid-pdfa1b.pdf\t1b\t6.7.3\tfail\n"
                "mismatch\tsamples\tinfo-title-mismatch-pdfa1b.pdf\t1b\t6.7.3\tfail\n"
                "encoding\tsamples\tpacket-encoding-pdfa2b.pdf\t2b\t6.2.1\tclean\n")
    # "valid" agreed before (recorded as fail) and now passes: a regression.
    # "mismatch" disagreed before and now fails: an improvement.
    baseline = os.path.join(work, "baseline.tsv")
    with open(baseline, "w") as f:
        f.write("id\texpected\tverdict\nvalid\tfail\tfail\nmismatch\tfail\tpass\nencoding\tclean\tfail\n")
    verdicts = os.path.join(work, "verdicts.tsv")
    proc = subprocess.run([sys.executable, os.path.join(repo, "scripts", "corpus-report"), "--corpus", work,
                           "--tool", tool, "--jobs", "2", "--verdicts", verdicts, "--check-baseline", baseline],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
    expected_out = (
        "clause         pass: no error  fail: error found  clean: error found  unreadable\n"
        "PDF/A-1 6.7.3               -                1/2                   -           0\n"
        "PDF/A-2 6.2.1               -                  -                 1/1           0\n"
        "-------------  --------------  -----------------  ------------------  ----------\n"
        "all                         -                1/2                 1/1           0\n"
        "improved: mismatch: expected fail, was pass, now fail\n"
        "corpus-report: 1 verdicts improved; record them with --update-baseline %s\n"
        "REGRESSION: valid: expected fail, was fail, now pass ()\n"
        "corpus-report: 1 verdicts that agreed with the suite no longer do\n" % baseline)
    problems = []
    if proc.returncode != 1:
        problems.append("exit code %d, expected 1" % proc.returncode)
    if proc.stdout != expected_out:
        problems.append("output:\n%s\nexpected:\n%s" % (proc.stdout, expected_out))
    with open(verdicts) as f:
        rows = [line.rstrip("\n").split("\t") for line in f]
    expected_rows = [
        ["id", "flavour", "clause", "expected", "verdict", "agrees", "detail"],
        ["valid", "1b", "6.7.3", "fail", "pass", "no", ""],
        ["mismatch", "1b", "6.7.3", "fail", "fail", "yes", "PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync"],
        ["encoding", "2b", "6.2.1", "clean", "fail", "no", "PDFA_LOG_MSG_Metadata_UsedUnexpectedAttributes"],
    ]
    if rows != expected_rows:
        problems.append("verdicts %r, expected %r" % (rows, expected_rows))
    for p in problems:
        print(p)
    sys.stderr.write(proc.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
