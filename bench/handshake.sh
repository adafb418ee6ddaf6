#!/usr/bin/env bash
# Builds the cross tree and measures the frame handshake inside the stand-in game under Wine:
# virtualTime against the real clock, replayed frames and playing steps against the game's loop rate.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset cross >/dev/null
cmake --build --preset cross --target handshakeBench -j"$(nproc)" >/dev/null
# shellcheck source=../scripts/wineenv.sh
source scripts/wineenv.sh
trap wine_env_stop EXIT
wine_env_start || { echo "bench: the Wine environment did not start"; exit 1; }
wine build/cross/bench/handshake/handshakeBench.exe "$(winepath -w build/cross/bench/handshake/handshakeAgent.dll)"
