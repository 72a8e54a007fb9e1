#!/usr/bin/env bash
# Measures the start-up of every program, in the default build and in the fully static one,
# against /usr/bin/true: instructions with callgrind where valgrind is installed, which repeat
# exactly, and wall time with hyperfine, which at about a millisecond does not. It builds both
# trees through their own presets first, and prints one Markdown table, each figure also as a
# ratio to /usr/bin/true's; then, where valgrind is installed, a second one of explain's time on
# keyorder beside valgrind's.
#
# Usage: bench/startup.sh   (BENCH_RUNS=N sets hyperfine's runs of each, 1000 by default)
set -euo pipefail

if (($# != 0)); then
  echo "usage: bench/startup.sh   (BENCH_RUNS=N sets the runs of each, 1000 by default)" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
# shellcheck source=bench/common.sh
source bench/common.sh
runs=${BENCH_RUNS:-1000}
positive BENCH_RUNS "$runs"
needs cmake ninja:ninja-build hyperfine

csv=$work/csv
hyperfine_pid=
# However the bench ends, hyperfine ends with it.
trap '[[ -z $hyperfine_pid ]] || kill "$hyperfine_pid" 2>/dev/null || true; rm -rf "$work"' EXIT

# Each build's programs.tsv lists its programs: name, path and sample input, tab-separated.
names=(/usr/bin/true)
paths=(/usr/bin/true)
inputs=("")
for build in default static; do
  quietly cmake --preset "$build"
  mapfile -t programs < <(cut -f1 "build/$build/programs.tsv")
  quietly cmake --build --preset "$build" --target "${programs[@]}"
  while IFS=$'\t' read -r name path input; do
    names+=("$name $build")
    paths+=("$path")
    inputs+=("$input")
  done <"build/$build/programs.tsv"
done

# Every command goes through hyperfine's shell, whose own start-up it measures and takes off, so
# each path is quoted for that shell.
arguments=()
for i in "${!paths[@]}"; do
  command=$(printf '%q' "${paths[$i]}")
  [[ -z ${inputs[$i]} ]] || command+=" < $(printf '%q' "${inputs[$i]}")"
  arguments+=(--command-name "${names[$i]}" "$command")
done
# hyperfine warns that runs this short are hard to time; only its failure is worth showing.
hyperfine --style none --warmup 20 --runs "$runs" --export-csv "$csv" "${arguments[@]}" \
  >"$log" 2>&1 &
hyperfine_pid=$!
if ! wait "$hyperfine_pid"; then
  hyperfine_pid=
  cat "$log" >&2
  exit 1
fi
hyperfine_pid=

# callgrind's count of the instructions of one run of each command, in the same order.
instructions=()
for i in "${!paths[@]}"; do
  count=-
  if command -v valgrind >/dev/null; then
    count=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "${paths[$i]}" \
      <"${inputs[$i]:-/dev/null}" 2>&1 >/dev/null | awk '/Collected :/ { print $NF }')
  fi
  instructions+=("${count:--}")
done

# The CSV holds one row a command, in the order given: name, mean, stddev, ... in seconds.
tail -n +2 "$csv" | paste -d, - <(printf '%s\n' "${instructions[@]}") | awk -F, -v runs="$runs" '
  BEGIN {
    print "| program | build | instructions | vs `/usr/bin/true` | wall mean ± σ | vs `/usr/bin/true` |"
    print "| --- | --- | --- | --- | --- | --- |"
  }
  NR == 1 { wall = $2; count = $NF }
  {
    split($1, name, " ")
    sigma = runs > 1 ? sprintf("%.3f ms", $3 * 1000) : "-"
    ratio = ($NF == "-" || count == "-") ? "-" : sprintf("%.2fx", $NF / count)
    printf "| `%s` | %s | %s | %s | %.3f ms ± %s | %.2fx |\n", name[1], name[2], $NF, ratio,
           $2 * 1000, sigma, $2 / wall
  }'

# What explain costs beside valgrind on the same program: keyorder, in the default build, where
# explain traces every write with its stack. explain's runs are short: its time is its tracing.
if command -v valgrind >/dev/null; then
  quietly cmake --build --preset default --target explain keyorder
  mapfile -t keyorder < <(awk -F'\t' '$1 == "keyorder" { print $2 }' build/default/programs.tsv)
  explain=build/default/bin/explain
  # valgrind takes about 0.4 s a run, so 20 runs at most. hyperfine -N splits each command as a
  # shell would, so each path is quoted for it: a checkout's path may have a space.
  if ! hyperfine -N --style none --warmup 3 --runs "$((runs < 20 ? runs : 20))" --export-csv "$csv" \
    --command-name explain "$(printf '%q' "$explain") keyorder" \
    --command-name valgrind "valgrind -q $(printf '%q' "${keyorder[0]}")" >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
  echo
  tail -n +2 "$csv" | awk -F, '
    BEGIN {
      print "| keyorder under | wall mean | vs valgrind |"
      print "| --- | --- | --- |"
    }
    { name[NR] = $1; mean[NR] = $2 }
    END {
      for (i = 1; i <= NR; ++i) {
        printf "| `%s` | %.1f ms | %.2fx |\n", name[i], mean[i] * 1000, mean[i] / mean[2]
      }
    }'
fi
