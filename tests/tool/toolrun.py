"""How the test scripts start the pdfxmp tool: the tool itself, or through
the program PDFXMP_TOOL_WRAPPER names (`make test-valgrind` sets it to
scripts/valgrind-run, so that the tool runs under valgrind)."""

import os


def tool_command(tool):
    """The start of a command line that runs `tool`."""
    wrapper = os.environ.get("PDFXMP_TOOL_WRAPPER")
    return [wrapper, tool] if wrapper else [tool]
