#!/usr/bin/env bash
# Measures what explain costs as a run grows, beside valgrind's memcheck on the same program:
# four small programs of a learner's kind, that write a line, allocate and release a block,
# insert into a std::map, or read a line N times, for N from 10 to 1,000,000; and the four
# programs of this project. Each figure is one run's, explain's from its kept build (it built
# the file once, before), paired with valgrind's of a plain build of the same source. It prints
# two Markdown tables: wall time and peak memory (of explain or the program, whichever is
# larger, as the kernel counts it for the run's tree), each with its ratio to valgrind's.
#
# Usage: bench/scale.sh   (BENCH_UP_TO=N stops at N, 1000000 by default; BENCH_RUNS=N sets the
#                          runs of each of the four programs, 10 by default)
set -euo pipefail

if (($# != 0)); then
  echo "usage: bench/scale.sh   (BENCH_UP_TO=N, BENCH_RUNS=N)" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
# shellcheck source=bench/common.sh
source bench/common.sh
up_to=${BENCH_UP_TO:-1000000}
runs=${BENCH_RUNS:-10}
positive BENCH_UP_TO "$up_to"
positive BENCH_RUNS "$runs"
needs cmake ninja:ninja-build valgrind /usr/bin/time:time hyperfine

quietly cmake --preset default
# The programs as the build lists them, one a line of programs.tsv, which configuring writes.
mapfile -t programs < <(cut -f1 build/default/programs.tsv)
quietly cmake --build --preset default --target explain "${programs[@]}"
explain=$root/build/default/bin/explain
export XDG_CACHE_HOME=$work/cache

# The learner's programs, each taking N from its arguments.
cat >"$work/writes.cpp" <<'EOF'
#include <cstdlib>
#include <iostream>
int main(int argc, char* argv[])
{
    long const n = std::atol(argv[1]);
    for (long i = 0; i < n; ++i) {
        std::cout << i << std::endl;
    }
}
EOF
cat >"$work/allocates.cpp" <<'EOF'
#include <cstdlib>
int main(int argc, char* argv[])
{
    long const n = std::atol(argv[1]);
    for (long i = 0; i < n; ++i) {
        int* const block = new int(0);
        delete block;
    }
}
EOF
cat >"$work/inserts.cpp" <<'EOF'
#include <cstdlib>
#include <map>
int main(int argc, char* argv[])
{
    long const n = std::atol(argv[1]);
    std::map<long, long> table;
    for (long i = 0; i < n; ++i) {
        table[i] = i;
    }
}
EOF
cat >"$work/reads.cpp" <<'EOF'
#include <iostream>
#include <string>
int main()
{
    std::string line;
    long lines = 0;
    while (std::getline(std::cin, line)) {
        ++lines;
    }
    std::cout << lines << " lines" << std::endl;
}
EOF

# "SECONDS KILOBYTES" of one run of a command, its standard input as given: its wall time to
# the microsecond, and the peak memory that GNU time reads from the kernel.
measure() {
  local input=$1
  shift
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$work/time" "$@" <"$input" >/dev/null 2>"$log" || {
    cat "$log" >&2
    echo "bench: '$*' failed" >&2
    exit 1
  }
  end=$(date +%s%N)
  echo "$(((end - start) / 1000)) $(cat "$work/time")"
}

rows=$work/rows
: >"$rows"
for program in writes allocates inserts reads; do
  quietly g++ -std=c++17 -O2 -g "$work/$program.cpp" -o "$work/$program"
  quietly "$explain" "$work/$program.cpp" -- 1 </dev/null # built once, and kept
  for ((n = 10; n <= up_to; n *= 10)); do
    input=/dev/null
    arguments=("$n")
    if [[ $program == reads ]]; then
      input=$work/lines
      seq "$n" >"$input"
      arguments=()
    fi
    # explain's time limit leaves room for the largest runs.
    read -r explain_time explain_memory < <(measure "$input" "$explain" --timeout 600 \
      "$work/$program.cpp" -- "${arguments[@]}")
    read -r valgrind_time valgrind_memory < <(measure "$input" valgrind -q "$work/$program" \
      "${arguments[@]}")
    echo "$program $n $explain_time $explain_memory $valgrind_time $valgrind_memory" >>"$rows"
  done
done
awk '
  BEGIN {
    print "| program | N | explain | peak memory | valgrind | peak memory | time vs valgrind |"
    print "| --- | ---: | ---: | ---: | ---: | ---: | ---: |"
  }
  {
    printf "| `%s` | %d | %.3f s | %.0f MB | %.3f s | %.0f MB | %.2fx |\n", $1, $2, $3 / 1e6,
           $4 / 1024, $5 / 1e6, $6 / 1024, $3 / $5
  }' "$rows"

# The project's four programs, each run as often under explain and under valgrind, paired.
echo
arguments=()
while IFS=$'\t' read -r name path input; do
  redirect=${input:+ < $(printf '%q' "$input")}
  arguments+=(--command-name "explain $name" "$(printf '%q' "$explain") $name$redirect"
    --command-name "valgrind $name" "valgrind -q $(printf '%q' "$path")$redirect")
done <build/default/programs.tsv
quietly hyperfine --style none --warmup 2 --runs "$runs" --export-csv "$work/four.csv" \
  "${arguments[@]}"
tail -n +2 "$work/four.csv" | awk -F, '
  BEGIN {
    print "| program | explain | valgrind | explain vs valgrind |"
    print "| --- | ---: | ---: | ---: |"
  }
  NR % 2 == 1 { split($1, name, " "); mine = $2; next }
  { printf "| `%s` | %.1f ms | %.1f ms | %.2fx |\n", name[2], mine * 1000, $2 * 1000, mine / $2 }'

# explain --steps, which runs the program once more under gdb and stops at each of its lines,
# beside valgrind on the same program, paired: keyorder, whose steps print its two tables.
echo
if command -v gdb >/dev/null; then
  keyorder=$(awk -F'\t' '$1 == "keyorder" { print $2 }' build/default/programs.tsv)
  quietly hyperfine --style none --warmup 2 --runs "$runs" --export-csv "$work/steps.csv" \
    --command-name "explain --steps keyorder" "$(printf '%q' "$explain") --steps keyorder" \
    --command-name "valgrind keyorder" "valgrind -q $(printf '%q' "$keyorder")"
  tail -n +2 "$work/steps.csv" | awk -F, '
    BEGIN {
      print "| explain --steps keyorder | valgrind keyorder | explain --steps vs valgrind |"
      print "| ---: | ---: | ---: |"
    }
    NR == 1 { mine = $2; next }
    { printf "| %.1f ms | %.1f ms | %.2fx |\n", mine * 1000, $2 * 1000, mine / $2 }'
else
  echo "(explain --steps is not measured: gdb is not installed, Debian package gdb)"
fi
