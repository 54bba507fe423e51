#!/usr/bin/env bash
# What every program says on its command line, checked against its man page
# and the README: --version and --help (the window's too, with no display),
# the exit statuses each lists, and the wording of an argument error; and
# what the window says when it has no display to open on, and that the
# toolkit's own options still reach it.
# Usage: test_command_lines.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

readonly source_dir=$1 build_dir=$2
declare -A path=(
  [vantrel-mixer]=$build_dir/app/vantrel-mixer
  [vantrel-sim]=$build_dir/tools/vantrel-sim
  [vantrel-capture]=$build_dir/tools/vantrel-capture
  [vantrel-ports]=$build_dir/tools/vantrel-ports
  [vantrel-analyze]=$build_dir/tools/vantrel-analyze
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
for program in vantrel-mixer vantrel-sim vantrel-capture vantrel-ports vantrel-analyze; do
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

  # All word an argument error alike, the window before it looks for a display.
  status=0
  errors=$("${run[@]}" --bogus 2>&1 >/dev/null) || status=$?
  [ "$status" -eq 2 ] || fail "--bogus: exit status $status, not 2"
  [ "$(head -n1 <<<"$errors")" = "$program: unknown option '--bogus'" ] || fail "--bogus: it said '$errors'"
  [ "$(tail -n1 <<<"$errors")" = "Run $program --help for more." ] || fail "--bogus: it ended '$(tail -n1 <<<"$errors")'"
done

# The window where it cannot open, or is told wrong: what it says on
# standard error, all of it, and its exit status, which --help must list.
program=vantrel-mixer
mixer=${path[vantrel-mixer]}
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
mixer_statuses=$("${no_display[@]}" "$mixer" --help | help_statuses)
# A display number no X server here has taken.
free=99
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done
unreachable="vantrel-mixer: cannot connect to the display :$free to show the window on: check that its X server is running and lets you in, or set DISPLAY to another"
usage_hint="Run vantrel-mixer --help for more."
# Each ends at once; the time limit only stops a window that opened instead.
check_start() { # WHAT STATUS MESSAGE COMMAND...
  local what=$1 expected_status=$2 expected_errors=$3 status=0 errors
  shift 3
  errors=$(timeout 60 "$@" 2>&1 >/dev/null) || status=$?
  [ "$status" -eq "$expected_status" ] || fail "$what: exit status $status, not $expected_status"
  [ "$errors" = "$expected_errors" ] || fail "$what: it said '$errors'"
  grep -qx "$expected_status" <<<"$mixer_statuses" || fail "$what: --help lists no exit status $expected_status"
}
check_start "no display" 3 \
  "vantrel-mixer: no display to show the window on (DISPLAY is not set): start it in a desktop session, or set DISPLAY to a running X server" \
  "${no_display[@]}" "$mixer"
check_start "DISPLAY=:$free, where no server is" 3 "$unreachable" "${no_display[@]}" DISPLAY=":$free" "$mixer"
check_start "-display :$free, where no server is" 3 "$unreachable" "${no_display[@]}" "$mixer" -display ":$free"
check_start "an unknown option after the toolkit's" 2 $'vantrel-mixer: unknown option \'--bogus\'\n'"$usage_hint" \
  "${no_display[@]}" "$mixer" -platform offscreen -style=fusion -reverse --bogus
check_start "an argument" 2 $'vantrel-mixer: unknown option \'port2\'\n'"$usage_hint" "${no_display[@]}" "$mixer" port2
# Every option of the toolkit's is let through to the --help after them.
toolkit_options=(-platform offscreen -platformpluginpath dir -platformtheme theme -plugin plugin -qmljsdebugger port:1
                 -qwindowgeometry 1x1 -qwindowicon icon -qwindowtitle title -session id -style fusion -stylesheet file
                 -display :0 -geometry 1x1 -title title -icon icon -name name -visual visual
                 -reverse -widgetcount -testability -nograb -dograb -style=fusion -stylesheet=file -qmljsdebugger=port:1
                 --platform offscreen --reverse)
check_start "every toolkit option, then --help" 0 "" "${no_display[@]}" "$mixer" "${toolkit_options[@]}" --help
check_start "a toolkit option without its value" 2 $'vantrel-mixer: missing value after \'-style\'\n'"$usage_hint" \
  "${no_display[@]}" "$mixer" -style

# The toolkit's options reach it: with no DISPLAY, -display puts the window on
# a server of the test's own, titled as -qwindowtitle says; SIGTERM then ends
# it as the close box would.
if command -v Xvfb >/dev/null && command -v xwininfo >/dev/null; then
  work=$(mktemp -d)
  server=
  trap 'if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
  mkfifo "$work/number"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/number" 2>/dev/null </dev/null &
  server=$!
  read -r number <"$work/number"
  "${no_display[@]}" "$mixer" -display ":$number" -qwindowtitle "Given title" -style fusion --reverse \
    >/dev/null 2>"$work/errors" &
  window=$!
  tries=1200 # a guard against a hang, not a measure
  until xwininfo -display ":$number" -name "Given title" >/dev/null 2>&1; do
    tries=$((tries - 1))
    if [ "$tries" -eq 0 ] || ! kill -0 "$window" 2>/dev/null; then
      fail "the toolkit's options: no window titled 'Given title' came up: $(cat "$work/errors")"
      break
    fi
    sleep 0.1
  done
  kill -TERM "$window" 2>/dev/null || true
  status=0
  wait "$window" || status=$?
  [ "$status" -eq 143 ] || fail "the toolkit's options: exit status $status, not 143: $(cat "$work/errors")"
else
  echo "NOTE: no Xvfb or xwininfo here (scripts/deps.sh installs them): the toolkit's options not run"
fi

program="all of them"
[ "$(printf '%s\n' "${versions[@]}" | sort -u | wc -l)" -eq 1 ] || fail "versions differ: ${versions[*]}"

[ "$failures" -eq 0 ]
