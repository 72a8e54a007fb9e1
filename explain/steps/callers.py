# The callers' own variables that a step changes through a reference or a pointer, each said
# once, with the references that see it, whichever frames they are in.


def references_to(address, size):
    """The live references bound to the object at `address` of `size` bytes."""
    return [slot for slot, target in bound.items()
            if target is not None and address <= target < address + size and slot not in dangling]


def callers_changed(reached, through):
    """Says what the step changed of its callers' variables: those where what its references
    and pointers reach (`reached`) lives, read where they live. A change seen through the
    step's references (`through`: name, target, before, now) is said once, as the caller's
    variable's, with how many references see it; the rest as the reference's own."""
    left = list(through)
    for caller_call in calls_before[1:] if reached or moved_from else []:
        for slot, (name, address, kind) in located_by_call.get(caller_call, {}).items():
            if not any(address <= target < address + kind.sizeof for target in reached) and (
                    plain(kind)) and (caller_call, name) not in moved_from:
                continue
            try:
                text = shown(at_address(address, kind))
            except (gdb.error, gdb.MemoryError):
                continue
            before = values.get(slot)
            values[slot] = text
            if before is None or before == text:
                continue
            seeing = references_to(address, kind.sizeof)
            left = [one for one in left
                    if one[1] is None or not address <= one[1] < address + kind.sizeof]
            # The references see the new value too: none of them changes when its frame is
            # the step's again.
            names = sorted(set(seen[1] for seen in seeing))
            for seen in seeing:
                if seen in values:
                    values[seen] = text
            by = ""
            if len(seeing) == 1:
                by = ", seen through %s" % names[0]
            elif seeing:
                by = ", seen through %d references" % len(seeing)
            if slot in unset:
                unset.discard(slot)
                said("%s's %s now holds %s%s" % (caller_call[0], name, text, by))
            else:
                said("%s's %s: %s -> %s%s" % (caller_call[0], name, before, text, by))
    for name, _, before, now in left:
        said("%s: %s -> %s" % (name, before, now))
