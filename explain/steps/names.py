# What a reference refers to and a pointer points to, in a learner's words: a variable of the
# program's by its name and function, an element of an array or a container, one past its
# last, an object on the heap, or memory that the program cannot read.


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
            # A libc++ vector, which has no printer here, by its buffer.
            buffer = vector_buffer(value) if (kind.name or "").startswith(LIBCXX) else None
            if buffer is None:
                return []
            start, size, _, element = buffer
            begin = gdb.Value(start).cast(element.pointer())
            return [("[%d]" % index, (begin + index).dereference())
                    for index in range(min(size, 1000))]
        hint = printer.display_hint() if hasattr(printer, "display_hint") else None
        found = []
        key = None
        for index, (label, child) in enumerate(printer.children()):
            if index >= 1000:
                break
            if not isinstance(child, gdb.Value):
                child = gdb.Value(child)
            if hint == "map" and index % 2 == 0:
                key = shown(child)
                continue
            if hint is None and re.match(r"[A-Za-z_][A-Za-z_0-9]*$", str(label)):
                found.append(("." + str(label), child))  # a member, as a pair's first
            else:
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
    # The step's own frame, or for a parameter its caller's, by its symbols: a variable that
    # the caller's line is making, as an object that a constructor's call makes, is one too.
    own_frames = [stack[0]]
    if callers:
        try:
            own_frames = [stack[1]] if len(stack) > 1 and stack[0].older() == stack[1] else []
        except gdb.error:
            own_frames = []
    for frame in own_frames:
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
        if found is None and callers and mapping_of(address_of(value)) == "[stack]" and (
                len(stack) > 1 and stack[0].older() != stack[1]):
            # One that the library's code between the call and the program's line made.
            kind = typed(str(value.type.strip_typedefs().target().unqualified()))
            return "%s refers to a temporary %s (%s) that library code made for this call" % (
                name, kind, text)
        if found is None and not callers and in_own_frame(address_of(value), stack):
            # An object of the frame's that no variable names: a temporary that the reference
            # keeps alive for as long as it lives.
            kind = typed(str(value.type.strip_typedefs().target().unqualified()))
            extended_at[address_of(value)] = "the temporary %s that %s refers to" % (kind, name)
            return "%s refers to a temporary %s (%s), which lives as long as %s does" % (
                name, kind, text, name)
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
        if found is None and target in extended_at:
            return "this points to %s, the object of the call" % extended_at[target]
        if found is None and target in copies_at:
            return "this points to %s, the object that the call was given, the object of the " \
                "call" % copies_at[target]
        if found is None and callers and made_for_call(target, stack):
            kind = typed(str(value.type.strip_typedefs().target().strip_typedefs().unqualified()))
            if "::~" in (stack[0].name() or ""):
                # A destructor that the caller's line runs as its statement ends.
                return "this points to a temporary %s that %s's line made, which ends with its " \
                    "statement, the object of the call" % (kind, stack[1].name())
            return "this points to a temporary %s made for this call, the object of the call" % (
                kind)
        if found is None and heap_holds(target):
            # Its value is not said: a constructor's object is not made yet.
            kind = typed(str(value.type.strip_typedefs().target().strip_typedefs().unqualified()))
            return "this points to %s %s on the heap, the object of the call" % (
                "an" if kind[:1].lower() in "aeiou" else "a", kind)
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


extended_at = {}  # by address: a temporary that a reference keeps alive, in words


def in_own_frame(address, stack):
    """Whether `address` lies in the frame of the step's own call, between its stack pointer
    and its caller's."""
    try:
        low = int(stack[0].read_register("sp"))
        above = stack[0].older()
        high = int(above.read_register("sp")) if above is not None else None
    except (gdb.error, ValueError, IndexError):
        return False
    return address is not None and low <= address and (
        address < high if high is not None else mapping_of(address) == "[stack]")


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
