#!/usr/bin/env bash
# The Debian package from a clean source: scripts/package builds it, lintian
# finds nothing to fix, apt could install its dependencies, dpkg installs it
# into a throw-away root, the game starts headless from the menu entry's
# command there, and removing the package leaves nothing of it behind.
# (A fresh Debian 12 is not at hand: apt's simulation checks that every
# dependency comes from the package sources.)
# Skipped when not root, or without dpkg-deb, lintian or cpack.
# Usage: package_deb.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: dpkg installs only as root"
  exit 0
fi
for tool in dpkg dpkg-deb dpkg-shlibdeps lintian cpack; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 0; }
done

# A clean clone's files: the source without its build folders.
mkdir "$work/src"
(cd "$source_dir" && tar -c --exclude='./build*' --exclude=./.git --exclude=./.cache .) | tar -x -C "$work/src" ||
  { echo "FAIL: cannot copy the source"; exit 1; }
PC_PACKAGE_BUILD_DIR=$work/build PC_JOBS=4 "$work/src/scripts/package" "$work/out" >"$work/package.txt" 2>&1 ||
  { echo "FAIL: scripts/package:"; tail -n 30 "$work/package.txt"; exit 1; }
deb=$(ls "$work"/out/nebula-run_*_amd64.deb 2>/dev/null)
[ -n "$deb" ] || { echo "FAIL: no nebula-run_VERSION_amd64.deb: $(tail -n 5 "$work/package.txt")"; exit 1; }
version=$(sed -n 's/^project([^)]* VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ "$(basename "$deb")" = "nebula-run_${version}_amd64.deb" ] || fail "the package is $(basename "$deb")"

control=$(dpkg-deb -f "$deb")
grep -q '^Depends: .*libsdl2-2.0-0' <<<"$control" || fail "Depends lacks SDL: $control"
grep -q '^Depends: .*libfluidsynth' <<<"$control" || fail "Depends lacks FluidSynth: $control"
grep -q '^Recommends: .*soundfont' <<<"$control" || fail "no soundfont recommended: $control"
# FFmpeg is the video module's: it is in the package and brings its libraries.
grep -q '/nebula-run/pc-video\.so$' <(dpkg-deb -c "$deb") || fail "the package has no video module"
grep -q '^Depends: .*libavcodec' <<<"$control" || fail "Depends lacks FFmpeg: $control"

# lintian: no error, no warning; while the build makes no man page, that
# one warning is expected.
suppress=()
dpkg-deb -c "$deb" | grep -q 'man6/nebula-run.6.gz' || suppress=(--suppress-tags no-manual-page)
lintian --fail-on error,warning "${suppress[@]}" "$deb" >"$work/lintian.txt" 2>&1 ||
  fail "lintian: $(cat "$work/lintian.txt")"

# Every dependency can come from the machine's package sources.
if command -v apt-get >/dev/null 2>&1; then
  apt-get install -s -q "$deb" >"$work/apt.txt" 2>&1 || fail "apt cannot install it: $(tail -n 5 "$work/apt.txt")"
fi

# Into a throw-away root: its own dpkg database, the machine's libraries.
root=$work/root
mkdir -p "$root"/var/lib/dpkg/{info,updates,triggers,alternatives}
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >"$work/dpkg.txt" 2>&1 ||
  { echo "FAIL: dpkg -i: $(cat "$work/dpkg.txt")"; exit 1; }
entry=$root/usr/share/applications/nebula-run.desktop
command=$(sed -n 's/^Exec=//p' "$entry")
[ "$command" = nebula-run ] || fail "the menu entry's command is $command"
echo "0.5 end" >"$work/script.txt"
data=$work/home/data
(cd "$work" && PATH="$root/usr/games:$root/usr/bin:/usr/bin:/bin" XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$work/home/config" \
   "$command" --headless --turbo --no-audio --start-time 12:00 --script "$work/script.txt" >"$work/out.txt" 2>&1) ||
  fail "the installed game does not start: $(cat "$work/out.txt")"
[ -x "$data/nebula-run/starter" ] || fail "no game directory after the first start"
cmp -s "$data/nebula-run/.pc-video.so" "$(find "$root/usr/lib" -name pc-video.so | head -n 1)" ||
  fail "the first start did not put the video module beside the program files"
(PATH="$root/usr/games:/usr/bin:/bin" XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$work/home/config" \
   nebula-run setup music off >"$work/setup.txt" 2>&1) || fail "nebula-run setup: $(cat "$work/setup.txt")"

# The shipped file's fourth line is the music value.
[ "$(sed -n 4p "$data/nebula-run/options.dat")" = $'off\r' ] || fail "setup did not turn the music off: $(cat "$work/setup.txt")"

# Removed (as apt remove does, not purged): it has no configuration files,
# so nothing of it may stay.
dpkg --root="$root" --force-script-chrootless --remove nebula-run >"$work/dpkg.txt" 2>&1 ||
  fail "dpkg --remove: $(cat "$work/dpkg.txt")"
status=$(dpkg-query --root="$root" -W -f='${db:Status-Status}' nebula-run 2>/dev/null)
[ -z "$status" ] || [ "$status" = not-installed ] || fail "after removal the package is $status"
left=$(cd "$root" && find . -mindepth 1 -not -path './var/lib/dpkg' -not -path './var/lib/dpkg/*' \
         -not -path './var/lib' -not -path './var')
[ -z "$left" ] || fail "removing the package left: $left"

echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
finish package_deb
