#!/usr/bin/env bash
# The tool's main job on the stand-in game: builds what is needed, starts the game under Wine with
# mirelund.dll loaded by the launcher, and shows the overlay. On a display the game runs until it is
# closed; without one it runs inside Xvfb and a screenshot of the screen is saved.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${MIRELUND_DEMO_SECONDS:-4}

bash scripts/setup.sh
cmake --preset cross >/dev/null
cmake --build --preset cross --target mirelund mirelund-launch mirelund-standin -j"$(nproc)" >/dev/null

build=$root/build/cross
demo=$root/build/demo
mkdir -p "$demo"
# What a user copies beside a game: the library and the launcher.
cp "$build/host/mirelund.dll" "$build/launcher/mirelund-launch.exe" "$build/standin/mirelund-standin.exe" "$demo/"

interactive=0
[ -n "${DISPLAY:-}" ] && interactive=1
# shellcheck source=wineenv.sh
source scripts/wineenv.sh
trap wine_env_stop EXIT
wine_env_start

cd "$demo"
if [ "$interactive" = 1 ]; then
  echo "demo: the stand-in game runs with mirelund loaded; close the game window to end"
  wine mirelund-launch.exe --wait mirelund-standin.exe --pos 490,0
  exit
fi

wine mirelund-launch.exe mirelund-standin.exe --pos 490,0
sleep "$seconds"
import -window root "$demo/screenshot.png"
echo "demo: screenshot saved to $demo/screenshot.png"
