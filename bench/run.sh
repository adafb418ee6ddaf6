#!/usr/bin/env bash
# Every benchmark, one after the other; each prints its ratios against a baseline measured in the same run.
# The movie file benchmark runs natively (bench preset); the rest run in the stand-in game under Wine.
# Ends with one line per aim: "aim NAME VALUE LIMIT met|missed", gathered from the benchmarks that measure them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh >/dev/null
aims=$(mktemp)
trap 'rm -f "$aims"' EXIT
# Shows a benchmark's output as it comes, its aim lines kept for the end; a benchmark that fails keeps its aims
# (they say missed) and the run goes on to the others.
aimed() {
  local status=0
  "$@" | tee -a "$aims" | grep -v '^aim ' || status=$?
  [ "$status" -eq 0 ] || echo "bench: $1 ended with status $status"
}
echo "== movie files: writeMovie + readMovie against plain file streams, the peak memory of a playback start"
aimed sh bench/movie.sh
cmake --preset cross >/dev/null
cmake --build --preset cross --target handshakeBench searchBench playingBench seekBench editorBench movie_bench -j"$(nproc)" >/dev/null
# shellcheck source=../scripts/wineenv.sh
source scripts/wineenv.sh
trap 'wine_env_stop; rm -f "$aims"' EXIT
wine_env_start || { echo "bench: the Wine environment did not start"; exit 1; }
wine_env_warm_up wine build/cross/standin/mirelund-standin.exe --max-seconds 1
echo "== movie files through the Windows file code under Wine (the game saves through it): the same against plain streams"
aimed wine build/cross/bench/movie_bench.exe --aims-suffix wine
echo "== frame handshake in the stand-in game"
aimed wine build/cross/bench/handshake/handshakeBench.exe "$(winepath -w build/cross/bench/handshake/handshakeAgent.dll)"
echo "== player search in the stand-in game"
aimed wine build/cross/bench/search/searchBench.exe
echo "== playing through the overlay's loop in the stand-in game, and the paused overlay"
aimed wine build/cross/bench/wine/playingBench.exe
echo "== loading states in the stand-in game against the ideal clock and a bare run"
aimed wine build/cross/bench/seek/seekBench.exe
echo "== the input editor on a million frames against a plain owner-data list view"
aimed wine build/cross/bench/editor/editorBench.exe
echo "== aims"
for name in seek-rare seek-rare-fast seek-rare-3reads seek-keys seek-keys-ideal playing-overlay playing-ideal \
  playing-realtime-7 paused-cpu paused-advance search-scan clock-cost editor-list movie-1m movie-10m movie-peak-memory \
  movie-1m-wine movie-10m-wine movie-peak-memory-wine; do
  line=$(grep "^aim $name " "$aims" | tail -1 || true)
  echo "${line:-aim $name - - missed}"
done
