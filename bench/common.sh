# shellcheck shell=bash
# What the benches share, sourced by each from the project's root: the checks of their BENCH_
# settings and of the tools they need, a folder of their own that goes as they end, and
# quietly, which shows a command's output only where it fails.

# Exits with a usage error unless `value` is a positive whole number, naming the setting `name`.
positive() {
  local name=$1 value=$2
  if ! [[ $value =~ ^[1-9][0-9]*$ ]]; then
    echo "bench: $name must be a positive whole number, not '$value'" >&2
    exit 2
  fi
}

# Exits unless each tool, given as COMMAND:PACKAGE, or COMMAND where the package is its name, is
# installed.
needs() {
  local tool
  for tool in "$@"; do
    if ! command -v "${tool%%:*}" >/dev/null; then
      echo "bench: ${tool%%:*} is not installed (Debian package ${tool##*:})" >&2
      exit 1
    fi
  done
}

# shellcheck disable=SC2034 # the project's root, for the benches that source this
root=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM HUP
log=$work/log

# Runs a command with its output kept aside, and shows that output, with what failed, if it fails.
quietly() {
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "bench: '$*' failed" >&2
    exit 1
  fi
}
