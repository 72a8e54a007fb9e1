# A variable declared without a value is watched by the processor until the program first
# touches it: a store sets it, whatever value it stores; a load before any store reads what it
# never set. Each access is told by the instruction that made it.


WATCHED_AT_MOST = 3  # the processor has four watches; the debugger may want one of its own
watches = {}  # by variable: its watch


def code_start(pc):
    """Where the code that holds the address `pc` begins, from which it can be disassembled: its
    line's, or in a library without lines, its function's; None where neither is known."""
    line = gdb.find_pc_line(pc)
    if line.symtab is not None and line.pc:
        return line.pc
    try:
        found = gdb.execute("info symbol %d" % pc, to_string=True)
    except gdb.error:
        return None
    if " in section " not in found:
        return None
    offset = re.match(r".* \+ ([0-9]+) in section ", found)
    return pc - int(offset.group(1)) if offset else pc


def accessing_instruction(frame):
    """The instruction that has just touched a watched variable: the last before the frame's
    place, disassembled from the start of its line's code, or of its function's; None where no
    start is known, as the last instruction cannot be read backwards."""
    pc = frame.pc()
    start = code_start(pc - 1)
    if start is None:
        return None
    found = None
    for instruction in frame.architecture().disassemble(start, pc - 1):
        if instruction["addr"] < pc:
            found = instruction["asm"]
    return found


def stores(instruction):
    """Whether an instruction only stores into memory, as "mov %eax,-0x14(%rbp)" or "str w0,
    [sp, #12]" do, rather than loading from it, or loading and storing, as "addl $0x1,..." does."""
    words = instruction.split(None, 1)
    if not words:
        return False
    mnemonic = words[0].lower()
    operands = words[1] if len(words) > 1 else ""
    if mnemonic.startswith(("str", "stur", "stp", "stlr")):
        return True  # AArch64: a store, its memory the last operand
    if mnemonic.startswith("mov") and not mnemonic.startswith(("movz", "movs", "movabs")) or (
            mnemonic in ("movss", "movsd", "movsb", "movsw")):
        # x86-64, as gdb writes it: the destination last, memory written in parentheses.
        depth, last = 0, 0
        for at, c in enumerate(operands):
            depth += {"(": 1, ")": -1}.get(c, 0)
            if c == "," and depth == 0:
                last = at + 1
        return last > 0 and "(" in operands[last:] and "(" not in operands[:last]
    return False


class Watch(gdb.Breakpoint):
    """A watch on the memory of a variable that nothing has set: says its first value, or that
    it is read before it was ever set, and goes."""

    def __init__(self, slot, name, address, kind):
        super().__init__("*(char(*)[%d])%d" % (kind.sizeof, address), gdb.BP_WATCHPOINT,
                         gdb.WP_ACCESS, internal=True)
        self.slot, self.name, self.address, self.kind = slot, name, address, kind
        self.ended = False  # its call has returned: its memory is no longer the variable
        self.held = self.memory()  # what its memory held when it was declared

    def memory(self):
        return bytes(gdb.selected_inferior().read_memory(self.address, self.kind.sizeof))

    def stop(self):
        if not main_thread() or cut or self.ended:
            return False
        try:
            instruction = accessing_instruction(gdb.newest_frame())
        except (gdb.error, RuntimeError):
            instruction = None
        if instruction is None and self.slot in unset:
            # Where the instruction cannot be read, only a store that changed the memory is
            # known; the watch stays for the next access.
            if self.memory() == self.held:
                return False
        if self.slot in unset:
            if instruction is None or stores(instruction):
                unset.discard(self.slot)
                stops[0] += 1  # what was formatted at the last stop is not what memory holds
                text = shown(at_address(self.address, self.kind))
                values[self.slot] = text
                said("%s now holds %s%s" % (self.name, text, tainted()))
            else:
                said("%s is read before it was ever set: its value is indeterminate, and "
                     "reading it is undefined behaviour" % self.name)
                read_at[0] = steps
        done_watching.append(self.slot)  # a watch cannot go while the debugger stops at it
        return False


def watch(slot, name, value):
    """Watches a variable that its declaration left without a value, where it is a number or a
    pointer and the processor has a watch to spare."""
    kind = value.type.strip_typedefs()
    if (len(watches) >= WATCHED_AT_MOST or value.address is None or kind.code not in SCALARS or
            kind.sizeof > 8):
        return
    try:
        watches[slot] = Watch(slot, name, int(value.address), value.type)
    except (gdb.error, RuntimeError):
        pass  # no watch to be had: its first value is told by the steps alone


done_watching = []  # the watches that have said what they watch for, to go at the next stop
read_at = [None]  # the step at which a variable was last read before it was ever set
TAINTED = ", made from a value never set: another run may give another"


def tainted():
    """What a value made at this step says, where the step read a variable never set."""
    return TAINTED if read_at[0] == steps else ""


def ended_call(call):
    """The watches of the variables of a call that has returned stop saying anything at once,
    and go at the next stop: a watch cannot go while the debugger stops at another."""
    for slot, watch_of in watches.items():
        if slot[0] == call:
            watch_of.ended = True
            done_watching.append(slot)


def unwatch_done():
    while done_watching:
        unwatch(done_watching.pop())


def unwatch(slot):
    watch_of = watches.pop(slot, None)
    if watch_of is not None and watch_of.is_valid():
        watch_of.delete()
