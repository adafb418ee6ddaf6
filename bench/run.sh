#!/usr/bin/env bash
# Every benchmark, one after the other; each prints its ratios against a baseline measured in the same run.
# The movie file benchmark runs natively (bench preset); the rest run in the stand-in game under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh >/dev/null
echo "== movie files: writeMovie + readMovie against plain file streams"
sh bench/movie.sh
cmake --preset cross >/dev/null
cmake --build --preset cross --target handshakeBench searchBench playingBench seekBench editorBench -j"$(nproc)" >/dev/null
# shellcheck source=../scripts/wineenv.sh
source scripts/wineenv.sh
trap wine_env_stop EXIT
wine_env_start || { echo "bench: the Wine environment did not start"; exit 1; }
wine_env_warm_up wine build/cross/standin/mirelund-standin.exe --max-seconds 1
echo "== frame handshake in the stand-in game"
wine build/cross/bench/handshake/handshakeBench.exe "$(winepath -w build/cross/bench/handshake/handshakeAgent.dll)"
echo "== player search in the stand-in game"
wine build/cross/bench/search/searchBench.exe
echo "== Playing steps in the stand-in game"
wine build/cross/bench/wine/playingBench.exe
echo "== loading 10 000-frame states in the stand-in game"
wine build/cross/bench/seek/seekBench.exe
echo "== the input editor on a million frames against a plain owner-data list view"
wine build/cross/bench/editor/editorBench.exe
