#!/usr/bin/env bash
# A player's run in the real window under Xvfb, driven by xdotool and
# recorded with --record, then replayed headless: the replay's per-frame
# trace is the window run's, byte for byte. The player skips the intro,
# steers, shoots, holds F1, uses F3 and F4, ends a game with Q, starts a new
# one, and closes the window; the recording gives the close and its end.
# Usage: window_record.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=$(cd "${1:?game directory}" && pwd)
e2e_lib=$(cd "$(dirname "$0")/lib" && pwd)
source "$e2e_lib/window.sh"
need_tools xvfb-run xdotool python3

mkdir "$work/headless"
find "$game" -maxdepth 1 -type f -exec cp {} "$work/headless"/ \;
cp "$e2e_lib/close_window.py" "$e2e_lib/window.sh" "$work"/

cat >"$work/drive.sh" <<'INNER'
set -u
source ../window.sh
./starter --speed 2 --no-audio --scale 2 --record ../recording.txt --trace ../window.trace \
  >stdout.txt 2>stderr.txt &
pid=$!
focus_window_of "$pid"
sleep 0.5
xdotool mousemove --window "$win" 200 150
# Esc held through GET READY and the launch screen (half the pace at --speed 2).
xdotool keydown Escape
sleep 4
xdotool keyup Escape
for _ in $(seq 1 100); do
  grep -q '"frame"' "$(being_written ../window.trace)" 2>/dev/null && break
  sleep 0.1
done
xdotool mousemove --window "$win" 300 300 click 1
xdotool mousedown 1
sleep 0.5
xdotool keydown F1
sleep 1
xdotool keyup F1
xdotool mousemove --window "$win" 100 400
xdotool key F3 F4
sleep 0.5
xdotool mouseup 1
xdotool key F3
sleep 0.3
xdotool key q
sleep 3
xdotool key space
sleep 3
python3 ../close_window.py "$win"
for _ in $(seq 1 100); do
  grep -q "Thanks for playing" stdout.txt 2>/dev/null && break
  sleep 0.1
done
# Past the farewell: a key ends the window's wait.
sleep 0.3
xdotool key --window "$win" space
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && { echo "still running"; kill -KILL "$pid"; }
wait "$pid"
echo "status $?"
INNER

# The window run, on a fresh copy each time. A run that does not get to its
# end (once seen in a full suite run: the X server or the desktop tools
# stalled) is tried once more, its output shown; a wrong result is not.
drive() {
  rm -rf "$work/window" "$work/recording.txt" "$work/window.trace"
  mkdir "$work/window"
  find "$game" -maxdepth 1 -type f -exec cp {} "$work/window"/ \;
  (cd "$work/window" && timeout 120 xvfb-run -a -n $((300 + RANDOM % 600)) -s "-screen 0 1024x768x24" \
    bash ../drive.sh) >"$work/drive.txt" 2>&1
}
drive
if ! grep -q '^status ' "$work/drive.txt"; then
  echo "window_record: the window run did not finish; once more. It said: $(cat "$work/drive.txt")"
  drive
fi
grep -q '^status 0$' "$work/drive.txt" || fail "the window run: $(cat "$work/drive.txt" "$work/window/stderr.txt")"
grep -q "Thanks for playing" "$work/window/stdout.txt" || fail "no farewell after the close"

(cd "$work/headless" && timeout 120 ./starter --headless --turbo --replay "$work/recording.txt" \
   --trace "$work/replay.trace" >stdout.txt 2>stderr.txt) || fail "the replay: $(cat "$work/headless/stderr.txt")"

for command in " press Esc" " press F1" " button left down" " mouse " " close"; do
  grep -q -- "$command" "$work/recording.txt" || fail "no \"$command\" in the recording"
done
grep -q '^{"restart": 1}$' "$work/window.trace" || fail "no new game in the window run"
frames=$(grep -c '^{"frame"' "$work/window.trace")
[ "$frames" -gt 200 ] || fail "only $frames frames in the window run"
cmp -s "$work/window.trace" "$work/replay.trace" ||
  fail "the replay's trace differs from the window's: $(cmp "$work/window.trace" "$work/replay.trace")"
[ -f "$work/headless/menu.jod" ] && [ ! -e "$work/headless/kartu.bat" ] || fail "the replay did not tidy up"

finish window_record
