#!/bin/sh
# Builds the fuzz targets (preset "fuzz") and runs each for SECONDS (default 60) on a copy of its seed
# corpus in the build tree, the movie reader first, then the info file reader, the trace file reader, then
# the movie text parser;
# exits non-zero when the fuzzer finds a crash or a broken promise. MIRELUND_FUZZ_TARGETS picks the targets
# (default "movie_read_fuzz movie_info_fuzz movie_trace_fuzz movie_text_fuzz"); MIRELUND_FUZZ_BUILD_DIR overrides the build folder (default
# build/fuzz). Extra arguments go to libFuzzer.
set -eu
seconds=${1:-60}
[ $# -gt 0 ] && shift
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MIRELUND_FUZZ_BUILD_DIR:-$root/build/fuzz}
targets=${MIRELUND_FUZZ_TARGETS:-movie_read_fuzz movie_info_fuzz movie_trace_fuzz movie_text_fuzz}

cmake --preset fuzz -S "$root" -B "$build" >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" --target $targets -j"$(nproc)"

artifacts=$build/fuzz/artifacts
mkdir -p "$artifacts"
for target in $targets; do
  work=$build/fuzz/corpus-run-$target
  rm -rf "$work"
  mkdir -p "$work"
  cp "$root"/fuzz/corpus/"$target"/* "$work"/
  echo "== $target ($seconds s)"
  # The text target may hold the largest movie a few times over (see fuzz/CMakeLists.txt).
  malloc_limit=64 rss_limit=512
  if [ "$target" = movie_text_fuzz ]; then malloc_limit=160 rss_limit=1024; fi
  "$build"/fuzz/"$target" -max_total_time="$seconds" -rss_limit_mb="$rss_limit" -malloc_limit_mb="$malloc_limit" \
    -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "$@" "$work"
done
