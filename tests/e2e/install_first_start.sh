#!/usr/bin/env bash
# The installed game starts from anywhere: the first start makes a game
# directory of the player's own (one stripped executable, the other program
# files hard links to it) and a settings template, a later start keeps the
# player's options.dat and settings and renews the program files; the
# desktop entry and icon are installed.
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
programs="starter menu.jod sbmidchk.exe sbmidi.exe sb122old.exe setup"

# The first start under umask 000 still makes a game directory that only
# the player may write.
(umask 000 && start) || fail "first start: $(cat "$work/out.txt")"
game=$data/nebula-run
loose=$(find "$data" -perm /022 -printf '%m %p\n')
[ -z "$loose" ] || fail "under umask 000 others may write: $loose"
for f in starter menu.jod sbmidchk.exe sbmidi.exe sb122old.exe setup options.dat alku2.joo base.joo rip.joo \
         viha.dat ktaateks.dat alus1.dat MENUMUSA.MID DRIVERS.DAT FMBANK.DAT; do
  [ -e "$game/$f" ] || fail "the first start left no $f"
done

# One executable's worth of bytes: every program file is the one inode.
inodes=$(cd "$game" && stat -c %i $programs | sort -u | wc -l)
[ "$inodes" = 1 ] || fail "the program files are $inodes files, not one with hard links"
total=$(cd "$game" && du -b -c $programs | tail -n 1 | cut -f1)
[ "$total" = "$(stat -c %s "$game/starter")" ] || fail "the program files take $total bytes"
if command -v readelf >/dev/null; then
  readelf -S "$prefix/libexec/nebula-run/pc" | grep -q '\.symtab' && fail "the installed executable is not stripped"
  readelf -S "$game/starter" | grep -q '\.debug_info' && fail "the game directory's executable has debug information"
fi
grep -q '^#scale = 0$' "$settings" || fail "no settings template: $(ls -R "$config" 2>&1)"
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
# The whole flow through the links: the launcher renames menu.jod (the file
# it runs from) to menu.exe, the batch file runs the driver stand-ins and the
# game, a break the game does not trap ends it, and the launcher tidies up.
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
[ -e "$game/menu.jod" ] || fail "menu.jod not renamed back"
[ -e "$game/kartu.bat" ] && fail "kartu.bat left behind"
[ -s "$game/during-game.png" ] || fail "no capture of the game"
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
(cd / && "$game/setup" >"$work/setup.txt" 2>&1) || fail "the game directory's setup, run elsewhere: $(cat "$work/setup.txt")"
grep -q "options.dat in $game:" "$work/setup.txt" || fail "setup does not show its own directory: $(cat "$work/setup.txt")"

# The player's settings: a line the PC cannot use is named with its number.
printf 'scale = 2\nvolume = loud\n' >"$settings"
cp "$settings" "$work/edited-settings"

# The player edits options.dat and a stale menu.exe lies about.
printf 'stars\r\noff\r\nmusic\r\noff\r\nship\r\nalus2.dat\r\nlevel\r\nhelppo\r\ndriver\r\n2\r\nmine\r\nx\r\n' \
  >"$game/options.dat"
cp "$game/options.dat" "$work/edited"
echo stale >"$game/menu.exe"
echo stale >"$game/menu.jod"
start || fail "second start: $(cat "$work/out.txt")"
cmp -s "$game/options.dat" "$work/edited" || fail "the player's options.dat was overwritten"
[ -e "$game/menu.exe" ] && fail "a stale menu.exe was left"
[ "$game/menu.jod" -ef "$game/starter" ] || fail "menu.jod is not a link of the executable again"
cmp -s "$game/menu.jod" <(echo stale) && fail "menu.jod was not renewed"
cmp -s "$settings" "$work/edited-settings" || fail "the player's settings were written over"
grep -q "settings.conf, line 2: volume" "$work/out.txt" || fail "the bad settings line not named: $(cat "$work/out.txt")"

# A file system without hard links: an ln that always fails stands for it.
# The program files are then copies, and the game runs from them.
mkdir "$work/no-links"
printf '#!/bin/sh\necho "ln: no hard links here" >&2\nexit 1\n' >"$work/no-links/ln"
chmod 755 "$work/no-links/ln"
(cd "$game" && rm -f menu.jod sbmidchk.exe sbmidi.exe sb122old.exe setup)
PATH="$work/no-links:$PATH" start || fail "start without hard links: $(cat "$work/out.txt")"
inodes=$(cd "$game" && stat -c %i $programs | sort -u | wc -l)
[ "$inodes" = 6 ] || fail "without hard links: $inodes files, not six copies"
for f in $programs; do cmp -s "$game/$f" "$game/starter" || fail "without hard links: $f is not a copy"; done
start || fail "start with hard links again: $(cat "$work/out.txt")"
inodes=$(cd "$game" && stat -c %i $programs | sort -u | wc -l)
[ "$inodes" = 1 ] || fail "the copies did not become hard links again: $inodes files"

finish install_first_start
