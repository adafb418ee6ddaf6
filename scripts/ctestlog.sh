# Sourced: reading a ctest log of a run with `--repeat until-pass:2` and `--output-on-failure`.

# Whether the first run of test NUMBER in the log was Wine 8's crash at process end: the run ended in a
# segfault after the test's own "[  PASSED  ]", with no "[  FAILED  ]" before it. Every test had then passed
# and only the process's exit broke. A run's output follows its result line up to the next test's line.
known_wine_crash() {
  local log=$1 number=$2
  awk -v number="$number" '
    !seen && $0 ~ "Test +#" number ":" && /\*\*\*/ {
      seen = 1
      inside = 1
      segfault = /\*\*\*Exception: SegFault/
      next
    }
    inside && (/^ *([0-9]+\/[0-9]+ )?Test +#[0-9]+:/ || /^ +Start +[0-9]+:/) { inside = 0 }
    inside && /^\[  FAILED  \]/ { failed = 1 }
    inside && /^\[  PASSED  \]/ && !failed { passed = 1 }
    END { exit !(segfault && passed && !failed) }
  ' "$log"
}

# Goes through the tests of a ctest log that failed their first run and passed the second. Wine's crash at
# process end is named on a `retried:` line and counts as passed; any other first failure is a failure, named
# on a `failed:` line. Sets first_run_failures to the number of the latter.
report_retries() {
  local log=$1 number name status
  first_run_failures=0
  while IFS='|' read -r number status name; do
    grep -qE "^ +Test +#$number: .* +Passed" "$log" || continue
    if known_wine_crash "$log" "$number"; then
      echo "retried: $name crashed at its process's end after its own [  PASSED  ] and passed the second run (see $log)"
    else
      echo "failed: $name failed its first run ($status) and passed only the second; a retry counts only for Wine's crash at process end (see $log)"
      first_run_failures=$((first_run_failures + 1))
    fi
  done < <(sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#([0-9]+): (.*[^.]) \.+\*\*\*([^ ]+( [A-Za-z]+)?).*/\1|\3|\2/p' "$log")
}
