# The state of std::cin, read at each stop, so that a read that failed is said at the line that
# made it: a failed read leaves its variable 0 (or as it was, where cin had failed already) and
# every read after it fails at once, the lesson that a learner's program of prompts meets first.
# The state is the ios_base's iostate, found as the Itanium C++ ABI lays a stream out: the
# offset of its virtual base ios_base in the vtable, 24 bytes before the address point, and the
# iostate 32 bytes into ios_base, in libstdc++ and in libc++ alike on a 64-bit machine.
CIN_NAMES = ("'std::cin'", "'std::__1::cin'")
FAILBIT = 4
EOFBIT = 2
cin_state = [None]  # the state at the stop before: None until it was read


def state_address():
    """Where std::cin keeps its state: None where the program has no std::cin, and False
    where it has one that is not made yet (its virtual table is not set before the library's
    start-up has run)."""
    if gdb.lookup_type("long").sizeof != 8:
        return None
    long_pointer = gdb.lookup_type("long").pointer()
    for name in CIN_NAMES:
        try:
            address = int(gdb.parse_and_eval("(long)&%s" % name))
        except gdb.error:
            continue
        try:
            vtable = int(gdb.Value(address).cast(long_pointer).dereference())
            base = int(gdb.Value(vtable - 24).cast(long_pointer).dereference())
        except (gdb.error, gdb.MemoryError):
            return False
        return address + base + 32
    return None


found_at = []  # the address of std::cin's state, once found, or None where there is none


def read_cin_state():
    if not found_at:
        address = state_address()
        if address is False:
            return None
        found_at.append(address)
    if found_at[0] is None:
        return None
    try:
        state = int.from_bytes(gdb.selected_inferior().read_memory(found_at[0], 4).tobytes(),
                               sys.byteorder)
    except (gdb.error, gdb.MemoryError):
        return None
    return state if 0 <= state <= 7 else None  # goodbit 0, badbit 1, eofbit 2, failbit 4


def cin_said():
    """Says what the line before this stop did to std::cin's state, where it changed it."""
    state = read_cin_state()
    before = cin_state[0]
    cin_state[0] = state
    if state is None or before is None or state == before:
        return
    if state & FAILBIT and not before & FAILBIT:
        if state & EOFBIT:
            said("std::cin reached the end of its input; this read and later ones fail until "
                 "cin.clear()")
        else:
            said("std::cin failed: the input is not what this read asks for; later reads fail "
                 "until cin.clear()")
    elif before & FAILBIT and not state & FAILBIT:
        said("std::cin's failure is cleared: it reads again")
