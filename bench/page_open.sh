#!/usr/bin/env bash
# Measures how long explain's pages take to open in headless Chromium: a page of 100,000 marks
# that do not fold (blocks of 50,000 sizes, each allocated and released) and a page of 2,000
# steps (a loop of 1,000 passes), each from navigation to the first frame after the page has
# loaded and its scripts have run, as the page's own clock tells it. Where BENCH_BEFORE names
# another explain (a build of an earlier version), its pages are measured too, paired with
# these, run for run. It prints one Markdown table of medians, fastest to slowest.
#
# Usage: bench/page_open.sh   (BENCH_RUNS=N sets the runs of each, 5 by default;
#                              BENCH_BEFORE=PATH an earlier explain to pair with)
set -euo pipefail

usage="usage: bench/page_open.sh   (BENCH_RUNS=N, 5 by default; BENCH_BEFORE=PATH)"
if (($# != 0)); then
  echo "$usage" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
# shellcheck source=bench/common.sh
source bench/common.sh
runs=${BENCH_RUNS:-5}
positive BENCH_RUNS "$runs"
before=${BENCH_BEFORE:-}
if [[ -n $before && ! -x $before ]]; then
  echo "bench: BENCH_BEFORE is not a program: $before" >&2
  exit 2
fi
needs cmake ninja:ninja-build g++ gdb chromium

quietly cmake --preset default
quietly cmake --build --preset default --target explain
explain=$root/build/default/bin/explain

cat >"$work/sizes.cpp" <<'PROGRAM'
// Allocates and releases a block of another size each time: marks that do not fold.
#include <iostream>

int main()
{
    for (int i = 1; i <= 50000; ++i) {
        delete[] new char[i];
    }
    std::cout << "done\n";
}
PROGRAM
cat >"$work/loops.cpp" <<'PROGRAM'
// A loop of 1,000 passes, two steps each.
#include <iostream>

int main()
{
    int total = 0;
    for (int i = 0; i < 1000; ++i) {
        total += i;
    }
    std::cout << total << '\n';
}
PROGRAM

# The page that `program` (an explain) writes of `file` with `options`, as NAME.html in the
# work folder, with a first script that logs the time from navigation to the first frame after
# the page has loaded.
page() {
  local name=$1 program=$2 file=$3
  shift 3
  if ! (cd "$work" && "$program" "$@" --html "$file" >"$work/$name.raw" 2>"$log"); then
    cat "$log" >&2
    echo "bench: $program $* --html $file failed" >&2
    exit 1
  fi
  sed 's|<head>|<head>\n<script>addEventListener("load", () => requestAnimationFrame(() => setTimeout(() => console.log("opened in " + Math.round(performance.now()) + " ms"))));</script>|' \
    "$work/$name.raw" >"$work/$name.html"
}

# What a page holds: its marks, and its steps where it has any.
holds() {
  local marks steps
  marks=$(grep -o '<div class="mark ' "$work/$1.html" | wc -l)
  steps=$(grep -o '{"place":' "$work/$1.html" | wc -l)
  local said="$marks marks"
  if ((marks == 1)); then
    said="1 mark"
  fi
  if ((steps > 0)); then
    said+=", $steps steps"
  fi
  echo "$said"
}

# The milliseconds that a page took to open, once, in a new headless Chromium.
opened() {
  chromium --headless --no-sandbox --disable-gpu --enable-logging=stderr --v=0 \
    --user-data-dir="$work/profile" --window-size=1400,900 \
    --screenshot="$work/shot.png" "file://$work/$1.html" 2>&1 |
    sed -n 's/.*opened in \([0-9]*\) ms.*/\1/p' | head -n 1
}

names=(sizes loops)
page sizes "$explain" sizes.cpp
page loops "$explain" loops.cpp --steps
if [[ -n $before ]]; then
  page sizes.before "$before" sizes.cpp
  page loops.before "$before" loops.cpp --steps
  names+=(sizes.before loops.before)
fi
declare -A times
for ((run = 0; run < runs; ++run)); do
  for name in "${names[@]}"; do
    ms=$(opened "$name")
    if [[ -z $ms ]]; then
      echo "bench: the page $name.html did not open in chromium" >&2
      exit 1
    fi
    times[$name]+="$ms "
  done
done

# The median, fastest and slowest of a list of numbers.
summary() {
  tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -n |
    awk '{ v[NR] = $1 } END { printf "%d ms | %d … %d ms", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
echo "| page | holds | explain | median | fastest … slowest |"
echo "| --- | ---: | --- | ---: | ---: |"
for name in "${names[@]}"; do
  case $name in
    *.before) who="before" ;;
    *) who="this build" ;;
  esac
  echo "| ${name%.before}.html | $(holds "$name") | $who | $(summary "${times[$name]}") |"
done
