# The steps of a run, for explain --steps: GDB runs the program with a breakpoint on every line
# of its own source that has code, and at each stop writes what the step sees: the line, the
# function, the bytes that had reached the output, and each variable that the step made,
# changed or hides, read from the process through the standard library's own printers.
#
# Run as: gdb -nx -batch -x steps.py --args PROGRAM ARGS..., with EXPLAIN_STEPS_OUT (the file of
# steps), EXPLAIN_STEPS_OUTPUT (where the program's output goes), EXPLAIN_STEPS_INPUT (its
# input), EXPLAIN_STEPS_SOURCE (the program's source file, or empty for the one of its main)
# and EXPLAIN_STEPS_AT_MOST set.
# Each line of the file of steps is tab-separated: "S byte events file line function" for a
# step, where events counts the allocations and releases before it,
# "C text" for what the step before it made, changed or hides, "L text" for what the last step
# did, "P library" where a library's values had no printer, "E steps cut" at the end, and where
# the state is asked for, the lines that state() writes; a program without debug information for
# its main writes "U" alone, and is not run.
import os
import re
import sys

import gdb

out = open(os.environ["EXPLAIN_STEPS_OUT"], "w")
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


LIBCXX = "std::__1::"  # the namespace of libc++'s own, for which gdb has no printers
unprinted = [False]     # whether a value of libc++'s was shown without its contents
LONGEST_TEXT = 200      # the characters of a libc++ string that are read at most


def first(pair):
    """The first member of one of libc++'s compressed pairs."""
    return pair[pair.type.fields()[0]]["__value_"]


def libcxx_text(value):
    """A libc++ string's text as gdb shows a string, read from its short or its long form; None
    where its layout is not one of those known."""
    rep = first(value["__r_"])
    short = rep["__s"]
    if "__is_long_" in [field.name for field in short.type.fields()]:
        long_form = int(short["__is_long_"]) != 0
        size = int(short["__size_"])
    else:  # the layout before libc++ 15: the short size doubled, the long form's flag in bit 0
        byte = int(short["__size_"])
        long_form = byte & 1 != 0
        size = byte >> 1
    data = short["__data_"]
    if long_form:
        size = int(rep["__l"]["__size_"])
        data = rep["__l"]["__data_"]
    else:
        data = data[0].address
    if size < 0 or size > 1 << 40:
        return None
    text = data.lazy_string(length=min(size, LONGEST_TEXT)).value()
    return " ".join(str(text).split()) + ("..." if size > LONGEST_TEXT else "")


def libcxx_size(value, kind):
    """How many elements one of libc++'s containers holds, read from its members; None where
    it is not one whose members are known."""
    if kind in ("map", "multimap", "set", "multiset"):
        return int(first(value["__tree_"]["__pair3_"]))
    if kind == "vector":
        return int(value["__end_"] - value["__begin_"])
    if kind == "list":
        return int(first(value["__size_alloc_"]))
    if kind == "array":
        return int(value.type.strip_typedefs().template_argument(1))
    return None


def libcxx_shown(value, name):
    """One of libc++'s values, which has no printer here: a string by its text, a container by
    its type and its size, any other by its type alone."""
    kind = name[len(LIBCXX):].split("<")[0]
    try:
        if kind == "basic_string":
            text = libcxx_text(value)
            if text is not None:
                return text
        size = libcxx_size(value, kind)
    except (gdb.error, gdb.MemoryError, RuntimeError, TypeError, ValueError):
        size = None
    unprinted[0] = True
    if size is None:
        return "a std::%s, not shown" % kind
    return "a std::%s with %d element%s, not shown" % (kind, size, "" if size == 1 else "s")


def shown(value):
    """A value as the standard library's printers show it, a reference as what it refers to;
    one of libc++'s, which has none, as far as its members can be read, not by its innards."""
    try:
        if value.type.code in REFERENCES:
            value = value.referenced_value()
        name = value.type.strip_typedefs().name or ""
        if name.startswith(LIBCXX) and gdb.default_visualizer(value) is None:
            return libcxx_shown(value, name)
        return " ".join(str(value).split())
    except gdb.error as error:
        return "<%s>" % error


def address_of(value):
    """Where a variable lives, or what a reference refers to."""
    try:
        if value.type.code in REFERENCES:
            return int(value.referenced_value().address)
        return int(value.address) if value.address is not None else None
    except gdb.error:
        return None


real_folders = {}  # each folder's real path, found once: a program names hundreds of headers


def real(path):
    """`path` with its folder's symbolic links resolved."""
    head, tail = os.path.split(path)
    if head not in real_folders:
        real_folders[head] = os.path.realpath(head)
    return os.path.join(real_folders[head], tail)


def own(symtab):
    return symtab is not None and real(symtab.fullname()).startswith(folder)


def frames():
    """The frames of the program's own source, innermost first."""
    found = []
    frame = gdb.newest_frame()
    while frame is not None:
        if own(frame.find_sal().symtab):
            found.append(frame)
        frame = frame.older()
    return found


def key(frame):
    """One call of a function: its name, where its caller stands and its stack."""
    older = frame.older()
    return (frame.name(), older.pc() if older is not None else 0,
            int(frame.read_register("sp")))


line_starts = {}  # by file and line: where its code first begins


def declared(symbol, block):
    """The line that declares a variable; where the compiler gives none, as Clang for a
    range-for's variables, the line where the variable's block begins."""
    return symbol.line or gdb.find_pc_line(block.start).line


def made(frame, symbol, block):
    """Whether a variable of a line before the frame's line, or of its own line once a step has
    left that line, is made."""
    return (declared(symbol, block) < frame.find_sal().line or
            (key(frame), symbol.name, block.start) in values)


def visible(frame, making=False):
    """The variables that a step of `frame` sees, innermost block first, each with its block:
    those declared after the step's line are not made yet, nor those of its own line until the
    step has left that line once (a range-for binds its variable after its other work on the
    line; a loop's increment on the line comes after the variable was made), unless `making`
    asks for those that the line is making too."""
    line = frame.find_sal().line
    seen = []
    block = frame.block()
    while block is not None and not block.is_global and not block.is_static:
        for symbol in block:
            if not (symbol.is_variable or symbol.is_argument) or symbol.name.startswith("__"):
                continue  # none of the program's, or one that the compiler made
            static = symbol.addr_class == gdb.SYMBOL_LOC_STATIC
            if symbol.is_variable and not static and (
                    declared(symbol, block) > line or
                    (declared(symbol, block) == line and not making and
                     not made(frame, symbol, block))):
                continue
            seen.append((symbol, block))
        if block.function is not None:
            break
        block = block.superblock
    return seen


ABI_TAG = re.compile(r"\[abi:[^]]*\]")


globals_of = {}  # the variables at namespace scope of each file, by its block: found once


def file_globals(frame):
    """The variables at namespace scope of the program's own file, each with its name as the
    program writes it: "table", not the "table[abi:cxx11]" of a std::string's or a map's."""
    block = frame.block().static_block
    if block is None:
        return []
    if block.start not in globals_of:
        found = []
        for candidate in (block, block.global_block):
            for symbol in candidate if candidate is not None else []:
                if symbol.is_variable and own(symbol.symtab):
                    found.append((ABI_TAG.sub("", symbol.name), symbol))
        globals_of[block.start] = found
    return globals_of[block.start]


def elements(value):
    """The elements of a container, by the standard library's printer: each as "[i]", or as
    ["key"] for a map, with its value; none for a value without a printer's children."""
    try:
        printer = gdb.default_visualizer(value)
        if printer is None or not hasattr(printer, "children"):
            return []
        hint = printer.display_hint() if hasattr(printer, "display_hint") else None
        found = []
        key = None
        for index, (_, child) in enumerate(printer.children()):
            if index >= 1000:
                break
            if not isinstance(child, gdb.Value):
                child = gdb.Value(child)
            if hint == "map" and index % 2 == 0:
                key = shown(child)
                continue
            found.append(("[%s]" % (key if hint == "map" else index), child))
        return found
    except (gdb.error, RuntimeError, TypeError, ValueError):
        return []


def named(target, stack, callers=False):
    """What lives at the address `target`, in a learner's words ("z in main", "v[1] in main",
    "the global x", "std::cin"), with its value, or None where nothing the program names does;
    among the frames of `stack`, or of its callers alone."""
    if target is None:
        return None
    for frame in stack[1:] if callers else stack:
        for symbol, block in visible(frame, making=True):
            try:
                value = frame.read_var(symbol, block)
            except (gdb.error, ValueError):
                continue
            if value.type.code in REFERENCES:
                continue
            at = address_of(value)
            if at == target:
                # One that its line is still making has no value to show yet.
                return "%s in %s" % (symbol.name, frame.name()), (
                    shown(value) if made(frame, symbol, block) or not symbol.is_variable or
                    symbol.addr_class == gdb.SYMBOL_LOC_STATIC else None)
            for index, element in elements(value):
                if address_of(element) == target:
                    return "%s%s in %s" % (symbol.name, index, frame.name()), shown(element)
            if at is not None and at < target < at + value.type.sizeof:
                return "a part of %s in %s" % (symbol.name, frame.name()), None
    for name, symbol in file_globals(stack[0]):
        if address_of(symbol.value()) == target:
            return "the global %s" % name, shown(symbol.value())
    # One that the program does not declare, such as std::cin, by the symbol at its address.
    try:
        found = gdb.execute("info symbol %d" % target, to_string=True)
    except gdb.error:
        return None
    if " in section " not in found or " + " in found.split(" in section ")[0]:
        return None
    return found.split(" in section ")[0].split("@")[0], None


def referred(name, value, text, stack, callers=False):
    """A reference or a pointer, by what it refers or points to, among the frames of `stack` or
    of its callers alone (for a parameter, which its call made); None for any other value."""
    code = value.type.strip_typedefs().code
    if code in REFERENCES:
        found = named(address_of(value), stack, callers)
        if found is None:
            return "%s refers to %s: no copy" % (name, text)
        return "%s refers to %s%s: no copy" % (name, found[0],
                                                " (%s)" % found[1] if found[1] else "")
    if code != gdb.TYPE_CODE_PTR:
        return None
    try:
        target = int(value)
    except gdb.error:
        return None
    made = ", a copy of the caller's pointer" if callers else ", new"
    if target == 0:
        return "%s = nullptr%s, pointing to nothing" % (name, made)
    found = named(target, stack, callers)
    if name == "this":
        return "this points to %s, the object of the call" % (
            found[0] if found else "an object the program does not name, at 0x%x" % target)
    pointee = value.type.strip_typedefs().target().strip_typedefs()
    if pointee.code == gdb.TYPE_CODE_INT and pointee.sizeof == 1:
        # A C string, which gdb shows by its address and its text: the text says it.
        return "%s = %s%s" % (name, text.split(" ", 1)[-1], made)
    if found is None:
        return "%s = 0x%x%s" % (name, target, made)
    return "%s = 0x%x%s, pointing to %s%s" % (name, target, made, found[0],
                                               " (%s)" % found[1] if found[1] else "")


def argument(symbol, value, text, stack):
    """A parameter as its call made it: a reference names what it refers to, a pointer what it
    points to, found among the callers' variables; any other is a copy of its own."""
    return referred(symbol.name, value, text, stack, callers=True) or (
        "%s = %s, a copy of its own, at another address than the caller's" % (symbol.name, text))


values = {}         # each variable's last value, by its call, name and block
calls_seen = set()  # the calls seen so far, by key
functions_called = set()
global_values = {}
steps = 0
cut = False  # whether the steps were cut at the most that explain shows


# Where in C stdio's FILE the buffered bytes begin and end, as the C library that explain was
# built with lays it out; without them, a call of __fpending in the process, which takes longer.
PENDING = [int(offset) for offset in os.environ.get("EXPLAIN_STEPS_PENDING", "").split()]


stdout_at = []  # where the program's `stdout` lives, found once: it does not move


def pointer_at(address):
    """The pointer stored at `address` in the process, read from its memory as it lies there."""
    size = gdb.lookup_type("char").pointer().sizeof
    return int.from_bytes(bytes(gdb.selected_inferior().read_memory(address, size)),
                          sys.byteorder)


def pending():
    """The bytes that C stdio holds for standard output, not yet written."""
    try:
        if len(PENDING) != 2:
            return int(gdb.parse_and_eval(
                "((unsigned long (*)(void *))__fpending)((void *)stdout)"))
        if not stdout_at:
            stdout_at.append(int(gdb.parse_and_eval("(unsigned long)&stdout")))
        stream = pointer_at(stdout_at[0])
        base, end = (pointer_at(stream + offset) for offset in PENDING)
        return max(end - base, 0)
    except (gdb.error, gdb.MemoryError):
        return 0


last_place = [None]  # the call and the line of the last step


def step(last=False):
    """Writes the step where the program stands, and what it made, changed or hides: none at a
    function's very first instruction, before it has its parameters, nor again within a line,
    only where a line begins once more (a loop's next pass). A stop within a line writes no
    step, but what it finds is said with the next one: what its line did. A `last` stop, after
    the steps that are shown, writes no step: what it finds is the last one's. Whether the stop
    begins a step ("new"), is within one ("within"), or is not one to read (None)."""
    global steps
    stack = frames()
    if not stack:
        return None
    frame = stack[0]
    sal = frame.find_sal()
    function = frame.function()
    if function is not None and int(function.value().address) == frame.pc():
        return None
    place = (key(frame), sal.line)
    begins = line_starts.get((real(sal.symtab.fullname()), sal.line)) == frame.pc()
    within = place == last_place[0] and not begins
    if not within and not last:
        last_place[0] = place
        written = os.stat(output).st_size if os.path.exists(output) else 0
        written += pending()
        out.write("S\t%d\t%d\t%s\t%d\t%s\n" % (written, events[0],
                                                field(real(sal.symtab.fullname())),
                                                sal.line, field(frame.name() or "?")))
        steps += 1
        say("C")
    call = key(frame)
    first_call = frame.name() not in functions_called
    if call not in calls_seen:
        calls_seen.add(call)
        functions_called.add(frame.name())
        try:
            Returned(frame)
        except (gdb.error, ValueError):
            pass  # a frame with no caller to return to
    live = set(key(f) for f in stack)
    for gone in [slot for slot in values if slot[0] not in live]:
        del values[gone]
    seen = {}  # by name: the values that the step sees, innermost first
    slots = set((call, symbol.name, block.start) for symbol, block in visible(frame))
    for slot in [s for s in values if s[0] == call and len(s) == 3 and s[2] != "hides"]:
        if slot not in slots:
            said("%s is gone: its block has ended (%s when last seen)" % (slot[1], values.pop(slot)))
    for symbol, block in visible(frame):
        try:
            value = frame.read_var(symbol, block)
        except (gdb.error, ValueError):
            continue
        text = shown(value)
        slot = (call, symbol.name, block.start)
        before = values.get(slot)
        values[slot] = text
        seen.setdefault(symbol.name, []).append(text)
        if len(seen[symbol.name]) > 1:
            continue  # an outer one, which the innermost hides
        if symbol.addr_class == gdb.SYMBOL_LOC_STATIC:
            if before is None:
                said("static %s = %s%s" % (symbol.name, text, "" if first_call else
                                           ": kept from the last call, not initialised again"))
            elif before != text:
                said("static %s: %s -> %s" % (symbol.name, before, text))
        elif before is None:
            said(argument(symbol, value, text, stack) if symbol.is_argument else
                 referred(symbol.name, value, text, stack) or
                 "%s = %s, new" % (symbol.name, text))
        elif before != text:
            said("%s: %s -> %s" % (symbol.name, before, text))
    # The callers' own variables, which a step may change through a reference or a pointer.
    for caller in stack[1:]:
        caller_call = key(caller)
        for symbol, block in visible(caller):
            try:
                text = shown(caller.read_var(symbol, block))
            except (gdb.error, ValueError):
                continue
            slot = (caller_call, symbol.name, block.start)
            before = values.get(slot)
            values[slot] = text
            if before is not None and before != text:
                said("%s's %s: %s -> %s" % (caller.name(), symbol.name, before, text))
    for name, symbol in file_globals(frame):
        text = shown(symbol.value())
        before = global_values.get(name)
        global_values[name] = text
        if before is not None and before != text:
            said("the global %s: %s -> %s" % (name, before, text))
    for name, found in seen.items():
        hides = ["%s's %s (%s)" % (frame.name(), name, text) for text in found[1:]]
        hides += ["the global %s (%s)" % (name, global_values[name])
                  for global_name, _ in file_globals(frame) if global_name == name]
        slot = (call, name, "hides")
        if hides and values.get(slot) != hides:
            values[slot] = hides
            said("%s hides %s" % (name, " and ".join(hides)))
    if not within and not last:
        say("C")
        if STATE:
            state(stack)
    return "within" if within else "new"


def hexadecimal(address):
    return "%x" % address if address else ""


def variable(name, kind, value, hidden):
    """A variable of a frame as the state has it: where it lives, and for a reference or a
    pointer what it refers to, by address, with its elements where it is a container."""
    code = value.type.strip_typedefs().code
    target = None
    try:
        target = address_of(value) if code in REFERENCES else (
            int(value) if code == gdb.TYPE_CODE_PTR else None)
    except gdb.error:
        pass
    at = None if code in REFERENCES else address_of(value)
    out.write("V\t%s\t%s\t%s\t%s\t%s\t%d\n" % (
        field(name), kind, field(shown(value)), hexadecimal(at), hexadecimal(target),
        1 if hidden else 0))
    for index, element in elements(value)[:STATE_ELEMENTS]:
        out.write("T\t%s\t%s\t%s\n" % (field(index), field(shown(element)),
                                        hexadecimal(address_of(element))))


def state(stack):
    """Every frame of the program's own at this step, outermost first, each with the variables
    that it has made so far (an outer one that an inner one hides among them), then the file's
    globals: "F function", each variable "V name kind value address target hidden" and each
    element of a container "T index value address"."""
    for frame in reversed(stack):
        out.write("F\t%s\n" % field(frame.name() or "?"))
        names = set()
        for symbol, block in visible(frame):
            try:
                value = frame.read_var(symbol, block)
            except (gdb.error, ValueError):
                continue
            kind = ("static" if symbol.addr_class == gdb.SYMBOL_LOC_STATIC else
                    "parameter" if symbol.is_argument else "local")
            variable(symbol.name, kind, value, symbol.name in names)
            names.add(symbol.name)
    out.write("F\t\n")
    for name, symbol in file_globals(stack[0]):
        variable(name, "global", symbol.value(), False)


class Returned(gdb.FinishBreakpoint):
    """Where a call of the program's own returns: notes the value it gives back, if any."""

    def __init__(self, frame):
        super().__init__(frame, internal=True)
        self.function = frame.name()

    def stop(self):
        if self.return_value is not None and not cut:
            said("%s returns %s" % (self.function, shown(self.return_value)))
        return False

    def out_of_scope(self):
        pass  # left by an exception or a jump: it returned nothing


events = [0]  # the allocations and releases so far, as explain's own run counts them


class Counted(gdb.Breakpoint):
    """Counts each call of one of the operators new and delete that every other form ends in
    (new[] in new, a sized delete in delete), and goes on."""

    def __init__(self, name):
        super().__init__(name, internal=True)
        # Not the stubs by which a module calls another's, which lead to the operator itself.
        for place in getattr(self, "locations", []):
            if (place.function or "").endswith("@plt"):
                place.enabled = False

    def stop(self):
        events[0] += 1
        return False


gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("set print pretty off")
gdb.execute("set print frame-arguments none")
# Breakpoints stay in the program between stops, not taken out and put back at each.
gdb.execute("set breakpoint always-inserted on")
gdb.execute("tbreak main", to_string=True)
# A run with redirections takes its arguments anew: those that --args gave, as gdb quoted them.
shown_args = gdb.execute("show args", to_string=True)
arguments = shown_args[shown_args.find('"') + 1:shown_args.rfind('"')]
gdb.execute("run %s > '%s' < '%s'" % (arguments, output,
                                      os.environ.get("EXPLAIN_STEPS_INPUT", "/dev/null")),
            to_string=True)
for name in ("_Znwm", "_ZnwmSt11align_val_t", "_ZdlPv", "_ZdlPvSt11align_val_t"):
    Counted(name)
# The standard library's printers come with its shared library: a program linked fully
# static, which loads none, gets them from where the compiler keeps them.
if not any(objfile.pretty_printers for objfile in gdb.objfiles()):
    import glob
    import sys
    sys.path.extend(glob.glob("/usr/share/gcc*/python"))
    try:
        import libstdcxx.v6
        libstdcxx.v6.register_libstdcxx_printers(None)
    except ImportError:
        pass
# A stop at every line with code of the program's own files.
created = []
# They are the C and C++ files of its source's folder that the debug information names: asking
# gdb for each is quicker than listing every header the program includes.
SOURCES = (".c", ".cc", ".cpp", ".cxx", ".c++", ".h", ".hh", ".hpp", ".hxx", ".inc", ".ipp",
           ".tpp")
try:
    mine = sorted(entry.path for entry in os.scandir(folder)
                  if entry.name.lower().endswith(SOURCES) and entry.is_file())[:256]
except OSError:
    mine = []  # a folder that is gone since the build: its main's file alone
for path in sorted(set([source] + mine)):
    try:
        symtab = gdb.decode_line("%s:1" % path)[1][0].symtab
    except (gdb.error, IndexError, TypeError):
        continue
    # Every place where a line's code begins, not only its first: a loop's condition and step
    # are stops of their line too.
    places = set()
    for entry in symtab.linetable():
        if entry.line > 0 and getattr(entry, "is_stmt", True):
            places.add(entry.pc)
            start = (real(symtab.fullname()), entry.line)
            line_starts[start] = min(line_starts.get(start, entry.pc), entry.pc)
    for pc in sorted(places):
        stop = gdb.Breakpoint("*%d" % pc, internal=True)
        stop.silent = True  # what the script reads at a stop is all it needs: gdb prints nothing
        created.append(stop)
step()
while gdb.selected_inferior().pid != 0:
    try:
        gdb.execute("continue", to_string=True)
    except gdb.error:
        break
    if gdb.selected_inferior().pid == 0:
        break
    if steps < at_most:
        step()
    elif step(last=True) == "new":
        # The stops within the last step shown have said what it did; the next step is not
        # shown, and the rest of the run goes on without stops.
        cut = True
        for breakpoint in created:
            breakpoint.delete()
say("L")  # what the last step did, found after it
if unprinted[0]:
    out.write("P\tlibc++\n")
out.write("E\t%d\t%d\n" % (steps, 1 if cut else 0))
out.close()
