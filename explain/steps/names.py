# What a reference refers to and a pointer points to, in a learner's words: a variable of the
# program's by its name and function, an element of an array or a container, an object on
# the heap, or memory that the program cannot read; what a smart pointer owns; and what
# changes there from step to step.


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


def named(target, stack, callers=False, past=False):
    """What lives at the address `target`, in a learner's words ("z in main", "v[1] in main",
    "the global x", "std::cin"), with its value, or None where nothing the program names does;
    among the frames of `stack`, or of its callers alone. Where `past` asks, as for a pointer,
    and nothing lives there, the address one past an array's last element says so."""
    if target is None:
        return None
    found = named_at(target, stack, callers)
    beyond = named_at(target - 1, stack, callers, just_past=target) if past else None
    if beyond is not None and found is not None:
        # A pointer past an array's end points to no object, though another may begin there.
        return "%s, where %s happens to begin" % (beyond[0], found[0]), None, True
    return beyond or found


def named_at(target, stack, callers, just_past=None):
    """named()'s search, for `target`; with `just_past`, for the last byte of an array that ends
    just before the address `just_past`."""
    for frame in [] if callers else [stack[0]]:
        for symbol, block in visible(frame, making=True):
            try:
                value = frame.read_var(symbol, block)
            except (gdb.error, ValueError):
                continue
            if value.type.code in REFERENCES:
                continue
            found = named_in(symbol.name, frame.name(), value, target, just_past)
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
            found = named_in(name, call[0], at_address(address, kind), target, just_past)
            if found is not None:
                return found
    if just_past is not None:
        return None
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


def named_in(name, function, value, target, just_past=None):
    """`target` named as the variable `name` of `function`, whose value is `value`, or one of its
    elements or a part of it; None where it lies elsewhere. With `just_past`, the address one
    past the last element of an array that ends there, or None."""
    at = address_of(value)
    if just_past is not None:
        if (value.type.strip_typedefs().code == gdb.TYPE_CODE_ARRAY and at is not None and
                at + value.type.sizeof == just_past) or vector_end(value) == just_past:
            # Where a loop over it stops: no element, and nothing there to read.
            return "one past the last element of %s in %s" % (name, function), None, True
        return None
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
    found = named(target, stack, callers, past=True)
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
    kind = typed(str(pointee.strip_typedefs().unqualified()))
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
    points to, found among the callers' variables; any other is a copy, of the caller's
    variable or of the value of the expression that the call gave it, where the caller's line
    tells which."""
    given = copied_from(symbol, stack)
    if given is not None and given.startswith("moved from "):
        return referred(symbol.name, value, text, stack, callers=True) or (
            "%s = %s, %s" % (symbol.name, text, given))
    return referred(symbol.name, value, text, stack, callers=True) or (
        "%s = %s, a copy of %s" % (symbol.name, text, given or
                                  "its own, at another address than the caller's"))


def copied_from(symbol, stack):
    """What the caller's line gave a parameter that is a copy: "main's x", "the global x" or
    "the value of n - 1"; None where the line does not tell, such as a line that calls the
    function twice."""
    try:
        frame = stack[0]
        caller = stack[1] if frame.older() == stack[1] else None
    except IndexError:
        return None
    if caller is None:
        return None  # called by a library's code, not by a line of the program's
    block = frame.block()
    while block is not None and block.function is None:
        block = block.superblock
    parameters = [other.name for other in block if other.is_argument and other.name != "this"]
    sal = caller.find_sal()
    given = arguments_in(real(sal.symtab.fullname()), sal.line, frame.name() or "")
    if given is None or len(given) != len(parameters) or symbol.name not in parameters:
        return None
    text = given[parameters.index(symbol.name)]
    moved = re.fullmatch(r"std::move\(\s*([A-Za-z_][A-Za-z_0-9]*)\s*\)", text)
    if moved is not None:
        # Made by its type's move constructor, which takes what the caller's variable held.
        owner = moved.group(1)
        if any(other.name == owner for other, _ in visible(caller)):
            moved_from.add((key(caller), owner))  # what the move left there is said too
            return "moved from %s's %s" % (caller.name(), owner)
        return "moved from %s" % owner
    if not re.fullmatch(r"[A-Za-z_][A-Za-z_0-9]*", text):
        return "the value of %s" % text
    if any(other.name == text for other, _ in visible(caller)):
        return "%s's %s" % (caller.name(), text)
    if any(name == text for name, _ in file_globals(caller)):
        return "the global %s" % text
    return None


moved_from = set()  # the callers' variables that a parameter was moved from, at this stop
ITERATORS = ("__for_begin", "__begin")  # a range-for's own iterator, as GCC and Clang name it


def element_copied(frame, symbol, block, stack):
    """The element of a range-for's range that its variable, declared by value, is a copy of at
    this pass ("scores[1] in main"), read from the loop's own iterator; None for any other."""
    blank, _ = line_of(file_of(symbol, frame), declared(symbol, block))
    loop = RANGE_FOR.match(blank)
    if loop is None or "&" in loop.group("declared") or "[" in loop.group("declared"):
        return None
    scope = frame.block()
    while scope is not None and not scope.is_static:
        for other in scope:
            if other.name.startswith(ITERATORS) and "end" not in other.name:
                try:
                    iterator = frame.read_var(other, scope)
                    if iterator.type.strip_typedefs().code != gdb.TYPE_CODE_PTR:
                        inner = iterator.type.strip_typedefs().fields()[0].name
                        iterator = iterator[inner]
                    found = named(int(iterator), stack)
                except (gdb.error, IndexError, TypeError, ValueError):
                    return None
                return found[0] if found is not None else None
        if scope.function is not None:
            break
        scope = scope.superblock
    return None


SMART = re.compile(r"std::(?:__1::)?(unique_ptr|shared_ptr)<")


def smart(value):
    """A std::unique_ptr's or std::shared_ptr's kind, its pointer and the count of its owners
    (None where unknown), read through the standard library's printer; None for any other."""
    match = SMART.match(value.type.strip_typedefs().name or "")
    if match is None:
        return None
    try:
        printer = gdb.default_visualizer(value)
        if printer is None or not hasattr(printer, "children"):
            return None
        count = re.search(r"use count ([0-9]+)", str(printer.to_string() or ""))
        for _, child in printer.children():
            child = child if isinstance(child, gdb.Value) else gdb.Value(child)
            if child.type.strip_typedefs().code == gdb.TYPE_CODE_PTR:
                return match.group(1), child, int(count.group(1)) if count else None
    except (gdb.error, RuntimeError, TypeError, ValueError):
        return None
    return None


owners = {}  # by smart pointer: what it owns, its value there, and how many own it


def owning(slot, name, value, new, stack):
    """Says what a std::unique_ptr or std::shared_ptr owns, where it is one, and what changed of
    it since the last step: whether it owns another or nothing, the value it owns, the count of
    its owners. Whether it is one."""
    found = smart(value)
    if found is None:
        return False
    kind, pointer, count = found
    target = int(pointer)
    held = shown(pointer.dereference()) if target else None
    before = owners.get(slot)
    owners[slot] = (target, held, count)
    verb = "owns" if kind == "unique_ptr" else "shares"
    what = unnamed(pointer, target) if target else "nothing"
    if kind == "shared_ptr" and target and count is not None:
        what += " with %s" % ("no other owner" if count == 1 else
                              "%d owners in all" % count)
    if new or before is None:
        said("%s %s %s" % (name, verb, what))
    elif before[0] != target:
        said("%s now %s %s" % (name, verb, what))
    elif before[1] != held:
        said("the %s that %s %s: %s -> %s" % (
            typed(str(pointer.type.strip_typedefs().target().strip_typedefs().unqualified())),
            name, verb,
            before[1], held))
    elif before[2] != count:
        said("%s now %s %s" % (name, verb, what))
    return True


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


def vector_end(value):
    """Where a libstdc++ vector's elements end, or None for any other value."""
    if not (value.type.strip_typedefs().name or "").startswith("std::vector<"):
        return None
    try:
        return int(value["_M_impl"]["_M_finish"])
    except (gdb.error, RuntimeError):
        return None


TREE_ITERATOR = re.compile(r"std::_Rb_tree(?:_const)?_iterator<")
VECTOR_ITERATOR = re.compile(r"__gnu_cxx::__normal_iterator<")


def iterator_words(name, value, stack, now):
    """What an iterator of libstdc++'s stands at, in words, where it is a vector's or a map's
    or a set's: an element by its name, or one past the last element of its container, which
    has nothing to read; None for any other value."""
    kind = value.type.strip_typedefs().name or ""
    verb = " now" if now else ""
    try:
        if VECTOR_ITERATOR.match(kind):
            found = named(int(value["_M_current"]), stack, past=True)
            if found is None:
                return None
            return "%s%s points to %s%s" % (name, verb, found[0],
                                          " (%s)" % found[1] if found[1] else "")
        if TREE_ITERATOR.match(kind):
            node = int(value["_M_node"])
            for owner, function in trees(stack):
                header = owner["_M_t"]["_M_impl"]["_M_header"].address
                if header is not None and int(header) == node:
                    return ("%s%s stands at the end of %s: one past the last element, with "
                            "nothing there to read" % (name, verb, function))
            # An element of a map or a set, which its printer shows: a pair, or the key.
            return "%s%s stands at %s" % (name, verb, shown(value))
    except (gdb.error, RuntimeError, ValueError):
        return None
    return None


TREES = ("std::map<", "std::set<", "std::multimap<", "std::multiset<")


def trees(stack):
    """The maps and sets that the step's frame sees and its callers hold, each with its name as
    a learner says it ("m in main")."""
    found = []
    frame = stack[0]
    for symbol, block in visible(frame):
        try:
            value = frame.read_var(symbol, block)
        except (gdb.error, ValueError):
            continue
        if value.type.code in REFERENCES:
            value = value.referenced_value()
        if (value.type.strip_typedefs().name or "").startswith(TREES):
            found.append((value, "%s in %s" % (symbol.name, frame.name())))
    for call in calls_before[1:]:
        for name, address, kind in located_by_call.get(call, {}).values():
            if (kind.strip_typedefs().name or "").startswith(TREES):
                found.append((at_address(address, kind), "%s in %s" % (name, call[0])))
    return found
