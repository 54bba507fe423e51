#!/usr/bin/env bash
# Builds the .deb from this build tree and checks it without installing it:
# its fields, that apt could install it (a simulation, which installs
# nothing), and, unpacked into a throwaway root, what it puts where and that
# each of its programs runs from there. Writes nothing outside its own
# temporary directory, so it leaves the machine as it found it, whoever runs
# it and whether or not the package is installed here.
# Usage: test_package.sh BUILD_DIR CPACK ICON_SIZE... (the build's VANTREL_ICON_SIZES)
set -euo pipefail

readonly build_dir=$1 cpack=$2
readonly package=vantrel-mixer
readonly programs=(vantrel-mixer vantrel-sim vantrel-capture vantrel-ports vantrel-analyze)
readonly icon_sizes=("${@:3}")
readonly skip=77

for tool in dpkg-deb apt-get desktop-file-validate lexgrog groff; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not here (scripts/deps.sh installs it)"
    exit $skip
  fi
done

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d)
chmod 755 "$work" # apt reads the .deb as its own unprivileged user
window_pid=
cleanup() {
  [ -n "$window_pid" ] && kill -KILL "$window_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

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
dpkg-deb -c "$deb" >"$work/contents"
grep -q ' \./usr/local/' "$work/contents" && fail "the package installs into /usr/local"
grep -v ' root/root ' "$work/contents" | grep -q . && fail "files not owned by root: $(grep -v ' root/root ' "$work/contents")"

# --- Whether apt could install it ------------------------------------------------
# A simulation resolves Depends against this machine's packages and installs
# nothing; without its caches apt keeps what it reads in memory and writes
# nothing under /var either.
if ! apt-get install --simulate --no-install-recommends -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= \
  "$deb" >"$work/apt.log" 2>&1; then
  cat "$work/apt.log" >&2
  fail "apt-get could not resolve the package's Depends"
elif ! grep -Eq "^Inst $package |$package is already the newest version" "$work/apt.log"; then
  cat "$work/apt.log" >&2
  fail "apt-get would not install the package"
fi

# --- Unpacked, as dpkg would place it --------------------------------------------
root=$work/root
dpkg-deb -x "$deb" "$root"
for program in "${programs[@]}"; do
  binary=$root/usr/bin/$program
  if [ ! -x "$binary" ]; then
    fail "/usr/bin/$program is not in the package"
    continue
  fi
  # Everything it loads comes from the system, nothing from the build tree.
  libraries=$(ldd "$binary" 2>&1)
  grep -q 'not found' <<<"$libraries" && fail "$program needs a library the system lacks: $libraries"
  grep -qF "$(realpath "$build_dir")" <<<"$libraries" && fail "$program loads from the build tree: $libraries"
done

# The command-line programs run from the unpacked root, in an environment
# that holds nothing of the build.
clean_env=(env -i PATH=/usr/bin:/bin HOME="$work" LANG=C.UTF-8)
for program in vantrel-sim vantrel-capture vantrel-ports vantrel-analyze; do
  [ -x "$root/usr/bin/$program" ] || continue
  if ! help=$("${clean_env[@]}" "$root/usr/bin/$program" --help 2>&1); then
    fail "$program --help failed: $help"
  elif ! grep -q "^Usage: $program" <<<"$help"; then
    fail "$program --help printed no usage: $help"
  fi
done

# --- Desktop entry, icons, man pages --------------------------------------------
desktop=$root/usr/share/applications/$package.desktop
if [ ! -f "$desktop" ]; then
  fail "no desktop entry at /usr/share/applications/$package.desktop"
else
  report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate rejects the desktop entry"
  [ -z "$report" ] || fail "desktop-file-validate: $report"
  exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  [ -x "$root/usr/bin/${exec_program:-none}" ] || fail "Exec=$exec_program is no program of the package"
  icon_name=$(sed -n 's/^Icon=//p' "$desktop")
fi

png_size() { # prints "WIDTHxHEIGHT" from the PNG header
  local bytes
  read -ra bytes < <(od -An -tu1 -j16 -N8 "$1")
  echo "$(((bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]))x$(((bytes[4] << 24) | (bytes[5] << 16) | (bytes[6] << 8) | bytes[7]))"
}
for size in "${icon_sizes[@]}"; do
  name=/usr/share/icons/hicolor/${size}x${size}/apps/${icon_name:-$package}.png
  icon=$root$name
  if [ ! -f "$icon" ]; then
    fail "no icon at $name"
  elif [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' ')" != 89504e470d0a1a0a ]; then
    fail "$name is no PNG"
  elif [ "$(png_size "$icon")" != "${size}x${size}" ]; then
    fail "$name is $(png_size "$icon"), not ${size}x${size}"
  fi
done

for program in "${programs[@]}"; do
  name=/usr/share/man/man1/$program.1.gz
  page=$root$name
  if [ ! -f "$page" ]; then
    fail "no man page at $name"
    continue
  fi
  gzip -t "$page" || fail "$name is no gzip file"
  # The NAME line as whatis and apropos read it.
  lexgrog "$page" | grep -q "\"$program - " || fail "$name has no NAME line whatis can read"
  warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$name: $warnings"
  if zgrep -q '@[A-Z_]*@' "$page"; then
    fail "$name has an unfilled placeholder"
  fi
done

# --- The window ------------------------------------------------------------------
# It has no command line, so it is started as a desktop would, offscreen. It
# is up once it has loaded the face its boxes are sized for (a Liberation font
# file mapped into the process: the package's font dependency serves it) and
# its one thread then waits in poll(): the event loop has run dry, so showing
# and the first paint are done. SIGTERM must then be what ends it. The loops
# are guards against a hang, 30 s to come up and 10 s to end, not measures.
runtime=$(mktemp -d -p "$work")
chmod 700 "$runtime"
"${clean_env[@]}" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen "$root/usr/bin/vantrel-mixer" \
  >"$work/window.log" 2>&1 &
window_pid=$!
up=
for _ in $(seq 300); do
  kill -0 "$window_pid" 2>/dev/null || break
  if grep -q 'Liberation' "/proc/$window_pid/maps" 2>/dev/null && grep -q 'poll' "/proc/$window_pid/wchan" 2>/dev/null; then
    up=yes
    break
  fi
  sleep 0.1
done
if [ -z "$up" ]; then
  fail "the unpacked window did not come up: $(cat "$work/window.log")"
else
  kill -TERM "$window_pid"
  for _ in $(seq 100); do
    kill -0 "$window_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$window_pid" 2>/dev/null; then
    fail "the unpacked window did not end on SIGTERM"
  else
    status=0
    wait "$window_pid" || status=$?
    window_pid=
    [ "$status" -eq $((128 + 15)) ] || fail "the unpacked window ended with status $status: $(cat "$work/window.log")"
  fi
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "The package builds, apt could install it, and its programs run from it unpacked"
