# One step of the run: what the stop finds made, changed, ended or hidden since the last,
# written as the step before it did, with the steps of its own that a brace, a declaration
# without code, and a return into a line that goes on, stand for.


values = {}         # each variable's last value, by its call, name and block
calls_seen = set()  # the calls seen so far, by key
functions_entered = set()
functions_called = set()  # the functions that a step has stood in
global_values = {}
steps = 0
cut = False  # whether the steps were cut at the most that explain shows


# Where in C stdio's FILE the buffered bytes begin and end, as the C library that explain was
# built with lays it out; without them, a call of __fpending in the process, which takes longer.
PENDING = [int(offset) for offset in os.environ.get("EXPLAIN_STEPS_PENDING", "").split()]


stdout_at = []  # where the program's `stdout` lives, found once: it does not move


def pointer_at(address):
    """The pointer stored at `address` in the process, read from its memory as it lies there."""
    size = gdb.lookup_type("char").pointer().sizeof
    return int.from_bytes(bytes(gdb.selected_inferior().read_memory(address, size)),
                          sys.byteorder)


def pending():
    """The bytes that C stdio holds for standard output, not yet written."""
    try:
        if len(PENDING) != 2:
            return int(gdb.parse_and_eval(
                "((unsigned long (*)(void *))__fpending)((void *)stdout)"))
        if not stdout_at:
            stdout_at.append(int(gdb.parse_and_eval("(unsigned long)&stdout")))
        stream = pointer_at(stdout_at[0])
        base, end = (pointer_at(stream + offset) for offset in PENDING)
        return max(end - base, 0)
    except (gdb.error, gdb.MemoryError):
        return 0


last_place = [None]  # the call and the line of the last step
ended_at = [None]    # a step at its function's closing brace: its call, line and the step before
dangling = set()     # the references said to dangle
unset = set()        # the variables declared without a value that nothing has set since
made_before = set()  # the variables made before in their call: a loop's pass makes them anew
storage = {}         # by variable: where it lives and its type, to read it once it is gone
bound = {}           # by reference: what it refers to
INDETERMINATE = "indeterminate"
SCALARS = (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_FLT, gdb.TYPE_CODE_BOOL, gdb.TYPE_CODE_CHAR,
           gdb.TYPE_CODE_ENUM, gdb.TYPE_CODE_PTR)


def value_of(slot):
    """A variable's value as last seen, "indeterminate" for one that nothing has set."""
    return INDETERMINATE if slot in unset else values.get(slot)


statics = set()  # the slots of static variables, which outlive their calls
locals_made = set()  # the slots of the local variables of each call, which go with it
returned_to = [None]  # the call and line that the last return went back to, and what was said


def write_step(at, path, line, function):
    global steps
    out.write("S\t%d\t%d\t%s\t%d\t%s\n" % (at, events[0], field(path), line,
                                            field(typed(function))))
    if getattr(function, "depth", 0):
        out.write("D\t%d%s\n" % (function.depth, "".join(
            "\t%s\t%s" % (field(name), field(value)) for name, value in function.parameters)))
    out.flush()  # a run cut by its time limit keeps the steps that it wrote
    steps += 1


def step(last=False):
    """Writes the step where the program stands, and what it made, changed or hides: none at a
    function's very first instruction, before it has its parameters, nor again within a line,
    only where a line begins once more (a loop's next pass). A stop within a line writes no
    step, but what it finds is said with the next one: what its line did. Where the step before
    it ended a block at a `}` that has no code, or passed a declaration that has none, each is
    a step of its own, with what it did. A `last` stop, after the steps that are shown, writes
    no step: what it finds is the last one's. Whether the stop begins a step ("new"), is within
    one ("within"), or is not one to read (None)."""
    global steps
    stops[0] += 1
    keys_of_stop.clear()
    changed_here.clear()
    moved_from.clear()
    unwatch_done()
    if not main_thread():
        return None
    cin_said()
    stack = Stack()
    if not stack:
        return None
    frame = stack[0]
    sal = frame.find_sal()
    # The start-up that makes the file's globals is a step only at a global's own line: the
    # compiler gives its entry and exit the file's last line.
    if startup(frame) and sal.line not in [symbol.line for _, symbol in file_globals(frame)]:
        return None
    function = frame.function()
    if function is not None and int(function.value().address) == frame.pc():
        entered(frame)
        return None
    call = key(frame)
    calls_seen.add(call)
    if call not in watched and returns_from(frame):
        watched.add(call)
        try:
            Returned(frame)
        except (gdb.error, ValueError):
            pass  # a frame with no caller to return to
    path = real(sal.symtab.fullname())
    place = (call, sal.line)
    begins = line_starts.get((path, sal.line)) == frame.pc()
    # Back at a closing brace after the destructor that it ran: the code that goes on to the
    # return is the brace's, whichever line the compiler gave it.
    brace = brace_steps.get(call)
    after_destructor = brace is not None and last_place[0] == (call, brace[0])
    if after_destructor:
        place, begins = last_place[0], False
    # A step at a function's closing brace whose call goes on at another of its lines was no
    # end: the compiler put a temporary's cleanup there. That step is none ("X"), and the line
    # before it goes on.
    ending = ended_at[0]
    ended_at[0] = None
    if ending is not None and ending[0] == call and sal.line != ending[1] and not last:
        out.write("X\n")
        steps -= 1
        last_place[0] = ending[2]
        begins = begins and place != ending[2]
    within = place == last_place[0] and not begins
    new = not within and not last
    written = 0
    previous = last_place[0]  # the call and line of the step that the stop finds done
    unfinished[0] = None
    if new:
        if (previous is None or previous[0] == call) and returns_from(frame):
            ended_at[0] = (call, sal.line, previous)
            # The line before may still be making its variable: none of its is read here.
            unfinished[0] = previous
        last_place[0] = place
        written = os.stat(output).st_size if os.path.exists(output) else 0
        written += pending()
    first_call = frame.name() not in functions_called
    functions_called.add(frame.name())
    before_calls = list(calls_before)
    live = set(calls_of(stack))
    returned = forget(live, stack, next((c for c in before_calls if c in live), None))
    ends = {}          # by the line of a `}` with no code: what ended there
    brace_ended = {}   # by the same line: each variable that ended there, its value and address
    declarations = {}  # by the line of a declaration with no code: what it made
    now_visible = visible(frame)
    slots = set((call, symbol.name, block.start) for symbol, block in now_visible)
    gone, gone_places = blocks_ended(call, slots, stack, sal, ends, brace_ended)
    made_between(call, frame, sal, ends)
    first_stop = call not in visited
    visited.setdefault(call, set()).add(sal.line)
    # Where a call returned to a line that went on after it, to this step's line or to another
    # call, what that line did after the return is a step of its own: back in the caller at
    # that line.
    back = None
    # A call that returned into this line's condition, whose value the condition then takes.
    into_condition = last_return[0] if new and returned_to[0] is not None and (
        returned_to[0][0] == call and returned_to[0][1] == sal.line) else None
    if new and returned_to[0] is not None:
        back_call, back_line, back_path, back_function, back_from, back_written, back_events = (
            returned_to[0])
        if back_call == call and back_line != sal.line:
            back = (back_line, back_path, None)
        elif first_stop and len(calls_before) > 1 and back_call == calls_before[1]:
            back = (back_line, back_path, back_function)
        returned_to[0] = None
    if new and back is None and call in statement_ends:
        # The statement that made them ended with no step of its own after its call.
        unsaid.extend(statement_ends.pop(call))
        copies_at.clear()
    # What the caller's line did after the return, and so is its step, came after the return:
    # what the call said and its variables gone with it, before.
    split = back_from if back is not None and back_from <= len(unsaid) else len(unsaid)
    unsaid[split:split] = returned
    split += len(returned)
    # A stop within a call's closing brace, after the first: the destructors of its locals have
    # run, and what their memory holds now is no value of theirs.
    destroying = within and (after_destructor or line_of(path, sal.line)[0].strip() == "}" and
                             returns_from(frame))
    reached = []  # where the step's references and pointers refer and point to
    through = []  # the step's references whose object changed: (name, target, before, now)
    seen = {}  # by name: the values that the step sees, innermost first
    for symbol, block in now_visible:
        try:
            value = frame.read_var(symbol, block)
        except (gdb.error, ValueError):
            continue
        text = shown(value)
        slot = (call, symbol.name, block.start)
        before = values.get(slot)
        if before is not None and before != text and destroyed(value):
            text = before  # its destructor has run: it keeps the value it had when it was alive
        values[slot] = text
        code = value.type.strip_typedefs().code
        if code not in REFERENCES and value.address is not None:
            located_by_call.setdefault(call, {})[slot] = (symbol.name, int(value.address),
                                                          value.type)
        if code in REFERENCES:
            reached.append(address_of(value))
        elif code == gdb.TYPE_CODE_PTR:
            try:
                reached.append(int(value))
            except gdb.error:
                pass
        if gone_places and before is not None:
            dangles_at_end(slot, symbol.name, value, code, gone_places)
        if (code in SCALARS or slot in iterator_at) and value.address is not None:
            storage[slot] = (int(value.address), value.type,
                             (file_of(symbol, frame), declared(symbol, block)))
        else:
            storage[slot] = (None, None, (file_of(symbol, frame), declared(symbol, block)))
        array = code == gdb.TYPE_CODE_ARRAY
        by_element = array or VECTOR.match(value.type.strip_typedefs().name or "") is not None
        if slot in unset and before != text and not (array and slot in element_texts):
            unset.discard(slot)
            before = INDETERMINATE
        seen.setdefault(symbol.name, []).append(value_of(slot))
        if len(seen[symbol.name]) > 1:
            continue  # an outer one, which the innermost hides
        if destroying and symbol.is_variable and before is not None and (
                symbol.addr_class != gdb.SYMBOL_LOC_STATIC):
            continue
        if symbol.addr_class == gdb.SYMBOL_LOC_STATIC:
            statics.add(slot)
            if before is None:
                said("static %s = %s%s" % (symbol.name, text, "" if first_call else
                                           ": kept from the last call, not initialised again"))
            elif before != text:
                said("static %s: %s -> %s" % (symbol.name, before, text))
            continue
        if symbol.is_variable or (symbol.is_argument and symbol.name != "this"):
            locals_made.add(slot)
        if owning(slot, symbol.name, value, before is None, stack):
            made_before.add(slot)
            continue
        if code in REFERENCES:
            target = address_of(value)
            rebound = before is not None and bound.get(slot) != target
            bound[slot] = target
            if rebound:
                dangling.discard(slot)
            # Once released, its memory may be given out again: it dangles until bound anew.
            if slot in dangling or (not rebound and released_holding(target)):
                if slot not in dangling:
                    dangling.add(slot)
                    said("%s refers to memory that was released, as a container's old elements "
                         "are when it moves them: it dangles, and reading it is undefined "
                         "behaviour" % symbol.name)
                continue
            if rebound:
                said(referred(symbol.name, value, text, stack).replace(
                    symbol.name + " refers to", symbol.name + " now refers to", 1))
                continue
        if before is None:
            at = declared(symbol, block)
            if symbol.is_variable and not has_code(file_of(symbol, frame), at):
                unset.add(slot)
                watch(slot, symbol.name, value)
                seen[symbol.name][0] = INDETERMINATE
                words = "%s is %s, not initialised: its value is indeterminate" % (
                    symbol.name, "made anew" if slot in made_before else "declared")
                if at < sal.line and file_of(symbol, frame) == path:
                    declarations.setdefault(at, []).append(words)
                else:
                    said(words)
            else:
                copy_of = None if symbol.is_argument else element_copied(frame, symbol, block,
                                                                         stack)
                copied = None if symbol.is_argument else bound_by_copy(frame, symbol, block)
                words = (argument(symbol, value, text, stack) if symbol.is_argument else
                         "%s = %s, a part of the copy of %s that this line made" % (
                             symbol.name, text, copied) if copied else
                         referred(symbol.name, value, text, stack))
                if symbol.is_argument and code == gdb.TYPE_CODE_STRUCT and (
                        value.address is not None and made_for_call(int(value.address), stack)):
                    callers_objects.add(slot)  # a copy that the caller made, and ends
                if symbol.is_argument and words and " refers to a temporary " in words:
                    temporaries[slot] = "the" + words.split(" refers to a", 1)[1].split(
                        " made for this call")[0]
                if words:
                    said(words)
                elif not iterator_said(slot, symbol.name, value, stack, True):
                    # Said with the step of another call, as a constructor's own step makes
                    # its caller's object: named as that call's.
                    made = symbol.name if previous is None or previous[0] == call or (
                        back is not None) else "%s's %s" % (frame.name(), symbol.name)
                    said("%s = %s, a copy of %s" % (made, text, copy_of) if copy_of else
                         "%s = %s, made%s" % (made, text, tainted()))
            made_before.add(slot)
            if by_element:
                element_texts[slot] = array_elements(value)
                if slot in unset and element_texts[slot] is not None:
                    unset_elements[slot] = set(range(len(element_texts[slot][1])))
        elif slot in iterator_at and iterator_said(slot, symbol.name, value, stack, False):
            pass  # said by where it stands
        elif by_element and before != text and array_changed(slot, symbol.name, value):
            pass  # said element by element
        elif before == INDETERMINATE:
            said(referred(symbol.name, value, text, stack) if code == gdb.TYPE_CODE_PTR else
                 "%s now holds %s%s" % (symbol.name, text, tainted()))
        elif before != text and code in REFERENCES:
            through.append((symbol.name, bound.get(slot), before, text))
        elif before != text and code == gdb.TYPE_CODE_PTR and symbol.name != "this":
            words = referred(symbol.name, value, text, stack) or ""
            said(words.replace(symbol.name + " points to", symbol.name + " now points to", 1)
                 .replace(symbol.name + " = nullptr", symbol.name + " is now nullptr", 1))
        elif before != text:
            # A range-for's variable by value, made again by the loop's line for its next pass.
            copy_of = (element_copied(frame, symbol, block, stack) if previous is not None and
                       previous == (call, declared(symbol, block)) else None)
            if copy_of:
                said("%s = %s, a copy of %s" % (symbol.name, text, copy_of))
            else:
                said_of(int(value.address) if value.address is not None else None,
                        value.type.sizeof, "%s: %s -> %s" % (symbol.name, before, text))
        if code == gdb.TYPE_CODE_PTR and slot not in unset:
            pointed(slot, symbol.name, value, stack)
    note_making(call, frame)
    callers_changed([target for target in reached if target], through, stack)
    for name, symbol in file_globals(frame):
        text = shown(symbol.value())
        before = global_values.get(name)
        global_values[name] = text
        if before is not None and before != text:
            said("the global %s: %s -> %s" % (name, before, text))
    # A name that a block's end gives back to an outer variable, or to the global one.
    globals_named = [global_name for global_name, _ in file_globals(frame)]
    for name, brace in gone:
        if name in seen:
            words = "%s now means %s's %s (%s) again" % (name, frame.name(), name, seen[name][0])
            others = ["%s's %s (%s)" % (frame.name(), name, text) for text in seen[name][1:]]
            others += ["the global %s (%s)" % (name, global_values[name])
                       for global_name in globals_named if global_name == name]
            if others:
                words += ", which hides " + " and ".join(others)
        elif name in globals_named:
            words = "%s now means the global %s (%s) again" % (name, name, global_values[name])
        else:
            continue
        if brace in ends:
            ends[brace].append(words)
        else:
            said(words)
    for name, found in seen.items():
        hides = ["%s's %s (%s)" % (frame.name(), name, text) for text in found[1:]]
        hides += ["the global %s (%s)" % (name, global_values[name])
                  for global_name in globals_named if global_name == name]
        slot = (call, name, "hides")
        if values.get(slot) == hides:
            continue
        if hides and name not in [gone_name for gone_name, _ in gone]:
            said("%s hides %s" % (name, " and ".join(hides)))
        values[slot] = hides
    if not new:
        # Within a line, or after the last step shown: what ended or was declared is said too.
        for texts in list(ends.values()) + list(declarations.values()):
            unsaid.extend(texts)
        return "within" if within else "new"
    # The steps that the stop found between the last one and its own: each `}` that ended a
    # block and each declaration that made a variable, in the order of their lines.
    function_name = call_name(frame, stack)
    between = [(line, path, function_name, texts) for line, texts in sorted(ends.items())]
    between += [(line, path, function_name, texts)
                for line, texts in sorted(declarations.items())]
    if back is not None:
        # The temporaries that the line made for the call end with its statement, after it.
        texts = unsaid[split:] + statement_ends.pop(call, [])
        copies_at.clear()
        # A line that did nothing to tell after the call, as a void call's, is no step again.
        if texts or written != back_written or events[0] != back_events:
            between.insert(0, (back[0], back[1], back[2] or function_name, texts))
        del unsaid[split:]
    for line, where, function, texts in between:
        write_step(written, where, line, function)
        say("C")
        unsaid.extend(texts)
        if STATE:
            state(stack, brace_ended.get(line, ()) if where == path else ())
    write_step(written, path, sal.line, function_name)
    if line_of(path, sal.line)[0].strip() == "}" and returns_from(frame):
        brace_steps[call] = (sal.line, path, function_name)
        # In the words of its caller's stack, while it is there: main's has none once main
        # has returned.
        leaving.update((slot, left_by_call(slot, stack)) for slot in values
                       if slot[0] == call and slot in locals_made and slot not in statics)
    else:
        brace_steps.pop(call, None)
    say("C")
    if STATE:
        state(stack)
    # What the step's line finds of its condition, said with what it does.
    condition = condition_of(path, sal.line)
    if condition is None and into_condition is not None and into_condition[1] is not None:
        condition = condition_of(path, sal.line, into_condition)
    if condition is not None:
        said(condition)
    return "new"
