#!/bin/sh
# Builds the movie reader's fuzz target (preset "fuzz") and runs it for SECONDS (default 60) on a copy of
# the seed corpus in the build tree; exits non-zero when the fuzzer finds a crash or a broken promise.
# MIRELUND_FUZZ_BUILD_DIR overrides the build folder (default build/fuzz). Extra arguments go to libFuzzer.
set -eu
seconds=${1:-60}
[ $# -gt 0 ] && shift
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MIRELUND_FUZZ_BUILD_DIR:-$root/build/fuzz}

cmake --preset fuzz -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target movie_read_fuzz -j"$(nproc)"

work=$build/fuzz/corpus-run
artifacts=$build/fuzz/artifacts
rm -rf "$work"
mkdir -p "$work" "$artifacts"
cp "$root"/fuzz/corpus/* "$work"/

"$build"/fuzz/movie_read_fuzz -max_total_time="$seconds" -rss_limit_mb=512 -malloc_limit_mb=64 \
  -print_final_stats=1 -artifact_prefix="$artifacts"/ "$@" "$work"
