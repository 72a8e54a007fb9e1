# How explain --steps shows a value: through the standard library's printers, or for
# libc++'s, which have none here, by what its members say; each object formatted once a stop,
# and again only where its bytes have changed; and an array's changes, element by element.


LIBCXX = "std::__1::"  # the namespace of libc++'s own, for which gdb has no printers
unprinted = [False]     # whether a value of libc++'s was shown without its contents
LONGEST_TEXT = 200      # the characters of a libc++ string that are read at most


def first(pair):
    """The first member of one of libc++'s compressed pairs."""
    return pair[pair.type.fields()[0]]["__value_"]


def libcxx_long(rep):
    """Whether a libc++ string's representation is its long form, whose text is on the heap."""
    short = rep["__s"]
    if "__is_long_" in [field.name for field in short.type.fields()]:
        return int(short["__is_long_"]) != 0
    # The layout before libc++ 15: the short size doubled, the long form's flag in bit 0.
    return int(short["__size_"]) & 1 != 0


def libcxx_text(value):
    """A libc++ string's text as gdb shows a string, read from its short or its long form; None
    where its layout is not one of those known."""
    rep = first(value["__r_"])
    short = rep["__s"]
    long_form = libcxx_long(rep)
    if "__is_long_" in [field.name for field in short.type.fields()]:
        size = int(short["__size_"])
    else:
        size = int(short["__size_"]) >> 1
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


MOST_ELEMENTS = 200  # the elements of a libc++ vector shown at most, as gdb prints an array


def libcxx_vector(value):
    """A libc++ vector as libstdc++'s printer shows one, its length, its capacity and its
    elements, read from its members; None where they cannot be read."""
    buffer = vector_buffer(value)
    if buffer is None:
        if libcxx_size(value, "vector") != 0:
            return None
        return "std::vector of length 0, capacity 0"
    start, size, capacity, element = buffer
    text = "std::vector of length %d, capacity %d" % (size, capacity)
    if size == 0:
        return text
    begin = gdb.Value(start).cast(element.pointer())
    each = [shown((begin + index).dereference()) for index in range(min(size, MOST_ELEMENTS))]
    return text + " = {%s%s}" % (", ".join(each), "..." if size > MOST_ELEMENTS else "")


def libcxx_shown(value, name):
    """One of libc++'s values, which has no printer here: a string by its text, a vector by its
    elements, another container by its type and its size, any other by its type alone."""
    kind = name[len(LIBCXX):].split("<")[0]
    try:
        if kind == "basic_string":
            text = libcxx_text(value)
            if text is not None:
                return text
        if kind == "vector":
            text = libcxx_vector(value)
            if text is not None:
                return text
        if kind == "__wrap_iter":
            # As libstdc++'s printer shows a vector's iterator: the value that it points to.
            pointer = value[value.type.strip_typedefs().fields()[0]]
            return shown(pointer.dereference()) if int(pointer) else "nullptr"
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
    structs of them, with no printer of their own, or libc++'s vector iterator, shown as
    libstdc++'s is), so that the same bytes show the same."""
    kind = kind.strip_typedefs()
    name = str(kind)
    if name not in plain_types:
        plain_types[name] = False  # a struct that holds itself, through a pointer, is plain
        if kind.code in PLAIN:
            result = True
        elif kind.code == gdb.TYPE_CODE_ARRAY:
            result = plain(kind.target())
        elif kind.code == gdb.TYPE_CODE_STRUCT and (not name.startswith("std::") or
                                                    name.startswith(LIBCXX + "__wrap_iter<")):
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
    (re.compile(r"('(?:[^'\\]|\\.)+') <repeats ([0-9]+) times>"), r"\2 times \1"),
    (re.compile(r"<error: ([^>]*)>"), r"(not readable: \1)"),
    (re.compile(r"<incomplete type>"),
     "(its value is not known here: its type is defined where there is no debug information)"),
    # A null pointer, alone or as a member, as the program writes it.
    (re.compile(r"^0x0$|(?<== )0x0(?=[,}])"), "nullptr"),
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


VECTOR = re.compile(r"std::(?:__1::)?vector<")  # libstdc++'s vector or libc++'s
element_texts = {}   # by array or vector: where its elements are, and the text of each of them
unset_elements = {}  # by array declared without a value: its elements that nothing has set
ELEMENTS_SAID_AT_MOST = 3  # the changes of elements said one by one; more, the whole array


def listed(value):
    """Where the elements of an array or a vector are (for a vector, its buffer and its size)
    and the elements, where it has at most 64 of them; else None."""
    kind = value.type.strip_typedefs()
    if kind.code == gdb.TYPE_CODE_ARRAY:
        low, high = kind.range()
        if high - low >= 64:
            return None
        return "array", [value[index] for index in range(low, high + 1)]
    buffer = vector_buffer(value)
    if buffer is None or buffer[1] > 64:
        return None
    start, size, _, element = buffer
    begin = gdb.Value(start).cast(element.pointer())
    return (start, size), [(begin + index).dereference() for index in range(size)]


def array_elements(value):
    """Where the elements of an array or a vector are, and the text of each of them, where it
    has at most 64 of them; else None."""
    found = listed(value)
    if found is None:
        return None
    return found[0], [shown(element) for element in found[1]]


def array_changed(slot, name, value):
    """Says what changed in an array or a vector, element by element ("scores[1]: 6 -> 7",
    "blocks[0] now holds 0x..." for an element that nothing had set); False where it says
    nothing, as for one of many elements or many changes, or a vector that has grown, shrunk or
    moved its elements, which is then said whole."""
    known = element_texts.get(slot)
    found = listed(value)
    if known is None or found is None or known[0] != found[0]:
        element_texts[slot] = array_elements(value)
        return False
    before = known[1]
    now = [shown(element) for element in found[1]]
    element_texts[slot] = found[0], now
    left = unset_elements.get(slot)
    changed = [index for index in range(len(now)) if now[index] != before[index]]
    if left is None and len(changed) > ELEMENTS_SAID_AT_MOST:
        return False
    for index in changed:
        if left is not None and index in left:
            left.discard(index)
            said("%s[%d] now holds %s" % (name, index, now[index]))
        else:
            element = found[1][index]
            said_of(int(element.address) if element.address is not None else None,
                    element.type.sizeof,
                    "%s[%d]: %s -> %s" % (name, index, before[index], now[index]))
    if left is not None and not left:
        unset.discard(slot)
        del unset_elements[slot]
    return True
