#!/usr/bin/env python3
"""Runs `pdfxmp fix -o` on every PDF with a packet that real producers wrote
(the texlive-latex-base-doc documentation: pdfTeX, LuaTeX, ConTeXt,
dvipdfmx) and fails when a value that exiftool reads in the input is gone
or changed in the output. Left out of the comparison: the extension schemas
themselves (fix adds declarations and takes out redundant ones), the dates
and identifiers a fix updates (xmp:ModifyDate, xmp:MetadataDate,
xmpMM:InstanceID), the toolkit name, a UUID subject (rdf:about, emptied by
the repair of IncorrectRDFabout, which the fix reports), and the properties that the Info/XMP
reconciliation writes from Info (dc:title, dc:creator, dc:description,
pdf:Keywords, pdf:Producer, xmp:CreatorTool, xmp:CreateDate), whose changes
the fix reports as the findings it fixed. Values the fix adds are no loss.

  producer_docs_fix.py TOOL EXIFTOOL WORKDIR DIR...

Exits 77 (skipped) when no DIR exists or exiftool is missing.
"""

import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tool"))
from toolrun import tool_command  # noqa: E402

IGNORED = {
    "XMP-pdfaExtension:Schemas", "XMP-x:XMPToolkit", "XMP-xmp:ModifyDate", "XMP-xmp:MetadataDate",
    "XMP-xmpMM:InstanceID", "XMP-dc:Title", "XMP-dc:Creator", "XMP-dc:Description", "XMP-pdf:Keywords",
    "XMP-pdf:Producer", "XMP-xmp:CreatorTool", "XMP-xmp:CreateDate", "XMP-rdf:About", "SourceFile",
}


def read_xmp(exiftool, path):
    proc = subprocess.run([exiftool, "-j", "-G1", "-struct", "-n", "-xmp:all", path],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    data = json.loads(proc.stdout.decode("utf-8") or "[{}]")
    return data[0] if data else {}


def has_packet(tool, path):
    proc = subprocess.run(tool_command(tool) + ["check", "--json", path], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    try:
        obj = json.loads(proc.stdout.decode("utf-8").splitlines()[0])
    except (IndexError, ValueError):
        return False
    return "error" not in obj and all(f["message"] != "PDFA_LOG_MSG_WrongReference" for f in obj["findings"])


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    tool, exiftool, work = sys.argv[1], sys.argv[2], sys.argv[3]
    dirs = [d for d in sys.argv[4:] if os.path.isdir(d)]
    if not dirs or not exiftool or not os.path.exists(exiftool):
        print("no documentation or no exiftool: skipped")
        return 77
    os.makedirs(work, exist_ok=True)
    files = sorted(os.path.join(root, name) for d in dirs for root, _, names in os.walk(d)
                   for name in names if name.endswith(".pdf"))
    fixed, losses = 0, []
    for i, path in enumerate(files):
        if not has_packet(tool, path):
            continue
        out = os.path.join(work, "%d.pdf" % i)
        proc = subprocess.run(tool_command(tool) + ["fix", "-o", out, path], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
        if proc.returncode not in (0, 1) or not os.path.exists(out):
            losses.append((path, "fix failed (%d): %s" % (proc.returncode, proc.stderr.decode(errors="replace"))))
            continue
        fixed += 1
        before, after = read_xmp(exiftool, path), read_xmp(exiftool, out)
        for key, value in sorted(before.items()):
            if key in IGNORED:
                continue
            if key not in after:
                losses.append((path, "%s: %s -> (absent)" % (key, json.dumps(value))))
            elif after[key] != value:
                losses.append((path, "%s: %s -> %s" % (key, json.dumps(value), json.dumps(after[key]))))
    print("%d files with a packet fixed, %d values lost or changed" % (fixed, len(losses)))
    for path, what in losses:
        print("%s: %s" % (path, what))
    return 1 if losses or fixed == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
