// The report of the allocation probe, defined once for the probe that writes it and for the
// harness that reads it: the environment that asks for it, and one text line per event.
#pragma once

namespace probe {

// The descriptor to report on, as a decimal number; no report without it.
inline constexpr char const* fdVariable = "ALLOC_PROBE_FD";
// The allocation, counting from 1, that throws std::bad_alloc instead of allocating.
inline constexpr char const* failVariable = "ALLOC_PROBE_FAIL";

// One line for every allocation ('+') and release ('-') the program makes through the global
// operator new and delete: the kind, the size asked for, the number live afterwards, what the
// program had written to standard output by then (ftell, buffered or not, -1 where standard
// output cannot tell) and what had reached it (fstat's size, -1 likewise).
inline constexpr char const* eventFormat = "%c %zu %ld %ld %ld\n";
// The last line, at exit: allocations in all, the most live at once, the number live at exit.
inline constexpr char const* totalsFormat = "= %ld %ld %ld\n";

} // namespace probe
