"""Every JSON record the tool prints for a set of representative commands
validates against docs/pdfxmp-output.schema.json, and records that break
the documented form do not.

Usage: json_schema.py SOURCE_DIR TOOL WORK_DIR"""

import json
import os
import shutil
import subprocess
import sys
import urllib.parse

import jsonschema

from toolrun import tool_command


def main():
    source, tool, work = sys.argv[1:4]
    with open(os.path.join(source, "docs", "pdfxmp-output.schema.json"), encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)

    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    samples = os.path.join(source, "samples")
    names = sorted(n for n in os.listdir(samples) if n.endswith(".pdf"))
    files = []
    for n in names:
        shutil.copy(os.path.join(samples, n), os.path.join(work, n))
        files.append(os.path.join(work, n))
    not_pdf = os.path.join(work, "not-a.pdf")
    with open(not_pdf, "wb") as f:
        f.write(b"plain text\n")
    missing = os.path.join(work, "missing.pdf")
    raw_name = os.path.join(work.encode(), b"caf\xe9.pdf")
    shutil.copy(files[0], raw_name)
    out = os.path.join(work, "out")
    os.makedirs(out)

    commands = [["check", "--json"] + files + [not_pdf, missing],
                ["check", "--json", "--flavour", "2b", files[0]],
                ["check", "--json", "--flavour", "none", files[0]],
                ["check", "--json", "--quiet", work],
                ["check", "--json", raw_name],
                ["fix", "--json", "--dry-run"] + files,
                ["fix", "--json", "--claim", "2b", "--output-dir", out] + files + [missing],
                ["sync", "--json", "--dry-run"] + files + [not_pdf],
                ["set", "--json", "--dry-run", files[0], "dc:title", "New title"],
                ["set", "--json", "--dry-run", missing, "dc:title", "New title"],
                ["show", "--json", missing],
                ["get", "--json", missing, "dc:title"]]
    for f in files:
        commands.append(["show", "--json", f])
        for name in ("dc:title", "dc:creator", "xmp:CreateDate", "xmpMM:History", "pdfaid:part"):
            commands.append(["get", "--json", f, name])

    # A PDF on standard input ("-"); with -o - the records go to standard
    # error, beside the PDF on standard output.
    with open(files[0], "rb") as f:
        first = f.read()
    piped = [(["check", "--json", "-"], first), (["check", "--json", "-"], b"plain text\n"),
             (["fix", "--json", "-", "-o", "-"], first), (["sync", "--json", files[0], "-o", "-"], b""),
             (["set", "--json", "-", "dc:title", "Piped", "-o", "-"], first),
             (["show", "--json", "-"], first), (["get", "--json", "-", "dc:title"], first)]

    failures = 0
    records = 0
    for args, given in [(c, b"") for c in commands] + piped:
        done = subprocess.run(tool_command(tool) + args, input=given, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              check=False)
        if done.returncode not in (0, 1, 3):
            print(f"{args}: exit code {done.returncode}: {done.stderr!r}")
            failures += 1
        printed = done.stderr if args[-2:] == ["-o", "-"] else done.stdout
        for line in printed.decode("utf-8").splitlines():
            records += 1
            try:
                record = json.loads(line)
            except ValueError as e:
                print(f"{args}: not JSON ({e}): {line}")
                failures += 1
                continue
            errors = sorted(validator.iter_errors(record), key=lambda e: list(e.path))
            for e in errors:
                print(f"{args}: {list(e.path)}: {e.message}\n  {line}")
                failures += 1
    # The bytes of a name that is not UTF-8 are kept.
    done = subprocess.run(tool_command(tool) + ["check", "--json", raw_name], stdout=subprocess.PIPE, check=False)
    record = json.loads(done.stdout.decode("utf-8"))
    if urllib.parse.unquote_to_bytes(record.get("fileRaw", "")) != raw_name:
        print(f"the name's bytes are not kept: {record}")
        failures += 1
    if records == 0:
        print("no record was printed")
        failures += 1

    # Records that break the documented form are refused.
    good_finding = {"severity": 1, "level": "warning", "check": "C", "message": "M", "arguments": [],
                    "text": "t", "fixed": False, "fixable": False, "location": {"holder": "catalog", "object": 4,
                                                                              "generation": 0, "line": 3}}
    report = {"file": "a.pdf", "flavour": "1b", "flavourReason": "claimed by pdfaid", "flavourReasonCode": "claimed",
              "claim": "1b", "findings": [good_finding], "verdict": "pass", "version": 1, "tool": "1"}
    broken = [
        ("level that is not the severity's", {**report, "findings": [{**good_finding, "level": "error"}]}),
        ("object without generation",
         {**report, "findings": [{**good_finding, "location": {"holder": "catalog", "object": 4}}]}),
        ("unknown reason code", {**report, "flavourReasonCode": "because"}),
        ("no version", {k: v for k, v in report.items() if k != "version"}),
        ("undocumented field", {**report, "extra": 1}),
        ("summary without counts", {"summary": {"files": 1}, "version": 1, "tool": "1"}),
        ("value of a number", {"file": "a.pdf", "name": "dc:title", "value": 3}),
    ]
    if not validator.is_valid(report):
        print("the well-formed report does not validate")
        failures += 1
    for label, record in broken:
        if validator.is_valid(record):
            print(f"{label}: validates, but must not")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
