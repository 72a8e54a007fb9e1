#!/usr/bin/env bash
# Measures the first `explain FILE.cpp` of a file, with an empty cache each time, beside
# `g++ FILE.cpp && ./a.out` on the same file, paired in one hyperfine run: explain as it is,
# linking the probe's object that the build prebuilt for its compiler, and explain with the same
# compiler behind a wrapper of its own, which it takes for another compiler and so compiles the
# probe for, once per cache, as for any other. It prints one Markdown table: each command's
# median and spread (fastest to slowest), and its median as a ratio to g++'s.
#
# Usage: bench/first_build.sh   (BENCH_RUNS=N sets the runs of each, 10 by default)
set -euo pipefail

if (($# != 0)); then
  echo "usage: bench/first_build.sh   (BENCH_RUNS=N sets the runs of each, 10 by default)" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
# shellcheck source=bench/common.sh
source bench/common.sh
runs=${BENCH_RUNS:-10}
positive BENCH_RUNS "$runs"
needs cmake ninja:ninja-build g++ hyperfine

quietly cmake --preset default
quietly cmake --build --preset default --target explain
explain=$root/build/default/bin/explain

# A learner's first program: a few lines that allocate and write.
cat >"$work/hello.cpp" <<'EOF'
#include <iostream>
#include <string>
#include <vector>

int main()
{
    std::vector<std::string> words = {"hello", "world"};
    for (auto const& word : words) {
        std::cout << word << std::endl;
    }
}
EOF
# The compiler that the default build used, behind a wrapper that explain cannot see through.
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' build/default/CMakeCache.txt)
printf '#!/bin/sh\nexec %q "$@"\n' "$compiler" >"$work/wrapped-c++"
chmod +x "$work/wrapped-c++"

# Every command runs in the work folder, through hyperfine's shell, whose own start-up it takes
# off; each prepare empties what the command before it left.
cd "$work"
quoted_explain=$(printf '%q' "$explain")
quoted_compiler=$(printf '%q' "$compiler")
quoted_cache=$(printf '%q' "$work/cache")
quietly hyperfine --style none --warmup 1 --runs "$runs" --export-csv "$work/first.csv" \
  --prepare "rm -f a.out" --command-name "g++ hello.cpp && ./a.out" \
  "$quoted_compiler hello.cpp && ./a.out" \
  --prepare "rm -rf $quoted_cache" --command-name "explain hello.cpp" \
  "CXX=$quoted_compiler XDG_CACHE_HOME=$quoted_cache $quoted_explain hello.cpp" \
  --prepare "rm -rf $quoted_cache" --command-name "explain hello.cpp with the probe compiled" \
  "CXX=./wrapped-c++ XDG_CACHE_HOME=$quoted_cache $quoted_explain hello.cpp"

# The CSV holds one row a command, in the order given: command, mean, stddev, median, user,
# system, min, max, in seconds (no name above has a comma).
tail -n +2 "$work/first.csv" | awk -F, '
  BEGIN {
    print "| first run of a new file, fresh cache | median | fastest … slowest | vs g++ |"
    print "| --- | ---: | ---: | ---: |"
  }
  NR == 1 { base = $4 }
  {
    printf "| `%s` | %.3f s | %.3f … %.3f s | %.2fx |\n", $1, $4, $7, $8, $4 / base
  }'
