# The heap blocks that the program's own pointers reach at a step, for a page that draws them:
# what a raw pointer, a reference, a unique_ptr or shared_ptr and a vector's buffer reach, and
# from a struct there, its pointer members in turn; each block read from the process at the
# step, or, where it was released, said to be gone.


HEAP_BLOCKS = 40  # the blocks drawn at a step at most
heap_maps = [None, {}]  # the stop at which the mappings below were read, and by address


def on_heap(address):
    """Whether `address` lies in memory that the program allocated, asked once a stop."""
    if heap_maps[0] != stops[0]:
        heap_maps[0] = stops[0]
        heap_maps[1] = {}
    if address not in heap_maps[1]:
        heap_maps[1][address] = heap_holds(address)
    return heap_maps[1][address]


def vector_buffer(value):
    """A vector's buffer: where it begins, its size, its capacity and its elements' type, read
    from libstdc++'s members or libc++'s; None for any other value or an empty buffer."""
    kind = value.type.strip_typedefs()
    name = kind.name or ""
    if not re.match(r"std::(?:__1::)?vector<", name):
        return None
    try:
        element = kind.template_argument(0)
        if name.startswith("std::__1::"):
            begin, end = value["__begin_"], value["__end_"]
            last = first(value["__end_cap_"])
        else:
            impl = value["_M_impl"]
            begin, end, last = impl["_M_start"], impl["_M_finish"], impl["_M_end_of_storage"]
        start = int(begin)
        size, capacity = int(end - begin), int(last - begin)
    except (gdb.error, RuntimeError, TypeError):
        return None
    if start == 0 or capacity <= 0 or not 0 <= size <= capacity or capacity > 1 << 24:
        return None
    return start, size, capacity, element


def owned_pointer(value):
    """The pointer that a unique_ptr or a shared_ptr holds, through libstdc++'s printer or
    libc++'s members; None for any other value."""
    found = smart(value)
    if found is not None:
        return found[1]
    name = value.type.strip_typedefs().name or ""
    try:
        if name.startswith("std::__1::unique_ptr<"):
            return first(value["__ptr_"])
        if name.startswith("std::__1::shared_ptr<"):
            return value["__ptr_"]
    except (gdb.error, RuntimeError, TypeError):
        return None
    return None


def heap_part(value):
    """Where the part of a vector, a string, a map or a list that is on the heap begins: its
    buffer, its text, its root or first node, read from libstdc++'s members or for a vector or a
    string libc++'s; None for any other value, or one that has none."""
    buffer = vector_buffer(value)
    if buffer is not None:
        return buffer[0]
    name = value.type.strip_typedefs().name or ""
    try:
        if name.startswith("std::__cxx11::basic_string<"):
            text = int(value["_M_dataplus"]["_M_p"])
            return None if text == int(value["_M_local_buf"].address) else text
        if name.startswith(LIBCXX + "basic_string<"):
            rep = first(value["__r_"])
            return int(rep["__l"]["__data_"]) if libcxx_long(rep) else None
        if re.match(r"std::(?:multi)?(?:map|set)<", name):
            return int(value["_M_t"]["_M_impl"]["_M_header"]["_M_parent"]) or None
        if re.match(r"std::(?:__cxx11::)?list<", name):
            header = value["_M_impl"]["_M_node"]
            node = int(header["_M_next"])
            return None if node == int(header.address) else node
    except (gdb.error, RuntimeError, TypeError):
        return None
    return None


def destroyed(value):
    """Whether the part of a value that is on the heap has been released while the value still
    points to it: its destructor has run, and what its memory holds is no value of its."""
    return released_holding(heap_part(value))


def reach(value, slot):
    """What a variable reaches of the heap directly, as (address, type, buffer, gone): a
    pointer's or a reference's target there, a smart pointer's block, a vector's buffer as
    (size, capacity, elements); gone where it was released since. None where it reaches none."""
    code = value.type.strip_typedefs().code
    try:
        if code in REFERENCES:
            target = address_of(value)
            if target and (on_heap(target) or slot in dangling):
                return target, value.type.strip_typedefs().target(), None, slot in dangling
            return None
        if code == gdb.TYPE_CODE_PTR:
            target = int(value)
            pointee = value.type.strip_typedefs().target().strip_typedefs()
            if not target or pointee.code in (gdb.TYPE_CODE_FUNC, gdb.TYPE_CODE_VOID) or (
                    pointee.code == gdb.TYPE_CODE_INT and pointee.sizeof == 1):
                return None
            gone = pointees.get(slot) == (target, None) or released_holding(target)
            if gone or on_heap(target):
                return target, pointee, None, gone
            return None
        pointer = owned_pointer(value)
        if pointer is not None:
            target = int(pointer)
            if target:
                return target, pointer.type.strip_typedefs().target(), None, False
            return None
        buffer = vector_buffer(value)
        if buffer is not None:
            start, size, capacity, element = buffer
            # Read from the buffer itself, as either library lays it out.
            first_one = gdb.Value(start).cast(element.pointer())
            items = [("[%d]" % index, first_one[index])
                     for index in range(min(size, STATE_ELEMENTS))]
            return start, element, (size, capacity, items), False
    except (gdb.error, gdb.MemoryError, RuntimeError, TypeError, ValueError):
        return None
    return None


buffers = {}  # by vector: its buffer at the last stop, that stop, and the one it left there


def old_buffer(slot, now):
    """Where a vector's buffer was before this stop, and its capacity, where the stop finds it
    released: a push_back that moved the elements to a larger buffer; else None."""
    before = buffers.get(slot)
    if before is not None and before[1] == stops[0]:
        return before[2]  # the same stop, written again for a step that it stands for too
    left = None
    if before is not None and before[0][0] != now[0] and released_holding(before[0][0]):
        left = before[0]
    buffers[slot] = (now, stops[0], left)
    return left


def block_record(address, kind, buffer, gone, queue):
    """Writes one block, "H address bytes type value size slots live" (a buffer's size and
    capacity in elements, empty for any other block), then each of its parts,
    "I label value address target": a buffer's elements, or a struct's members, whose pointers
    to the heap are queued to be drawn in turn."""
    kind = kind.strip_typedefs()
    type_name = typed(str(kind.unqualified()))
    if gone:
        # A buffer released by its vector's move to another keeps its capacity, as it had it.
        size = released.get(address) or kind.sizeof
        slots = "%d" % buffer[1] if buffer is not None else ""
        out.write("H\t%x\t%d\t%s\t\t\t%s\t0\n" % (address, size, field(type_name), slots))
        return
    at = gdb.Value(address).cast(kind.pointer())
    if buffer is not None:
        size, capacity, items = buffer
        out.write("H\t%x\t%d\t%s\t\t%d\t%d\t1\n" % (address, capacity * kind.sizeof,
                                                    field(type_name), size, capacity))
        for index, element in items:
            out.write("I\t%s\t%s\t%s\t\n" % (field(index), field(shown(element)),
                                            hexadecimal(address_of(element))))
        return
    held = at.dereference()
    struct = kind.code == gdb.TYPE_CODE_STRUCT and gdb.default_visualizer(held) is None
    lines = ["H\t%x\t%d\t%s\t%s\t\t\t1\n" % (address, kind.sizeof, field(type_name),
                                               field("" if struct else shown(held)))]
    for member in kind.fields() if struct else []:
        if member.artificial or member.is_base_class or not member.name or (
                not hasattr(member, "bitpos")):
            continue
        part = held[member.name]
        target = ""
        if part.type.strip_typedefs().code == gdb.TYPE_CODE_PTR:
            pointee = part.type.strip_typedefs().target().strip_typedefs()
            pointing = int(part)
            if pointing and pointee.code == gdb.TYPE_CODE_STRUCT:
                target = hexadecimal(pointing)
                if on_heap(pointing) or released_holding(pointing):
                    queue.append((pointing, pointee, None, released_holding(pointing)))
        lines.append("I\t%s\t%s\t%s\t%s\n" % (field(member.name), field(shown(part)),
                                             hexadecimal(address_of(part)), target))
    out.write("".join(lines))  # whole, or not at all where a member cannot be read


def heap_state(reached):
    """Writes every block that `reached` (what the frames' variables reach) leads to, each once,
    and the blocks it leads to in turn, HEAP_BLOCKS at most: a vector's buffer first, so that a
    reference or a pointer into a block drawn points into it, and is not drawn as one more."""
    queue = sorted(reached, key=lambda root: root[2] is None)
    drawn = set()
    spans = []  # the live blocks drawn: where each begins and ends
    while queue and len(drawn) < HEAP_BLOCKS:
        address, kind, buffer, gone = queue.pop(0)
        # A block released and another given out at its address since are both drawn: what
        # pointed to the one released dangles all the same.
        if (address, gone) in drawn or (not gone and any(
                begin <= address < end for begin, end in spans)):
            continue
        drawn.add((address, gone))
        try:
            block_record(address, kind, buffer, gone, queue)
        except (gdb.error, gdb.MemoryError, RuntimeError, TypeError, ValueError):
            continue  # a block that cannot be read is not drawn
        if not gone:
            size = kind.strip_typedefs().sizeof * (buffer[1] if buffer else 1)
            spans.append((address, address + max(size, 1)))
    undrawn = [root for root in queue if (root[0], root[3]) not in drawn and (
        root[3] or not any(begin <= root[0] < end for begin, end in spans))]
    if undrawn and not heap_cut[0]:
        heap_cut[0] = True
        out.write("N\tthe page draws %d heap blocks at a step at most: at some steps the "
                  "variables reach more, which are not drawn\n" % HEAP_BLOCKS)


heap_cut = [False]  # whether a step reached more blocks than are drawn, said once
