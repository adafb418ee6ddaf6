#!/usr/bin/env bash
# The tool's main job on the stand-in game: builds what is needed, starts the game under Wine with
# mirelund.dll loaded by the launcher, and plays the bundled demo movie (demo/standin-demo.kvx) with it.
# On a display the game runs until it is closed (Alt+P in the overlay offers the demo in the replay
# folder); without one it runs inside Xvfb, where the keys a user would press are sent with xdotool: Alt+P,
# the movie's name typed into the "Play movie" dialog, Pause. The demo waits
# until the movie has played to its end, fails on a "DESYNC!!!" box, and saves a screenshot. It says the movie
# played only when the run was seen unpaused, the overlay then shows the last frame ("600 / 600") and the game
# has run that many ticks of its stage.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh || { echo "demo: setup failed"; exit 1; }
mkdir -p build
build_log=$root/build/demo-build.log
if ! { cmake --preset cross && cmake --build --preset cross --target mirelund mirelund-launch mirelund-standin mirelund-demo-check -j"$(nproc)"; } \
  >"$build_log" 2>&1; then
  tail -30 "$build_log"
  echo "demo: the build failed (see $build_log)"
  exit 1
fi

build=$root/build/cross
demo=$root/build/demo
mkdir -p "$demo/replay"
# What a user copies beside a game: the library and the launcher; the movies go in the replay folder.
cp "$build/host/mirelund.dll" "$build/launcher/mirelund-launch.exe" "$build/standin/mirelund-standin.exe" "$demo/"
cp demo/standin-demo.kvx demo/standin-demo.kvx.st "$demo/replay/"

interactive=0
[ -n "${DISPLAY:-}" ] && interactive=1
# shellcheck source=wineenv.sh
source scripts/wineenv.sh
trap wine_env_stop EXIT
wine_env_start || { echo "demo: the Wine environment did not start"; exit 1; }

cd "$demo"
if [ "$interactive" = 1 ]; then
  echo "demo: the stand-in game runs with mirelund loaded; Alt+P in the overlay plays replay/standin-demo.kvx;"
  echo "demo: close the game window to end"
  wine mirelund-launch.exe --wait mirelund-standin.exe --pos 490,0
  exit
fi

fail() {
  import -window root "$demo/screenshot.png" || true
  echo "demo: $1 (screenshot: $demo/screenshot.png)"
  exit 1
}

# X windows of exactly this title (the overlay's title is also the caption of the tool's message boxes).
windows_titled() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; }

wait_for_window() {
  local title=$1 i id
  for i in $(seq 1 200); do
    id=$(windows_titled "$title" | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

wait_gone() {
  local id=$1 i
  for i in $(seq 1 100); do
    xdotool getwindowname "$id" >/dev/null 2>&1 || return 0
    [ -z "$(xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -x "$id")" ] && return 0
    sleep 0.1
  done
  return 1
}

# Hotkeys read their modifiers while handling the key: hold them a little around it.
hotkey() { xdotool keydown "$1" sleep 0.1 key "$2" sleep 0.1 keyup "$1"; }

# Red pixels of the overlay's pause bars (window-relative box left of the play mark).
pause_bar_pixels() {
  local x y
  eval "$(xdotool getwindowgeometry --shell "$overlay" | grep -E '^(X|Y)=')"
  import -window root -crop "30x70+$((X + 402))+$((Y + 300))" -depth 8 txt:- 2>/dev/null | grep -c '#FF0000' || true
}

# Waits up to TRIES tenths of a second until the pause bars' red pixels compare as asked (-gt 400: paused,
# -lt 100: running).
wait_pause_bars() {
  local op=$1 limit=$2 tries=$3 i
  for i in $(seq 1 "$tries"); do
    [ "$(pause_bar_pixels)" "$op" "$limit" ] && return 0
    sleep 0.1
  done
  return 1
}

wine mirelund-launch.exe mirelund-standin.exe --pos 490,0
overlay=$(wait_for_window mirelund) || fail "no overlay window"
xdotool windowfocus --sync "$overlay"
sleep 0.5

hotkey alt p
dialog=$(wait_for_window "Play movie") || fail "no Play movie dialog"
sleep 0.5
xdotool type --delay 30 standin-demo.kvx
xdotool key Return
wait_gone "$dialog" || fail "the Play movie dialog did not close"
xdotool windowfocus --sync "$overlay"

# No address to set: the reset before the playback found the player record at the start of the stage.
# Unpaused, the movie plays; after its last frame the run pauses again and checks the end.
wait_pause_bars -gt 400 100 || fail "the played movie did not wait paused at frame 0"
xdotool key Pause
wait_pause_bars -lt 100 50 || fail "the run was never seen unpaused: the Pause key did not start the movie"
wait_pause_bars -gt 400 600 || fail "the movie did not reach its end"
sleep 1
[ "$(windows_titled mirelund | wc -l)" -gt 1 ] && fail "DESYNC: the movie did not replay the same"
# The movie's frame count, from its header (stage, random value, frames: little-endian 32-bit words).
frames=$(od -An -t u4 -j 8 -N 4 replay/standin-demo.kvx | tr -d ' ')
check=$(wine "$build/tests/support/mirelund-demo-check.exe" "$frames" 2>&1 | tr -d '\r') ||
  fail "the movie did not play to its end: $check"
echo "demo: $check"

import -window root "$demo/screenshot.png"
echo "demo: played demo/standin-demo.kvx to its end with no desync; screenshot saved to $demo/screenshot.png"
