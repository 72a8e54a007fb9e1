# What a parameter is a copy of, by what the caller's line gave it (a variable, the value of an
# expression, or a move), and what a range-for's variable by value copies at each pass.


def argument(symbol, value, text, stack):
    """A parameter as its call made it: a reference names what it refers to, a pointer what it
    points to, found among the callers' variables; any other is a copy, of the caller's
    variable or of the value of the expression that the call gave it, where the caller's line
    tells which."""
    given = copied_from(symbol, stack)
    if given is not None and given.startswith("moved from "):
        return referred(symbol.name, value, text, stack, callers=True) or (
            "%s = %s, %s" % (symbol.name, text, given))
    # Where the caller's line does not tell what the parameter copies (a line that calls the
    # function twice, an object made in place), it is the call's own.
    return referred(symbol.name, value, text, stack, callers=True) or (
        "%s = %s, a copy of %s" % (symbol.name, text, given) if given else
        "%s = %s, made for this call" % (symbol.name, text))


def copied_from(symbol, stack):
    """What the caller's line gave a parameter that is a copy: "main's x", "the global x" or
    "the value of n - 1"; None where the line does not tell, such as a line that calls the
    function twice."""
    try:
        frame = stack[0]
        caller = stack[1] if frame.older() == stack[1] else None
    except IndexError:
        return None
    block = function_block(frame)
    parameters = [other.name for other in block if other.is_argument and other.name != "this"]
    forwarder = None
    if caller is None:
        # Called by a library's code: a constructor whose arguments a line of the program's
        # gave to std::make_unique, std::make_shared or a container's emplace, which pass
        # them on in their order.
        try:
            caller = stack[1]
        except IndexError:
            return None
        sal = caller.find_sal()
        for name in FORWARDERS:
            given = arguments_in(real(sal.symtab.fullname()), sal.line, name,
                                 member=not name.startswith("std::"))
            if given is not None:
                forwarder = name
                break
        # std::make_unique<T> and std::make_shared<T> name the type that they make.
        if forwarder is None or forwarder.startswith("std::") and not re.search(
                r"(?<![\w])%s(?![\w])" % re.escape((frame.name() or "").split("::")[0].split(
                    "<")[0]), line_of(real(sal.symtab.fullname()), sal.line)[0]):
            return None
    else:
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
    if forwarder is not None:
        return "%s, which %s passed on" % (
            "the value of %s" % text if not re.fullmatch(r"[A-Za-z_][A-Za-z_0-9]*", text) else
            "%s's %s" % (caller.name(), text), forwarder)
    if not re.fullmatch(r"[A-Za-z_][A-Za-z_0-9]*", text):
        return "the value of %s" % text
    if any(other.name == text for other, _ in visible(caller)):
        return "%s's %s" % (caller.name(), text)
    if any(name == text for name, _ in file_globals(caller)):
        return "the global %s" % text
    return None


FORWARDERS = ("std::make_unique", "std::make_shared", "emplace_back", "emplace_front", "emplace")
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
