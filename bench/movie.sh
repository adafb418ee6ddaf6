#!/bin/sh
# Builds the bench preset and runs the movie file benchmark; prints the ratios to plain file streams that fsync
# each file (the aims' baseline) and to unflushed plain streams, each labelled, then what the trace costs.
# MIRELUND_BENCH_BUILD_DIR overrides the build folder (default build/bench); an argument sets the rounds.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MIRELUND_BENCH_BUILD_DIR:-$root/build/bench}
cmake --preset bench -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target movie_bench -j"$(nproc)"
"$build"/bench/movie_bench "$@"
