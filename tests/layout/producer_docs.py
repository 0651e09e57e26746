#!/usr/bin/env python3
"""Runs `pdfxmp check --json` (flavour auto) over PDFs real producers wrote
(the documentation PDFs Debian's texlive-latex-base-doc installs: pdfTeX,
LuaTeX, ConTeXt, dvipdfmx) and fails on any finding that says a valid
packet's RDF/XML is misread: a property whose prefix no declaration defines,
a namespace declaration not found, an unexpected attribute. Prints every such
finding with its file, and a count of all message ids found, for reading.

  producer_docs.py TOOL JOBS DIR...

Exits 77 (skipped) when no DIR exists.
"""

import collections
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tool"))
from toolrun import tool_command  # noqa: E402

MISREAD = {"PDFA_LOG_MSG_Metadata_IncorrectDescriptionProperty",
           "PDFA_LOG_MSG_Metadata_NamespaceNotFound",
           "PDFA_LOG_MSG_Metadata_UnexpectedAttribute"}


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    tool, jobs = sys.argv[1], sys.argv[2]
    dirs = [d for d in sys.argv[3:] if os.path.isdir(d)]
    if not dirs:
        print("none of %s found: skipped" % ", ".join(sys.argv[3:]))
        return 77
    proc = subprocess.run(tool_command(tool) + ["check", "--json", "--jobs", jobs, "--"] + dirs,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if proc.returncode not in (0, 1, 3):
        print("the tool ended with %d:\n%s" % (proc.returncode, proc.stderr.decode(errors="replace")))
        return 1
    files, with_packet, unreadable = 0, 0, 0
    misread = []
    counts = collections.Counter()
    for line in proc.stdout.decode("utf-8").splitlines():
        obj = json.loads(line)
        if "summary" in obj:
            continue  # the batch's own last record
        files += 1
        if "error" in obj:
            unreadable += 1
            continue
        messages = {f["message"] for f in obj["findings"]}
        if "PDFA_LOG_MSG_WrongReference" not in messages:
            with_packet += 1
        counts.update((f["severity"], f["message"]) for f in obj["findings"])
        misread += [(obj["file"], f) for f in obj["findings"] if f["message"] in MISREAD]
    print("%d files, %d with a packet, %d unreadable" % (files, with_packet, unreadable))
    for (severity, message), n in sorted(counts.items(), key=lambda x: (-x[1], x[0])):
        print("  severity %d %s: %d" % (severity, message, n))
    for path, f in misread:
        print("%s: %s %s: %s" % (path, f["check"], f["message"], f["text"]))
    return 1 if misread else 0


if __name__ == "__main__":
    sys.exit(main())
