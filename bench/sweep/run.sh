#!/usr/bin/env bash
# Runs each program of bench/sweep plainly and under explain, with the same input, arguments,
# environment and descriptors, and compares what explain says and what the program saw with the
# plain run: the output's bytes (explain --json's rows joined), the exit status or signal, the
# program's own report of what it sees (its SWEEP_SEEN file), the files it writes, its standard
# error, the counts of writes and reads against strace of the plain run, the runs that explain's
# heading owns to against those the program made, and whether explain hung.
#
# Usage: bench/sweep/run.sh [NAME...]   (each NAME a program of bench/sweep, all by default)
#   SWEEP_EXPLAIN  the explain to sweep, build/default/bin/explain by default
#   SWEEP_JOBS     programs swept at once, 3 by default
#   SWEEP_OUT      a folder to keep every run's files in (else a temporary one, removed)
set -euo pipefail

sweep=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$sweep/../.." && pwd)
explain=${SWEEP_EXPLAIN:-$root/build/default/bin/explain}
jobs=${SWEEP_JOBS:-3}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "sweep: SWEEP_JOBS must be a positive whole number, not '$jobs'" >&2
  exit 2
fi
for tool in g++ strace python3 timeout; do
  if ! command -v "$tool" >/dev/null; then
    echo "sweep: $tool is not installed" >&2
    exit 1
  fi
done
if [[ ! -x $explain ]]; then
  echo "sweep: no explain at $explain (cmake --preset default && cmake --build build/default)" >&2
  exit 1
fi

# The part of a program's header comment that says how it is run: "// sweep-KEY: VALUE".
header() {
  sed -n "s|^// sweep-$2: ||p" "$1"
}

# Runs one command in folder $1 as the program is to be run there: its environment, its
# standard input, descriptor 3 where asked; its output, error and status kept in the folder.
# The folder is set by env -C, so that PWD, and so the environment, is the same in every run.
run_in() {
  local dir=$1 limit=$2
  shift 2
  local -a command=(timeout -k 5 "$limit" env -C "$dir" SWEEP_SEEN=seen "${environment[@]}" "$@")
  # In a subshell of its own, whose report of a program that a signal ended goes nowhere.
  (
    status=0
    case $stdin in
    file)
      # What it leaves of a file of input is there for the next command, as cat shows.
      {
        "${command[@]}" >"$dir/out" 2>"$dir/err" 3>"$dir/$fd3" || status=$?
        cat >"$dir/rest"
      } <"$work/input"
      ;;
    pipe) "${command[@]}" < <(cat "$work/input") >"$dir/out" 2>"$dir/err" 3>"$dir/$fd3" || status=$? ;;
    null) "${command[@]}" </dev/null >"$dir/out" 2>"$dir/err" 3>"$dir/$fd3" || status=$? ;;
    closed) "${command[@]}" <&- >"$dir/out" 2>"$dir/err" 3>"$dir/$fd3" || status=$? ;;
    esac
    echo "$status" >"$dir/status"
  ) 2>/dev/null || true
  if [[ -n $settle ]]; then
    sleep "$settle"
  fi
}

# Sweeps one program: prints "NAME: same" or "NAME: differs: what", one line.
sweep_one() {
  local name=$1
  local source=$sweep/$name.cpp
  work=$out/$name
  rm -rf "$work"
  mkdir -p "$work"
  stdin=$(header "$source" stdin)
  stdin=${stdin:-file}
  settle=$(header "$source" settle)
  fd3=$(header "$source" fd3)
  fd3=${fd3:-fd3}
  local size
  size=$(header "$source" input-size)
  if [[ -n $size ]]; then
    head -c "$size" /dev/zero | tr '\0' a >"$work/input"
    echo >>"$work/input"
  else
    local text
    text=$(header "$source" input)
    printf '%b' "${text:-12 34\nline two\n}" >"$work/input"
  fi
  local -a arguments=()
  local list
  list=$(header "$source" args)
  if [[ -n $list ]]; then
    IFS='|' read -r -a arguments <<<"$list|"
  fi
  environment=()
  local setting
  while IFS= read -r setting; do
    [[ -z $setting ]] || environment+=("$setting")
  done < <(header "$source" env)
  local -a files=()
  read -r -a files <<<"$(header "$source" files)"

  if ! g++ -std=c++17 -Og -g -pthread -I"$sweep" "$source" -o "$work/plain.bin" 2>"$work/build"; then
    echo "$name: differs: the plain build failed (sweep's own fault)"
    return
  fi
  local run
  for run in plain again traced text json; do
    mkdir -p "$work/$run"
    cp "$out/preloaded.so" "$work/$run/"
  done
  run_in "$work/plain" 20 "$work/plain.bin" "${arguments[@]}"
  run_in "$work/again" 20 "$work/plain.bin" "${arguments[@]}"
  local calls=write,read,writev,readv,pwrite64,pread64,pwritev,preadv
  calls+=,sendfile,copy_file_range,splice,execve
  run_in "$work/traced" 60 strace -f -qq -y -o "$work/trace" -e trace="$calls" \
    "$work/plain.bin" "${arguments[@]}"
  run_in "$work/text" 90 "$explain" "$source" -- "${arguments[@]}"
  run_in "$work/json" 90 "$explain" --json "$source" -- "${arguments[@]}"

  python3 "$sweep/compare.py" "$name" "$work" "$stdin" "${files[@]}"
}

out=${SWEEP_OUT:-}
if [[ -z $out ]]; then
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
else
  mkdir -p "$out"
  out=$(cd "$out" && pwd)
fi
trap 'exit 130' INT TERM HUP

if [[ ${1:-} == --one ]]; then
  sweep_one "$2"
  exit 0
fi

if (($# == 0)); then
  names=()
  for source in "$sweep"/*.cpp; do
    names+=("$(basename "$source" .cpp)")
  done
else
  names=("$@")
fi
for name in "${names[@]}"; do
  if [[ ! -f $sweep/$name.cpp ]]; then
    echo "sweep: no program $name in $sweep" >&2
    exit 2
  fi
done
g++ -shared -fPIC "$sweep/lib/preloaded.cpp" -o "$out/preloaded.so"

results=$out/results
printf '%s\n' "${names[@]}" |
  SWEEP_OUT=$out xargs -P "$jobs" -I{} bash "$0" --one {} | tee "$results"
differ=$(grep -c ': differs' "$results" || true)
varies=$(grep -c ': varies' "$results" || true)
total=$(wc -l <"$results")
echo "$total programs, $((total - differ - varies)) the same, $differ differ," \
  "$varies vary by themselves"
if [[ -n ${SWEEP_OUT:-} ]]; then
  echo "(each run's files are in $out)"
fi
