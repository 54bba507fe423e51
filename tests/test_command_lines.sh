#!/usr/bin/env bash
# What every program says on its command line, checked against its man page
# and the README: --version and --help (the window's too, with no display),
# the exit statuses each lists, and the wording of an argument error.
# Usage: test_command_lines.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

readonly source_dir=$1 build_dir=$2
declare -A path=(
  [vantrel-mixer]=$build_dir/app/vantrel-mixer
  [vantrel-sim]=$build_dir/tools/vantrel-sim
  [vantrel-capture]=$build_dir/tools/vantrel-capture
  [vantrel-ports]=$build_dir/tools/vantrel-ports
)

failures=0
fail() {
  echo "FAIL: $program: $*" >&2
  failures=$((failures + 1))
}

# The statuses listed after "Exit status:" in --help, one a line.
help_statuses() { awk '/^Exit status:/ { on = 1; next } on && /^$/ { exit } on && match($0, /^  (128\+N|[0-9]+) /) { print $1 }'; }
# The statuses of the man page's EXIT STATUS section (.B N, .BI 128+ N).
man_statuses() {
  awk '/^\.SH EXIT STATUS/ { on = 1; next } on && /^\.SH/ { exit }
       on && /^\.B [0-9]+$/ { print $2 } on && /^\.BI 128\+ N$/ { print "128+N" }' "$1"
}
# The statuses of the README's sentence "Exit statuses: 0 done (...), 1 ...".
readme_statuses() {
  tr '\n' ' ' <"$source_dir/README.md" | sed -n 's/.*Exit statuses: \(.*\)`vantrel-capture --help`.*/\1/p' | sed 's/([^)]*)//g' |
    grep -oE '(128\+N|[0-9]+) [a-z]' | cut -d' ' -f1
}

versions=()
for program in vantrel-mixer vantrel-sim vantrel-capture vantrel-ports; do
  bin=${path[$program]}
  # No display: --help and --version must not need one.
  run=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin")

  version=$("${run[@]}" --version) || fail "--version failed"
  [[ $version =~ ^$program\ ([0-9]+\.[0-9]+\.[0-9]+)$ ]] || fail "--version said '$version'"
  versions+=("${BASH_REMATCH[1]:-}")

  help=$("${run[@]}" --help) || fail "--help failed"
  [[ $help == Usage:\ $program* ]] || fail "--help does not start with its usage"
  from_help=$(help_statuses <<<"$help" | sort -u)
  from_man=$(man_statuses "$source_dir/packaging/man/$program.1" | sort -u)
  [ -n "$from_help" ] || fail "--help lists no exit status"
  [ "$from_help" = "$from_man" ] || fail "exit statuses: --help lists" $from_help "and the man page" $from_man
  if [ "$program" = vantrel-capture ]; then
    from_readme=$(readme_statuses | sort -u)
    [ "$from_help" = "$from_readme" ] || fail "exit statuses: --help lists" $from_help "and the README" $from_readme
  fi

  # The companions word an argument error alike; the window leaves options to the toolkit.
  if [ "$program" != vantrel-mixer ]; then
    status=0
    errors=$("$bin" --bogus 2>&1 >/dev/null) || status=$?
    [ "$status" -eq 2 ] || fail "--bogus: exit status $status, not 2"
    [ "$(head -n1 <<<"$errors")" = "$program: unknown option '--bogus'" ] || fail "--bogus: it said '$errors'"
    [ "$(tail -n1 <<<"$errors")" = "Run $program --help for more." ] || fail "--bogus: it ended '$(tail -n1 <<<"$errors")'"
  fi
done

program="all four"
[ "$(printf '%s\n' "${versions[@]}" | sort -u | wc -l)" -eq 1 ] || fail "versions differ: ${versions[*]}"

[ "$failures" -eq 0 ]
