#!/usr/bin/env bash
# The pointer in the real window under Xvfb: window positions reach the game
# as screen pixels through the 4:3 letterboxed picture, clamped at its edges,
# and the ship follows the pointer down to the bottom right.
# Usage: window_pointer.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=${1:?game directory}
e2e_lib=$(cd "$(dirname "$0")/lib" && pwd)
source "$e2e_lib/window.sh"
need_tools xvfb-run xdotool python3

find "$game" -maxdepth 1 -type f -exec cp {} "$work"/ \;
# The easy level: the ship lasts the whole run.
printf 'stars\r\noff\r\nmusic\r\noff\r\nship\r\nalus1.dat\r\nlevel\r\nhelppo\r\ndriver\r\n1\r\nspare\r\nx\r\n' \
  >"$work/options.dat"

cp "$e2e_lib/window.sh" "$work"/

# Each step moves the pointer, waits, and notes the last frame of the trace.
cat >"$work/drive.sh" <<'INNER'
set -u
source ./window.sh
./menu.jod --speed 4 --no-audio --scale 2 --trace trace.jsonl >stdout.txt 2>stderr.txt &
pid=$!
win=$(wait_for_window "$pid")
[ -n "$win" ] || { echo "no window"; kill "$pid"; exit 1; }
for _ in $(seq 1 300); do
  grep -q '"mouseX"' "$(being_written trace.jsonl)" 2>/dev/null && break
  sleep 0.1
done
step() {  # name x y (window pixels) seconds
  xdotool mousemove --window "$win" "$2" "$3"
  sleep "$4"
  # The line before the last: the last may still be being written.
  echo "$1 $(tail -n 2 "$(being_written trace.jsonl)" | head -n 1)" >>steps.txt
}
step start 320 240 0.3
# Long enough for the ship to get there.
step lower-right 637 477 0.8
# A wide window: the picture is 667x500 in the middle, black bars beside it.
xdotool windowsize "$win" 1000 500
sleep 0.5
step left-bar 20 250 0.3
step middle-top 500 2 0.3
step right-bar 990 499 0.3
kill -TERM "$pid"
sleep 0.5
kill -TERM "$pid" 2>/dev/null
wait "$pid"
INNER

(cd "$work" && timeout 90 xvfb-run -a -n $((300 + RANDOM % 600)) -s "-screen 0 1024x768x24" bash drive.sh) \
  >"$work/drive.txt" 2>&1
cat "$work/drive.txt"
# The steps' checks print their own FAIL lines.
python3 - "$work/steps.txt" <<'PY' || failures=$((failures + 1))
import json, sys
try:
    lines = open(sys.argv[1]).read().splitlines()
except OSError:
    print("FAIL: no steps were noted"); sys.exit(1)
steps = {}
for line in lines:
    name, _, row = line.partition(" ")
    try:
        steps[name] = json.loads(row)
    except ValueError:
        pass
# step: (mouseX range, mouseY range)
expected = {
    "start": ((155, 165), (95, 105)),
    "lower-right": ((315, 319), (195, 199)),
    "left-bar": ((0, 0), (95, 105)),
    "middle-top": ((155, 165), (0, 3)),
    "right-bar": ((319, 319), (199, 199)),
}
failures = 0
previous = 0
for name, ((x0, x1), (y0, y1)) in expected.items():
    s = steps.get(name)
    if s is None or "mouseX" not in s or s["frame"] <= previous:
        damage = s.get("damage", "?") if s else "?"
        print(f"FAIL: {name}: no new frame of play (damage {damage})"); failures += 1; continue
    previous = s["frame"]
    if not (x0 <= s["mouseX"] <= x1 and y0 <= s["mouseY"] <= y1):
        print(f"FAIL: {name}: pointer at ({s['mouseX']}, {s['mouseY']}), not x {x0}-{x1}, y {y0}-{y1}")
        failures += 1
a, b = steps.get("start", {}), steps.get("lower-right", {})
if "shipY" in a and "shipY" in b:
    # The ship's box stops at y 169 and x 269.
    if not (b["shipY"] > a["shipY"] and b["shipY"] + b["shipHeight"] >= 160 and b["shipX"] + b["shipWidth"] >= 250):
        print(f"FAIL: the ship did not follow the pointer down: ({a['shipX']}, {a['shipY']}) -> ({b['shipX']}, {b['shipY']})")
        failures += 1
sys.exit(1 if failures else 0)
PY
finish window_pointer
