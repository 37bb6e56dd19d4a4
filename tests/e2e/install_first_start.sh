#!/usr/bin/env bash
# The installed game starts from anywhere: its drive C: is the player's own
# folder over the shipped files (the program files links to the one stripped
# executable), so the first start copies nothing into the home and writes
# only a settings template; a later start keeps the player's options.dat and
# settings; the desktop entry and icon are installed.
# Usage: install_first_start.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
build=${2:?build directory}

source "$(dirname "$0")/lib/install_manifest.sh"
prefix=$work/prefix
data=$work/data
cmake --install "$build" --prefix "$prefix" >"$work/install.txt" 2>&1 || { cat "$work/install.txt"; exit 1; }
[ -x "$prefix/bin/nebula-run" ] || fail "no nebula-run in bin"
[ -f "$prefix/share/applications/nebula-run.desktop" ] || fail "no desktop entry"
[ -f "$prefix/share/icons/hicolor/48x48/apps/nebula-run.png" ] || fail "no icon"

echo "0.5 end" >"$work/script.txt"
config=$work/config
settings=$config/nebula-run/settings.conf
start() { (cd "$work" && XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$config" "$prefix/bin/nebula-run" \
  --headless --turbo --no-audio --start-time 12:00 --script "$work/script.txt" >"$work/out.txt" 2>&1); }
programs="starter menu.jod sbmidchk.exe sbmidi.exe sb122old.exe"
shipped=$prefix/share/nebula-run/game
( cd "$shipped" && find . -type f -exec sha256sum {} + | sort ) >"$work/shipped.sums"

# The first start under umask 000 still makes a game directory that only
# the player may write.
(umask 000 && start) || fail "first start: $(cat "$work/out.txt")"
game=$data/nebula-run
[ -d "$game" ] || fail "the first start made no player's folder"
loose=$(find "$data" -perm /022 -printf '%m %p\n')
[ -z "$loose" ] || fail "under umask 000 others may write: $loose"
[ -z "$(ls -A "$game")" ] || fail "the first start put files in the player's folder: $(ls -A "$game")"
for f in $programs options.dat alku2.joo base.joo rip.joo viha.dat ktaateks.dat alus1.dat MENUMUSA.MID \
         DRIVERS.DAT FMBANK.DAT; do
  [ -e "$shipped/$f" ] || fail "the install shipped no $f"
done
# One executable: every program file is a link to it.
for f in $programs; do
  [ "$shipped/$f" -ef "$prefix/libexec/nebula-run/pc" ] || fail "the shipped $f is not the executable"
done
if command -v readelf >/dev/null; then
  readelf -S "$prefix/libexec/nebula-run/pc" | grep -q '\.symtab' && fail "the installed executable is not stripped"
fi
# A recording of the installed game names the shipped files as the drive
# shows them, so it replays in a copy of the build's game directory.
(cd "$work" && XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$config" "$prefix/bin/nebula-run" --headless --turbo \
  --no-audio --script "$work/script.txt" --record "$work/installed.rec" >"$work/out.txt" 2>&1) ||
  fail "a recording of the installed game: $(cat "$work/out.txt")"
grep -q '^#% file menu.jod$' "$work/installed.rec" || fail "the recording names no menu.jod: $(grep '^#%' "$work/installed.rec")"
grep -q '^#% file .wh' "$work/installed.rec" && fail "the recording names the overlay's own entries"
cp -a "${1:?game directory}" "$work/build-game"
(cd "$work/build-game" && ./starter --headless --turbo --no-audio --replay "$work/installed.rec" >"$work/out.txt" 2>&1) ||
  fail "the installed game's recording in the build's game directory: $(cat "$work/out.txt")"
grep -q "replay:" "$work/out.txt" && fail "the installed game's recording differs in the build's game directory: $(cat "$work/out.txt")"
grep -q '^#scale = 0$' "$settings" || fail "no settings template: $(ls -R "$config" 2>&1)"
# A player's folder of the earlier launcher: copies of the shipped files,
# program files of another build, the video module and the shipped mark.
# The start takes the copies away (they would hide the install's files)
# and keeps what is the player's.
for f in alku2.joo base.joo viha.dat FMBANK.DAT options.dat; do cp "$shipped/$f" "$game/$f"; done
for f in starter menu.jod sbmidchk.exe sbmidi.exe sb122old.exe setup; do
  { head -c 4096 /dev/urandom; printf '\n#pc-program by-name 0123456789abcdef'; printf '%*s\n' 42 ''; } >"$game/$f"
done
cp "$game/starter" "$game/menu.exe"
echo module >"$game/.pc-video.so"
sha256sum "$shipped/options.dat" | cut -d' ' -f1 >"$game/.options.dat.shipped"
echo "mine" >"$game/screenshot-0001.png"
printf 'the player'"'"'s own\r\n' >"$game/alus1.dat"
start || fail "a start over the earlier layout: $(cat "$work/out.txt")"
[ "$(cd "$game" && ls -A | tr '\n' ' ')" = "alus1.dat screenshot-0001.png " ] ||
  fail "over the earlier layout the player's folder keeps: $(ls -A "$game")"
rm -f "$game/alus1.dat" "$game/screenshot-0001.png"

# Without a home there is nowhere to keep the player's files: one line.
out=$(env -i PATH=/usr/bin:/bin "$prefix/bin/nebula-run" --version 2>&1)
[ "$out" = "nebula-run: neither HOME nor XDG_DATA_HOME names a folder to keep the game's files in" ] ||
  fail "without a home: $out"
# The video module is loaded only from the install's lib folder as
# configured, never from beside the program files: an install moved
# elsewhere refuses the video and names where it looked.
(cd "$work" && XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$config" "$prefix/bin/nebula-run" \
  --headless --turbo --no-audio --script "$work/script.txt" --video "$work/first.mkv" --video-scale 1 \
  >"$work/out.txt" 2>&1)
status=$?
configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
if [ -z "$(find "$configured" -path '*/nebula-run/pc-video.so' 2>/dev/null | head -n 1)" ]; then
  [ $status = 2 ] && grep -q "video module pc-video.so is not installed (looked for /" "$work/out.txt" ||
    fail "a video from a moved install: status $status: $(cat "$work/out.txt")"
fi

# The whole flow through the shipped links: the launcher renames menu.jod
# (the file it runs from) to menu.exe, the batch file runs the driver
# stand-ins and the game, a break the game does not trap ends it, and the
# launcher tidies up: the player's folder keeps only what is the player's.
printf 'stars\r\non\r\nmusic\r\non\r\nship\r\nalus1.dat\r\nlevel\r\nnormaali\r\ndriver\r\n1\r\nspare\r\nx\r\n' \
  >"$game/options.dat"
cat >"$work/script.txt" <<'SCRIPT'
0 press Esc
5 capture during-game.png
6 press LeftShift
6 press Ctrl
6.1 tap Break
6.5 release Ctrl
6.5 release LeftShift
60 end
SCRIPT
start || fail "music-on start: $(cat "$work/out.txt")"
grep -q 'Thanks for playing Nebula Run!' "$work/out.txt" || fail "no farewell: $(cat "$work/out.txt")"
[ "$(cd "$game" && ls -A | tr '\n' ' ')" = "during-game.png options.dat " ] ||
  fail "the player's folder after a game: $(ls -A "$game")"
[ -s "$game/during-game.png" ] || fail "no capture of the game"
cmp -s "$work/shipped.sums" <(cd "$shipped" && find . -type f -exec sha256sum {} + | sort) ||
  fail "a game changed the shipped files"
echo "0.5 end" >"$work/script.txt"

# The set-up program, from anywhere: it changes the game directory's
# options.dat, and the next start keeps the change.
setup() { (cd "$work" && XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$config" "$prefix/bin/nebula-run" setup "$@" \
  >"$work/setup.txt" 2>&1); }
setup ship alus5.dat difficulty vaikea music on driver fm || fail "nebula-run setup: $(cat "$work/setup.txt")"
printf 'stars\r\non\r\nmusic\r\non\r\nship\r\nalus5.dat\r\nlevel\r\nvaikea\r\ndriver\r\n2\r\nspare\r\nx\r\n' \
  >"$work/expected"
cmp -s "$game/options.dat" "$work/expected" || fail "nebula-run setup wrote: $(od -c "$game/options.dat" | head)"
setup ship alus9.dat && fail "nebula-run setup took alus9.dat"
grep -q 'not a ship' "$work/setup.txt" || fail "a bad ship not named: $(cat "$work/setup.txt")"
cmp -s "$game/options.dat" "$work/expected" || fail "a refused change touched options.dat"
start || fail "start after setup: $(cat "$work/out.txt")"
cmp -s "$game/options.dat" "$work/expected" || fail "the start after setup changed options.dat"
setup || fail "setup showing the values: $(cat "$work/setup.txt")"
grep -q "options.dat in $game:" "$work/setup.txt" || fail "setup does not show the player's folder: $(cat "$work/setup.txt")"
# A player who never played: setup shows the shipped options.dat and makes
# nothing; the first change makes the folder with options.dat alone.
fresh=$work/fresh
(XDG_DATA_HOME="$fresh" "$prefix/bin/nebula-run" setup >"$work/setup.txt" 2>&1) ||
  fail "setup before the first start: $(cat "$work/setup.txt")"
grep -q 'ship        alus1.dat' "$work/setup.txt" || fail "setup did not show the shipped values: $(cat "$work/setup.txt")"
[ -e "$fresh" ] && fail "setup that changed nothing made $(find "$fresh")"
(XDG_DATA_HOME="$fresh" "$prefix/bin/nebula-run" setup ship 3 >"$work/setup.txt" 2>&1) ||
  fail "setup's first change: $(cat "$work/setup.txt")"
[ "$(ls -A "$fresh/nebula-run")" = options.dat ] || fail "setup's first change made: $(ls -A "$fresh/nebula-run")"
grep -q '^alus3.dat' "$fresh/nebula-run/options.dat" || fail "setup's first change wrote: $(cat "$fresh/nebula-run/options.dat")"

# The player's settings: a line the PC cannot use is named with its number.
printf 'scale = 2\nvolume = loud\n' >"$settings"
cp "$settings" "$work/edited-settings"

# The player edits options.dat.
printf 'stars\r\noff\r\nmusic\r\noff\r\nship\r\nalus2.dat\r\nlevel\r\nhelppo\r\ndriver\r\n2\r\nmine\r\nx\r\n' \
  >"$game/options.dat"
cp "$game/options.dat" "$work/edited"
start || fail "second start: $(cat "$work/out.txt")"
cmp -s "$game/options.dat" "$work/edited" || fail "the player's options.dat was overwritten"
cmp -s "$settings" "$work/edited-settings" || fail "the player's settings were written over"
grep -q "settings.conf, line 2: volume" "$work/out.txt" || fail "the bad settings line not named: $(cat "$work/out.txt")"

finish install_first_start
