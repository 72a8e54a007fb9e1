# The callers' own variables that a step changes through a reference or a pointer, each said
# once, with the references that see it, whichever frames they are in.


changed_here = []  # this stop's changes of the step's own variables: address, size, index, text


def said_of(address, size, text):
    """Says `text`, a change of the object at `address` of `size` bytes, which the step's
    references may see too."""
    said(text)
    if address is not None:
        changed_here.append((address, size, len(unsaid) - 1, text))


def seen_by(seeing):
    """The end of a change's line that names the references that see the object."""
    if len(seeing) == 1:
        return ", seen through %s" % seeing[0][1]
    return ", seen through %d references" % len(seeing) if seeing else ""


def references_to(address, size):
    """The live references bound to the object at `address` of `size` bytes."""
    return [slot for slot, target in bound.items()
            if target is not None and address <= target < address + size and slot not in dangling]


def callers_changed(reached, through, stack):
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
                value = at_address(address, kind)
                text = shown(value)
            except (gdb.error, gdb.MemoryError):
                continue
            before = values.get(slot)
            if before is not None and before != text and destroyed(value):
                continue  # its destructor has run: what its memory holds is no value of its
            values[slot] = text
            # A smart pointer, by what it owns, as in its own frame.
            if owning(slot, "%s's %s" % (caller_call[0], name), value, False, stack):
                continue
            if before is None or before == text:
                continue
            # An array or a vector, element by element, as in its own frame.
            listed_kind = kind.strip_typedefs()
            by_element = (listed_kind.code == gdb.TYPE_CODE_ARRAY or
                          VECTOR.match(listed_kind.name or "") is not None)
            if by_element and slot not in unset and array_changed(
                    slot, "%s's %s" % (caller_call[0], name), value):
                continue
            seeing = references_to(address, kind.sizeof)
            left = [one for one in left
                    if one[1] is None or not address <= one[1] < address + kind.sizeof]
            # The references see the new value too: none of them changes when its frame is
            # the step's again.
            for seen in seeing:
                if seen in values:
                    values[seen] = text
            by = seen_by(seeing)
            if slot in unset:
                unset.discard(slot)
                said("%s's %s now holds %s%s" % (caller_call[0], name, text, by))
            else:
                said("%s's %s: %s -> %s%s" % (caller_call[0], name, before, text, by))
    for name, target, before, now in left:
        # An object of the step's own frame, whose change is said already: once, with the
        # references that see it.
        owner = [one for one in changed_here
                 if target is not None and one[0] <= target < one[0] + one[1]]
        if owner and owner[0][2] < len(unsaid) and unsaid[owner[0][2]] == owner[0][3]:
            address, size, index, text = owner[0]
            unsaid[index] = text + seen_by(references_to(address, size))
            continue
        said("%s: %s -> %s" % (name, before, now))
