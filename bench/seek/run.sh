#!/usr/bin/env bash
# Builds the cross tree and loads long states into the stand-in game under Wine; arguments after the build
# folder go to the benchmark (--rounds N, --rare-only).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
build=${1:-build/cross}
shift || true
cmake --preset cross -B "$build" >/dev/null
cmake --build "$build" --target seekBench -j"$(nproc)" >/dev/null
# shellcheck source=../../scripts/wineenv.sh
source scripts/wineenv.sh
trap wine_env_stop EXIT
wine_env_start || { echo "bench: the Wine environment did not start"; exit 1; }
wine "$build/bench/seek/seekBench.exe" "$@"
