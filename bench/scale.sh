#!/usr/bin/env bash
# Measures what explain costs as a run grows, beside valgrind's memcheck and heaptrack on the
# same program: five small programs of a learner's kind, that write a line, allocate and release
# a block, insert into a std::map, read a line, or allocate, release and write a line, N times,
# for N from 10 to 1,000,000; and the four programs of this project. explain runs from its kept
# build (it built each file once, before), memcheck and heaptrack on a plain build of the same
# source at -Og, as explain builds it (at -O2 the compiler drops a new that a delete follows, and
# with it what there is to measure). For each N the three run in turn, round after round, so that the machine's load falls
# alike on each. It prints a Markdown table of each one's median wall time with its spread
# (fastest to slowest) and its median peak memory (of the largest process of the run's tree, as
# the kernel counts it), then the four programs' table and the steps'.
#
# Usage: bench/scale.sh   (BENCH_UP_TO=N stops at N, 1000000 by default; BENCH_FROM=N starts
#                          there, 10 by default; BENCH_ROUNDS=N sets the rounds at each N, 5 by
#                          default; BENCH_RUNS=N the runs of each of the four programs, 10 by
#                          default; BENCH_LEARNERS="allocates writes" measures only those of the
#                          five; BENCH_BEFORE=PATH sets another build's explain beside this one's,
#                          in the same rounds, as "before")
set -euo pipefail

if (($# != 0)); then
  echo "usage: bench/scale.sh   (BENCH_UP_TO=N, BENCH_FROM=N, BENCH_ROUNDS=N, BENCH_RUNS=N," \
    "BENCH_LEARNERS=NAMES, BENCH_BEFORE=PATH)" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
# shellcheck source=bench/common.sh
source bench/common.sh
up_to=${BENCH_UP_TO:-1000000}
from=${BENCH_FROM:-10}
before=${BENCH_BEFORE:-}
rounds=${BENCH_ROUNDS:-5}
runs=${BENCH_RUNS:-10}
positive BENCH_UP_TO "$up_to"
positive BENCH_FROM "$from"
positive BENCH_ROUNDS "$rounds"
positive BENCH_RUNS "$runs"
needs cmake ninja:ninja-build valgrind /usr/bin/time:time hyperfine
# heaptrack is measured where it is installed; where it is not, its columns stay empty.
tools=(explain valgrind)
if [[ -n $before ]]; then
  if [[ ! -x $before ]]; then
    echo "bench: BENCH_BEFORE names no program: '$before'" >&2
    exit 2
  fi
  tools+=(before)
fi
if command -v heaptrack >/dev/null; then
  tools+=(heaptrack)
else
  echo "(heaptrack is not measured: it is not installed, Debian package heaptrack)"
  echo
fi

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
cat >"$work/mixes.cpp" <<'EOF'
#include <cstdlib>
#include <iostream>
int main(int argc, char* argv[])
{
    long const n = std::atol(argv[1]);
    for (long i = 0; i < n; ++i) {
        int* const block = new int(0);
        delete block;
        std::cout << i << std::endl;
    }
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

# One round of a program at N, its input and arguments as given: a line for each tool's run,
# "PROGRAM N TOOL MICROSECONDS KILOBYTES".
round() {
  local program=$1 n=$2 input=$3
  shift 3
  local tool command
  for tool in "${tools[@]}"; do
    case $tool in
    explain) # its time limit leaves room for the largest runs
      command=("$explain" --timeout 600 "$work/$program.cpp" -- "$@") ;;
    before) command=("$before" --timeout 600 "$work/$program.cpp" -- "$@") ;;
    valgrind) command=(valgrind -q "$work/$program" "$@") ;;
    *) command=(heaptrack -o "$work/heaptrack" "$work/$program" "$@") ;;
    esac
    echo "$program $n $tool $(measure "$input" "${command[@]}")"
    rm -f "$work"/heaptrack.*
  done
}

rows=$work/rows
: >"$rows"
read -r -a learners <<<"${BENCH_LEARNERS:-writes allocates inserts reads mixes}"
for program in "${learners[@]}"; do
  if [[ ! -f $work/$program.cpp ]]; then
    echo "bench: BENCH_LEARNERS names no program of the five: '$program'" >&2
    exit 2
  fi
  quietly g++ -std=c++17 -g -Og "$work/$program.cpp" -o "$work/$program"
  quietly "$explain" "$work/$program.cpp" -- 1 </dev/null # built once, and kept
  if [[ -n $before ]]; then
    quietly "$before" "$work/$program.cpp" -- 1 </dev/null
  fi
  for ((n = from; n <= up_to; n *= 10)); do
    input=/dev/null
    arguments=("$n")
    if [[ $program == reads ]]; then
      input=$work/lines
      seq "$n" >"$input"
      arguments=()
    fi
    for ((r = 0; r < rounds; ++r)); do
      round "$program" "$n" "$input" "${arguments[@]}" >>"$rows"
    done
  done
done

# Of each program, N and tool, from the rows: the median of field `field` (of an even count, the
# mean of the middle two), its least and its most, as "PROGRAM N TOOL MEDIAN LEAST MOST".
statistics() {
  local field=$1
  sort -s -k1,1 -k2,2n -k3,3 -k"$field,$field"n "$rows" | awk -v field="$field" '
    function flush() {
      if (count > 0) {
        middle = count % 2 == 1 ? value[(count + 1) / 2] \
                                : (value[count / 2] + value[count / 2 + 1]) / 2
        print key, middle, value[1], value[count]
      }
    }
    { this = $1 " " $2 " " $3 }
    this != key { flush(); key = this; count = 0 }
    { value[++count] = $field }
    END { flush() }'
}
statistics 4 >"$work/times"
statistics 5 >"$work/memory"
if [[ -n $before ]]; then
  echo "| program | N | explain | peak | memcheck | peak | heaptrack | peak | explain vs memcheck |" \
    "before | peak | explain vs before |"
  echo "| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |"
else
  echo "| program | N | explain | peak | memcheck | peak | heaptrack | peak | explain vs memcheck |"
  echo "| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |"
fi
for program in "${learners[@]}"; do
  awk -v program="$program" -v before="$before" '
    FILENAME ~ /memory$/ { memory[$1 " " $2 " " $3] = $4; next }
    $1 == program {
      if (!(($1 " " $2) in seen)) { seen[$1 " " $2] = 1; order[++count] = $2 }
      time[$2 " " $3] = sprintf("%.3f s (%.3f … %.3f)", $4 / 1e6, $5 / 1e6, $6 / 1e6)
      seconds[$2 " " $3] = $4
      megabytes[$2 " " $3] = sprintf("%.0f MB", memory[$1 " " $2 " " $3] / 1024)
    }
    END {
      split("explain valgrind heaptrack", tool, " ")
      for (k = 1; k <= count; ++k) {
        line = "| `" program "` | " order[k]
        for (t = 1; t <= 3; ++t) {
          one = order[k] " " tool[t]
          line = line " | " (one in time ? time[one] " | " megabytes[one] : " | ")
        }
        ratio = seconds[order[k] " explain"] / seconds[order[k] " valgrind"]
        line = line " | " sprintf("%.2fx", ratio)
        if (before != "") {
          one = order[k] " before"
          line = line " | " time[one] " | " megabytes[one] " | " \
            sprintf("%.2fx", seconds[order[k] " explain"] / seconds[one])
        }
        print line " |"
      }
    }' "$work/memory" "$work/times"
done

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
