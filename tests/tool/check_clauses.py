#!/usr/bin/env python3
"""The clauses that findings name, on the fail files of the corpus: each
fail file, checked against its manifest's flavour, has a severity-2 finding
whose `clause` is the clause the file tests (its manifest's clause) or the
clause of a rule that decides its verdict (the profile rule ids of the
manifest's rule column, "6.7.9-3: ..."; the suites file some tests under
one clause that another clause's rule judges). A clause of a finding is
always a clause of the metadata rules of the file's part. A run with
--flavour none names no clause. Exits 77 (skipped) when the corpus is
absent.

  check_clauses.py TOOL CORPUS_DIR JOBS
"""

import collections
import json
import os
import re
import subprocess
import sys

from toolrun import tool_command

RULE_ID = re.compile(r"(?:^|/ )(\d+(?:\.\d+)+)-\d+:")
# The clauses of the metadata rules, by the part's first digit.
METADATA_CLAUSES = {
    "1": {"6.7.2", "6.7.3", "6.7.5", "6.7.8", "6.7.9", "6.7.11"},
    "2": {"6.6.2.1", "6.6.2.3.1", "6.6.2.3.3", "6.6.4"},
    "3": {"6.6.2.1", "6.6.2.3.1", "6.6.2.3.3", "6.6.4"},
}


def read_manifest(corpus):
    with open(os.path.join(corpus, "manifest.tsv"), encoding="utf-8") as f:
        lines = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    return [dict(zip(lines[0], row)) for row in lines[1:]]


def check(tool, flavour, files, jobs):
    """{file: JSON record} of one batch run of `check --json`."""
    proc = subprocess.run(tool_command(tool) + ["check", "--json", "--flavour", flavour, "--jobs", jobs, "--"] + files,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    records = {}
    for line in proc.stdout.decode("utf-8").splitlines():
        obj = json.loads(line)
        if "file" in obj:
            records[obj["file"]] = obj
    return records


def main():
    tool, corpus, jobs = sys.argv[1], sys.argv[2], sys.argv[3]
    if not os.path.isfile(os.path.join(corpus, "manifest.tsv")):
        print("corpus not found at %s: skipped" % corpus)
        return 77
    by_flavour = collections.defaultdict(list)
    for row in read_manifest(corpus):
        if row["expected"] == "fail":
            row["file"] = os.path.join(corpus, "pdf", row["source"], row["path"])
            by_flavour[row["flavour"]].append(row)
    problems = []
    checked = 0
    for flavour, rows in sorted(by_flavour.items()):
        records = check(tool, flavour, [r["file"] for r in rows], jobs)
        for row in rows:
            checked += 1
            record = records.get(row["file"], {})
            clauses = {f.get("clause", "") for f in record.get("findings", []) if f["severity"] == 2}
            wanted = {row["clause"]} | set(RULE_ID.findall(row["rule"]))
            if not clauses & wanted:
                problems.append("%s: no finding names clause %s; the findings name %s"
                                % (row["id"], " or ".join(sorted(wanted)), ", ".join(sorted(clauses)) or "none"))
            foreign = {c for f in record.get("findings", []) for c in [f.get("clause", "")]
                       if c and c not in METADATA_CLAUSES[flavour[0]]}
            if foreign:
                problems.append("%s: clauses that are no metadata clause of PDF/A-%s: %s"
                                % (row["id"], flavour[0], ", ".join(sorted(foreign))))
        # Without a level, no clause applies.
        for record in check(tool, "none", [r["file"] for r in rows], jobs).values():
            named = sorted({f["clause"] for f in record.get("findings", []) if f.get("clause")})
            if named:
                problems.append("%s: checked with --flavour none, yet its findings name %s"
                                % (record["file"], ", ".join(named)))
    for p in problems:
        print(p)
    print("%d fail files checked, %d problems" % (checked, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
