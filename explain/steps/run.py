# The state of every frame at a step, for a page that draws it; the watches for returns and
# for the operators new and delete; and the run itself, under a stop at every line.


def hexadecimal(address):
    return "%x" % address if address else ""


def variable(name, kind, value, hidden, indeterminate=False, slot=None, reached=None):
    """A variable of a frame as the state has it: where it lives, and for a reference or a
    pointer what it refers to, by address, for a smart pointer what it owns and for a vector
    its buffer, with its elements where it is a container; one that nothing has set since its
    declaration by no value. What it reaches of the heap is added to `reached`."""
    code = value.type.strip_typedefs().code
    target = None
    try:
        target = address_of(value) if code in REFERENCES else (
            int(value) if code == gdb.TYPE_CODE_PTR else None)
    except gdb.error:
        pass
    at = None if code in REFERENCES else address_of(value)
    heap = None if indeterminate or reached is None else reach(value, slot)
    owner = code not in REFERENCES and code != gdb.TYPE_CODE_PTR
    if heap is not None:
        reached.append(heap)
        target = heap[0]
        buffer = vector_buffer(value) if heap[2] is not None else None
        if buffer is not None:
            gone = old_buffer(slot, (buffer[0], buffer[2]))
            if gone is not None:
                reached.append((gone[0], buffer[3], (0, gone[1], []), True))
    out.write("V\t%s\t%s\t%s\t%s\t%s\t%d\t%s\n" % (
        field(name), kind, field(INDETERMINATE if indeterminate else shown(value)),
        hexadecimal(at), hexadecimal(0 if indeterminate else target), 1 if hidden else 0,
        "" if heap is None else "dangles" if heap[3] else "owns" if owner else ""))
    if indeterminate:
        return
    for index, element in elements(value)[:STATE_ELEMENTS]:
        out.write("T\t%s\t%s\t%s\n" % (field(index), field(shown(element)),
                                        hexadecimal(address_of(element))))


def state(stack, ended=()):
    """Every frame of the program's own at this step, outermost first, each with the variables
    that it has made so far (an outer one that an inner one hides among them; the innermost
    with the `ended` ones too, each a name, value and address), then the file's
    globals (hidden where the step's frame has one of its name), then the heap blocks that they
    reach: "F function", each variable "V name kind value address target hidden link" (its link
    to the heap: "owns" for a smart pointer's block or a vector's buffer, "dangles" where what
    it refers to was released, else empty), each element
    of a container "T index value address", and each block as heap_state() writes it."""
    reached = []
    innermost = set()
    for frame in reversed(stack):
        out.write("F\t%s\n" % field(frame.name() or "?"))
        names = set()
        if frame == stack[0]:
            # The variables of a block that the step's brace ends, innermost, as they were.
            for name, text, address in ended:
                out.write("V\t%s\tlocal\t%s\t%s\t\t0\t\n" % (field(name), field(text),
                                                          hexadecimal(address or 0)))
                names.add(name)
        for symbol, block in visible(frame):
            try:
                value = frame.read_var(symbol, block)
            except (gdb.error, ValueError):
                continue
            kind = ("static" if symbol.addr_class == gdb.SYMBOL_LOC_STATIC else
                    "parameter" if symbol.is_argument else "local")
            slot = (key(frame), symbol.name, block.start)
            variable(symbol.name, kind, value, symbol.name in names, slot in unset, slot,
                     reached)
            names.add(symbol.name)
        innermost = names
    out.write("F\t\n")
    for name, symbol in file_globals(stack[0]):
        variable(name, "global", symbol.value(), name in innermost, False, ("global", name),
                 reached)
    heap_state(reached)


def returned(function, value):
    """What a call returns, in words: its value, or where it is a reference or a pointer to
    memory of the call's own frame, which went with the call, that it dangles."""
    code = value.type.strip_typedefs().code
    try:
        target = address_of(value) if code in REFERENCES else (
            int(value) if code == gdb.TYPE_CODE_PTR else None)
        below = int(gdb.newest_frame().read_register("sp"))
    except (gdb.error, ValueError):
        target = None
    if target == 0 and code in REFERENCES:
        return ("%s returns a reference to nothing (address 0): using it is undefined behaviour"
                % function)
    if target == 0:
        return "%s returns nullptr" % function
    if target and target < below and mapping_of(target) == "[stack]":
        return ("%s returns a %s to memory of its own call, which is gone with it: it dangles, "
                "and using it is undefined behaviour" % (
                    function, "reference" if code in REFERENCES else "pointer"))
    return "%s returns %s" % (function, shown(value))


last_return = [None]  # the function that returned last, and its value as C++ writes it


def literal(value):
    """A value that a call returned as C++ would write it, for an expression to hold in its
    place; None for one that is no number, bool or character."""
    if value is None:
        return None
    code = value.type.strip_typedefs().code
    try:
        if code == gdb.TYPE_CODE_BOOL:
            return "true" if bool(value) else "false"
        if code in (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_CHAR, gdb.TYPE_CODE_ENUM):
            return str(int(value))
        if code == gdb.TYPE_CODE_FLT:
            return repr(float(value))
    except (gdb.error, ValueError, OverflowError):
        return None
    return None


class Returned(gdb.FinishBreakpoint):
    """Where a call of the program's own returns: notes the value it gives back, if any."""

    def __init__(self, frame):
        super().__init__(frame, internal=True)
        self.function = frame.name()
        self.call = key(frame)

    def stop(self):
        if gdb.selected_thread().ptid != first_thread[0]:
            return False
        # The call's variables are gone: what touches their memory from now on is other code's.
        ended_call(self.call)
        if self.return_value is not None and not cut:
            said(returned(self.function, self.return_value))
        last_return[0] = (self.function, literal(self.return_value))
        try:
            caller = gdb.newest_frame()
            sal = caller.find_sal()
            if not own(sal.symtab):
                # Into the library's code that a line of the program's called, as make_unique
                # calls a constructor: that line goes on once the library's code returns.
                callers = Stack()
                caller = callers[0] if callers else None
                sal = caller.find_sal() if caller is not None else None
            if caller is not None and own(sal.symtab):
                written = (os.stat(output).st_size if os.path.exists(output) else 0) + pending()
                returned_to[0] = (key(caller), sal.line, real(sal.symtab.fullname()),
                                  caller.name(), len(unsaid), written, events[0])
                if back_at_brace(caller, len(unsaid)):
                    returned_to[0] = None
        except (gdb.error, RuntimeError):
            pass
        if self.function == "main" and not cut:
            unsaid.extend(forget(set()))  # main's variables go with it
        return False

    def out_of_scope(self):
        ended_call(self.call)  # left by an exception or a jump: it returned nothing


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
                released[address] = block_size(address)
        else:
            released.clear()  # the address of a block released before may be given out again
        return False


released = {}  # the blocks released since the last allocation: by address, the bytes each held


def block_size(address):
    """The bytes that the block at `address` can hold at the least, as the C library's malloc
    keeps its size in the word before it (its three lowest bits flags), or 1 where that cannot
    be read: the block is then known by its first byte alone."""
    word = gdb.lookup_type("unsigned long")
    try:
        size = int.from_bytes(bytes(gdb.selected_inferior().read_memory(
            address - word.sizeof, word.sizeof)), sys.byteorder) & ~7
    except (gdb.error, gdb.MemoryError):
        return 1
    return size - 2 * word.sizeof if 2 * word.sizeof < size < 1 << 40 else 1


def released_holding(target):
    """Whether `target` lies in a block released since the last allocation."""
    return target is not None and any(address <= target < address + size
                                      for address, size in released.items())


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
# main has a caller too, to which it returns its value.
gdb.execute("set backtrace past-main on")
# Breakpoints stay in the program between stops, not taken out and put back at each.
gdb.execute("set breakpoint always-inserted on")
# The run stops first at its entry point, once the libraries it loads are there and before the
# constructors of its globals, whose lines are steps too.
gdb.execute("tbreak _start", to_string=True)
# A run with redirections takes its arguments anew: those that --args gave, as gdb quoted them.
shown_args = gdb.execute("show args", to_string=True)
arguments = shown_args[shown_args.find('"') + 1:shown_args.rfind('"')]


def quoted(text):
    """`text` as the shell that starts the program takes it: one word, whatever it holds."""
    return "'" + text.replace("'", "'\\''") + "'"


# The program's environment as the first run had it: without explain's own variables, and
# with the user's own of those that gdb sets or that explain set for gdb alone (a SHELL that
# can start a program).
for name in [name for name in os.environ if name.startswith("EXPLAIN_STEPS_")]:
    gdb.execute("unset environment %s" % name)
for name in ("SHELL", "LINES", "COLUMNS", "_"):
    users = os.environ.get("EXPLAIN_STEPS_OWN_" + name, "")
    if users.startswith("=") and "\n" not in users:
        gdb.execute("set environment %s = %s" % (name, users[1:]))
    else:
        gdb.execute("unset environment %s" % name)
gdb.execute("run %s > %s < %s" % (arguments, quoted(output),
                                  quoted(os.environ.get("EXPLAIN_STEPS_INPUT", "/dev/null"))),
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
stepped = [None]  # what the last stop's step() said


def step_alone(last=False):
    """step(), in a debugger command of its own: at its end gdb frees the values that the
    stop's work made, which within one long command pile up and slow every later stop."""
    __main__.explain_step = lambda: stepped.__setitem__(0, step(last=last))
    gdb.execute("python explain_step()")
    return stepped[0]


step_alone()
while gdb.selected_inferior().pid != 0:
    try:
        gdb.execute("continue", to_string=True)
    except gdb.error:
        break
    if gdb.selected_inferior().pid == 0:
        break
    if steps < at_most:
        step_alone()
    elif step_alone(last=True) == "new":
        # The stops within the last step shown have said what it did; the next step is not
        # shown, and the rest of the run goes on without stops.
        cut = True
        for breakpoint in created + counted:
            breakpoint.delete()
        for slot in list(watches):
            unwatch(slot)
say("L")  # what the last step did, found after it
if unprinted[0]:
    out.write("P\tlibc++\n")
out.write("E\t%d\t%d\n" % (steps, 1 if cut else 0))
out.close()
