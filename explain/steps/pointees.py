# What a pointer's target, a smart pointer and an iterator stand at from step to step: the value
# where a pointer points changing, what a unique_ptr or a shared_ptr owns and with how many,
# and where an iterator of a vector, a map or a set stands.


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


def owner_gone(slot):
    """What a smart pointer whose block has just ended owned or shared, as its last step said
    ("owned an int on the heap (8)"); None for a variable that is none."""
    found = owners.pop(slot, None)
    if found is None:
        return None
    verb, what = found[3], found[4]
    return "%s %s" % ("owned" if verb == "owns" else "shared", what)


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
    verb = "owns" if kind == "unique_ptr" else "shares"
    what = unnamed(pointer, target) if target else "nothing"
    if kind == "shared_ptr" and target and count is not None:
        what += " with %s" % ("no other owner" if count == 1 else
                              "%d owners in all" % count)
    owners[slot] = (target, held, count, verb, what)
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
    if released_holding(target) or pointees.get(slot) == (target, None):
        # Once released, its memory may be given out again: it dangles until it points anew.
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
    old = before[2] if before is not None and before[0] == target and len(before) > 2 else None
    paths = {}
    changes = []
    reached_through(value, name, paths, old, changes, set(), [MOST_REACHED], stack)
    pointees[slot] = (target, text, paths)
    if changes:
        for change in changes:
            said(change)
    elif before is not None and before[0] == target and before[1] not in (None, text) and (
            not paths):
        said("*%s: %s -> %s" % (name, before[1], text))


MOST_REACHED = 64  # the members that a pointer's chain of objects is followed through at most


def reached_through(pointer, name, paths, old, changes, seen, left, stack):
    """The members of the object that `pointer` points to, each by the expression that names
    it ("head->next->value"), into `paths`, followed through its pointer members to objects
    that no variable names, where they are not released; with `old`, the same of the last
    step, what changed is added to `changes` in the program's words."""
    try:
        target = int(pointer)
        pointee = pointer.dereference()
        kind = pointee.type.strip_typedefs()
    except (gdb.error, gdb.MemoryError):
        return
    if kind.code != gdb.TYPE_CODE_STRUCT or target in seen or (
            kind.name or "").startswith("std::"):
        return
    seen.add(target)
    for member in kind.fields():
        if member.is_base_class or not member.name or not hasattr(member, "bitpos"):
            continue
        left[0] -= 1
        if left[0] < 0:
            return
        path = "%s->%s" % (name, member.name)
        try:
            field_value = pointee[member.name]
            code = field_value.type.strip_typedefs().code
            now = int(field_value) if code == gdb.TYPE_CODE_PTR else shown(field_value)
        except (gdb.error, gdb.MemoryError):
            continue
        paths[path] = now
        was = old.get(path) if old is not None else None
        if code != gdb.TYPE_CODE_PTR:
            if was is not None and was != now:
                changes.append("%s: %s -> %s" % (path, was, now))
            continue
        if was is not None and was != now:
            words = referred(path, field_value, "", stack) or ""
            changes.append(words.replace(path + " points to", path + " now points to", 1)
                           .replace(path + " = nullptr", path + " is now nullptr", 1))
        if now and released_holding(now):
            # Said once, as a variable that dangles is.
            paths[path + " released"] = now
            if old is not None and old.get(path + " released") != now:
                changes.append("%s dangles: what it points to was released, and reading it is "
                               "undefined behaviour" % path)
        elif now and named(now, stack) is None:
            reached_through(field_value, path, paths, old, changes, seen, left, stack)


def vector_end(value):
    """Where a libstdc++ or a libc++ vector's elements end, or None for any other value."""
    name = value.type.strip_typedefs().name or ""
    try:
        if name.startswith("std::vector<"):
            return int(value["_M_impl"]["_M_finish"])
        if name.startswith(LIBCXX + "vector<"):
            return int(value["__end_"])
    except (gdb.error, RuntimeError):
        return None
    return None


TREE_ITERATOR = re.compile(r"std::_Rb_tree(?:_const)?_iterator<")
# A vector's or a string's iterator: libstdc++'s, or libc++'s, a pointer in either.
VECTOR_ITERATOR = re.compile(r"__gnu_cxx::__normal_iterator<|std::__1::__wrap_iter<")
LIST_ITERATOR = re.compile(r"std::_List(?:_const)?_iterator<")
DEQUE_ITERATOR = re.compile(r"std::_Deque_iterator<")
HASH_ITERATOR = re.compile(r"std::__detail::_Node(?:_const)?_iterator<")
TREES = re.compile(r"std::(?:multi)?(?:map|set)<")
LISTS = re.compile(r"std::(?:__cxx11::)?list<")
DEQUES = re.compile(r"std::deque<")
HASHES = re.compile(r"std::unordered_(?:multi)?(?:map|set)<")
END = "one past the last element, with nothing there to read"
MOST_WALKED = 10000  # the nodes of a list or an unordered container looked through at most


def at_element(name, verb, index, where, value):
    return "%s%s stands at the element [%d] of %s (%s)" % (name, verb, index, where, value)


def list_words(name, verb, value, stack):
    node = int(value["_M_node"])
    for owner, where in containers(stack, LISTS):
        header = owner["_M_impl"]["_M_node"]
        if int(header.address) == node:
            return "%s%s stands at the end of %s: %s" % (name, verb, where, END)
        walked = header["_M_next"]
        for index in range(MOST_WALKED):
            if int(walked) == int(header.address):
                break
            if int(walked) == node:
                return at_element(name, verb, index, where, shown(value))
            walked = walked["_M_next"]
    return None


def deque_words(name, verb, value, stack):
    current = int(value["_M_cur"])
    for owner, where in containers(stack, DEQUES):
        start = owner["_M_impl"]["_M_start"]
        finish = owner["_M_impl"]["_M_finish"]
        if current == int(finish["_M_cur"]):
            return "%s%s stands at the end of %s: %s" % (name, verb, where, END)
        node = int(value["_M_node"])
        if not int(start["_M_node"]) <= node <= int(finish["_M_node"]):
            continue
        size = value["_M_cur"].type.strip_typedefs().target().sizeof
        # libstdc++ keeps a deque's elements in blocks of 512 bytes, or of one element.
        per_block = 512 // size if size < 512 else 1
        pointer = value["_M_node"].type.strip_typedefs().target().sizeof
        index = ((node - int(start["_M_node"])) // pointer * per_block +
                 (current - int(value["_M_first"])) // size -
                 (int(start["_M_cur"]) - int(start["_M_first"])) // size)
        return at_element(name, verb, index, where, shown(value))
    return None


def hash_words(name, verb, value, stack):
    current = value["_M_cur"]
    if int(current) == 0:
        return "%s%s stands at the end of an unordered container: %s" % (name, verb, END)
    kind = value.type.strip_typedefs().template_argument(0)
    element = current.dereference()["_M_storage"]["_M_storage"].address.cast(
        kind.pointer()).dereference()
    for owner, where in containers(stack, HASHES):
        walked = owner["_M_h"]["_M_before_begin"]["_M_nxt"]
        for _ in range(MOST_WALKED):
            if int(walked) == 0:
                break
            if int(walked) == int(current):
                return "%s%s stands at %s in %s" % (name, verb, shown(element), where)
            walked = walked["_M_nxt"]
    return "%s%s stands at %s" % (name, verb, shown(element))


def iterator_words(name, value, stack, now):
    """What an iterator stands at, in words, where it is a vector's (libstdc++'s or libc++'s),
    or libstdc++'s list's, deque's, map's, set's or unordered container's: an element by its
    name or its place, or one past the last element of its container, which has nothing to
    read; None for any other value."""
    kind = value.type.strip_typedefs().name or ""
    verb = " now" if now else ""
    try:
        if VECTOR_ITERATOR.match(kind):
            pointer = value[value.type.strip_typedefs().fields()[0]]
            found = named(int(pointer), stack, past=True)
            if found is None:
                return None
            return "%s%s points to %s%s" % (name, verb, found[0],
                                          " (%s)" % found[1] if found[1] else "")
        if TREE_ITERATOR.match(kind):
            node = int(value["_M_node"])
            for owner, where in containers(stack, TREES):
                header = owner["_M_t"]["_M_impl"]["_M_header"].address
                if header is not None and int(header) == node:
                    return "%s%s stands at the end of %s: %s" % (name, verb, where, END)
            # An element of a map or a set, which its printer shows: a pair, or the key.
            return "%s%s stands at %s" % (name, verb, shown(value))
        if LIST_ITERATOR.match(kind):
            return list_words(name, verb, value, stack)
        if DEQUE_ITERATOR.match(kind):
            return deque_words(name, verb, value, stack)
        if HASH_ITERATOR.match(kind):
            return hash_words(name, verb, value, stack)
    except (gdb.error, gdb.MemoryError, RuntimeError, ValueError):
        return None
    return None


def containers(stack, kinds):
    """The containers of `kinds` that the step's frame sees and its callers hold, each with its
    name as a learner says it ("m in main")."""
    found = []
    frame = stack[0]
    for symbol, block in visible(frame):
        try:
            value = frame.read_var(symbol, block)
        except (gdb.error, ValueError):
            continue
        if value.type.code in REFERENCES:
            value = value.referenced_value()
        if kinds.match(value.type.strip_typedefs().name or ""):
            found.append((value, "%s in %s" % (symbol.name, frame.name())))
    for call in calls_before[1:]:
        for name, address, kind in located_by_call.get(call, {}).values():
            if kinds.match(kind.strip_typedefs().name or ""):
                found.append((at_address(address, kind), "%s in %s" % (name, call[0])))
    return found


iterator_at = {}  # by iterator: where it stood at the last step, in words


def iterator_said(slot, name, value, stack, new):
    """Says where an iterator stands, where it is one that iterator_words knows, and it is new
    or stands elsewhere than at the last step: by where it stands, not by the value there, which
    another iterator or a reference may change. Whether it is one."""
    words = iterator_words(name, value, stack, False)
    if words is None:
        iterator_at.pop(slot, None)
        return False
    place = re.sub(r" \([^()]*\)$", "", words)  # its element's value, which may change alone
    if new:
        said(words)
    elif iterator_at.get(slot) != place:
        said(words.replace(name + " ", name + " now ", 1))
    iterator_at[slot] = place
    return True


def iterator_gone(slot, name, stack):
    """Where an iterator whose block has just ended last stood ("pointed to v[2] in main"), read
    from where it lived, as a loop's iterator stands where it ended the loop; None for a
    variable that is none."""
    place = iterator_at.pop(slot, None)
    if place is None:
        return None
    address, kind = storage.get(slot, (None, None, None))[:2]
    if address is not None:
        try:
            words = iterator_words(name, gdb.Value(address).cast(kind.pointer()).dereference(),
                                   stack, False)
        except (gdb.error, gdb.MemoryError):
            words = None
        place = re.sub(r" \([^()]*\)$", "", words) if words else place
    place = place[len(name) + 1:].split(":")[0]
    return place.replace("points to", "pointed to", 1).replace("stands at", "stood at", 1)
