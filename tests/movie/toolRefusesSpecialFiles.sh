#!/bin/sh
# mirelund-movie on files no movie is made of: sparse files far beyond the limits, a folder, a FIFO
# nobody writes to, a link to /dev/zero, as the movie file, the side file, the info file or the text. Each must end
# promptly with status 1 and one line naming the file and the reason, never an abort or a hang.
# Usage: toolRefusesSpecialFiles.sh TOOL [EMULATOR] (EMULATOR: wine for the Windows build).
set -u
tool=$1
emulator=${2:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

# The path as the tool sees it: Wine maps the Unix root to drive Z:.
arg() {
  if [ -n "$emulator" ]; then echo "Z:$1"; else echo "$1"; fi
}

header() { # stage rand count, little-endian
  printf '\001\000\000\000\002\000\000\000'
  printf "$1"
}
zeros() { head -c "$1" /dev/zero; }

# run NAME WANT COMMAND...: WANT is a piece of the one line expected on standard error.
run() {
  name=$1 want=$2
  shift 2
  # shellcheck disable=SC2086
  timeout 60 $emulator "$tool" "$@" >"$dir/out" 2>"$dir/err" </dev/null
  status=$?
  lines=$(wc -l <"$dir/err")
  if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] || ! grep -qF -- "$want" "$dir/err"; then
    echo "FAIL $name: status $status, $lines lines on stderr (wanted 1 with '$want'):"
    head -c 600 "$dir/err"
    failures=$((failures + 1))
  else
    echo "ok   $name: $(cat "$dir/err")"
  fi
}

# Movies whose other file is fine.
good_movie() { header '\000\000\000\000' >"$1"; }
good_side() { zeros 36 >"$1"; }

mkdir "$dir/big" && header '\377\377\377\377' >"$dir/big/m.kvx" && truncate -s 800M "$dir/big/m.kvx" && good_side "$dir/big/m.kvx.st"
run "800 MiB movie file" "m.kvx: file too large" info "$(arg "$dir/big/m.kvx")"

mkdir "$dir/waits" && good_movie "$dir/waits/m.kvx" && good_side "$dir/waits/m.kvx.st" && truncate -s 576M "$dir/waits/m.kvx.st"
run "576 MiB side file" "m.kvx.st: file too large" dump "$(arg "$dir/waits/m.kvx")"

mkdir "$dir/folder" && good_movie "$dir/folder/m.kvx" && mkdir "$dir/folder/m.kvx.st"
run "side file is a folder" "m.kvx.st: not a regular file" info "$(arg "$dir/folder/m.kvx")"

mkdir "$dir/fifo" && good_movie "$dir/fifo/m.kvx" && mkfifo "$dir/fifo/m.kvx.st"
run "side file is a FIFO" "m.kvx.st: not a regular file" info "$(arg "$dir/fifo/m.kvx")"
mkfifo "$dir/fifo/n.kvx" && good_side "$dir/fifo/n.kvx.st"
run "movie file is a FIFO" "n.kvx: not a regular file" diff "$(arg "$dir/fifo/n.kvx")" "$(arg "$dir/fifo/n.kvx")"

mkdir "$dir/zero" && good_movie "$dir/zero/m.kvx" && ln -s /dev/zero "$dir/zero/m.kvx.st"
run "side file links to /dev/zero" "m.kvx.st: not a regular file" info "$(arg "$dir/zero/m.kvx")"
ln -s /dev/zero "$dir/zero/n.kvx" && good_side "$dir/zero/n.kvx.st"
run "movie file links to /dev/zero" "n.kvx: not a regular file" info "$(arg "$dir/zero/n.kvx")"

# The info file beside a good pair: a FIFO, a link to /dev/zero, a sparse file beyond its limit.
mkdir "$dir/info" && good_movie "$dir/info/m.kvx" && good_side "$dir/info/m.kvx.st" && mkfifo "$dir/info/m.kvx.info"
run "info file is a FIFO" "m.kvx.info: not a regular file" info "$(arg "$dir/info/m.kvx")"
good_movie "$dir/info/n.kvx" && good_side "$dir/info/n.kvx.st" && ln -s /dev/zero "$dir/info/n.kvx.info"
run "info file links to /dev/zero" "n.kvx.info: not a regular file" dump "$(arg "$dir/info/n.kvx")"
good_movie "$dir/info/o.kvx" && good_side "$dir/info/o.kvx.st" && truncate -s 2G "$dir/info/o.kvx.info"
run "2 GiB info file" "o.kvx.info: file too large" diff "$(arg "$dir/info/o.kvx")" "$(arg "$dir/info/o.kvx")"

# The text of build: a folder, an endless device (one line that never ends), a huge line.
mkdir "$dir/text"
run "text is a folder" "text: cannot be" build "$(arg "$dir/text")" "$(arg "$dir/out.kvx")"
ln -s /dev/zero "$dir/zero.txt"
run "text links to /dev/zero" "line 1: longer than 4096 bytes" build "$(arg "$dir/zero.txt")" "$(arg "$dir/out.kvx")"
{ printf 'stage '; head -c 3000000 /dev/zero | tr '\000' 9; printf '\n'; } >"$dir/long.txt"
run "a 3 MB line" "line 1: longer than 4096 bytes: 'stage 9999" build "$(arg "$dir/long.txt")" "$(arg "$dir/out.kvx")"
if [ "$(wc -c <"$dir/err")" -gt 200 ]; then
  echo "FAIL the error quotes too much of the line: $(wc -c <"$dir/err") bytes"
  failures=$((failures + 1))
fi
if [ -e "$dir/out.kvx" ] || [ -e "$dir/out.kvx.st" ]; then
  echo "FAIL a refused text wrote a movie"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "all refused" || echo "$failures failed"
[ "$failures" -eq 0 ]
