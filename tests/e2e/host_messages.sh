#!/usr/bin/env bash
# What the host cannot do, it says on the terminal: each row starts the PC in
# a fresh copy of the game directory as a new player might and expects an
# exit status and a line of stderr. No display (unset or not answering), a
# soundfont that is missing or is none, an FM bank or a driver value that
# loads nothing, --headless without a script, starter started elsewhere.
# Every line of the host starts with the program's own name.
# Usage: host_messages.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=$(cd "${1:?game directory}" && pwd)
root=$work
# Past the intro into a game with music: the driver loads, the tune starts.
printf '0 press Esc\n1 release Esc\n10 end\n' >"$root/play.txt"
printf 'not a soundfont\n' >"$root/text.sf2"
printf 'RIFF\x10\x00\x00\x00sfbkLIST\x00\x00\x00\x00damaged' >"$root/damaged.sf2"

# row NAME STATUS TEXT SETUP COMMAND...: COMMAND runs in a fresh copy after
# SETUP; its status must be STATUS and TEXT (a fixed string, unless empty) in
# its stderr.
row() {
  local name=$1 expected=$2 text=$3 setup=$4
  shift 4
  local dir=$root/game
  rm -rf "$dir"
  cp -a "$game"/. "$dir"/
  (cd "$dir" && eval "$setup")
  local started=$SECONDS
  (cd "$dir" && timeout 60 "$@" >"$root/stdout.txt" 2>"$root/stderr.txt")
  local status=$?
  echo "--- $name: status $status in $((SECONDS - started)) s"
  [ $status = "$expected" ] || fail "$name: status $status, not $expected: $(tail -3 "$root/stderr.txt")"
  [ -z "$text" ] || grep -qF -- "$text" "$root/stderr.txt" || fail "$name: no \"$text\" in: $(tail -3 "$root/stderr.txt")"
  grep -q '^pc:' "$root/stderr.txt" && fail "$name: a line starts with pc: $(grep '^pc:' "$root/stderr.txt")"
  grep -q 'CRITICAL' "$root/stderr.txt" && fail "$name: a library's line got through: $(grep CRITICAL "$root/stderr.txt")"
}
driver() { printf "sed -i '10s/.*/%s\\\\r/' options.dat" "$1"; }
headless=(--headless --turbo --start-time 12:00 --script "$root/play.txt")
nodisplay="no display found (DISPLAY and WAYLAND_DISPLAY are unset or do not answer); --headless --script FILE runs without one"

row "no display" 1 "starter: $nodisplay" "" env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ./starter
[ "$(wc -l <"$root/stderr.txt")" = 1 ] || fail "no display: more than one line: $(cat "$root/stderr.txt")"
row "a display that does not answer" 1 "starter: $nodisplay" "" \
  env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:59 ./starter
# Help needs no display: it is printed, and nothing starts.
out=$(cd "$game" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 10 ./starter -h 2>&1); status=$?
[ $status = 0 ] && grep -q "Usage:" <<<"$out" || fail "-h without a display: status $status: $(tail -3 <<<"$out")"
# A soundfont asked for that cannot play is named with the reason, and the
# system's soundfont plays instead when there is one.
system=""
for f in /usr/share/sounds/sf2/FluidR3_GM.sf2 /usr/share/sounds/sf2/TimGM6mb.sf2 /usr/share/sounds/sf2/default-GM.sf2; do
  [ -f "$f" ] && { system=$f; break; }
done
instead="; the music plays with $system"
[ -n "$system" ] || instead=", and no system soundfont is installed"
row "a soundfont that is not there" 0 "starter: the soundfont /nonexistent.sf2 asked for is not there$instead" \
  "$(driver 1)" ./starter "${headless[@]}" --soundfont /nonexistent.sf2
if [ -n "$system" ]; then
  grep -q 'silent' "$root/stderr.txt" && fail "a soundfont that is not there: $(cat "$root/stderr.txt")"
fi
mkdir -p "$root/config/nebula-run"
printf 'soundfont = /nonexistent.sf2\n' >"$root/config/nebula-run/settings.conf"
row "the settings file's soundfont that is not there" 0 "starter: the soundfont /nonexistent.sf2 asked for is not there$instead" \
  "$(driver 1)" env XDG_CONFIG_HOME="$root/config" ./starter "${headless[@]}"
row "a soundfont that is no soundfont" 0 "starter: the soundfont $root/text.sf2 asked for is not a soundfont (no SoundFont 2 or DLS header)$instead" \
  "$(driver 1)" ./starter "${headless[@]}" --soundfont "$root/text.sf2"
row "a damaged soundfont" 0 "starter: sbmidi cannot start: FluidSynth cannot load the soundfont $root/damaged.sf2 (a damaged SoundFont 2 file?); the music is silent" \
  "$(driver 1)" ./starter "${headless[@]}" --soundfont "$root/damaged.sf2"
row "an FM bank that is none" 0 "starter: sb122old cannot start: FMBANK.DAT" \
  "$(driver 2); head -c 100 /dev/zero >FMBANK.DAT" ./starter "${headless[@]}"
for value in 0 3 ""; do
  row "driver value \"$value\"" 0 "starter: a program called interrupt 80h, where no MIDI driver is loaded: the music is silent" \
    "$(driver "$value")" ./starter "${headless[@]}"
done
row "--headless without a script" 2 "starter: --headless needs --script FILE or --replay FILE" "" ./starter --headless
row "starter in another folder" 2 "starter: $root has no options.dat, so it is not the game directory; the game directory is $root/game (cd there and run ./starter)" \
  "" sh -c 'cd .. && game/starter "$@"' sh "${headless[@]}"
[ -s "$root/stdout.txt" ] && fail "starter in another folder started the PC: $(head -c 200 "$root/stdout.txt")"
row "a directory left by end" 0 "has menu.exe but no menu.jod" "mv menu.jod menu.exe; echo x >kartu.bat" \
  ./starter "${headless[@]}"
# A music-off game ends as menu.exe: that is no power switch.
row "a directory left by a music-off game" 0 "" "mv menu.jod menu.exe" ./starter "${headless[@]}"
grep -q 'power' "$root/stderr.txt" && fail "a music-off game's menu.exe warned: $(cat "$root/stderr.txt")"
# A game directory that may not be written: one line, before the intro.
player=()
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && getent passwd nobody >/dev/null; then
  # The other user has no settings of root's to read.
  player=(setpriv --reuid=nobody --regid=nogroup --clear-groups env XDG_CONFIG_HOME="$root/nobody-config")
fi
if [ "$(id -u)" != 0 ] || ((${#player[@]})); then
  chmod 755 "$root"
  row "a read-only game directory" 1 "starter: the game directory $root/game cannot be written (Permission denied): the launcher renames menu.jod and writes kartu.bat there; make it writable" \
    "chmod 555 ." "${player[@]}" ./starter "${headless[@]}"
  [ "$(wc -l <"$root/stderr.txt")" = 1 ] || fail "a read-only game directory: $(cat "$root/stderr.txt")"
  [ -s "$root/stdout.txt" ] && fail "a read-only game directory started the PC: $(head -c 200 "$root/stdout.txt")"
fi
chmod 755 "$root/game"

finish host_messages
