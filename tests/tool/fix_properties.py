#!/usr/bin/env python3
"""What `pdfxmp fix` promises, on every file of the corpora, one property per
run:

  findings  a check of the fixed file finds no severity-2 finding beyond
            those that have no correction (NO_CORRECTION), those about the
            claim (left unless --claim asks) and those whose correction the
            user must allow (the fix's note names them)
  claims    the pdfaid and pdfuaid properties, read by exiftool, are the
            same before and after the fix (no --claim is given)
  changes   every XMP property and Info entry that the fix removed or whose
            value it changed, read by exiftool before and after, is in the
            fix's JSON change list ("changes"), with its old value
  repeat    fixing the fixed file gives the same bytes again
  fixable   each finding that a check of the file marks fixable is among
            those the fix corrected (its "fixed" list), and each finding it
            marks not fixable is not

Every file is fixed with its manifest's flavour, as fix_converges.py does,
or with none (the flavour it claims) where the manifest names a target the
tool does not check (PDF/A-4, PDF/UA). Prints, per property and what breaks
it, how many files break it, then the files one by one. Exits 77 (skipped) when no corpus is there, and when the
tool has no --claim option (claims) or its fix reports no change list
(changes), unless --whatever-the-tool is given.

A file that KNOWN_FAULTS (a table: property, file below the corpora's
folder, reason) lists for the property must break it, and only those may:
the list is a ratchet, to be emptied as the faults are fixed.

  fix_properties.py [--whatever-the-tool] PROPERTY TOOL WORK_DIR JOBS KNOWN_FAULTS CORPUS_DIR...
"""

import collections
import concurrent.futures
import functools
import json
import os
import re
import shutil
import subprocess
import sys
import time
import xml.etree.ElementTree

from fix_converges import run_json
from toolrun import tool_command

FLAVOURS = {"1a", "1b", "2a", "2b", "2u", "3a", "3b", "3u"}

# Severity-2 findings that fix leaves by design, and why. (None at present:
# every correction the checks know of is made.)
NO_CORRECTION = {}
# Claims are the user's: without --claim, fix leaves every finding about the
# pdfaid or pdfuaid properties (a missing, unreadable or other claim than
# the flavour checked), and the property walk may stop at such a value.
CLAIM_PREFIXES = ("pdfaid", "pdfuaid")


def about_claim(finding):
    """Whether `finding` is about a claim property: one of its arguments
    names the pdfaid or pdfuaid schema or one of their properties."""
    return any(p in a for a in finding["arguments"] for p in CLAIM_PREFIXES)

# exiftool's PDF group holds the Info entries and some facts of the file
# itself; these are the latter.
FILE_FACTS = {"PDFVersion", "Linearized", "PageCount", "PageMode", "PageLayout", "Language", "TaggedPDF",
              "Encryption", "UserAccess", "HasXFA"}
# Info entries that exiftool names otherwise.
INFO_NAMES = {"CreateDate": "CreationDate", "ModifyDate": "ModDate"}
CLAIM_GROUPS = ("XMP-pdfaid", "XMP-pdfuaid")


def items_of(corpus):
    """(path, flavour or None, path below the corpus's parent folder) for
    every file of a corpus's manifest."""
    with open(os.path.join(corpus, "manifest.tsv"), encoding="utf-8") as f:
        lines = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    rows = [dict(zip(lines[0], row)) for row in lines[1:]]
    parent = os.path.dirname(os.path.abspath(corpus))
    items = []
    for r in rows:
        path = os.path.join(corpus, "pdf", r["source"], r["path"])
        items.append((path, r["flavour"] if r["flavour"] in FLAVOURS else None,
                      os.path.relpath(os.path.abspath(path), parent)))
    return items


def fix(tool, path, flavour, out):
    """(exit code, JSON object or None) of `fix --json` from path to out."""
    command = tool_command(tool) + ["fix", "--json"] + (["--flavour", flavour] if flavour else []) + ["-o", out, path]
    return run_json(command)


def qpdf_object(path, number):
    """The object `number` ("trailer", "5 0 R") of the PDF at `path`, as
    qpdf's JSON gives it, or None."""
    key = number.split()[0]
    proc = subprocess.run(["qpdf", "--json=1", "--json-key=objects", "--json-object=" + key, path],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        return next(iter(json.loads(proc.stdout.decode("utf-8", errors="replace"))["objects"].values()))
    except (ValueError, KeyError, StopIteration):
        return None


def document_packet(path, out):
    """Writes the packet of the catalog's /Metadata stream of the PDF at
    `path` to `out` (empty when there is none), and returns `out`. exiftool
    reads a PDF's other metadata streams too (of pages, images) under the
    same names, in an order that a rewrite changes; the document's own
    properties are those of this packet."""
    data = b""
    trailer = qpdf_object(path, "trailer")
    root = trailer.get("/Root") if isinstance(trailer, dict) else None
    catalog = qpdf_object(path, root) if isinstance(root, str) and root.endswith(" R") else None
    metadata = catalog.get("/Metadata") if isinstance(catalog, dict) else None
    if isinstance(metadata, str) and metadata.endswith(" R"):
        proc = subprocess.run(["qpdf", "--show-object=" + metadata.split()[0], "--filtered-stream-data", path],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        data = proc.stdout
    # exiftool takes a packet for XMP only when it starts with the packet
    # header it knows (a header with other attributes makes it plain text);
    # the header holds no property, so it is written in that form.
    header = re.match(rb"\s*<\?xpacket\b[^?]*\?>", data)
    if header:
        data = b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>' + data[header.end():]
    with open(out, "wb") as f:
        f.write(data)
    return out


def exiftool(paths, group):
    """exiftool's tags of `group` ("-XMP:all", "-PDF:all") of each path,
    {group:tag: value}, in order; structures kept whole, values
    unconverted."""
    if not paths:
        return []
    proc = subprocess.run(["exiftool", "-j", "-G1", "-struct", "-n", group, "--"] + paths, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    found = {os.path.abspath(o["SourceFile"]): o for o in json.loads(proc.stdout.decode("utf-8", errors="replace") or "[]")}
    return [{k: v for k, v in found.get(os.path.abspath(p), {}).items() if k != "SourceFile"} for p in paths]


def exiftool_all(paths, packets, jobs):
    """exiftool's Info entries of each PDF of `paths` and the properties of
    its document packet, written to the file of `packets` at its place."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        list(pool.map(document_packet, paths, packets))
        chunks = [range(i, min(i + 40, len(paths))) for i in range(0, len(paths), 40)]
        info = [tags for chunk in pool.map(lambda c: exiftool([paths[i] for i in c], "-PDF:all"), chunks) for tags in chunk]
        xmp = [tags for chunk in pool.map(lambda c: exiftool([packets[i] for i in c], "-XMP:all"), chunks) for tags in chunk]
    return [dict(a, **b) for a, b in zip(info, xmp)]


def norm(text):
    """Letters and digits only, in lower case: how exiftool and the tool spell
    a name or a value alike."""
    return "".join(c for c in str(text).lower() if c.isalnum())


def tag_parts(tag):
    """(group, name, language) of an exiftool tag "XMP-dc:Title-de"."""
    group, _, name = tag.partition(":")
    name, _, language = name.partition("-")
    return group, name, language


@functools.lru_cache(maxsize=None)
def xmp_names():
    """{(exiftool group, exiftool tag name): XMP local name} where exiftool
    names a property otherwise (XMP-tiff:ImageHeight is tiff:ImageLength),
    from exiftool's own list of the tags it knows."""
    proc = subprocess.run(["exiftool", "-listx", "-XMP:all"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    names = {}
    try:
        root = xml.etree.ElementTree.fromstring(proc.stdout)
    except xml.etree.ElementTree.ParseError:
        return names
    for table in root.iter("table"):
        for tag in table.iter("tag"):
            if tag.get("id") and tag.get("name") and tag.get("id") != tag.get("name"):
                names[(table.get("g1"), tag.get("name"))] = tag.get("id")
    return names


def property_of(tag):
    """The property an exiftool tag stands for: ("xmp", prefix, local) or
    ("info", key), or None for what is no property (the toolkit name, the
    rdf:about of the descriptions, facts of the file)."""
    group, name, _ = tag_parts(tag)
    if group == "PDF":
        return None if name in FILE_FACTS else ("info", INFO_NAMES.get(name, name))
    if group.startswith("XMP-") and group not in ("XMP-x", "XMP-rdf"):
        return ("xmp", group[4:], xmp_names().get((group, name), name))
    return None


def shown_name(prop):
    return "Info " + prop[1] if prop[0] == "info" else prop[1] + ":" + prop[2]


def names_match(prop, change):
    """Whether the change list's entry `change` (property "dc:title", "Info
    Title") names exiftool's `prop`."""
    reported = change.get("property", "")
    if prop[0] == "info":
        return reported.startswith("Info ") and norm(reported[5:]) == norm(prop[1])
    if reported.startswith("Info "):
        return False
    # The packet's prefix of a namespace may differ from exiftool's (xap,
    # xmp): the local name decides.
    local = norm(reported.partition(":")[2])
    if local == norm(prop[2]):
        return True
    # A structure exiftool does not know is read as one tag per field, named
    # by the property and the field (photoshop:History's stEvt:action is
    # HistoryAction); the change list gives it whole, as "path=value" lines.
    whole = change.get("before", "") + change.get("after", "")
    return bool(local) and norm(prop[2]).startswith(local) and "=" in whole


def value_text(value):
    """exiftool's value as the change list gives it: items one per line."""
    if isinstance(value, list):
        return "\n".join(value_text(v) for v in value)
    return str(value)


def simple(value):
    return not isinstance(value, dict) and not (isinstance(value, list) and any(isinstance(v, (dict, list)) for v in value))


def value_key(text):
    """norm(text), and of a date its digits and zone alone, whatever the
    notation: a PDF date's "D:" and apostrophes, XMP's "T" between date
    and time, exiftool's colons and space."""
    text = norm(text)
    date = re.match(r"d?(\d{8})t?(\d.*)$", text)
    return date.group(1) + date.group(2) if date else text


def number(text):
    try:
        float(text)
        return True
    except ValueError:
        return False


def same_value(before, reported):
    """Whether the change list's old value is exiftool's. A number that
    exiftool made of a text that is none (an APEX value such as
    exif:ShutterSpeedValue "Some Value" is read as 1) cannot be compared:
    the name decides then."""
    items = before if isinstance(before, list) else [before]
    if items and all(isinstance(v, (int, float)) for v in items) and not all(
            number(line.strip()) for line in reported.split("\n")):
        return True
    return value_key(value_text(before)) == value_key(reported)


def kept_in(old, new):
    """Whether `new` still holds all of `old`: equal, or an array or a
    structure that only gained items or fields (the extension schemas a fix
    embeds)."""
    if isinstance(old, dict) and isinstance(new, dict):
        return all(k in new and kept_in(v, new[k]) for k, v in old.items())
    # A simple value made the one item of the array its type requires, or
    # the one item of an array made the simple value: the same text, as the
    # change list gives values.
    if not isinstance(old, (dict, list)) and isinstance(new, list):
        return new == [old]
    if isinstance(old, list) and not isinstance(new, (dict, list)):
        return old == [new]
    if isinstance(old, list) and isinstance(new, list):
        left = list(new)
        for item in old:
            match = next((k for k, n in enumerate(left) if kept_in(item, n)), None)
            if match is None:
                return False
            del left[match]
        return True
    return old == new


def lost_values(before, after):
    """{tag: (kind, old value, new value)} of what the fix removed or
    changed."""
    lost = {}
    for tag, value in before.items():
        if property_of(tag) is None:
            continue
        if tag not in after:
            lost[tag] = ("removed", value, None)
        elif not kept_in(value, after[tag]):
            lost[tag] = ("changed", value, after[tag])
    return lost


def old_values(prop, change):
    """The old values of the change list's entry `change` that exiftool's
    `prop` may hold: its old value, or of a structure that exiftool reads as
    one tag per field (names_match), the value of each field."""
    before = change.get("before", "")
    if prop[0] == "info" or norm(change.get("property", "").partition(":")[2]) == norm(prop[2]):
        return [before]
    return [line.partition("=")[2] for line in before.split("\n") if "=" in line]


def unreported(tag, kind, value, new, changes):
    """Why a removed or changed value is not in the change list, or None."""
    prop = property_of(tag)
    named = [c for c in changes if names_match(prop, c) and c.get("kind") in ("changed", "removed")]
    if not named:
        now = "" if new is None else ", now %r" % value_text(new)
        return ("%s %s, not in the change list" % (shown_name(prop), kind), "was %r%s" % (value_text(value), now))
    _, _, language = tag_parts(tag)
    if language or not simple(value):
        return None
    if not any(same_value(value, listed) for c in named for listed in old_values(prop, c)):
        return ("%s %s, listed with another old value" % (shown_name(prop), kind),
                "was %r, listed: %s" % (value_text(value), ", ".join(repr(c.get("before")) for c in named)))
    return None


class Run:
    """The first fix of every file, and what the properties need of it."""

    def __init__(self, tool, work, jobs, items):
        self.tool, self.work, self.jobs, self.items = tool, work, jobs, items
        self.once = [os.path.join(work, "%d-once.pdf" % i) for i in range(len(items))]
        self.results = self.map(lambda i: fix(tool, items[i][0], items[i][1], self.once[i]))
        self.finished = time.monotonic()
        # Signed, encrypted and unreadable files are not written: fix_corpus.py explains them.
        self.written = [i for i in range(len(items)) if os.path.exists(self.once[i]) and self.results[i][1] is not None]

    def map(self, function, indexes=None):
        indexes = range(len(self.items)) if indexes is None else indexes
        with concurrent.futures.ThreadPoolExecutor(max_workers=self.jobs) as pool:
            return list(pool.map(function, indexes))

    def tags(self):
        """exiftool's tags of every written file, before and after."""
        before = exiftool_all([self.items[i][0] for i in self.written],
                              [os.path.join(self.work, "%d-before.xmp" % i) for i in self.written], self.jobs)
        after = exiftool_all([self.once[i] for i in self.written],
                             [os.path.join(self.work, "%d-once.xmp" % i) for i in self.written], self.jobs)
        return zip(self.written, before, after)


def explained(finding, note):
    """Whether the fix's note says why it left `finding` (a correction the
    user must allow first): it names the finding's message id or one of the
    properties it is about."""
    names = [finding["message"]] + [a for a in finding["arguments"] if ":" in a]
    if any(name in note for name in names):
        return True
    # A namespace declaration stays while values that use it stay, which
    # the note names (values no schema describes, kept without
    # --allow-removal).
    return finding["message"] == "PDFA_LOG_MSG_Metadata_NoSchemaDefinition" and "--allow-removal removes it" in note


def check_findings(run):
    def one(i):
        _, flavour, _ = run.items[i]
        command = tool_command(run.tool) + ["check", "--json"] + (["--flavour", flavour] if flavour else []) + ["--", run.once[i]]
        _, report = run_json(command)
        if report is None:
            return [("the fixed file cannot be checked", "")]
        note = run.results[i][1].get("note", "")
        return [(f["message"] + " left", f["text"]) for f in report.get("findings", [])
                if f["severity"] == 2 and f["message"] not in NO_CORRECTION and not about_claim(f)
                and not explained(f, note)]
    return zip(run.written, run.map(one, run.written))


def check_claims(run):
    for i, before, after in run.tags():
        problems = []
        for tag in sorted(set(before) | set(after)):
            if tag.partition(":")[0] not in CLAIM_GROUPS:
                continue
            if tag not in after:
                problems.append((tag + " removed", "was %r" % before[tag]))
            elif tag not in before:
                problems.append((tag + " added", "%r" % after[tag]))
            elif before[tag] != after[tag]:
                problems.append((tag + " changed", "%r -> %r" % (before[tag], after[tag])))
        yield i, problems


def check_changes(run):
    for i, before, after in run.tags():
        changes = run.results[i][1].get("changes", [])
        problems = []
        for tag, (kind, value, new) in sorted(lost_values(before, after).items()):
            why = unreported(tag, kind, value, new, changes)
            if why:
                problems.append(why)
        yield i, problems


def check_repeat(run):
    def one(i):
        twice = os.path.join(run.work, "%d-twice.pdf" % i)
        rc, again = fix(run.tool, run.once[i], run.items[i][1], twice)
        if again is None or not os.path.exists(twice):
            return [("the fixed file cannot be fixed again", "exit code %d" % rc)]
        with open(run.once[i], "rb") as a, open(twice, "rb") as b:
            if a.read() == b.read():
                return []
        fixed = sorted({f["message"] for f in again.get("fixed", [])})
        return [("the second fix changed the bytes", "it fixed " + (", ".join(fixed) if fixed else "nothing"))]
    # A second apart at least, so that a fix that writes the time of the
    # edit again is seen.
    time.sleep(max(0.0, 1.1 - (time.monotonic() - run.finished)))
    return zip(run.written, run.map(one, run.written))


def finding_key(f):
    return (f["severity"], f["check"], f["message"], tuple(f["arguments"]))


def check_fixable(run):
    def one(i):
        path, flavour, _ = run.items[i]
        fixed_record = run.results[i][1]
        if fixed_record is None or "error" in fixed_record:
            return []
        command = tool_command(run.tool) + ["check", "--json"] + (["--flavour", flavour] if flavour else []) + ["--", path]
        _, report = run_json(command)
        if report is None:
            return [("the file cannot be checked", "")]
        fixed = collections.Counter(finding_key(f) for f in fixed_record.get("fixed", []))
        problems = []
        for f in report.get("findings", []):
            key = finding_key(f)
            was_fixed = fixed[key] > 0
            fixed[key] -= was_fixed
            if f.get("fixable") and not was_fixed:
                problems.append((f["message"] + " fixable but left", f["text"]))
            elif not f.get("fixable") and was_fixed:
                problems.append((f["message"] + " not fixable but fixed", f["text"]))
        return problems
    indexes = [i for i in range(len(run.items)) if run.results[i][1] is not None]
    return zip(indexes, run.map(one, indexes))


PROPERTIES = {"fixable": check_fixable, "findings": check_findings, "claims": check_claims, "changes": check_changes, "repeat": check_repeat}


def prerequisite(prop, tool, run):
    """Why the tool cannot have the property at all, or None."""
    if prop == "claims":
        proc = subprocess.run(tool_command(tool) + ["fix", "--help"], stdout=subprocess.PIPE, universal_newlines=True)
        if "--claim" not in proc.stdout:
            return "the tool's fix has no --claim option"
    if prop == "changes" and not any("changes" in run.results[i][1] for i in run.written):
        return "the tool's fix reports no change list"
    return None


def read_known(path, prop):
    """{file: reason} of the known faults of `prop` listed in `path`
    (property, file below the corpora's folder, reason; tab-separated)."""
    known = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                fields = line.rstrip("\n").split("\t")
                if fields[0] == prop:
                    known[fields[1]] = fields[2]
    return known


def main():
    args = sys.argv[1:]
    anyway = "--whatever-the-tool" in args
    args = [a for a in args if a != "--whatever-the-tool"]
    prop, tool, work, jobs, known_path, corpora = args[0], args[1], args[2], int(args[3]), args[4], args[5:]
    corpora = [c for c in corpora if os.path.isfile(os.path.join(c, "manifest.tsv"))]
    if not corpora:
        print("no corpus found: skipped")
        return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    items = [item for corpus in corpora for item in items_of(corpus)]
    run = Run(tool, work, jobs, items)
    missing = prerequisite(prop, tool, run)
    if missing and not anyway:
        print("%s: %s: skipped" % (prop, missing))
        shutil.rmtree(work, ignore_errors=True)
        return 77
    known = read_known(known_path, prop)
    failing = [(i, problems) for i, problems in PROPERTIES[prop](run) if problems]
    by_key = collections.Counter(key for _, problems in failing for key in {key for key, _ in problems})
    print("%s: %d files fixed and written, %d break the property" % (prop, len(run.written), len(failing)))
    for key, files in sorted(by_key.items(), key=lambda kv: (-kv[1], kv[0])):
        print("  %s: %d files" % (key, files))
    unexpected = 0
    failed = set()
    for i, problems in failing:
        name = items[i][2]
        failed.add(name)
        print("%s:%s" % (name, " known fault: " + known[name] if name in known else ""))
        unexpected += name not in known
        for key, detail in problems:
            print("  %s%s" % (key, ": " + detail if detail else ""))
    # The list of known faults is a ratchet: a fault that is gone must
    # leave it.
    for name, reason in sorted(known.items()):
        if name not in failed:
            print("%s: listed as a known fault (%s) in %s, but has the property now: remove it there"
                  % (name, reason, known_path))
            unexpected += 1
    if not failing:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if unexpected else 0


if __name__ == "__main__":
    sys.exit(main())
