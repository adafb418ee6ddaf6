#!/usr/bin/env bash
# Runs the Wine suite of an already built cross tree N times (default 10), the way the test command runs it
# (a failed test runs once more), and counts the tests that crashed at their process's end and passed the
# second run, and those that failed (twice, or once in any other way). Arguments after N go to ctest (e.g. -R NAME). For judging how often the retry is still needed; the test command itself stays one run.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-10}
shift || true
logs=$root/build/logs/repeat
mkdir -p "$logs"
[ -d build/cross ] || { echo "wine-repeat: build the cross tree first (cmake --preset cross; cmake --build --preset cross)"; exit 1; }
# shellcheck source=ctestlog.sh
source scripts/ctestlog.sh
# shellcheck source=wineenv.sh
source scripts/wineenv.sh
trap wine_env_stop EXIT
wine_env_start || { echo "wine-repeat: the Wine environment did not start"; exit 1; }
wine_env_warm_up wine build/cross/standin/mirelund-standin.exe --max-seconds 1
retried=0
failed=0
for run in $(seq 1 "$runs"); do
  log=$logs/run-$run.log
  begin=$(date +%s)
  ctest --preset cross --repeat until-pass:2 "$@" >"$log" 2>&1
  report=$(report_retries "$log")
  r=$(grep '^retried: ' <<<"$report" || true)
  # Failed twice, or failed once otherwise than by Wine's crash at process end.
  f=$({
    sed -n '/^The following tests FAILED:/,$p' "$log" | sed -nE 's/^[[:space:]]+[0-9]+ - (.*) \([^)]*\)$/\1/p'
    sed -nE 's/^failed: (.*) failed its first run .*/\1 (first run only)/p' <<<"$report"
  })
  nr=$(grep -c . <<<"$r" || true)
  nf=$(grep -c . <<<"$f" || true)
  retried=$((retried + nr))
  failed=$((failed + nf))
  echo "run $run: $(grep -E 'tests passed' "$log" | tail -1); $nr retried, $nf failed; $(($(date +%s) - begin)) s"
  [ -n "$r" ] && echo "$r"
  [ -n "$f" ] && sed 's/^/failed: /' <<<"$f"
done
echo "wine-repeat: $runs runs, $retried retried tests, $failed tests failed"
[ "$failed" -eq 0 ]
