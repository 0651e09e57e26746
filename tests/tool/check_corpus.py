#!/usr/bin/env python3
"""Runs `pdfxmp check --json` over every PDF of the corpus and fails when the
tool crashes, prints something that is not a JSON object per file, or gives
an error that does not say why (an encrypted file the tool cannot open is
explained). Exits 77 (skipped) when the corpus is absent.

  check_corpus.py TOOL CORPUS_DIR JOBS
"""

import json
import os
import re
import subprocess
import sys

from toolrun import tool_command

EXPLAINED = re.compile(r"encrypt|password", re.IGNORECASE)


def main():
    tool, corpus, jobs = sys.argv[1], sys.argv[2], sys.argv[3]
    pdf_dir = os.path.join(corpus, "pdf")
    if not os.path.isdir(pdf_dir):
        print("corpus not found at %s: skipped" % corpus)
        return 77
    files = sorted(os.path.join(root, name) for root, _, names in os.walk(pdf_dir)
                   for name in names if name.lower().endswith(".pdf"))
    proc = subprocess.run(tool_command(tool) + ["check", "--json", "--jobs", jobs, pdf_dir],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    failures = []
    if proc.returncode not in (0, 1, 3):
        failures.append("the tool ended with %d" % proc.returncode)
    seen = []
    for line in proc.stdout.decode("utf-8").splitlines():
        try:
            obj = json.loads(line)
        except ValueError:
            failures.append("not a JSON line: %r" % line[:200])
            continue
        if "summary" in obj:
            summary = obj["summary"]
            if summary["files"] != len(files) or summary["pass"] + summary["fail"] + summary["unreadable"] != len(files):
                failures.append("the summary does not count the %d files: %r" % (len(files), summary))
            continue
        seen.append(obj.get("file"))
        if "error" in obj and not EXPLAINED.search(obj["error"]):
            failures.append("%s: unexplained error: %s" % (obj["file"], obj["error"]))
        elif "error" not in obj and "verdict" not in obj:
            failures.append("%s: neither a verdict nor an error" % obj.get("file"))
    if sorted(seen) != files:
        failures.append("%d results for %d files" % (len(seen), len(files)))
    sys.stderr.write(proc.stderr.decode("utf-8", errors="replace"))
    for f in failures:
        print(f)
    print("%d files checked, %d problems" % (len(files), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
