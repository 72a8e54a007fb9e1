# The program's own frames at a stop, and each call that they stand for, told apart from the
# calls made before from the same place, named by its parameters where it recurses, and
# forgotten once it has returned; a call's return is watched from its last line; and the one
# thread whose steps are written.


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


def function_block(frame):
    """The block of the frame's whole function, or None where the debugger knows none."""
    block = frame.block()
    while block is not None and block.function is None:
        block = block.superblock
    return block


def returns_from(frame):
    """Whether the frame stands at its function's last line, from which it returns: each call
    is watched for its return only there, so that a deep recursion keeps one watch, not one
    for each of its calls, which the debugger would check at every stop."""
    block = function_block(frame)
    if block is None:
        return False
    if block.start not in last_lines:
        last_lines[block.start] = gdb.find_pc_line(block.end - 1).line
    return frame.find_sal().line == last_lines[block.start]


watched = set()  # the calls whose return is watched


first_thread = []  # the thread that runs main, the only one whose steps are written


def main_thread():
    """Whether the stop is in the thread that runs main; the steps of any other are left out,
    and a note says so once."""
    thread = gdb.selected_thread()
    if not first_thread:
        first_thread.append(thread.ptid)
    if thread.ptid == first_thread[0]:
        return True
    if not noted_threads:
        noted_threads.append(True)
        out.write("N\tthe steps of its other threads are left out: only those of the thread "
                  "that runs main are shown\n")
    return False


noted_threads = []


def forget(live, stack=None, caller=None):
    """Forgets each call that has returned, and says of each its variables and parameters that
    went with it (a reference by what it referred to, found in `stack`): the words, which the
    caller says where they belong. What the caller's line made for a call, a temporary or an
    object that a parameter is, goes when that line's statement ends: kept for `caller`."""
    returned = {}
    for slot in [slot for slot in values if slot[0] not in live]:
        if slot in temporaries:
            statement_ends.setdefault(caller, []).append(
                "%s, made for the call, is gone: its statement has ended" % temporaries[slot])
        if slot in callers_objects:
            # Its destructor, which the caller runs, names it by the call's parameter.
            place = located_by_call.get(slot[0], {}).get(slot)
            if place is not None:
                copies_at[place[1]] = "%s's %s" % (slot[0][0], slot[1])
            statement_ends.setdefault(caller, []).append(
                "%s's %s (%s), the object that the call was given, is gone: its statement has "
                "ended" % (slot[0][0], slot[1], value_of(slot)))
            callers_objects.discard(slot)
        elif len(slot) == 3 and slot[2] != "hides" and slot not in statics and (
                slot in locals_made):
            returned.setdefault(slot[0], []).append("%s (%s)" % (slot[1], left_by_call(slot,
                                                                                     stack)))
        del values[slot]
    for slot in [slot for slot in watches if slot[0] not in live]:
        unwatch(slot)
    for kept in (unset, made_before, statics, locals_made, dangling):
        kept.difference_update([slot for slot in kept if slot[0] not in live])
    watched.difference_update([call for call in watched if call not in live])
    for kept in (storage, bound, pointees, owners, element_texts, unset_elements, leaving,
                 temporaries):
        for slot in [slot for slot in kept if slot[0] not in live]:
            del kept[slot]
    for call in [call for call in located_by_call if call not in live]:
        del located_by_call[call]
    for call in [call for call in visited if call not in live]:
        del visited[call]
    return ["%s's %s %s gone: the call has returned" % (
        call[0], " and ".join([", ".join(names[:-1]), names[-1]] if len(names) > 1 else names),
        "are" if len(names) > 1 else "is") for call, names in returned.items()]


recursive = set()  # the functions that have been seen calling themselves
itself = {}  # by function's start: whether its body calls a function of its name


def calls_itself(frame):
    """Whether the function's own lines, after the one that names it, call a function of its
    name: its first call is then told apart from the rest from the start."""
    block = function_block(frame)
    if block is None:
        return False
    if block.start not in itself:
        name = re.escape((block.function.name or "").split("(")[0].split("::")[-1].split("<")[0])
        first = block.function.line
        last = gdb.find_pc_line(block.end - 1).line
        path = real(frame.find_sal().symtab.fullname())
        itself[block.start] = bool(name) and any(
            re.search(r"(?<![\w.>:~])" + name + r"\s*\(", line_of(path, line)[0])
            for line in range(first + 1, last + 1))
    return itself[block.start]


# The functions that a compiler writes to make a file's globals before main: GCC's and Clang's.
STARTUP = ("_GLOBAL__sub_I_", "__static_initialization_and_destruction", "__cxx_global_var_init")


def startup(frame):
    return (frame.name() or "").startswith(STARTUP)


class CallName(str):
    """A step's function named by its call, with how deep the call is and its parameters, each
    a name and its value, for the file of steps to give apart from the words."""
    depth = 0
    parameters = ()


def parameter_shown(value, stack):
    """A parameter's value as a call's name shows it: a pointer by what it points to, as the
    program would write it ("&nums[1]"), where that has a name; else its value."""
    try:
        if value.type.strip_typedefs().code == gdb.TYPE_CODE_PTR and int(value) != 0:
            found = named(int(value), stack, past=True)
            past = "one past the last element of "
            if found is not None and found[0].startswith(past) and " in " in found[0]:
                return "one past the end of " + found[0][len(past):].rsplit(" in ", 1)[0]
            if found is not None and " in " in found[0] and not found[0].startswith(
                    ("one past", "a part")):
                return "&" + found[0].rsplit(" in ", 1)[0]
    except gdb.error:
        pass
    return shown(value)


def call_name(frame, stack):
    """A step's function; for one that calls itself, the call too, by its parameters and how
    deep it is among the calls of its function: "factorial(n=2), 2 deep"."""
    if startup(frame):
        return "the start-up, before main"
    name = frame.name() or "?"
    depth = sum(1 for call in calls_before if call[0] == name)
    if depth > 1 or calls_itself(frame):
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
                parameters.append((symbol.name, parameter_shown(frame.read_var(symbol), stack)))
    except (gdb.error, RuntimeError, ValueError):
        parameters = []
    listed = ", ".join("%s=%s" % parameter for parameter in parameters)
    named = CallName("%s(%s), %d deep" % (name, listed if len(listed) <= 40 else "...", depth))
    named.depth = depth
    named.parameters = parameters
    return named
