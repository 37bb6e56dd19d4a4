#!/usr/bin/env bash
# The installed game starts from anywhere: the first start makes a game
# directory of the player's own, a later start keeps the player's options.dat
# and renews the program files; the desktop entry and icon are installed.
# Usage: install_first_start.sh GAME_DIR BUILD_DIR
set -uo pipefail
build=${2:?build directory}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
data=$work/data
cmake --install "$build" --prefix "$prefix" >"$work/install.txt" 2>&1 || { cat "$work/install.txt"; exit 1; }
[ -x "$prefix/bin/nebula-run" ] || fail "no nebula-run in bin"
[ -f "$prefix/share/applications/nebula-run.desktop" ] || fail "no desktop entry"
[ -f "$prefix/share/icons/hicolor/32x32/apps/nebula-run.png" ] || fail "no icon"

echo "0.5 end" >"$work/script.txt"
start() { (cd "$work" && XDG_DATA_HOME="$data" "$prefix/bin/nebula-run" --headless --turbo --no-audio \
  --script "$work/script.txt" >"$work/out.txt" 2>&1); }

start || fail "first start: $(cat "$work/out.txt")"
game=$data/nebula-run
for f in starter menu.jod sbmidchk.exe sbmidi.exe sb122old.exe options.dat alku2.joo base.joo rip.joo \
         viha.dat ktaateks.dat alus1.dat MENUMUSA.MID DRIVERS.DAT FMBANK.DAT; do
  [ -e "$game/$f" ] || fail "the first start left no $f"
done

# The player edits options.dat and a stale menu.exe lies about.
printf 'stars\r\noff\r\nmusic\r\noff\r\nship\r\nalus2.dat\r\nlevel\r\nhelppo\r\ndriver\r\n2\r\nmine\r\nx\r\n' \
  >"$game/options.dat"
cp "$game/options.dat" "$work/edited"
echo stale >"$game/menu.exe"
echo stale >"$game/menu.jod"
start || fail "second start: $(cat "$work/out.txt")"
cmp -s "$game/options.dat" "$work/edited" || fail "the player's options.dat was overwritten"
[ -e "$game/menu.exe" ] && fail "a stale menu.exe was left"
cmp -s "$game/menu.jod" "$game/starter" && fail "menu.jod is the launcher"
cmp -s "$game/menu.jod" <(echo stale) && fail "menu.jod was not renewed"

[ $failures = 0 ] && echo "install_first_start: ok"
exit $((failures > 0))
