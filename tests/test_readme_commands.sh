#!/usr/bin/env bash
# The README's shell commands, as a user on a small root-only machine would
# copy them: each rule below is one a first run tripped over; and the build
# settings the scripts and the README give build/, which must agree.
# Usage: test_readme_commands.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

readonly source_dir=$1 readme=$1/README.md

# Every line inside a ```sh block, with its line number.
commands=$(awk '/^```sh$/ { on = 1; next } /^```/ { on = 0 } on { print NR ": " $0 }' "$readme")
# And every `inline command` of the prose that starts with a program.
inline=$(grep -n -o '`[^`]*`' "$readme" | tr -d '`')

failures=0
check() { # RULE PATTERN: no command may match the extended regular expression
  local rule=$1 pattern=$2 found
  found=$(printf '%s\n%s\n' "$commands" "$inline" | grep -E -- "$pattern" || true)
  if [ -n "$found" ]; then
    echo "FAIL: $rule:" >&2
    echo "$found" >&2
    failures=$((failures + 1))
  fi
}

check "a job count after -j (bare, cmake starts every compiler at once and Debian 12's ctest runs one test at a time)" \
  '(cmake --build|ctest).* -j( |$|\))'
check "no sudo at the start of a command (a root-only Debian has none)" '^([0-9]+: ?)?sudo '
check "the folder made before a link is put in it" '^([0-9]+: ?)?ln -s '
check "no recording into the working folder (a clone's root)" '--output [A-Za-z0-9_.-]+\.csv'
check "no unit started with & before a command that needs its port (--background waits for it)" 'vantrel-sim [^#]*&( |$)'

# scripts/run.sh, scripts/test.sh and the README's own commands configure
# build/ alike, so that going from one to another rebuilds only what changed.
settings() { grep -oE -- '-D[A-Z_]+=[A-Za-z0-9]+' <<<"$1" | sort | tr '\n' ' '; }
expected=$(settings "$(grep -E 'VANTREL_BUILD_DIR=build scripts/build.sh' "$source_dir/scripts/test.sh")")
while IFS= read -r line; do
  if [ "$(settings "${line%%&&*}")" != "$expected" ]; then
    echo "FAIL: build/ configured otherwise than scripts/test.sh does ($expected): $line" >&2
    failures=$((failures + 1))
  fi
done < <(grep -h -E 'cmake -S \. -B build( |$)' "$source_dir/scripts/run.sh" <(echo "$commands"))

[ "$failures" -eq 0 ]
