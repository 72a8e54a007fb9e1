# What the end of a block or of a call leaves, said from where its variables lived: what a
# pointer or a smart pointer that is gone pointed to, what dangles for the end, the last value of
# a variable, and a variable that its block's last line made, which no stop saw alive.


def pointed_gone(slot, stack):
    """What a pointer whose block has just ended pointed to ("pointed to a Node on the heap"),
    read from where it lived; None for a variable that is none, or a null pointer."""
    address, kind = storage.get(slot, (None, None, None))[:2]
    if address is None or kind.strip_typedefs().code != gdb.TYPE_CODE_PTR:
        return None
    try:
        pointer = gdb.Value(address).cast(kind.pointer()).dereference()
        target = int(pointer)
    except (gdb.error, gdb.MemoryError):
        return None
    if target == 0:
        return None
    found = named(target, stack, past=True)
    if found is not None:
        return "pointed to %s" % found[0]
    pointee = typed(str(kind.strip_typedefs().target().strip_typedefs().unqualified()))
    if heap_holds(target):
        return "pointed to %s %s on the heap" % ("an" if pointee[:1] in "aeiou" else "a", pointee)
    return None


def dangles_at_end(slot, name, value, code, gone_places):
    """Says that a pointer or a reference dangles where what it points or refers to is a
    variable whose block has just ended."""
    try:
        target = address_of(value) if code in REFERENCES else (
            int(value) if code == gdb.TYPE_CODE_PTR else None)
    except gdb.error:
        return
    if target is None or slot in dangling:
        return
    for address, size, gone_name, at_end in gone_places:
        if address <= target < address + size:
            verb = "refers" if code in REFERENCES else "points"
            words = ("%s dangles: %s, which it %s to, is gone, and using it is undefined "
                     "behaviour" % (name, gone_name, verb))
            if at_end is not None:
                at_end.append(words)
            else:
                said(words)
            dangling.add(slot)
            pointees[slot] = (target, None)
            return


pending_made = {}  # by call: the variables that its line was making at its last stop


def note_making(call, frame):
    """Notes where the variables that the stop's line is making live, which the next stop of
    the call may find gone already, as a block's last line's are."""
    making = {}
    for symbol, block in visible(frame, making=True):
        slot = (call, symbol.name, block.start)
        if (not symbol.is_variable or slot in values or
                symbol.addr_class == gdb.SYMBOL_LOC_STATIC):
            continue
        try:
            value = frame.read_var(symbol, block)
        except (gdb.error, ValueError):
            continue
        if value.address is not None and value.type.strip_typedefs().code not in REFERENCES:
            making[slot] = (int(value.address), value.type, file_of(symbol, frame),
                            declared(symbol, block))
    pending_made[call] = making


def made_between(call, frame, sal, ends):
    """Says what a line made whose block ended before the call's next stop: made, with the value
    read from where it lived, and gone at its block's brace."""
    making = pending_made.pop(call, {})
    if not making:
        return
    in_scope = set((call, symbol.name, block.start)
                   for symbol, block in visible(frame, making=True))
    for slot, (address, kind, path, at) in sorted(making.items(), key=lambda item: item[1][3]):
        if slot in in_scope or slot in values:
            continue
        try:
            text = shown(gdb.Value(address).cast(kind.pointer()).dereference())
        except (gdb.error, gdb.MemoryError):
            continue
        said("%s = %s, made" % (slot[1], text))
        words = "%s (%s) is gone: its block has ended" % (slot[1], text)
        brace = block_end(path, at)
        if brace is not None and not has_code(path, brace) and brace != sal.line:
            ends.setdefault(brace, []).append(words)
        else:
            said(words)


def final_value(slot):
    """The value of a variable whose block has just ended, read from where it lived where it is
    a number or a pointer: a loop's variable holds the value that ended the loop."""
    if slot in unset or slot not in storage:
        return value_of(slot)
    address, kind, _ = storage[slot]
    if address is None:
        return value_of(slot)
    try:
        return shown(gdb.Value(address).cast(kind.pointer()).dereference())
    except (gdb.error, gdb.MemoryError):
        return value_of(slot)


def last_change(slot, stack):
    """Says the change that the step just done made to a number or a pointer whose block it
    also ended, as a loop's last `++i` or `p = p->next` before its condition fails: read from
    where it lived."""
    address, kind = storage.get(slot, (None, None, None))[:2]
    if address is None or slot in unset or slot in iterator_at or (
            kind.strip_typedefs().code not in (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_FLT,
                                               gdb.TYPE_CODE_BOOL, gdb.TYPE_CODE_CHAR,
                                               gdb.TYPE_CODE_ENUM, gdb.TYPE_CODE_PTR)):
        return
    before, now = values.get(slot), final_value(slot)
    if before is None or now == before:
        return
    if kind.strip_typedefs().code != gdb.TYPE_CODE_PTR:
        said("%s: %s -> %s" % (slot[1], before, now))
        return
    try:
        pointer = gdb.Value(address).cast(kind.pointer()).dereference()
    except (gdb.error, gdb.MemoryError):
        return
    words = referred(slot[1], pointer, now, stack) or ""
    said(words.replace(slot[1] + " points to", slot[1] + " now points to", 1)
         .replace(slot[1] + " = nullptr, pointing to nothing", slot[1] + " is now nullptr", 1))


leaving = {}  # by variable of a call at its closing brace: left_by_call() there
temporaries = {}  # by parameter: the temporary that its caller's line made for it to refer to
statement_ends = {}  # by call: what its line made for the calls it made, gone at its end
callers_objects = set()  # the parameters that are objects of their caller's, made for the call
copies_at = {}  # by address: the parameter that an object there was, whose caller ends it


def left_by_call(slot, stack):
    """A variable or parameter of a call that has returned, as its last step saw it: its value,
    or what a reference referred to, a pointer pointed to or a smart pointer owned, named where
    `stack`, the caller's, still has it; never read from the call's memory, which is gone."""
    if stack is None and slot in leaving:
        return leaving.pop(slot)
    if slot in owners:
        verb, what = owners[slot][3:5]
        return "which %s %s" % ("owned" if verb == "owns" else "shared", what)
    if slot in iterator_at:
        return "an iterator"
    text = value_of(slot)
    target = bound.get(slot) if slot in bound else None
    kind = storage[slot][1] if slot in storage else None
    pointer = kind is not None and kind.strip_typedefs().code == gdb.TYPE_CODE_PTR
    if pointer and kind.strip_typedefs().target().strip_typedefs().sizeof == 1 and ' "' in text:
        return text[text.index(' "') + 1:]  # a C string, by its text
    if target is None and pointer and text != "nullptr":
        try:
            target = int(text.split()[0], 16)
        except (ValueError, IndexError):
            return "a pointer"
    if target is None:
        return text
    found = named(target, stack, past=slot not in bound) if stack else None
    if slot in bound and target in extended_at:
        return "a reference to %s, which goes with it" % extended_at[target].split(" that ")[0]
    if slot in bound:
        return ("a reference to %s" % found[0] if found else "a reference to %s" % temporaries[
            slot].replace("the ", "a ", 1) if slot in temporaries else "a reference")
    if found:
        return "which pointed to %s" % found[0]
    if pointees.get(slot, (None, ""))[:2] == (target, None) or slot in dangling:
        return "which dangled"
    if slot in storage and storage[slot][1] is not None and heap_holds(target):
        pointee = typed(str(storage[slot][1].strip_typedefs().target().strip_typedefs(
            ).unqualified()))
        return "which pointed to %s %s on the heap" % (
            "an" if pointee[:1] in "aeiou" else "a", pointee)
    return "a pointer"


def blocks_ended(call, slots, stack, sal, ends, brace_ended):
    """Says of each variable of the call whose block has ended since the last stop, none of
    `slots` (those the stop sees), that it is gone, with the last value it had, what it
    pointed, referred to or owned; at its block's brace where that has no code of its own
    (into `ends` and `brace_ended`, by the brace's line). The names that went, each with its
    brace, and where each lived: address, size, name and what its brace says."""
    gone = []
    gone_places = []  # where the variables that are gone lived: address, size, name
    for slot in [s for s in values if s[0] == call and len(s) == 3 and s[2] != "hides"]:
        if slot in slots or slot in statics:
            continue
        stood = (iterator_gone(slot, slot[1], stack) or pointed_gone(slot, stack) or
                 owner_gone(slot))
        last_change(slot, stack)
        text = ("%s, which %s, is gone: its block has ended" % (slot[1], stood) if stood else
                "%s (%s) is gone: its block has ended" % (slot[1], final_value(slot)))
        referent = named(bound.get(slot), stack) if slot in bound and slot not in dangling else None
        if referent is not None:
            # A reference goes; what it referred to stays.
            text = "%s, which referred to %s%s, is gone: its block has ended" % (
                slot[1], referent[0], " (%s)" % referent[1] if referent[1] else "")
        end = storage.get(slot, (None, None, None))
        brace = block_end(end[2][0], end[2][1]) if len(end) > 2 and end[2] else None
        at_brace = brace is not None and not has_code(end[2][0], brace) and brace != sal.line
        if at_brace:
            ends.setdefault(brace, []).append(text)
            # The brace's step stands before the block ends: its state still has the variable.
            brace_ended.setdefault(brace, []).append((slot[1], final_value(slot), end[0]))
        else:
            said(text)
        gone.append((slot[1], brace))
        lived = located_by_call.get(call, {}).get(slot)
        if lived is not None:
            # What dangles for its end is said where its end is.
            gone_places.append((lived[1], lived[2].sizeof, slot[1],
                                ends[brace] if at_brace else None))
        unwatch(slot)
        element_texts.pop(slot, None)
        unset_elements.pop(slot, None)
        values.pop(slot)
        located_by_call.get(call, {}).pop(slot, None)
        unset.discard(slot)
    return gone, gone_places


brace_steps = {}  # by call: its step at its function's closing brace, while that is its last


def back_at_brace(caller, back_from):
    """A call returns into a caller whose last step was its function's closing brace, as a
    destructor that the brace runs does: the caller is back at its brace, a step of its own,
    written at once, since the caller may return before any stop of its own (main does). What
    was said before `back_from` is the returning call's. Whether the step was written."""
    call = key(caller)
    brace = brace_steps.get(call)
    if brace is None or cut or steps >= at_most:
        return False
    line, path, function = brace
    written = (os.stat(output).st_size if os.path.exists(output) else 0) + pending()
    later = unsaid[back_from:]
    del unsaid[back_from:]
    write_step(written, path, line, function)
    say("C")
    unsaid.extend(later)
    if STATE:
        state(Stack())
    last_place[0] = (call, line)
    return True
