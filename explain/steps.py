# The steps of a run, for explain --steps: GDB runs the program with a breakpoint on every line
# of its own source that has code, and at each stop writes what the step sees: the line, the
# function, the bytes that had reached the output, and each variable that the step made,
# changed or hides, read from the process through the standard library's own printers.
#
# Run as: gdb -nx -batch -x steps.py --args PROGRAM ARGS..., with EXPLAIN_STEPS_OUT (the file of
# steps), EXPLAIN_STEPS_OUTPUT (where the program's output goes), EXPLAIN_STEPS_INPUT (its
# input), EXPLAIN_STEPS_SOURCE (the program's source file, or empty for the one of its main)
# and EXPLAIN_STEPS_AT_MOST set.
# The file of steps begins with the line "steps 2" (tab-separated), the form of its lines; each
# line after it is tab-separated: "S byte events file line function" for a
# step, where events counts the allocations and releases before it,
# "C text" for what the step before it made, changed or hides, "L text" for what the last step
# did, "P library" where a library's values had no printer, "E steps cut" at the end, and where
# the state is asked for, the lines that state() writes; a program without debug information for
# its main writes "U" alone, and is not run.
import bisect
import os
import re
import sys

import gdb

out = open(os.environ["EXPLAIN_STEPS_OUT"], "w")
out.write("steps\t2\n")  # the form of the lines that follow, as explain reads them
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
    one of libc++'s, which has none, as far as its members can be read, not by its innards;
    what the debugger cannot read, in words. Each object is formatted once a stop, and again at
    a later stop only where the bytes that make its value have changed."""
    try:
        if value.type.code in REFERENCES:
            value = value.referenced_value()
        cached = None
        if value.address is not None:
            cached = (int(value.address), str(value.type))
            known = formatted.get(cached)
            if known is not None and known[0] == stops[0]:
                return known[2]
            print_of = fingerprint(value)
            if known is not None and print_of is not None and known[1] == print_of:
                formatted[cached] = (stops[0], print_of, known[2])
                return known[2]
        name = value.type.strip_typedefs().name or ""
        if name.startswith(LIBCXX) and gdb.default_visualizer(value) is None:
            text = libcxx_shown(value, name)
        else:
            text = worded(" ".join(str(value).split()))
        if cached is not None:
            formatted[cached] = (stops[0], print_of, text)
        return text
    except (gdb.error, gdb.MemoryError) as error:
        return worded("<error: %s>" % error)


stops = [0]      # the stops so far: a value formatted at this one is not formatted again
formatted = {}   # by object's address and type: the stop, the bytes of its value, its text
PLAIN = (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_FLT, gdb.TYPE_CODE_BOOL, gdb.TYPE_CODE_CHAR,
         gdb.TYPE_CODE_ENUM, gdb.TYPE_CODE_PTR)
plain_types = {}  # by type: whether its value is all in its own bytes


def plain(kind):
    """Whether a value of `kind` is all in its own bytes (numbers, pointers, and arrays and
    structs of them, with no printer of their own), so that the same bytes show the same."""
    kind = kind.strip_typedefs()
    name = str(kind)
    if name not in plain_types:
        plain_types[name] = False  # a struct that holds itself, through a pointer, is plain
        if kind.code in PLAIN:
            result = True
        elif kind.code == gdb.TYPE_CODE_ARRAY:
            result = plain(kind.target())
        elif kind.code == gdb.TYPE_CODE_STRUCT and not name.startswith("std::"):
            result = all(not field.artificial and field.type is not None and plain(field.type)
                         for field in kind.fields())
        else:
            result = False
        plain_types[name] = result
    return plain_types[name]


def fingerprint(value):
    """The bytes that make a value, where they can be told without formatting it: a plain
    value's own, or a libstdc++ vector's of plain elements with its buffer's; else None."""
    kind = value.type.strip_typedefs()
    memory = gdb.selected_inferior()
    if plain(kind):
        return bytes(memory.read_memory(int(value.address), kind.sizeof))
    if (kind.name or "").startswith("std::vector<") and kind.template_argument(0) is not None:
        element = kind.template_argument(0)
        if not plain(element):
            return None
        impl = value["_M_impl"]
        start, finish = int(impl["_M_start"]), int(impl["_M_finish"])
        capacity = int(impl["_M_end_of_storage"])
        if not start <= finish <= capacity or finish - start > 1 << 24:
            return None
        return (bytes(memory.read_memory(int(value.address), kind.sizeof)) +
                (bytes(memory.read_memory(start, finish - start)) if finish > start else b""))
    return None


UNREADABLE = re.compile(r"<error: Cannot access memory at address (0x[0-9a-fA-F]+)>")
DEBUGGER_WORDS = [
    (UNREADABLE, r"(not readable: no memory of the program's at \1)"),
    (re.compile(r"<optimized out>"), "(not kept by the compiler here)"),
    (re.compile(r"<error: ([^>]*)>"), r"(not readable: \1)"),
]


def worded(text):
    """A value's text with the debugger's own notes in a learner's words, and its type names
    as the program writes them."""
    for pattern, words in DEBUGGER_WORDS:
        text = pattern.sub(words, text)
    return typed(text)


STRING = re.compile(r"std::(?:__cxx11::|__1::)?basic_string<char, std::(?:__1::)?"
                    r"char_traits<char>, std::(?:__1::)?allocator<char> ?>")
DEFAULTS = (", std::less<", ", std::allocator<", ", std::char_traits<", ", std::hash<",
            ", std::equal_to<", ", std::default_delete<")


def typed(text):
    """Type names as a learner writes them: std::string for the string's long name, without the
    libraries' inline namespaces, and without the template arguments left at their defaults."""
    text = STRING.sub("std::string", text)
    text = text.replace("std::__cxx11::", "std::").replace("std::__1::", "std::")
    for default in DEFAULTS:
        at = text.find(default)
        while at >= 0:
            depth = 0
            end = at + len(default) - 1
            for end in range(at + len(default) - 1, len(text)):
                depth += {"<": 1, ">": -1}.get(text[end], 0)
                if depth == 0:
                    break
            text = text[:at] + text[end + 1:]
            at = text.find(default)
    return text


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


PROGRAM = os.path.realpath(gdb.current_progspace().filename or "")


def own(symtab):
    """Whether code is the program's own: in the program itself, not a library, and of a source
    in its folder; a library's relative source names are never taken for the program's."""
    return (symtab is not None and symtab.objfile is not None and
            os.path.realpath(symtab.objfile.filename) == PROGRAM and
            real(symtab.fullname()).startswith(folder))


class Stack:
    """The frames of the program's own source at a stop, innermost first, each found only once
    it is asked for: a step of a recursion deep down reads a frame or two, not all."""

    def __init__(self):
        self.found = []
        self.next = gdb.newest_frame()

    def fill(self, count):
        while len(self.found) < count and self.next is not None:
            frame = self.next
            self.next = frame.older()
            if own(frame.find_sal().symtab):
                self.found.append(frame)

    def __getitem__(self, index):
        self.fill(float("inf") if isinstance(index, slice) or index < 0 else index + 1)
        return self.found[index]

    def __len__(self):
        self.fill(float("inf"))
        return len(self.found)

    def __bool__(self):
        self.fill(1)
        return bool(self.found)

    def __iter__(self):
        at = 0
        while True:
            self.fill(at + 1)
            if at >= len(self.found):
                return
            yield self.found[at]
            at += 1


keys_of_stop = {}  # by frame of this stop: its call, found once a stop
calls_before = []  # the calls of the last stop's stack, innermost first


def calls_of(stack):
    """The calls of a stop's stack, innermost first: read from its frames up to the first call
    that the last stop's stack had too, which has the same callers as then."""
    where = {call: at for at, call in enumerate(calls_before)}
    calls = []
    for frame in stack:
        call = key(frame)
        if call in where:
            calls.extend(calls_before[where[call]:])
            break
        calls.append(call)
    calls_before[:] = calls
    return calls


def place_of(frame):
    """Where a call of a function stands: its name, and its caller's place and stack, which stay
    the same from the call's first instruction to its return."""
    older = frame.older()
    if older is None:
        return (frame.name(), 0, 0)
    return (frame.name(), older.pc(), int(older.read_register("sp")))


calls_made = {}  # by place: the number of the latest call made there
calls_counted = [0]


def key(frame):
    """One call of a function: its place, and which of the calls made there it is: a loop that
    calls a function from one line makes a new call at each pass."""
    known = keys_of_stop.get(id(frame))
    if known is not None and known[0] is frame:
        return known[1]
    place = place_of(frame)
    call = place + (calls_made.get(place, 0),)
    keys_of_stop[id(frame)] = (frame, call)
    return call


def entered(frame):
    """A call begins: it is told apart from those made before at its place, and its return is
    watched for."""
    calls_counted[0] += 1
    calls_made[place_of(frame)] = calls_counted[0]
    keys_of_stop.clear()
    calls_seen.add(key(frame))
    functions_entered.add(frame.name())


last_lines = {}  # by function's start: the line of its last instruction, its closing brace


def returns_from(frame):
    """Whether the frame stands at its function's last line, from which it returns: each call
    is watched for its return only there, so that a deep recursion keeps one watch, not one
    for each of its calls, which the debugger would check at every stop."""
    block = frame.block()
    while block is not None and block.function is None:
        block = block.superblock
    if block is None:
        return False
    if block.start not in last_lines:
        last_lines[block.start] = gdb.find_pc_line(block.end - 1).line
    return frame.find_sal().line == last_lines[block.start]


watched = set()  # the calls whose return is watched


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


code_lines = {}  # by file: the lines that have code, in order
visited = {}     # by call: the lines at which it stopped


def has_code(path, line):
    return (path, line) in line_starts


def next_code_line(path, line):
    """The first line after `line` of the file `path` that has code, or None."""
    lines = code_lines.get(path, [])
    found = bisect.bisect_right(lines, line)
    return lines[found] if found < len(lines) else None


def file_of(symbol, frame):
    symtab = symbol.symtab or frame.find_sal().symtab
    return real(symtab.fullname())


def declaration_ran(frame, symbol, block, line):
    """Whether the declaration of a variable of a line before `line` ran in this call: its own
    line was stopped at, or, where it has no code of its own, the next line that has code is
    this one or was stopped at. One after an early return never ran."""
    path = file_of(symbol, frame)
    seen = visited.get(key(frame), ())
    at = declared(symbol, block)
    if has_code(path, at):
        return at in seen
    after = next_code_line(path, at)
    return after is None or after == line or after in seen


def visible(frame, making=False):
    """The variables that a step of `frame` sees, innermost block first, each with its block:
    those declared after the step's line are not made yet, nor those whose declaration this
    call never ran, nor those of its own line until the step has left that line once (a
    range-for binds its variable after its other work on the line; a loop's increment on the
    line comes after the variable was made), unless `making` asks for those that the line is
    making too."""
    line = frame.find_sal().line
    seen = []
    block = frame.block()
    while block is not None and not block.is_global and not block.is_static:
        for symbol in block:
            if not (symbol.is_variable or symbol.is_argument) or symbol.name.startswith("__"):
                continue  # none of the program's, or one that the compiler made
            static = symbol.addr_class == gdb.SYMBOL_LOC_STATIC
            if symbol.is_variable and not static:
                at = declared(symbol, block)
                if at > line or (at == line and not making and not made(frame, symbol, block)):
                    continue
                if at < line and not declaration_ran(frame, symbol, block, line):
                    continue
            seen.append((symbol, block))
        if block.function is not None:
            break
        block = block.superblock
    return seen


sources = {}  # by file: its text with comments and literals blanked out, and its line starts


def blanked(text):
    """`text` with its comments and its string and character literals turned to blanks, line
    ends kept, so that only the program's own braces and parentheses are left."""
    result = list(text)
    i = 0
    while i < len(text):
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = len(text) if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = len(text) if end < 0 else end + 2
        elif text[i] in "\"'":
            end = i + 1
            while end < len(text) and text[end] != text[i] and text[end] != "\n":
                end += 2 if text[end] == "\\" else 1
            end = min(end + 1, len(text))
        else:
            i += 1
            continue
        for k in range(i, end):
            if result[k] != "\n":
                result[k] = " "
        i = end
    return "".join(result)


def source_of(path):
    if path not in sources:
        try:
            with open(path, encoding="utf-8", errors="replace") as file:
                text = blanked(file.read())
        except OSError:
            text = ""
        starts = [0] + [at + 1 for at, c in enumerate(text) if c == "\n"]
        sources[path] = (text, starts)
    return sources[path]


def matching(text, at, opening, closing):
    """Where the `closing` that matches the `opening` at `at` stands, or None."""
    depth = 0
    for i in range(at, len(text)):
        if text[i] == opening:
            depth += 1
        elif text[i] == closing:
            depth -= 1
            if depth == 0:
                return i
    return None


STATEMENT = re.compile(r"\s*(for|if|while|switch)\s*\(")
braces = {}  # by file and line of a declaration: the line where its block ends


def block_end(path, line):
    """The line of the `}` that ends the block of a variable declared at `line`, or of the `;`
    that ends the statement that declares it (a for whose body is one statement); None where it
    cannot be told."""
    if (path, line) in braces:
        return braces[(path, line)]
    text, starts = source_of(path)
    end = None
    if 0 < line <= len(starts):
        begin = starts[line - 1]
        head = STATEMENT.match(text, begin)
        if head is not None:
            close = matching(text, head.end() - 1, "(", ")")
            rest = close + 1 if close is not None else len(text)
            while rest < len(text) and text[rest].isspace():
                rest += 1
            if rest < len(text) and text[rest] == "{":
                end = matching(text, rest, "{", "}")
            elif rest < len(text):
                end = text.find(";", rest)
                end = None if end < 0 else end
        else:
            depth = 0
            for i in range(begin - 1, -1, -1):
                if text[i] == "}":
                    depth += 1
                elif text[i] == "{":
                    if depth == 0:
                        end = matching(text, i, "{", "}")
                        break
                    depth -= 1
    found = None if end is None else bisect.bisect_right(starts, end)
    braces[(path, line)] = found
    return found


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
        kind = value.type.strip_typedefs()
        if kind.code == gdb.TYPE_CODE_ARRAY:
            low, high = kind.range()
            return [("[%d]" % index, value[index]) for index in range(low, min(high, low + 999) + 1)]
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
    for frame in [] if callers else [stack[0]]:
        for symbol, block in visible(frame, making=True):
            try:
                value = frame.read_var(symbol, block)
            except (gdb.error, ValueError):
                continue
            if value.type.code in REFERENCES:
                continue
            found = named_in(symbol.name, frame.name(), value, target)
            if found is not None:
                # One that its line is still making has no value to show yet.
                if found[1] is not None and symbol.is_variable and not made(
                        frame, symbol, block) and symbol.addr_class != gdb.SYMBOL_LOC_STATIC:
                    return found[0], None, found[2]
                return found
    current = key(stack[0])
    for call in calls_before:
        if call == current:
            continue
        for name, address, kind in located_by_call.get(call, {}).values():
            found = named_in(name, call[0], at_address(address, kind), target)
            if found is not None:
                return found
    for name, symbol in file_globals(stack[0]):
        if address_of(symbol.value()) == target:
            return "the global %s" % name, shown(symbol.value()), False
    # One that the program does not declare, such as std::cin, by the symbol at its address.
    try:
        found = gdb.execute("info symbol %d" % target, to_string=True)
    except gdb.error:
        return None
    if " in section " not in found or " + " in found.split(" in section ")[0]:
        return None
    return found.split(" in section ")[0].split("@")[0], None, False


def named_in(name, function, value, target):
    """`target` named as the variable `name` of `function`, whose value is `value`, or one of its
    elements or a part of it; None where it lies elsewhere."""
    at = address_of(value)
    array = value.type.strip_typedefs().code == gdb.TYPE_CODE_ARRAY
    if at == target and not array:
        return "%s in %s" % (name, function), shown(value), False
    if plain(value.type) and not array:
        # A value all in its own bytes has no elements elsewhere.
        if at is not None and at <= target < at + value.type.sizeof:
            return "a part of %s in %s" % (name, function), None, False
        return None
    for index, element in elements(value):
        if address_of(element) == target:
            return "%s%s in %s" % (name, index, function), shown(element), array
    if at is not None and at <= target < at + value.type.sizeof:
        return "a part of %s in %s" % (name, function), None, False
    return None


def at_address(address, kind):
    """The object of type `kind` that lives at `address`."""
    return gdb.Value(address).cast(kind.pointer()).dereference()


located_by_call = {}  # by call, then by variable: its name, where it lives and its type


def referred(name, value, text, stack, callers=False):
    """A reference or a pointer, by what it refers or points to, among the frames of `stack` or
    of its callers alone (for a parameter, which its call made); None for any other value."""
    code = value.type.strip_typedefs().code
    if code in REFERENCES:
        found = named(address_of(value), stack, callers)
        if found is None and callers and made_for_call(address_of(value), stack):
            # An object on the stack that no variable names: one made for the call.
            kind = typed(str(value.type.strip_typedefs().target().unqualified()))
            return "%s refers to a temporary %s (%s) made for this call" % (name, kind, text)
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
    if target == 0:
        return "%s = nullptr%s, pointing to nothing" % (
            name, ", a copy of the caller's pointer" if callers else "")
    found = named(target, stack, callers)
    if name == "this":
        return "this points to %s, the object of the call" % (
            found[0] if found else "an object the program does not name, at 0x%x" % target)
    pointee = value.type.strip_typedefs().target().strip_typedefs()
    if pointee.code == gdb.TYPE_CODE_INT and pointee.sizeof == 1:
        # A C string, which gdb shows by its address and its text: the text says it.
        return "%s = %s" % (name, text.split(" ", 1)[-1])
    if found is not None:
        said_of = "%s points to %s%s" % (name, found[0], " (%s)" % found[1] if found[1] else "")
        if callers:
            said_of += (": the array is not copied" if found[2] else
                        ", a copy of the caller's pointer")
        return said_of
    return "%s points to %s" % (name, unnamed(value, target))


def mapping_of(address):
    """The name of the memory mapping that holds `address`: "[heap]", "[stack]", a file's path,
    or "" for memory that no file backs; None where none holds it."""
    try:
        with open("/proc/%d/maps" % gdb.selected_inferior().pid) as maps:
            for line in maps:
                fields = line.split()
                low, high = (int(end, 16) for end in fields[0].split("-"))
                if low <= address < high:
                    return fields[5] if len(fields) > 5 else ""
    except (OSError, ValueError, IndexError):
        pass
    return None


def made_for_call(address, stack):
    """Whether `address` lies in the frame of the caller of the call of `stack`, where no
    variable of the caller's lives: in an object that the caller made for the call."""
    if address is None or len(stack) < 2 or stack[0].older() != stack[1]:
        return False
    above = stack[1].older()  # none above main, where the debugger's backtrace stops
    try:
        low = int(stack[1].read_register("sp"))
        if above is None:
            return low <= address and mapping_of(address) == "[stack]"
        return low <= address < int(above.read_register("sp"))
    except (gdb.error, ValueError):
        return False


def heap_holds(address):
    """Whether `address` lies in memory that the program allocated: the heap, or memory mapped
    for it that no file backs."""
    return mapping_of(address) in ("[heap]", "")


def unnamed(value, target):
    """What a pointer points to where no variable of the program's lives there: its type and
    value, and whether it is on the heap."""
    pointee = value.type.strip_typedefs().target()
    kind = typed(str(pointee.unqualified()))
    article = "an" if kind[:1].lower() in "aeiou" else "a"
    try:
        held = shown(value.dereference())
        readable = True
    except (gdb.error, gdb.MemoryError):
        readable = False
    if not readable or held.startswith("(not readable"):
        return "memory that the program cannot read (0x%x)" % target
    where = " on the heap" if heap_holds(target) else ""
    return "%s %s%s (%s)" % (article, kind, where, held)


def argument(symbol, value, text, stack):
    """A parameter as its call made it: a reference names what it refers to, a pointer what it
    points to, found among the callers' variables; any other is a copy of its own."""
    return referred(symbol.name, value, text, stack, callers=True) or (
        "%s = %s, a copy of its own, at another address than the caller's" % (symbol.name, text))


values = {}         # each variable's last value, by its call, name and block
calls_seen = set()  # the calls seen so far, by key
functions_entered = set()
functions_called = set()  # the functions that a step has stood in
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
unset = set()        # the variables declared without a value that nothing has set since
made_before = set()  # the variables made before in their call: a loop's pass makes them anew
storage = {}         # by variable: where it lives and its type, to read it once it is gone
bound = {}           # by reference: what it refers to
INDETERMINATE = "indeterminate"
SCALARS = (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_FLT, gdb.TYPE_CODE_BOOL, gdb.TYPE_CODE_CHAR,
           gdb.TYPE_CODE_ENUM, gdb.TYPE_CODE_PTR)


def value_of(slot):
    """A variable's value as last seen, "indeterminate" for one that nothing has set."""
    return INDETERMINATE if slot in unset else values.get(slot)


def final_value(slot):
    """The value of a variable whose block has just ended, read from where it lived where it is
    a number or a pointer: a loop's variable holds the value that ended the loop."""
    if slot in unset or slot not in storage:
        return value_of(slot)
    address, kind, _ = storage[slot]
    if address is None:
        return value_of(slot)
    try:
        return shown(gdb.Value(address).cast(kind.pointer()).dereference())
    except (gdb.error, gdb.MemoryError):
        return value_of(slot)


def forget(live):
    """Forgets each call that has returned, and says of each its variables that went with it."""
    returned = {}
    for slot in [slot for slot in values if slot[0] not in live]:
        if len(slot) == 3 and slot[2] != "hides" and slot not in statics and slot in locals_made:
            returned.setdefault(slot[0], []).append("%s (%s)" % (slot[1], value_of(slot)))
        del values[slot]
    for kept in (unset, made_before, statics, locals_made):
        kept.difference_update([slot for slot in kept if slot[0] not in live])
    watched.difference_update([call for call in watched if call not in live])
    for kept in (storage, bound, pointees):
        for slot in [slot for slot in kept if slot[0] not in live]:
            del kept[slot]
    for call in [call for call in located_by_call if call not in live]:
        del located_by_call[call]
    for call in [call for call in visited if call not in live]:
        del visited[call]
    for call, names in returned.items():
        said("%s's %s %s gone: the call has returned" % (
            call[0], " and ".join([", ".join(names[:-1]), names[-1]] if len(names) > 1 else names),
            "are" if len(names) > 1 else "is"))


statics = set()  # the slots of static variables, which outlive their calls
locals_made = set()  # the slots of the local variables of each call, which go with it
returned_to = [None]  # the call and line that the last return went back to, and what was said


pointees = {}  # by pointer: where it points and the value there, where no variable lives


def pointed(slot, name, value, stack):
    """Says where the value that a pointer points to has changed, where no variable of the
    program's lives there (on the heap, say), as "*p: 5 -> 6"."""
    try:
        target = int(value)
        pointee = value.type.strip_typedefs().target().strip_typedefs()
    except gdb.error:
        return
    if target == 0 or name == "this" or (pointee.code == gdb.TYPE_CODE_INT and
                                         pointee.sizeof == 1):
        pointees.pop(slot, None)
        return
    if pointees.get(slot, (None,))[0] != target and named(target, stack) is not None:
        pointees.pop(slot, None)
        return
    if target in released:
        if pointees.get(slot) != (target, None):
            said("%s dangles: what it points to was released, and reading it is undefined "
                 "behaviour" % name)
        pointees[slot] = (target, None)
        return
    try:
        text = shown(value.dereference())
    except (gdb.error, gdb.MemoryError):
        pointees.pop(slot, None)
        return
    before = pointees.get(slot)
    pointees[slot] = (target, text)
    if before is not None and before[0] == target and before[1] not in (None, text):
        said("*%s: %s -> %s" % (name, before[1], text))


recursive = set()  # the functions that have been seen calling themselves


def call_name(frame, stack):
    """A step's function; for one that calls itself, the call too, by its parameters and how
    deep it is among the calls of its function: "factorial(n=2), 2 deep"."""
    name = frame.name() or "?"
    depth = sum(1 for call in calls_before if call[0] == name)
    if depth > 1:
        recursive.add(name)
    if name not in recursive:
        return name
    parameters = []
    try:
        block = frame.block()
        while block.function is None and block.superblock is not None:
            block = block.superblock
        for symbol in block:
            if symbol.is_argument:
                parameters.append("%s=%s" % (symbol.name, shown(frame.read_var(symbol))))
    except (gdb.error, RuntimeError, ValueError):
        parameters = []
    listed = ", ".join(parameters)
    return "%s(%s), %d deep" % (name, listed if len(listed) <= 40 else "...", depth)


def holds(frame, address):
    """Whether `address` lies in the stack frame of `frame`: from its stack pointer to its
    caller's, or above it for the outermost frame that the debugger shows."""
    if not address:
        return False
    try:
        low = int(frame.read_register("sp"))
        older = frame.older()
        return low <= address and (older is None or address < int(older.read_register("sp")))
    except (gdb.error, ValueError):
        return False


def write_step(at, path, line, function):
    global steps
    out.write("S\t%d\t%d\t%s\t%d\t%s\n" % (at, events[0], field(path), line,
                                            field(typed(function))))
    steps += 1


def step(last=False):
    """Writes the step where the program stands, and what it made, changed or hides: none at a
    function's very first instruction, before it has its parameters, nor again within a line,
    only where a line begins once more (a loop's next pass). A stop within a line writes no
    step, but what it finds is said with the next one: what its line did. Where the step before
    it ended a block at a `}` that has no code, or passed a declaration that has none, each is
    a step of its own, with what it did. A `last` stop, after the steps that are shown, writes
    no step: what it finds is the last one's. Whether the stop begins a step ("new"), is within
    one ("within"), or is not one to read (None)."""
    stops[0] += 1
    keys_of_stop.clear()
    stack = Stack()
    if not stack:
        return None
    frame = stack[0]
    sal = frame.find_sal()
    function = frame.function()
    if function is not None and int(function.value().address) == frame.pc():
        entered(frame)
        return None
    call = key(frame)
    calls_seen.add(call)
    if call not in watched and returns_from(frame):
        watched.add(call)
        try:
            Returned(frame)
        except (gdb.error, ValueError):
            pass  # a frame with no caller to return to
    path = real(sal.symtab.fullname())
    place = (call, sal.line)
    begins = line_starts.get((path, sal.line)) == frame.pc()
    within = place == last_place[0] and not begins
    new = not within and not last
    written = 0
    if new:
        last_place[0] = place
        written = os.stat(output).st_size if os.path.exists(output) else 0
        written += pending()
    first_call = frame.name() not in functions_called
    functions_called.add(frame.name())
    forget(set(calls_of(stack)))
    ends = {}          # by the line of a `}` with no code: what ended there
    declarations = {}  # by the line of a declaration with no code: what it made
    now_visible = visible(frame)
    slots = set((call, symbol.name, block.start) for symbol, block in now_visible)
    gone = []
    for slot in [s for s in values if s[0] == call and len(s) == 3 and s[2] != "hides"]:
        if slot in slots or slot in statics:
            continue
        text = "%s (%s) is gone: its block has ended" % (slot[1], final_value(slot))
        end = storage.get(slot, (None, None, None))
        brace = block_end(end[2][0], end[2][1]) if len(end) > 2 and end[2] else None
        if brace is not None and not has_code(end[2][0], brace) and brace != sal.line:
            ends.setdefault(brace, []).append(text)
        else:
            said(text)
        gone.append((slot[1], brace))
        values.pop(slot)
        located_by_call.get(call, {}).pop(slot, None)
        unset.discard(slot)
    visited.setdefault(call, set()).add(sal.line)
    # Where a call returned to a line of this call that went on after it, what that line did
    # after the return is a step of its own: back in this call at that line.
    back = None
    if new and returned_to[0] is not None:
        if returned_to[0][0] == call and returned_to[0][1] != sal.line:
            back = returned_to[0][1]
        returned_to[0] = None
    split = len(unsaid)
    reached = []  # where the step's references and pointers refer and point to
    seen = {}  # by name: the values that the step sees, innermost first
    for symbol, block in now_visible:
        try:
            value = frame.read_var(symbol, block)
        except (gdb.error, ValueError):
            continue
        text = shown(value)
        slot = (call, symbol.name, block.start)
        before = values.get(slot)
        values[slot] = text
        code = value.type.strip_typedefs().code
        if code not in REFERENCES and value.address is not None:
            located_by_call.setdefault(call, {})[slot] = (symbol.name, int(value.address),
                                                          value.type)
        if code in REFERENCES:
            reached.append(address_of(value))
        elif code == gdb.TYPE_CODE_PTR:
            try:
                reached.append(int(value))
            except gdb.error:
                pass
        if code in SCALARS and value.address is not None:
            storage[slot] = (int(value.address), value.type,
                             (file_of(symbol, frame), declared(symbol, block)))
        else:
            storage[slot] = (None, None, (file_of(symbol, frame), declared(symbol, block)))
        if slot in unset and before != text:
            unset.discard(slot)
            before = INDETERMINATE
        seen.setdefault(symbol.name, []).append(value_of(slot))
        if len(seen[symbol.name]) > 1:
            continue  # an outer one, which the innermost hides
        if symbol.addr_class == gdb.SYMBOL_LOC_STATIC:
            statics.add(slot)
            if before is None:
                said("static %s = %s%s" % (symbol.name, text, "" if first_call else
                                           ": kept from the last call, not initialised again"))
            elif before != text:
                said("static %s: %s -> %s" % (symbol.name, before, text))
            continue
        if symbol.is_variable:
            locals_made.add(slot)
        if code in REFERENCES:
            target = address_of(value)
            rebound = before is not None and bound.get(slot) != target
            bound[slot] = target
            if rebound:
                said(referred(symbol.name, value, text, stack).replace(
                    symbol.name + " refers to", symbol.name + " now refers to", 1))
                continue
        if before is None:
            at = declared(symbol, block)
            if symbol.is_variable and not has_code(file_of(symbol, frame), at):
                unset.add(slot)
                seen[symbol.name][0] = INDETERMINATE
                words = "%s is %s, not initialised: its value is indeterminate" % (
                    symbol.name, "made anew" if slot in made_before else "declared")
                if at < sal.line and file_of(symbol, frame) == path:
                    declarations.setdefault(at, []).append(words)
                else:
                    said(words)
            else:
                said(argument(symbol, value, text, stack) if symbol.is_argument else
                     referred(symbol.name, value, text, stack) or
                     "%s = %s, made" % (symbol.name, text))
            made_before.add(slot)
        elif before == INDETERMINATE:
            said(referred(symbol.name, value, text, stack) if code == gdb.TYPE_CODE_PTR else
                 "%s now holds %s" % (symbol.name, text))
        elif before != text and code == gdb.TYPE_CODE_PTR and symbol.name != "this":
            words = referred(symbol.name, value, text, stack) or ""
            said(words.replace(symbol.name + " points to", symbol.name + " now points to", 1)
                 .replace(symbol.name + " = nullptr", symbol.name + " is now nullptr", 1))
        elif before != text:
            said("%s: %s -> %s" % (symbol.name, before, text))
        if code == gdb.TYPE_CODE_PTR and slot not in unset:
            pointed(slot, symbol.name, value, stack)
    # The callers' own variables, which a step may change through a reference or a pointer:
    # those where what the step's references and pointers reach lives, read where they live.
    reached = [target for target in reached if target]
    for caller_call in calls_before[1:] if reached else []:
        for slot, (name, address, kind) in located_by_call.get(caller_call, {}).items():
            if not any(address <= target < address + kind.sizeof for target in reached) and (
                    plain(kind)):
                continue
            try:
                text = shown(at_address(address, kind))
            except (gdb.error, gdb.MemoryError):
                continue
            before = values.get(slot)
            values[slot] = text
            if before is None or before == text:
                continue
            if slot in unset:
                unset.discard(slot)
                said("%s's %s now holds %s" % (caller_call[0], name, text))
            else:
                said("%s's %s: %s -> %s" % (caller_call[0], name, before, text))
    for name, symbol in file_globals(frame):
        text = shown(symbol.value())
        before = global_values.get(name)
        global_values[name] = text
        if before is not None and before != text:
            said("the global %s: %s -> %s" % (name, before, text))
    # A name that a block's end gives back to an outer variable, or to the global one.
    globals_named = [global_name for global_name, _ in file_globals(frame)]
    for name, brace in gone:
        if name in seen:
            words = "%s now means %s's %s (%s) again" % (name, frame.name(), name, seen[name][0])
            others = ["%s's %s (%s)" % (frame.name(), name, text) for text in seen[name][1:]]
            others += ["the global %s (%s)" % (name, global_values[name])
                       for global_name in globals_named if global_name == name]
            if others:
                words += ", which hides " + " and ".join(others)
        elif name in globals_named:
            words = "%s now means the global %s (%s) again" % (name, name, global_values[name])
        else:
            continue
        if brace in ends:
            ends[brace].append(words)
        else:
            said(words)
    for name, found in seen.items():
        hides = ["%s's %s (%s)" % (frame.name(), name, text) for text in found[1:]]
        hides += ["the global %s (%s)" % (name, global_values[name])
                  for global_name in globals_named if global_name == name]
        slot = (call, name, "hides")
        if values.get(slot) == hides:
            continue
        if hides and name not in [gone_name for gone_name, _ in gone]:
            said("%s hides %s" % (name, " and ".join(hides)))
        values[slot] = hides
    if not new:
        # Within a line, or after the last step shown: what ended or was declared is said too.
        for texts in list(ends.values()) + list(declarations.values()):
            unsaid.extend(texts)
        return "within" if within else "new"
    # The steps that the stop found between the last one and its own: each `}` that ended a
    # block and each declaration that made a variable, in the order of their lines.
    between = sorted([(line, texts) for line, texts in ends.items()]) + sorted(
        [(line, texts) for line, texts in declarations.items()])
    if back is not None:
        between.insert(0, (back, unsaid[split:]))
        del unsaid[split:]
    function_name = call_name(frame, stack)
    for line, texts in between:
        write_step(written, path, line, function_name)
        say("C")
        unsaid.extend(texts)
        if STATE:
            state(stack)
    write_step(written, path, sal.line, function_name)
    say("C")
    if STATE:
        state(stack)
    return "new"


def hexadecimal(address):
    return "%x" % address if address else ""


def variable(name, kind, value, hidden, indeterminate=False):
    """A variable of a frame as the state has it: where it lives, and for a reference or a
    pointer what it refers to, by address, with its elements where it is a container; one that
    nothing has set since its declaration by no value."""
    code = value.type.strip_typedefs().code
    target = None
    try:
        target = address_of(value) if code in REFERENCES else (
            int(value) if code == gdb.TYPE_CODE_PTR else None)
    except gdb.error:
        pass
    at = None if code in REFERENCES else address_of(value)
    out.write("V\t%s\t%s\t%s\t%s\t%s\t%d\n" % (
        field(name), kind, field(INDETERMINATE if indeterminate else shown(value)),
        hexadecimal(at), hexadecimal(0 if indeterminate else target), 1 if hidden else 0))
    if indeterminate:
        return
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
            variable(symbol.name, kind, value, symbol.name in names,
                     (key(frame), symbol.name, block.start) in unset)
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
        try:
            caller = gdb.newest_frame()
            if own(caller.find_sal().symtab):
                returned_to[0] = (key(caller), caller.find_sal().line, len(unsaid))
        except (gdb.error, RuntimeError):
            pass
        return False

    def out_of_scope(self):
        pass  # left by an exception or a jump: it returned nothing


events = [0]  # the allocations and releases so far, as explain's own run counts them


class Counted(gdb.Breakpoint):
    """Counts each call of one of the operators new and delete that every other form ends in
    (new[] in new, a sized delete in delete), and goes on."""

    def __init__(self, name):
        super().__init__(name, internal=True)
        self.releases = name.startswith("_Zdl")
        # Not the stubs by which a module calls another's, which lead to the operator itself.
        for place in getattr(self, "locations", []):
            if (place.function or "").endswith("@plt"):
                place.enabled = False

    def stop(self):
        events[0] += 1
        if self.releases:
            address = first_argument()
            if address:
                released.add(address)
        else:
            released.clear()  # the address of a block released before may be given out again
        return False


released = set()  # the blocks released since the last allocation, by their addresses


def first_argument():
    """The first argument of the call that has just begun, from its register, or None."""
    frame = gdb.newest_frame()
    name = frame.architecture().name()
    register = "rdi" if "x86-64" in name else "x0" if "aarch64" in name else None
    try:
        return int(frame.read_register(register)) if register else None
    except (gdb.error, ValueError):
        return None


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
counted = [Counted(name)
           for name in ("_Znwm", "_ZnwmSt11align_val_t", "_ZdlPv", "_ZdlPvSt11align_val_t")]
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
    code_lines[real(symtab.fullname())] = sorted(
        set(line for path, line in line_starts if path == real(symtab.fullname())))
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
        for breakpoint in created + counted:
            breakpoint.delete()
say("L")  # what the last step did, found after it
if unprinted[0]:
    out.write("P\tlibc++\n")
out.write("E\t%d\t%d\n" % (steps, 1 if cut else 0))
out.close()
