#!/usr/bin/env bash
# Measures the start-up of every program, as built in DEFAULT_BUILD and in the fully static
# build (which it builds first, with the `static` preset), against /usr/bin/true, with
# hyperfine. Prints a Markdown table: program, build, mean ± σ, and the ratio to /usr/bin/true.
#
# Usage: bench/startup.sh DEFAULT_BUILD   (BENCH_RUNS=N sets the runs of each, 1000 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
default_build=$1
runs=${BENCH_RUNS:-1000}
programs=(keyorder maxthree scopetour squarecall)

if ! command -v hyperfine >/dev/null; then
  echo "bench: hyperfine is not installed (Debian package hyperfine)" >&2
  exit 1
fi

cmake --preset static >/dev/null
cmake --build --preset static --target "${programs[@]}" >/dev/null

# Every command goes through the same shell, whose own start-up hyperfine measures and takes
# off; maxthree reads its sample input from a file.
names=(/usr/bin/true)
commands=(/usr/bin/true)
for build in default static; do
  dir=$default_build
  [[ $build == static ]] && dir=build/static
  for program in "${programs[@]}"; do
    command="$dir/$program/$program"
    [[ $program == maxthree ]] && command+=" < tests/maxthree.input"
    names+=("$program $build")
    commands+=("$command")
  done
done

arguments=()
for i in "${!commands[@]}"; do
  arguments+=(--command-name "${names[$i]}" "${commands[$i]}")
done
csv=$(mktemp)
log=$(mktemp)
trap 'rm -f "$csv" "$log"' EXIT
# hyperfine warns that runs this short are hard to time; only its failure is worth showing.
if ! hyperfine --style none --warmup 20 --runs "$runs" --export-csv "$csv" "${arguments[@]}" \
  >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi

# The CSV holds one row a command, in the order given: name, mean, stddev, ... in seconds.
awk -F, '
  NR == 1 { next }
  NR == 2 { reference = $2 }
  {
    split($1, name, " ")
    printf "| `%s` | %s | %.3f ms ± %.3f ms | %.2fx |\n", name[1], name[2], $2 * 1000, $3 * 1000,
           $2 / reference
  }
  BEGIN {
    print "| program | build | mean ± σ | vs `/usr/bin/true` |"
    print "| --- | --- | --- | --- |"
  }' "$csv"
