#!/usr/bin/env bash
# Makes the README's pictures of the windows again from the real program.
# Builds it if need be (scripts/build.sh), starts an X server of its own
# (Xvfb, never your display) with a window manager (openbox, so that each
# window has its frame), a simulated unit with a fixed seed and the window,
# drives them as a user would, from the table below, and writes a grab of
# each window with its frame into docs/. What it starts ends with it, and it
# uses a home, runtime and temporary folder of its own, so your port map and
# settings are left as they are.
#
# Usage: scripts/screenshots.sh [--into DIR]   (default docs/)
#   VANTREL_BUILD_DIR  the build to use (default build)
set -euo pipefail
cd "$(dirname "$0")/.."

out=docs
if [ "${1:-}" = --into ] && [ $# -eq 2 ]; then
  out=$2
elif [ $# -ne 0 ]; then
  echo "usage: scripts/screenshots.sh [--into DIR]" >&2
  exit 2
fi
build_dir=${VANTREL_BUILD_DIR:-build}

# The pictures, in the order a user comes to them in one session: the file,
# the title of the window it shows, and what the user does first. Steps:
#   click X Y          click at X,Y (pixels) inside that window, once it is shown
#   key KEYS           press KEYS (xdotool's names) in the window that has the focus
#   wait_for_frames    wait until the unit has sent every frame it is to send
# A new window adds a line here.
pictures=(
  'main-window.png         | Vantrel Mixer           | '
  'main-window-running.png | Vantrel Mixer           | click 368 50; wait_for_frames' # Start Vantrel
  'history-window.png      | History — Vantrel Mixer | key ctrl+h; click 600 300; key space'
)

# The unit sends this many frames from this seed (15 s at its 100 frames a
# second) and then holds still, so that each run shows the same readings.
readonly seed=7 frames=1500 port=2 # the port the window starts with
readonly screen_width=1920 screen_height=1200

scripts/deps.sh xdotool openbox imagemagick
work=$(mktemp -d)
xvfb_pid='' wm_pid='' window_pid='' sim_started=''
cleanup() {
  if [ -n "$window_pid" ]; then
    kill "$window_pid" 2>/dev/null || true
    wait "$window_pid" 2>/dev/null || true
  fi
  if [ -n "$sim_started" ]; then "$sim" --port "$port" --stop || true; fi
  for pid in $wm_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "scripts/screenshots.sh: $*" >&2
  exit 1
}

# Waits, at most 30 s, until the command given succeeds.
wait_until() {
  local tries=300
  until "$@"; do
    ((--tries > 0)) || return 1
    sleep 0.1
  done
}

# Built with scripts/test.sh's settings, so that neither rebuilds for the other.
VANTREL_BUILD_DIR=$build_dir scripts/build.sh -DVANTREL_WERROR=ON >"$work/build.log" 2>&1 ||
  fail "the build failed: $(tail -n 30 "$work/build.log")"
bin=$build_dir/app/vantrel-mixer
sim=$build_dir/tools/vantrel-sim
mkdir -p "$out"

# A session of its own: no port map, settings or session bus of the user's,
# and nothing in the environment that would change how the windows look.
export HOME=$work/home TMPDIR=$work/tmp XDG_RUNTIME_DIR=$work/runtime
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb
unset DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER WAYLAND_DISPLAY QT_STYLE_OVERRIDE QT_SCALE_FACTOR \
  QT_SCREEN_SCALE_FACTORS QT_FONT_DPI
mkdir -p "$HOME" "$TMPDIR"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

# The X server takes a free display number and names it through a pipe.
export XAUTHORITY=$work/Xauthority
cookie=$(mcookie)
: >"$XAUTHORITY"
xauth -q add :0 . "$cookie" # the server takes every cookie in the file
mkfifo -m 0600 "$work/display"
Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -screen 0 "${screen_width}x${screen_height}x24" \
  3>"$work/display" 2>"$work/xvfb.log" </dev/null &
xvfb_pid=$!
number=
read -r number <"$work/display" || true
[ -n "$number" ] || fail "the X server (Xvfb) did not start: $(cat "$work/xvfb.log")"
xauth -q add ":$number" . "$cookie"
export DISPLAY=:$number

openbox --sm-disable >"$work/openbox.log" 2>&1 </dev/null &
wm_pid=$!
window_manager_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_until window_manager_ready || fail "the window manager did not start: $(cat "$work/openbox.log")"

"$sim" --port "$port" --seed "$seed" --frames "$frames" --record "$work/unit.record" --background >/dev/null
sim_started=1
"$bin" >"$work/window.log" 2>&1 </dev/null &
window_pid=$!

# The window of the program shown with this title, if there is one alone (a
# message box has the main window's title).
window_titled() {
  local id found=()
  for id in $(xdotool search --onlyvisible --class vantrel-mixer 2>/dev/null); do
    [ "$(xdotool getwindowname "$id")" = "$1" ] && found+=("$id")
  done
  [ ${#found[@]} -eq 1 ] && echo "${found[0]}"
}
window_of_picture() { wait_until window_titled "$title" || fail "no one window is titled \"$title\""; }

last_frame_sent() { grep -q "^frame $((frames - 1)) " "$work/unit.record"; }
wait_for_frames() { wait_until last_frame_sent || fail "the unit did not send its $frames frames"; }

click() {
  local id
  id=$(window_of_picture) || exit 1
  xdotool mousemove --window "$id" "$1" "$2" click 1
}

key() { xdotool key "$1"; }

# Moves a window that does not fit on the screen to the screen's top left corner.
keep_on_screen() {
  local X Y WIDTH HEIGHT left right top bottom
  eval "$(xdotool getwindowgeometry --shell "$1")"
  read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | tr -dc '0-9 \n' | tr -s ' ')
  if ((X - left < 0 || Y - top < 0 || X + WIDTH + right > screen_width || Y + HEIGHT + bottom > screen_height)); then
    xdotool windowmove --sync "$1" "$left" "$top"
  fi
}

# Grabs the window with its frame into FILE once it holds still: once three
# grabs half a second apart are the same.
grab() {
  local id=$1 file=$2 previous=$work/grab-previous.png next=$work/grab-next.png same=0 tries=60
  xdotool windowactivate --sync "$id" mousemove "$((screen_width - 1))" "$((screen_height - 1))"
  keep_on_screen "$id"
  : >"$previous"
  while ((same < 2)); do
    ((tries-- > 0)) || fail "the window titled \"$title\" did not hold still"
    sleep 0.5
    import -silent -window "$id" -frame -define png:exclude-chunks=date,time "$next"
    if cmp -s "$previous" "$next"; then ((++same)); else same=0; fi
    mv "$next" "$previous"
  done
  mv "$previous" "$file"
}

for picture in "${pictures[@]}"; do
  IFS='|' read -r file title steps <<<"$picture"
  read -r file <<<"$file" # without the blanks around it
  read -r title <<<"$title"
  IFS=';' read -ra step_list <<<"$steps"
  for step in "${step_list[@]}"; do
    read -ra words <<<"$step"
    [ ${#words[@]} -eq 0 ] || "${words[@]}"
  done
  id=$(window_of_picture) || exit 1
  grab "$id" "$out/$file"
  echo "$out/$file"
done
