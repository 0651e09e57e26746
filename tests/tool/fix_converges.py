#!/usr/bin/env python3
"""Fixing converges: for every corpus file whose check has findings (with the
manifest's flavour), `pdfxmp fix` writes a file whose own fix corrects
nothing more, and a check of that second result finds exactly what a check
of the first result found. Prints, per message id, how many fixed files
still carry a severity-2 finding of it (the kinds that fixing has no
correction for). Exits 77 (skipped) when the corpus is absent.

  fix_converges.py TOOL CORPUS_DIR WORK_DIR JOBS
"""

import collections
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys

from toolrun import tool_command


def run_json(command):
    """(exit code, JSON object or None) of one tool run."""
    proc = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    text = proc.stdout.decode("utf-8", errors="replace").strip()
    try:
        return proc.returncode, json.loads(text.splitlines()[-1]) if text else None
    except json.JSONDecodeError:
        return proc.returncode, None


def key(finding):
    return (finding["severity"], finding["check"], finding["message"], tuple(finding["arguments"]))


def keys(report):
    return sorted(key(f) for f in report["findings"])


def converge_one(tool, work, index, path, flavour):
    """(problem or None, severity-2 message ids left after one fix)."""
    rc, first = run_json(tool_command(tool) + ["check", "--json", "--flavour", flavour, "--", path])
    if rc not in (0, 1) or first is None or not first["findings"]:
        return None, []
    once = os.path.join(work, "%d-once.pdf" % index)
    twice = os.path.join(work, "%d-twice.pdf" % index)
    rc, fixed = run_json(tool_command(tool) + ["fix", "--json", "--flavour", flavour, "-o", once, path])
    if rc == 3 or not os.path.exists(once):
        return None, []  # signed, encrypted or not writable: explained by fix_corpus.py
    rc, left = run_json(tool_command(tool) + ["check", "--json", "--flavour", flavour, "--", once])
    if left is None:
        return "%s: the fixed file cannot be checked" % path, []
    rc, again = run_json(tool_command(tool) + ["fix", "--json", "--flavour", flavour, "-o", twice, once])
    if again is None:
        return "%s: the fixed file cannot be fixed again" % path, []
    refixed = [f["message"] for f in again.get("fixed", [])] + [f["message"] for f in again["findings"] if f["fixed"]]
    if refixed:
        return "%s: fixing the fixed file corrects %s" % (path, ", ".join(refixed)), []
    if os.path.exists(twice):
        rc, last = run_json(tool_command(tool) + ["check", "--json", "--flavour", flavour, "--", twice])
        if last is None or keys(last) != keys(left):
            return "%s: a second fix changes what a check finds:\n  after one: %s\n  after two: %s" % (
                path, keys(left), keys(last) if last else None), []
    return None, sorted({f["message"] for f in left["findings"] if f["severity"] == 2})


def main():
    tool, corpus, work, jobs = sys.argv[1:5]
    manifest = os.path.join(corpus, "manifest.tsv")
    if not os.path.isfile(manifest):
        print("corpus not found at %s: skipped" % corpus)
        return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(manifest, encoding="utf-8") as f:
        lines = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    rows = [dict(zip(lines[0], row)) for row in lines[1:]]
    items = [(i, os.path.join(corpus, "pdf", r["source"], r["path"]), r["flavour"]) for i, r in enumerate(rows)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=int(jobs)) as pool:
        results = list(pool.map(lambda item: converge_one(tool, work, *item), items))
    problems = [p for p, _ in results if p]
    left = collections.Counter(m for _, messages in results for m in messages)
    print("severity-2 findings left after one fix (files): %s" % (dict(left) if left else "none"))
    for p in problems:
        print(p)
    shutil.rmtree(work, ignore_errors=True)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
