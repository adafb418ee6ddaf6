#!/bin/sh
# mirelund-movie build killed by strace's fault injection at each system call of its save that matters:
# each fsync of a temporary (before the commit mark: the old movie stands), each rename and each unlink
# (after it: the new one). The next read (info) must find that movie, whole, with nothing else left; with
# notes in the texts, the info file goes with the pair.
# Usage: toolKilledMidSave.sh TOOL (a native build). Skips (status 77) where strace cannot trace.
set -u
tool=$1
export ASAN_OPTIONS=detect_leaks=0 # LeakSanitizer does not run under ptrace
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
if ! strace -o /dev/null true 2>/dev/null; then
  echo "strace cannot trace here: skipped"
  exit 77
fi
failures=0

text() { # stage [rerecords]
  printf 'stage %s\nrand 500\nend rand 42\nend x 0\nend y 0\nend vx 0\nend vy 0\nL......\n....... wait 5\n' "$1"
  [ $# -gt 1 ] && printf 'rerecords %s\nauthor "a"\n' "$2"
  return 0
}
text 3 >"$dir/old.txt"
text 4 >"$dir/new.txt"
text 3 30 >"$dir/old-notes.txt"
text 4 40 >"$dir/new-notes.txt"

# call:N:stage wanted[:rerecords wanted]; the last group saves with notes: three temporaries, five moves.
for case in fsync:1:3 fsync:2:3 rename:1:4 rename:2:4 rename:3:4 unlink:1:4 unlink:2:4 \
    notes:fsync:1:3:30 notes:fsync:2:3:30 notes:fsync:3:3:30 notes:rename:1:4:40 notes:rename:2:4:40 \
    notes:rename:3:4:40 notes:rename:4:4:40 notes:rename:5:4:40 notes:unlink:1:4:40 notes:unlink:2:4:40 \
    notes:unlink:3:4:40; do
  suffix= files="m.kvx m.kvx.st " rerecords=
  case $case in notes:*)
    case=${case#notes:} suffix=-notes files="m.kvx m.kvx.info m.kvx.st "
    rerecords=${case##*:} case=${case%:*} ;;
  esac
  call=${case%%:*}
  rest=${case#*:}
  n=${rest%%:*}
  want=${rest#*:}
  movie=$dir/m/m.kvx
  rm -rf "$dir/m" && mkdir "$dir/m"
  "$tool" build "$dir/old$suffix.txt" "$movie" || { echo "FAIL cannot build the old movie"; exit 1; }
  strace -o /dev/null -e inject="$call":signal=SIGKILL:when="$n" "$tool" build "$dir/new$suffix.txt" "$movie"
  killed=$?
  info=$("$tool" info "$movie" 2>&1)
  left=$(cd "$dir/m" && ls | tr '\n' ' ')
  if [ "$killed" -eq 0 ] || ! printf '%s\n' "$info" | grep -qx "stage: $want" || [ "$left" != "$files" ] \
      || { [ -n "$rerecords" ] && ! printf '%s\n' "$info" | grep -qx "rerecords: $rerecords"; }; then
    echo "FAIL killed at $call $n$suffix (build status $killed): wanted stage $want${rerecords:+, rerecords $rerecords}; info: $info; left: $left"
    failures=$((failures + 1))
  else
    echo "ok   killed at $call $n$suffix: stage $want${rerecords:+, rerecords $rerecords}, nothing left over"
  fi
done
[ "$failures" -eq 0 ]
