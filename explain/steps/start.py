# The steps of a run, for explain --steps: GDB runs the program with a breakpoint on every line
# of its own source that has code, and at each stop writes what the step sees: the line, the
# function, the bytes that had reached the output, and each variable that the step made,
# changed or hides, read from the process through the standard library's own printers.
#
# The build joins the files of this folder into one script, in the order start, values, calls,
# scopes, names, copies, pointees, watches, streams, callers, step, heap, run, which explain
# embeds.
# Run as: gdb -nx -batch -x SCRIPT --args PROGRAM ARGS..., with EXPLAIN_STEPS_OUT (the file of
# steps), EXPLAIN_STEPS_OUTPUT (where the program's output goes), EXPLAIN_STEPS_INPUT (its
# input), EXPLAIN_STEPS_SOURCE (the program's source file, or empty for the one of its main)
# and EXPLAIN_STEPS_AT_MOST set.
# The file of steps begins with the line "steps 3" (tab-separated), the form of its lines; each
# line after it is tab-separated: "S byte events file line function" for a step, where events
# counts the allocations and releases before it, "C text" for what the step before it made,
# changed or hides, "L text" for what the last step did, "P library" where a library's values
# had no printer, "N text" for a note said once, "X" where the step before was none, "E steps
# cut" at the end, and where the state is asked for, the lines that state() writes; a program
# without debug information for its main writes "U" alone, and is not run.
import __main__
import bisect
import os
import re
import sys

import gdb

out = open(os.environ["EXPLAIN_STEPS_OUT"], "w")
out.write("steps\t3\n")  # the form of the lines that follow, as explain reads them
output = os.environ["EXPLAIN_STEPS_OUTPUT"]


def main_source():
    """The source file of the program's main, as its debug information names it, or None."""
    try:
        symbol = gdb.lookup_global_symbol("main")
        return symbol.symtab.fullname() if symbol is not None and symbol.symtab else None
    except gdb.error:
        return None


# A program built elsewhere is known by its main's source; without it, there is nothing to step.
source = os.environ.get("EXPLAIN_STEPS_SOURCE") or main_source()
if source is None:
    out.write("U\n")
    out.close()
    gdb.execute("quit")
source = os.path.realpath(source)
# The program's own files: those in the folder of its source.
folder = os.path.dirname(source) + os.sep
at_most = int(os.environ["EXPLAIN_STEPS_AT_MOST"])
# Whether each step writes the state of every frame too, for a page that draws them, and the
# elements of a container that it draws at most.
STATE = os.environ.get("EXPLAIN_STEPS_STATE") == "1"
STATE_ELEMENTS = 50
REFERENCES = (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF)


def field(text):
    """A field of a line of the file of steps: no tab or line end in it."""
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


unsaid = []  # what was found since the last step was written, which the step before it did


def said(text):
    unsaid.append(text)


def say(kind):
    """Writes what was found since the last step, each as a line of `kind`."""
    for text in unsaid:
        out.write("%s\t%s\n" % (kind, field(text)))
    unsaid.clear()
