#!/usr/bin/env bash
# Installs what is missing, builds the native, cross and fuzz trees, and runs every test:
# the portable tests natively with sanitizers, everything Windows under Wine, the fuzz targets for a minute.
# Ends with one line counting passed and failed tests; exit status 0 only when all passed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
fuzz_seconds=${MIRELUND_FUZZ_SECONDS:-60}
logs=$root/build/logs
mkdir -p "$logs"

bash scripts/setup.sh || { echo "test: setup failed"; exit 1; }

passed=0
failed=0
broken=()

# Adds the counts of one ctest run from its JUnit report and names each test that failed; a run that wrote
# no report counts as broken.
count_junit() {
  local xml=$1 name=$2 status test total=0 bad=0
  if [ ! -s "$xml" ]; then
    broken+=("$name: no test report (see $logs/$name.log)")
    return
  fi
  while read -r status test; do
    total=$((total + 1))
    if [ "$status" != run ]; then
      bad=$((bad + 1))
      test=$(sed -e 's/&quot;/"/g; s/&apos;/'"'"'/g; s/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g' <<<"$test")
      echo "failed: $test ($status)"
    fi
  done < <(sed -nE 's/^[[:space:]]*<testcase name="([^"]*)" .* status="([^"]*)".*/\2 \1/p' "$xml")
  if [ "$total" -eq 0 ]; then
    broken+=("$name: no test ran (see $logs/$name.log)")
    return
  fi
  echo "$name: $((total - bad)) of $total passed"
  passed=$((passed + total - bad))
  failed=$((failed + bad))
}

# shellcheck source=ctestlog.sh
source scripts/ctestlog.sh

step() {
  local name=$1; shift
  echo "== $name"
  if ! "$@" >"$logs/$name.log" 2>&1; then
    tail -40 "$logs/$name.log"
    broken+=("$name failed (see $logs/$name.log)")
    return 1
  fi
}

# One layout: every C++ source must be as clang-format (.clang-format) leaves it; the log names each file
# and line that is not.
format_check() {
  local sources
  mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
  clang-format --dry-run --Werror "${sources[@]}"
}
if step format format_check; then
  echo "format: every source as .clang-format leaves it"
fi

# Native tree: the portable code with AddressSanitizer and UndefinedBehaviorSanitizer.
if step native-configure cmake --preset native && step native-build cmake --build --preset native -j"$jobs"; then
  echo "== native tests"
  rm -f "$logs/native-tests.xml"
  ctest --preset native -j"$jobs" --output-junit "$logs/native-tests.xml" >"$logs/native-tests.log" 2>&1
  count_junit "$logs/native-tests.xml" native-tests
fi

# Cross tree: the library, the stand-in game, the launcher and their tests under Wine.
if step cross-configure cmake --preset cross && step cross-build cmake --build --preset cross -j"$jobs"; then
  # shellcheck source=wineenv.sh
  source scripts/wineenv.sh
  trap wine_env_stop EXIT
  wine_env_start || { echo "test: the Wine environment did not start"; exit 1; }
  wine_env_warm_up wine build/cross/standin/mirelund-standin.exe --max-seconds 1
  echo "== cross tests (under Wine)"
  # A failed Wine test runs once more: Wine 8 itself now and then crashes a process as it ends (a segfault in
  # libc's pthread_getspecific, on a thread whose thread-local page is gone). Only that crash, after the
  # test's own "[  PASSED  ]", lets the second run count; it is named on a `retried:` line. Any other first
  # failure stays a failure, whatever the second run did.
  rm -f "$logs/cross-tests.xml"
  ctest --preset cross --repeat until-pass:2 --output-junit "$logs/cross-tests.xml" >"$logs/cross-tests.log" 2>&1
  count_junit "$logs/cross-tests.xml" cross-tests
  report_retries "$logs/cross-tests.log"
  passed=$((passed - first_run_failures))
  failed=$((failed + first_run_failures))
  [ "$first_run_failures" -eq 0 ] || echo "cross-tests: $first_run_failures of them failed their first run and count as failed"
  wine_env_stop
  trap - EXIT
  # The release: the archive the README's cpack command makes, unpacked into a fresh folder and played there
  # in a fresh Wine prefix, as a user would.
  if step release-package cpack --config build/cross/CPackConfig.cmake &&
    step release-check bash scripts/release-check.sh build/cross; then
    tail -1 "$logs/release-check.log"
    passed=$((passed + 1))
  fi
fi

# Fuzz tree: the movie reader, the info and trace file readers and the movie text parser under libFuzzer, the time
# shared between them.
if step fuzz-configure cmake --preset fuzz -DMIRELUND_FUZZ_SECONDS="$fuzz_seconds" && step fuzz-build cmake --build --preset fuzz --target movie_read_fuzz movie_info_fuzz movie_trace_fuzz movie_text_fuzz -j"$jobs"; then
  echo "== fuzz (${fuzz_seconds} s)"
  rm -f "$logs/fuzz.xml"
  ctest --test-dir build/fuzz -R "movie_(read|info|trace|text)_fuzz" --output-on-failure --output-junit "$logs/fuzz.xml" \
    --overwrite "TestTimeout=$((fuzz_seconds * 3))" >"$logs/fuzz.log" 2>&1
  count_junit "$logs/fuzz.xml" fuzz
fi

for b in "${broken[@]}"; do echo "test: $b"; done
[ ${#broken[@]} -eq 0 ] || failed=$((failed + ${#broken[@]}))
echo
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
