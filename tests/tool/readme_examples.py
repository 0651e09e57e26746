#!/usr/bin/env python3
"""Runs every `    $ build/bin/pdfxmp ...` example of the README from the top
of the source tree, with `build/` standing for the build tree under test, and
fails when one ends with an exit code above 1 or prints something other than
the output shown below it (when the README shows any). In a shown line, "..."
stands for any text (the time of an edit, a new document id).

  readme_examples.py SOURCE_DIR BINARY_DIR
"""

import re
import shlex
import subprocess
import sys

from toolrun import tool_command


def examples(readme):
    """(command, shown output lines) for every example."""
    found = []
    for line in readme.splitlines():
        if line.startswith("    $ build/bin/pdfxmp"):
            found.append((line[6:], []))
        elif found and line.startswith("    ") and not line.startswith("    $") and found[-1] is not None:
            found[-1][1].append(line[4:])
        elif found:
            found.append(None)
    return [e for e in found if e is not None]


def matches(output, shown):
    """Whether the printed lines are the shown ones, "..." matching any text."""
    if len(output) != len(shown):
        return False
    for out, want in zip(output, shown):
        pattern = ".*".join(re.escape(piece) for piece in want.split("..."))
        if not re.fullmatch(pattern, out):
            return False
    return True


def main():
    source, binary = sys.argv[1], sys.argv[2]
    with open(source + "/README.md", encoding="utf-8") as f:
        cases = examples(f.read())
    problems = []
    for command, shown in cases:
        args = [a.replace("build/", binary + "/", 1) if a.startswith("build/") else a for a in shlex.split(command)]
        if args[0].endswith("/bin/pdfxmp"):
            args = tool_command(args[0]) + args[1:]
        proc = subprocess.run(args, cwd=source, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
        if proc.returncode > 1:
            problems.append("%s: exit code %d: %s" % (command, proc.returncode, proc.stderr))
        output = proc.stdout.replace(binary + "/", "build/").splitlines()
        if shown and not matches(output, shown):
            problems.append("%s printed:\n%s\nthe README shows:\n%s" % (command, "\n".join(output), "\n".join(shown)))
    if not cases:
        problems.append("no examples found")
    for p in problems:
        print(p)
    print("%d examples, %d problems" % (len(cases), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
