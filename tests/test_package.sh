#!/usr/bin/env bash
# Builds the .deb from this build tree, installs it on this machine as a user
# would, checks what it put where and that each installed program runs, and
# removes it again. Needs root; skipped (77) otherwise.
# Usage: test_package.sh BUILD_DIR CPACK ICON_SIZE... (the build's VANTREL_ICON_SIZES)
set -euo pipefail

readonly build_dir=$1 cpack=$2
readonly package=vantrel-mixer
readonly programs=(vantrel-mixer vantrel-sim vantrel-capture vantrel-ports)
readonly icon_sizes=("${@:3}")
readonly skip=77

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing a package needs root"
  exit $skip
fi

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d)
chmod 755 "$work" # apt reads the .deb as its own unprivileged user
window_pid=
installed=
cleanup() {
  [ -n "$window_pid" ] && kill -KILL "$window_pid" 2>/dev/null
  [ -n "$installed" ] && dpkg --purge "$package" >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Other build trees on this machine may run this test at the same time, and
# there is only one /usr: one at a time.
lock_dir=/run/lock
[ -d "$lock_dir" ] || lock_dir=/tmp
exec 9>"$lock_dir/vantrel-mixer-package-test.lock"
flock --timeout 200 9

if dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^.[^n]'; then
  echo "FAIL: $package is already installed here (by hand, or left by a killed run of this test);" \
    "remove it with 'dpkg --purge $package' to run this test" >&2
  exit 1
fi

# --- The package file ---------------------------------------------------------
if ! "$cpack" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack could not build the package" >&2
  exit 1
fi
debs=("$work"/package/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "FAIL: expected one .deb, found: ${debs[*]}" >&2
  exit 1
fi
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "package name is $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "wrong architecture"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Versioned library packages only dpkg-shlibdeps can have put there.
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6; do
  grep -Eq "(^|, )${library//+/\\+} \(>= [^)]+\)" <<<"$depends" || fail "Depends has no versioned $library"
done
grep -q 'fonts-liberation' <<<"$depends" || fail "Depends lacks the fonts the window is laid out for"
if dpkg-deb -c "$deb" | grep -q ' \./usr/local/'; then
  fail "the package installs into /usr/local"
fi

# --- Installing it ------------------------------------------------------------
export DEBIAN_FRONTEND=noninteractive
if ! apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=120 "$deb" >"$work/apt.log" 2>&1; then
  cat "$work/apt.log" >&2
  echo "FAIL: apt-get could not install the package" >&2
  exit 1
fi
installed=yes

for program in "${programs[@]}"; do
  dpkg -S "/usr/bin/$program" >/dev/null 2>&1 || fail "/usr/bin/$program is not in the package"
done

# The command-line programs run from the install, in an environment that
# holds nothing of the build.
clean_env=(env -i PATH=/usr/bin:/bin HOME="$work" LANG=C.UTF-8)
for program in vantrel-sim vantrel-capture vantrel-ports; do
  if ! help=$("${clean_env[@]}" "/usr/bin/$program" --help 2>&1); then
    fail "$program --help failed: $help"
  elif ! grep -q "^Usage: $program" <<<"$help"; then
    fail "$program --help printed no usage: $help"
  fi
done

# --- Desktop entry, icons, man pages --------------------------------------------
desktop=/usr/share/applications/$package.desktop
if [ ! -f "$desktop" ]; then
  fail "no desktop entry at $desktop"
else
  report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate rejects $desktop"
  [ -z "$report" ] || fail "desktop-file-validate: $report"
  exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  [ -x "/usr/bin/${exec_program:-none}" ] || fail "Exec=$exec_program is no installed program"
  icon_name=$(sed -n 's/^Icon=//p' "$desktop")
fi

png_size() { # prints "WIDTHxHEIGHT" from the PNG header
  local bytes
  read -ra bytes < <(od -An -tu1 -j16 -N8 "$1")
  echo "$(((bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]))x$(((bytes[4] << 24) | (bytes[5] << 16) | (bytes[6] << 8) | bytes[7]))"
}
for size in "${icon_sizes[@]}"; do
  icon=/usr/share/icons/hicolor/${size}x${size}/apps/${icon_name:-$package}.png
  if [ ! -f "$icon" ]; then
    fail "no icon at $icon"
  elif [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' ')" != 89504e470d0a1a0a ]; then
    fail "$icon is no PNG"
  elif [ "$(png_size "$icon")" != "${size}x${size}" ]; then
    fail "$icon is $(png_size "$icon"), not ${size}x${size}"
  fi
done

for program in "${programs[@]}"; do
  page=/usr/share/man/man1/$program.1.gz
  if [ ! -f "$page" ]; then
    fail "no man page at $page"
    continue
  fi
  gzip -t "$page" || fail "$page is no gzip file"
  # The NAME line as whatis and apropos read it.
  lexgrog "$page" | grep -q "\"$program - " || fail "$page has no NAME line whatis can read"
  warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$page: $warnings"
  if zgrep -q '@[A-Z_]*@' "$page"; then
    fail "$page has an unfilled placeholder"
  fi
done

# --- The window ------------------------------------------------------------------
# It has no command line, so it is started as a desktop would, offscreen. It
# counts as up once it has loaded the face its boxes are sized for (a
# Liberation font file mapped into the process: the package's font dependency
# serves it) and is still running 2 s later, past showing and first paint.
runtime=$(mktemp -d -p "$work")
chmod 700 "$runtime"
"${clean_env[@]}" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen /usr/bin/vantrel-mixer \
  >"$work/window.log" 2>&1 &
window_pid=$!
up=
for _ in $(seq 100); do
  kill -0 "$window_pid" 2>/dev/null || break
  if grep -q 'Liberation' "/proc/$window_pid/maps" 2>/dev/null; then
    up=yes
    break
  fi
  sleep 0.1
done
if [ -z "$up" ]; then
  fail "the installed window did not come up: $(cat "$work/window.log")"
else
  sleep 2
  kill -0 "$window_pid" 2>/dev/null || fail "the installed window ended by itself: $(cat "$work/window.log")"
  kill -TERM "$window_pid" 2>/dev/null
  for _ in $(seq 50); do
    kill -0 "$window_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$window_pid" 2>/dev/null; then
    fail "the installed window did not end on SIGTERM"
  else
    wait "$window_pid" 2>/dev/null || true
    window_pid=
  fi
fi

# --- Removing it -----------------------------------------------------------------
dpkg --purge "$package" >/dev/null
installed=
for program in "${programs[@]}"; do
  [ ! -e "/usr/bin/$program" ] || fail "/usr/bin/$program is still there after removal"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "The package builds, installs, runs and removes cleanly"
