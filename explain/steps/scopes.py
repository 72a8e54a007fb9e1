# Which variables a step sees: those whose declaration ran in its call, by the lines that have
# code; where each block ends, at the brace that closes it in the source; and what a line's
# source says: a call's arguments, a range-for's variable, an if's or a while's condition.


line_starts = {}  # by file and line: where its code first begins


def declared(symbol, block):
    """The line that declares a variable; where the compiler gives none, as Clang for a
    range-for's variables, the line where the variable's block begins."""
    return symbol.line or gdb.find_pc_line(block.start).line


BINDING = re.compile(r"\s*(?:const\s+)?auto\s*(?:const\s*)?(&{0,2})\s*\[[^\]]*\]\s*=\s*([^;]+);")


def bound_by_copy(frame, symbol, block):
    """What a structured binding by value copies ("pr"), where its declaration is one, whose
    names refer to the parts of a copy that the line makes; None for any other variable."""
    try:
        blank, written = line_of(file_of(symbol, frame), declared(symbol, block))
    except (gdb.error, AttributeError):
        return None
    found = BINDING.match(blank)
    if found is None or found.group(1):
        return None
    return " ".join(written[found.start(2):found.end(2)].split())


def made(frame, symbol, block):
    """Whether a variable of a line before the frame's line, or of its own line once a step has
    left that line, is made."""
    return (declared(symbol, block) < frame.find_sal().line or
            (key(frame), symbol.name, block.start) in values)


code_lines = {}  # by file: the lines that have code, in order
unfinished = [None]  # the call and line of a statement that the stop may have interrupted
visited = {}     # by call: the lines at which it stopped


def has_code(path, line):
    return (path, line) in line_starts


def next_code_line(path, line):
    """The first line after `line` of the file `path` that has code, or None."""
    lines = code_lines.get(path, [])
    found = bisect.bisect_right(lines, line)
    return lines[found] if found < len(lines) else None


def file_of(symbol, frame):
    symtab = symbol.symtab or frame.find_sal().symtab
    return real(symtab.fullname())


def declaration_ran(frame, symbol, block, line):
    """Whether the declaration of a variable of a line before `line` ran in this call: its own
    line was stopped at, or, where it has no code of its own, the next line that has code is
    this one or was stopped at. One after an early return never ran."""
    path = file_of(symbol, frame)
    seen = visited.get(key(frame), ())
    at = declared(symbol, block)
    if has_code(path, at):
        return at in seen
    after = next_code_line(path, at)
    return after is None or after == line or after in seen


def visible(frame, making=False):
    """The variables that a step of `frame` sees, innermost block first, each with its block:
    those declared after the step's line are not made yet, nor those whose declaration this
    call never ran, nor those of its own line until the step has left that line once (a
    range-for binds its variable after its other work on the line; a loop's increment on the
    line comes after the variable was made), unless `making` asks for those that the line is
    making too."""
    line = frame.find_sal().line
    seen = []
    block = frame.block()
    while block is not None and not block.is_global and not block.is_static:
        for symbol in block:
            if not (symbol.is_variable or symbol.is_argument) or symbol.name.startswith("__"):
                continue  # none of the program's, or one that the compiler made
            static = symbol.addr_class == gdb.SYMBOL_LOC_STATIC
            if symbol.is_variable and not static:
                at = declared(symbol, block)
                if at > line or (at == line and not making and not made(frame, symbol, block)):
                    continue
                if at < line and not declaration_ran(frame, symbol, block, line):
                    continue
                if unfinished[0] is not None and unfinished[0] == (key(frame), at):
                    continue  # its line has not ended: the object may be half made
            seen.append((symbol, block))
        if block.function is not None:
            break
        block = block.superblock
    return seen


sources = {}  # by file: its text with comments and literals blanked out, its line starts, and
#               its text as written


def blanked(text):
    """`text` with its comments and its string and character literals turned to blanks, line
    ends kept, so that only the program's own braces and parentheses are left."""
    result = list(text)
    i = 0
    while i < len(text):
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = len(text) if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = len(text) if end < 0 else end + 2
        elif text[i] in "\"'":
            end = i + 1
            while end < len(text) and text[end] != text[i] and text[end] != "\n":
                end += 2 if text[end] == "\\" else 1
            end = min(end + 1, len(text))
        else:
            i += 1
            continue
        for k in range(i, end):
            if result[k] != "\n":
                result[k] = " "
        i = end
    return "".join(result)


def source_of(path):
    if path not in sources:
        try:
            with open(path, encoding="utf-8", errors="replace") as file:
                written = file.read()
        except OSError:
            written = ""
        text = blanked(written)
        starts = [0] + [at + 1 for at, c in enumerate(text) if c == "\n"]
        sources[path] = (text, starts, written)
    return sources[path]


def line_of(path, line):
    """Line `line` of the file `path`, blanked as source_of has it and as written."""
    text, starts, written = source_of(path)
    if not 0 < line <= len(starts):
        return "", ""
    end = starts[line] if line < len(starts) else len(text)
    return text[starts[line - 1]:end], written[starts[line - 1]:end]


def arguments_in(path, line, function, member=False):
    """The texts of the arguments of the call of `function` on line `line` of `path`, where the
    line calls it once, on the line itself (as a member of an object, with `member`); None
    where it cannot be told."""
    blank, written = line_of(path, line)
    parts = function.split("(")[0].split("::")
    name = re.escape(parts[-1].split("<")[0])
    calls = list(re.finditer((r"(?<![\w])" if member else r"(?<![\w.])") + name +
                             r"\s*(<[^()]*>)?\s*\(", blank))
    constructor = len(parts) > 1 and parts[-1].split("<")[0] == parts[-2].split("<")[0]
    declaration = constructor and not calls
    if declaration:
        # A constructor is called by a declaration of its type's object: `Point p(1, 2);`, or
        # `Point p{1, 2};`, one object on the line.
        calls = list(re.finditer(r"(?<![\w.:])" + name + r"\s*(<[^()]*>)?\s+[A-Za-z_]\w*\s*[({]",
                                 blank))
    if len(calls) != 1:
        return None
    opening = calls[0].end() - 1
    pair = {"(": ")", "{": "}"}[blank[opening]]
    closing = matching(blank, opening, blank[opening], pair)
    if closing is None or (declaration and blank[closing + 1:].strip() not in ("", ";")):
        return None
    found, depth, start = [], 0, opening + 1
    for at in range(opening + 1, closing):
        depth += {"(": 1, "[": 1, "{": 1, ")": -1, "]": -1, "}": -1}.get(blank[at], 0)
        if blank[at] == "," and depth == 0:
            found.append(written[start:at].strip())
            start = at + 1
    last = written[start:closing].strip()
    if last or found:
        found.append(last)
    return found


RANGE_FOR = re.compile(r"\s*for\s*\((?P<declared>[^:;]*[^:]):(?!:)")


def matching(text, at, opening, closing):
    """Where the `closing` that matches the `opening` at `at` stands, or None."""
    depth = 0
    for i in range(at, len(text)):
        if text[i] == opening:
            depth += 1
        elif text[i] == closing:
            depth -= 1
            if depth == 0:
                return i
    return None


STATEMENT = re.compile(r"\s*(for|if|while|switch)\s*\(")
braces = {}  # by file and line of a declaration: the line where its block ends


def block_end(path, line):
    """The line of the `}` that ends the block of a variable declared at `line`, or of the `;`
    that ends the statement that declares it (a for whose body is one statement); None where it
    cannot be told."""
    if (path, line) in braces:
        return braces[(path, line)]
    text, starts, _ = source_of(path)
    end = None
    if 0 < line <= len(starts):
        begin = starts[line - 1]
        head = STATEMENT.match(text, begin)
        if head is not None:
            close = matching(text, head.end() - 1, "(", ")")
            rest = close + 1 if close is not None else len(text)
            while rest < len(text) and text[rest].isspace():
                rest += 1
            if rest < len(text) and text[rest] == "{":
                end = matching(text, rest, "{", "}")
            elif rest < len(text):
                end = text.find(";", rest)
                end = None if end < 0 else end
        else:
            depth = 0
            for i in range(begin - 1, -1, -1):
                if text[i] == "}":
                    depth += 1
                elif text[i] == "{":
                    if depth == 0:
                        end = matching(text, i, "{", "}")
                        break
                    depth -= 1
    found = None if end is None else bisect.bisect_right(starts, end)
    braces[(path, line)] = found
    return found


ABI_TAG = re.compile(r"\[abi:[^]]*\]")


globals_of = {}  # the variables at namespace scope of each file, by its block: found once


def file_globals(frame):
    """The variables at namespace scope of the program's own file, each with its name as the
    program writes it: "table", not the "table[abi:cxx11]" of a std::string's or a map's."""
    block = frame.block().static_block
    if block is None:
        return []
    if block.start not in globals_of:
        found = []
        for candidate in (block, block.global_block):
            for symbol in candidate if candidate is not None else []:
                if symbol.is_variable and own(symbol.symtab):
                    found.append((ABI_TAG.sub("", symbol.name), symbol))
        globals_of[block.start] = found
    return globals_of[block.start]


CONDITION = re.compile(r"\s*(?:\}\s*else\s+)?(?:if|while)\s*\(")
# What a condition may hold to be read without running anything of the program's: no call, no
# assignment, no increment, no stream's << or >>.
CALL_OR_CHANGE = re.compile(r"[A-Za-z_0-9\]]\s*\(|(?<![=!<>])=(?!=)|\+\+|--|<<|>>|->\*|\?")


def condition_of(path, line, returned=None):
    """What the condition of an if or a while on `line` is at this step, "n <= 1 is false",
    where it can be read without calling or changing anything; None otherwise. With
    `returned`, a function's name and the value that its call just returned, as C++ writes it,
    a condition that makes that one call is read with the call's value in its place."""
    blank, written = line_of(path, line)
    head = CONDITION.match(blank)
    if head is None:
        return None
    closing = matching(blank, head.end() - 1, "(", ")")
    if closing is None:
        return None
    inside, text = blank[head.end():closing], written[head.end():closing]
    evaluated = text
    if returned is not None:
        name = re.escape(returned[0].split("(")[0].split("::")[-1].split("<")[0])
        calls = list(re.finditer(r"(?<![\w.>:])" + name + r"\s*(<[^()]*>)?\s*\(", inside))
        end = matching(inside, calls[0].end() - 1, "(", ")") if len(calls) == 1 else None
        if end is None:
            return None
        inside = inside[:calls[0].start()] + inside[end + 1:]
        evaluated = "%s(%s)%s" % (text[:calls[0].start()], returned[1], text[end + 1:])
    text = " ".join(text.split())
    if not text or CALL_OR_CHANGE.search(inside):
        return None
    gdb.execute("set may-call-functions off")
    try:
        # gdb's expressions know no nullptr: a null pointer is 0 to them.
        value = gdb.parse_and_eval(re.sub(r"\bnullptr\b", "0", evaluated))
        if value.type.strip_typedefs().code not in (gdb.TYPE_CODE_BOOL, gdb.TYPE_CODE_INT):
            return None
        return "%s is %s" % (text, "true" if bool(value) else "false")
    except (gdb.error, gdb.MemoryError, RuntimeError):
        return None
    finally:
        gdb.execute("set may-call-functions on")
