#!/usr/bin/env bash
# The set-up screen in the game's window (setup --window, the desktop menu's
# entry), driven with keys and the mouse under Xvfb: it changes a value of
# options.dat and two of the settings file, saves with F10, and the next
# start of the game uses the new ship. F12 and Pause on the way say what
# they did in the window's title.
# Usage: window_setup.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=${1:?game directory}
e2e_lib=$(cd "$(dirname "$0")/lib" && pwd)
source "$e2e_lib/window.sh"
need_tools xvfb-run xdotool

trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
mkdir "$work/game" "$work/config"
find "$game" -maxdepth 1 -type f -exec cp {} "$work/game"/ \;
mkdir "$work/config/nebula-run"
printf 'scale = 2\n' >"$work/config/nebula-run/settings.conf"
cp "$e2e_lib/window.sh" "$work"/

cat >"$work/drive.sh" <<'INNER'
set -u
source ./window.sh
cd game
XDG_CONFIG_HOME=$PWD/../config ./setup --window </dev/null >../stdout.txt 2>../stderr.txt &
pid=$!
focus_window_of "$pid"
sleep 1
# The window's keys say what they did in its title.
xdotool key --window "$win" F12
sleep 0.3
echo "title after F12: $(xdotool getwindowname "$win")"
xdotool key --window "$win" Pause
sleep 0.3
echo "title in a pause: $(xdotool getwindowname "$win")"
xdotool key --window "$win" a
sleep 0.3
echo "title after the pause: $(xdotool getwindowname "$win")"
# Keys: down to the ship, one step on; down to the window scale, one step on.
xdotool key --window "$win" Down Down Right Down Down Down Right
sleep 0.3
# The mouse: a click chooses the volume's line (row 13 of 25, the window at
# twice 320x240), a second click on its left half steps it down.
xdotool mousemove --window "$win" 200 $(( (12 * 8 + 4) * 240 / 100 ))
click() { xdotool mousedown 1; sleep 0.1; xdotool mouseup 1; sleep 0.2; }
sleep 0.2
click
click
if command -v import >/dev/null; then import -window "$win" ../shown.png 2>/dev/null; fi
xdotool key --window "$win" F10
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "still running"; kill "$pid"; fi
wait "$pid"
echo "status $?"
INNER

out=$(cd "$work" && timeout 60 xvfb-run -a -n $((300 + RANDOM % 600)) -s "-screen 0 1024x768x24" bash drive.sh 2>&1)
grep -q '^status 0$' <<<"$out" || fail "the set-up screen: $out $(cat "$work/stderr.txt")"
grep -qx 'title after F12: Nebula Run - screenshot screenshot-0001.png saved' <<<"$out" || fail "F12's title: $out"
grep -qx 'title in a pause: Nebula Run - paused: a key goes on' <<<"$out" || fail "Pause's title: $out"
grep -qx 'title after the pause: Nebula Run - screenshot screenshot-0001.png saved\|title after the pause: Nebula Run' \
  <<<"$out" || fail "the title after the pause: $out"
[ -s "$work/game/screenshot-0001.png" ] || fail "F12 saved no screenshot"
[ "$(grep -v '^setup: screenshot ' "$work/stderr.txt")" = "" ] || fail "the set-up screen said: $(cat "$work/stderr.txt")"
[ "$(sed -n 6p "$work/game/options.dat")" = $'alus2.dat\r' ] || fail "the ship is $(sed -n 6p "$work/game/options.dat")"
[ "$(cat "$work/config/nebula-run/settings.conf")" = $'scale = 3\nvolume = 90' ] ||
  fail "the settings file: $(cat "$work/config/nebula-run/settings.conf")"

# The next start flies the ship chosen.
printf '0 press Esc\n10 end\n' >"$work/script.txt"
(cd "$work/game" && XDG_CONFIG_HOME="$work/config" ./menu.jod --headless --turbo --no-audio --start-time 12:00 \
   --script "$work/script.txt" --trace "$work/trace.jsonl" >"$work/run.txt" 2>&1) ||
  fail "the game after the set-up screen: $(cat "$work/run.txt")"
grep -m 1 '"frame": 1,' "$work/trace.jsonl" | grep -qF '"shipFile": "alus2.dat"' ||
  fail "the game did not fly the ship chosen"

finish window_setup
