#!/bin/sh
# mirelund-movie build killed by strace's fault injection at each system call of its save that matters:
# each fsync of a temporary (before the commit mark: the old movie stands), each rename and each unlink
# (after it: the new one). The next read (info) must find that movie, whole, with nothing else left; with
# notes in the texts, the info file goes with the pair. Then the same with a trace beside the movie (the
# fixture traced.kvx): build, whose text carries no trace, removes it in its save; set-end keeps it.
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
# The fourth file. build over a traced movie: three temporaries (the trace's empty: it goes), four moves,
# four removals; before the mark the old movie and its trace stand, after it the new one without a trace.
# set-end on it: three temporaries, five moves, three removals; the trace is there throughout.
fixtures=$(cd "$(dirname "$0")" && pwd)/fixtures
for case in build:fsync:1:old build:fsync:2:old build:fsync:3:old build:rename:1:new build:rename:2:new \
    build:rename:3:new build:rename:4:new build:unlink:1:new build:unlink:2:new build:unlink:3:new \
    build:unlink:4:new set-end:fsync:1:old set-end:fsync:2:old set-end:fsync:3:old set-end:rename:1:new \
    set-end:rename:2:new set-end:rename:3:new set-end:rename:4:new set-end:rename:5:new set-end:unlink:1:new \
    set-end:unlink:2:new set-end:unlink:3:new; do
  verb=${case%%:*} rest=${case#*:}
  call=${rest%%:*} rest=${rest#*:}
  n=${rest%%:*} which=${rest#*:}
  movie=$dir/m/m.kvx
  rm -rf "$dir/m" && mkdir "$dir/m"
  for f in traced.kvx traced.kvx.st traced.kvx.trace; do cp "$fixtures/$f" "$dir/m/m${f#traced}"; done
  traced="trace: frames 0-1 (2 of 2), full values of 2"
  if [ "$verb" = build ]; then
    set -- build "$dir/new.txt" "$movie"
    if [ "$which" = old ]; then want="stage: 3" trace=$traced files="m.kvx m.kvx.st m.kvx.trace "
    else want="stage: 4" trace="trace: none" files="m.kvx m.kvx.st "; fi
  else
    set -- set-end "$movie" rand 7
    want="end snapshot: rand 42, x 0, y 0, vx 0, vy 0" trace=$traced files="m.kvx m.kvx.st m.kvx.trace "
    [ "$which" = new ] && want="end snapshot: rand 7, x 0, y 0, vx 0, vy 0"
  fi
  strace -o /dev/null -e inject="$call":signal=SIGKILL:when="$n" "$tool" "$@" >/dev/null
  killed=$?
  info=$("$tool" info "$movie" 2>&1)
  left=$(cd "$dir/m" && ls | tr '\n' ' ')
  if [ "$killed" -eq 0 ] || ! printf '%s\n' "$info" | grep -qxF "$want" || ! printf '%s\n' "$info" | grep -qxF "$trace" \
      || [ "$left" != "$files" ]; then
    echo "FAIL $verb killed at $call $n: wanted $want, $trace; info: $info; left: $left"
    failures=$((failures + 1))
  else
    echo "ok   $verb killed at $call $n: $want, $trace, nothing left over"
  fi
done
[ "$failures" -eq 0 ]
