#!/usr/bin/env bash
# Checks the release as a user meets it: unpacks the archive into a fresh folder, checks its files, their
# checksums, that the programs are stripped and carry the version and their symbols are in the second
# archive, then in a fresh Wine prefix plays the demo movie with the launcher's --verify, with nothing from
# the build tree but the stand-in game, copied in as the user's game.
#   bash scripts/release-check.sh CROSS_BUILD_DIR
# MIRELUND_RELEASE_GAME_ARGS gives the game arguments (a check of the check: --stage 5 must fail it);
# MIRELUND_KEEP_RELEASE_CHECK=1 leaves the folder.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: release-check.sh CROSS_BUILD_DIR}" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
archive=$root/build/release/mirelund-$version-win32.zip
symbols=$root/build/release/mirelund-$version-win32-symbols.zip
objdump=i686-w64-mingw32-objdump
windres=i686-w64-mingw32-windres
programs=(mirelund.dll mirelund-launch.exe mirelund-movie.exe)

problems=0
problem() { echo "release: $*"; problems=$((problems + 1)); }
[ -n "$version" ] || { echo "release: no project version in $build/CMakeCache.txt"; exit 1; }
for f in "$archive" "$symbols"; do [ -f "$f" ] || { echo "release: $f is missing"; exit 1; }; done

work=$(mktemp -d "${TMPDIR:-/tmp}/mirelund-release.XXXXXX")
keep() { [ "${MIRELUND_KEEP_RELEASE_CHECK:-0}" = 1 ]; }
cleanup() { keep && echo "release: left in $work" || rm -rf "$work"; }
trap cleanup EXIT
user=$work/game
mkdir -p "$user" "$work/symbols"
(cd "$user" && cmake -E tar xf "$archive") || { echo "release: cannot unpack $archive"; exit 1; }
(cd "$work/symbols" && cmake -E tar xf "$symbols") || { echo "release: cannot unpack $symbols"; exit 1; }

# Exactly the files a user is told of (and a licence, when the project has one).
expected=(README.txt SHA256SUMS demo/standin-demo.kvx demo/standin-demo.kvx.st "${programs[@]}")
for licence in LICENSE LICENSE.txt COPYING; do [ -f "$root/$licence" ] && expected+=("$licence"); done
want=$(printf '%s\n' "${expected[@]}" | sort)
have=$(cd "$user" && find . -type f | sed 's|^\./||' | sort)
[ "$want" = "$have" ] || problem "the archive holds"$'\n'"$have"$'\n'"instead of"$'\n'"$want"
want_symbols=$(printf '%s.debug\n' "${programs[@]}" | sort)
have_symbols=$(cd "$work/symbols" && find . -type f | sed 's|^\./||' | sort)
[ "$want_symbols" = "$have_symbols" ] || problem "the symbols archive holds: $have_symbols"

# Every file but the list itself is checked by it.
(cd "$user" && sha256sum --quiet -c SHA256SUMS) || problem "SHA256SUMS does not match the files"
listed=$(sed 's/^[0-9a-f]\{64\} \*//' "$user/SHA256SUMS" | sort)
[ "$listed" = "$(grep -vx SHA256SUMS <<<"$have")" ] || problem "SHA256SUMS lists: $listed"
grep -q $'\r$' "$user/README.txt" || problem "README.txt does not have Windows line ends"

for p in "${programs[@]}"; do
  sections=$("$objdump" -h "$user/$p")
  grep -q '\.debug_' <<<"$sections" && problem "$p still has debug sections"
  grep -q '\.gnu_debuglink' <<<"$sections" || problem "$p has no link to its symbol file"
  link=$("$objdump" -s -j .gnu_debuglink "$user/$p" | sed -n 's/^ [0-9a-f]\{4,\} .\{35\}  *//p' | tr -d '\n')
  [ "${link%%.debug*}.debug" = "$p.debug" ] || problem "$p links to '$link', not $p.debug"
  "$objdump" -h "$work/symbols/$p.debug" | grep -q '\.debug_info' || problem "$p.debug has no debug information"
  rc=$("$windres" -i "$user/$p" -O rc 2>/dev/null)
  IFS=. read -r major minor patch <<<"$version"
  grep -q "FILEVERSION $major, $minor, $patch, 0" <<<"$rc" || problem "$p: no FILEVERSION $version"
  grep -q "VALUE \"FileVersion\", \"$version\"" <<<"$rc" || problem "$p: no FileVersion \"$version\""
  grep -q "VALUE \"OriginalFilename\", \"$p\"" <<<"$rc" || problem "$p: wrong OriginalFilename"
done
cmake -DOBJDUMP="$objdump" -DLIBRARY="$user/mirelund.dll" -P "$root/tests/host/checkLibrary.cmake" >/dev/null ||
  problem "the archive's mirelund.dll is not the one file with one export"

# A fresh prefix, the user's folder and the user's game: nothing of the build is on any path.
cp "$build/standin/mirelund-standin.exe" "$user/"
export MIRELUND_WINEPREFIX=$work/prefix
unset WINEPATH
# shellcheck source=wineenv.sh
source "$root/scripts/wineenv.sh"
wine_env_start || { echo "release: the Wine environment did not start"; exit 1; }
trap 'wine_env_stop; cleanup' EXIT
cd "$user"
for p in mirelund-launch mirelund-movie; do
  out=$(wine "$p.exe" --version 2>&1 | tr -d '\r')
  [ "$out" = "$p $version" ] || problem "$p.exe --version says '$out', not '$p $version'"
done
wine mirelund-launch.exe --verify 'demo\standin-demo.kvx' mirelund-standin.exe ${MIRELUND_RELEASE_GAME_ARGS:-} \
  >"$work/verify.txt" 2>&1
status=$?
out=$(tr -d '\r' <"$work/verify.txt")
echo "$out"
[ "$status" = 0 ] || problem "--verify of the demo exited $status"
grep -q "^mirelund-launch: in sync: standin-demo.kvx, 600 frames" <<<"$out" || problem "--verify did not say in sync"

if [ "$problems" -gt 0 ]; then
  echo "release: $problems problems"
  exit 1
fi
echo "release: mirelund-$version-win32.zip unpacked, checked and the demo played in sync in a fresh prefix"
