"""Compares one program's runs that bench/sweep/run.sh made, and prints one line: the same, or
what differs. Its folder holds a plain run (plain/), a second plain one (again/), one under
strace (traced/ and trace), and explain's text (text/) and JSON (json/) runs, each with the
program's output, error, status and SWEEP_SEEN file.

Usage: compare.py NAME FOLDER STDIN [FILE...]"""

import json
import os
import re
import sys

name, work, stdin_mode = sys.argv[1], sys.argv[2], sys.argv[3]
files = sys.argv[4:]
sweep = os.path.dirname(os.path.abspath(__file__)) + "/"


def read(run, what):
    try:
        with open(os.path.join(work, run, what), "rb") as handle:
            return handle.read()
    except FileNotFoundError:
        return None


def status(run):
    return int(read(run, "status").decode().strip())


def first_difference(a, b):
    for index, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return index
    return min(len(a), len(b))


def seen_lines(run):
    return (read(run, "seen") or b"").decode(errors="replace").splitlines()


def claimed_runs(text):
    found = re.search(r"it ran (\d+) times", text)
    return int(found.group(1)) if found else 1


def explain_lines(err):
    """The program's standard error, without explain's own lines and its compiler's."""
    kept = []
    for line in (err or b"").decode(errors="replace").splitlines():
        if line.startswith("explain") or line.startswith(sweep) or re.match(r"^ *\d* \|", line):
            continue
        kept.append(line)
    return kept


def trace_text():
    return (read("", "trace") or b"").decode(errors="replace")


def traced_calls():
    """Each call of the trace that did not fail, as its name and its arguments' text, with a
    call that strace split in two (another process's call between) joined again."""
    pending = {}
    for line in trace_text().splitlines():
        found = re.match(r"^(\d+) +(.*)$", line)
        if not found:
            continue
        pid, rest = found.groups()
        if rest.endswith("<unfinished ...>"):
            pending[pid] = rest[: -len("<unfinished ...>")]
            continue
        resumed = re.match(r"^<\.\.\. \w+ resumed>(.*)$", rest)
        if resumed:
            rest = pending.pop(pid, "") + resumed.group(1)
        call = re.match(r"^(\w+)\((.*)\) += (-?\d+)", rest)
        if call and int(call.group(3)) >= 0:
            yield pid, call.group(1), call.group(2), int(call.group(3))


differs = []
varies = []
plain_out = read("plain", "out")
plain_status = status("plain")
plain_seen = seen_lines("plain")

if plain_out != read("again", "out"):
    varies.append("output")
if plain_seen != seen_lines("again"):
    varies.append("what it sees")
if plain_status != status("again"):
    varies.append("status")
if plain_status == 124:
    differs.append("the plain run did not end within 20 s (sweep's own)")

for run in ("text", "json"):
    if status(run) == 124:
        differs.append(f"explain{' --json' if run == 'json' else ''} hung (stopped at 90 s)")

rows = []
marked = []  # the write marks, up to the first fold that stands for writes
folded = False
end = None
heading = None
for line in (read("json", "out") or b"").splitlines():
    try:
        fact = json.loads(line)
    except json.JSONDecodeError:
        differs.append(f"explain --json wrote a line that is not JSON: {line[:60]!r}")
        break
    if fact.get("explain") == "run":
        heading = fact
    elif fact.get("type") == "row":
        rows.append(bytes.fromhex(fact["bytes"]) if "bytes" in fact else fact["text"].encode())
    elif fact.get("type") == "end":
        end = fact
    elif fact.get("type") == "mark" and fact["event"] == "write" and not folded:
        marked.append(fact)
    elif fact.get("type") == "fold" and fact["writes"] > 0:
        folded = True

if heading is None or end is None:
    error = (read("json", "err") or b"").decode(errors="replace").splitlines()
    differs.append(
        f"explain --json made no run (status {status('json')}: {error[0] if error else ''})"
    )
else:
    shown = b"".join(rows)
    totals = end["totals"]
    if "output" not in varies:
        if end.get("cut"):
            if not plain_out.startswith(shown) or totals["bytes"] != len(plain_out):
                differs.append(
                    f"output cut at {len(shown)} of {totals['bytes']} bytes, plain run "
                    f"{len(plain_out)}, first differing byte {first_difference(shown, plain_out)}"
                )
        elif shown != plain_out:
            at = first_difference(shown, plain_out)
            differs.append(
                f"output: {len(shown)} bytes against the plain run's {len(plain_out)}, "
                f"from byte {at}: {shown[at:at + 24]!r} against {plain_out[at:at + 24]!r}"
            )
        if totals["bytes"] != len(plain_out):
            differs.append(f"totals say {totals['bytes']} bytes, the plain run wrote {len(plain_out)}")

    if "status" not in varies:
        signal = plain_status - 128 if plain_status > 128 else 0
        if signal:
            said = f"signal {end['signal']}" if end["signal"] else f"exit {end['exitCode']}"
            if end["signal"] != signal:
                differs.append(f"ended by signal {signal}, explain says {said}")
        elif end["exitCode"] != plain_status or end["signal"] != 0:
            differs.append(
                f"exit {plain_status}, explain says exit {end['exitCode']} signal {end['signal']}"
            )
        if end["timedOut"] and plain_status != 124:
            differs.append("explain says the run did not end in time")
        for run in ("text", "json"):
            if status(run) != plain_status and status(run) != 124:
                differs.append(
                    f"explain{' --json' if run == 'json' else ''} exits {status(run)}, "
                    f"the program {plain_status}"
                )

    # Each run of the program writes "start" to its file as it begins; so does each image that
    # it execs of itself, in a plain run as well.
    starts = max(plain_seen.count("start"), 1)
    for run, said in (
        ("json", heading["leftOut"] + " ".join(heading["notes"])),
        ("text", (read("text", "out") or b"").decode(errors="replace")),
    ):
        lines = seen_lines(run)
        made = lines.count("start") / starts
        claim = claimed_runs(said)
        if made != claim:
            differs.append(
                f"{run}: the program ran {made:g} times, explain says {claim}"
                if claim > 1 else f"{run}: the program ran {made:g} times, explain says nothing of it"
            )
        if run == "json" and "what it sees" not in varies:
            whole = made if made == int(made) and made >= 1 else 1
            if lines != plain_seen * int(whole):
                extra = [line for line in lines if line not in plain_seen]
                missing = [line for line in plain_seen if line not in lines]
                what = "; ".join(
                    part
                    for part in (
                        f"only under explain: {' | '.join(extra[:3])}" if extra else "",
                        f"only in the plain run: {' | '.join(missing[:3])}" if missing else "",
                    )
                    if part
                )
                differs.append(f"it sees otherwise: {what or 'its lines come in another order'}")

    if stdin_mode == "file" and read("plain", "rest") != read("json", "rest"):
        differs.append(
            f"it leaves {len(read('json', 'rest') or b'')} bytes of its input to the next command, "
            f"the plain run {len(read('plain', 'rest') or b'')}"
        )
    for file in files:
        plain = read("plain", file)
        under = read("json", file)
        if plain != under:
            differs.append(
                f"file {file}: {len(plain or b'')} bytes in the plain run, "
                f"{len(under or b'') if under is not None else 'none'} under explain"
            )

    plain_err = explain_lines(read("plain", "err"))
    explained_err = explain_lines(read("json", "err"))
    if plain_err != explained_err and plain_err * 2 != explained_err:
        at = first_difference(plain_err, explained_err)
        differs.append(
            "standard error: "
            f"{(plain_err[at:at + 1] or ['(nothing)'])[0]!r} against "
            f"{(explained_err[at:at + 1] or ['(nothing)'])[0]!r} under explain"
        )

    # The plain run's writes of standard output and reads of standard input, by strace, each
    # known by the path that strace -y gives its descriptor, whichever descriptor it is: a call
    # that moves bytes out of that path is a read, into the output's a write, if it did not fail.
    output = "<" + os.path.realpath(os.path.join(work, "traced", "out")) + ">"
    if stdin_mode == "file":
        source = "<" + os.path.realpath(os.path.join(work, "input")) + ">"
    elif stdin_mode == "null":
        source = "</dev/null>"
    elif stdin_mode == "pipe":
        first = re.search(r"^\d+ +read\(0(<pipe:[^>]*>)", trace_text(), re.M)
        source = first.group(1) if first else None
    else:
        source = None
    # explain counts the reads of the program and of the children it forks, not those of
    # another program that it starts, whose writes alone it marks.
    writes = reads = 0
    sizes = []
    others = set()
    for pid, call, arguments, result in traced_calls():
        parts = [part.strip() for part in arguments.split(",")]
        if call == "execve":
            if not parts[0].endswith(('/plain.bin"', '"/proc/self/exe"')):
                others.add(pid)
            continue
        wrote = (call in ("write", "writev", "pwrite64", "pwritev") and parts[0].endswith(output)) or (
            result > 0
            and (
                (call == "sendfile" and parts[0].endswith(output))
                or (call in ("copy_file_range", "splice") and len(parts) > 2 and parts[2].endswith(output))
            )
        )
        if wrote:
            writes += 1
            sizes.append(result)
        if source is None or pid in others:
            continue
        if call in ("read", "readv", "pread64", "preadv", "copy_file_range", "splice"):
            reads += parts[0].endswith(source)
        if call == "sendfile":
            reads += len(parts) > 1 and parts[1].endswith(source)
    # The traced run is a run of its own: its counts stand only where it wrote what explain's did.
    traced = read("traced", "out")
    if traced == shown or (end.get("cut") and traced == plain_out):
        if totals["writes"] != writes:
            differs.append(f"explain counts {totals['writes']} writes, strace {writes}")
        if totals["reads"] != reads:
            differs.append(f"explain counts {totals['reads']} reads, strace {reads}")
        # Each write mark, in turn, against strace's writes: its size, and its byte, where the
        # output had come to once it was written.
        reached = 0
        for index, mark in enumerate(marked):
            if index >= len(sizes):
                break
            reached += sizes[index]
            if mark["size"] != sizes[index] or mark["at"] != reached:
                differs.append(
                    f"write {index + 1}: explain says {mark['size']} bytes at byte {mark['at']}, "
                    f"strace {sizes[index]} bytes, to byte {reached}"
                )
                break

if differs:
    line = f"{name}: differs: " + "; ".join(differs)
elif varies:
    line = f"{name}: varies: its plain runs differ in {', '.join(varies)}, not compared"
else:
    line = f"{name}: same"
if differs and varies:
    line += f" (its plain runs differ in {', '.join(varies)}, not compared)"
print(line)
