#!/bin/sh
# The test command's reading of a ctest log with a retry: only Wine's crash at process end (a segfault after
# the test's own "[  PASSED  ]") is let through as retried; a first run that failed, or crashed before its
# tests passed, or crashed after a failed test, is a failure although the second run passed.
# Arguments: the scripts folder, the fixtures folder.
set -eu
scripts=$1
log=$2/retries.log
out=$(bash -c '. "$1/ctestlog.sh"; report_retries "$2"; echo "first_run_failures=$first_run_failures"' sh "$scripts" "$log")
want="retried: Crash.AtEnd crashed at its process's end after its own [  PASSED  ] and passed the second run (see $log)
failed: Flaky.Once failed its first run (Failed) and passed only the second; a retry counts only for Wine's crash at process end (see $log)
failed: Crash.Midway failed its first run (Exception: SegFault) and passed only the second; a retry counts only for Wine's crash at process end (see $log)
failed: Failed.Crash failed its first run (Exception: SegFault) and passed only the second; a retry counts only for Wine's crash at process end (see $log)
first_run_failures=3"
if [ "$out" != "$want" ]; then
  echo "report_retries said:"
  echo "$out"
  echo "wanted:"
  echo "$want"
  exit 1
fi
echo "report_retries: one known crash retried, three first-run failures counted"
