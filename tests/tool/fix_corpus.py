#!/usr/bin/env python3
"""Runs `pdfxmp fix -o` on every PDF of the corpus and fails when the tool
crashes, gives an error that does not say why (signed and encrypted files
are explained, and so is a fix that writes nothing and says why), or writes
a file that `qpdf --check` rejects although it accepts the input. When qpdf's
own plain rewrite of the input is rejected as well, the fault is qpdf's
writer, and the file is listed but does not fail the test. Exits 77
(skipped) when the corpus is absent.

  fix_corpus.py TOOL QPDF CORPUS_DIR WORK_DIR JOBS
"""

import concurrent.futures
import os
import re
import shutil
import subprocess
import sys

from toolrun import tool_command

EXPLAINED = re.compile(r"signed|encrypt|password|nothing written")


def qpdf_accepts(qpdf, path):
    return subprocess.run([qpdf, "--check", path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def fix_one(tool, qpdf, work, index, path):
    """(problem or None, note or None) for one file."""
    out = os.path.join(work, "%d.pdf" % index)
    proc = subprocess.run(tool_command(tool) + ["fix", "-o", out, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          universal_newlines=True, errors="replace")
    if proc.returncode not in (0, 1, 3):
        return "%s: the tool ended with %d\n%s" % (path, proc.returncode, proc.stderr), None
    if proc.returncode == 3:
        if not EXPLAINED.search(proc.stderr) or os.path.exists(out):
            return "%s: unexplained error: %s" % (path, proc.stderr.strip()), None
        return None, None
    if not qpdf_accepts(qpdf, path) or qpdf_accepts(qpdf, out):
        return None, None
    plain = os.path.join(work, "%d-plain.pdf" % index)
    subprocess.run([qpdf, path, plain], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not qpdf_accepts(qpdf, plain):
        return None, "%s: qpdf rejects its own plain rewrite of this file too" % path
    return "%s: qpdf --check accepts the input but not the fixed file" % path, None


def main():
    tool, qpdf, corpus, work, jobs = sys.argv[1:6]
    pdf_dir = os.path.join(corpus, "pdf")
    if not os.path.isdir(pdf_dir):
        print("corpus not found at %s: skipped" % corpus)
        return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    files = sorted(os.path.join(root, name) for root, _, names in os.walk(pdf_dir)
                   for name in names if name.lower().endswith(".pdf"))
    with concurrent.futures.ThreadPoolExecutor(max_workers=int(jobs)) as pool:
        results = list(pool.map(lambda item: fix_one(tool, qpdf, work, *item), enumerate(files)))
    problems = [p for p, _ in results if p]
    for _, note in results:
        if note:
            print("note: " + note)
    for p in problems:
        print(p)
    print("%d files fixed, %d problems" % (len(files), len(problems)))
    if not problems:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
