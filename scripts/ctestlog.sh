# Sourced: reading a ctest log.

# Names the tests of a ctest log that failed their first run and passed the second.
report_retries() {
  local log=$1 number name
  while read -r number name; do
    if grep -qE "^ +Test +#$number: .* +Passed" "$log"; then
      echo "retried: $name failed its first run and passed the second (see $log)"
    fi
  done < <(sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#([0-9]+): (.*[^.]) \.+\*\*\*.*/\1 \2/p' "$log")
}
