#!/usr/bin/env bash
# The game in a copy of the laid-out game directory, headless: play, game
# over, the restart of menu.exe and a second GET READY, with the shipped data.
# Start-up and launch take about 11 virtual seconds; the script leaves room.
# Usage: game_headless.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=${1:?game directory}

cp -a "$game"/. "$work"/
mv "$work/menu.jod" "$work/menu.exe"
cat >"$work/input.txt" <<'SCRIPT'
0 mouse 100 10
3 button left down
16 capture play.png
20 tap Q
23 capture over.png
23.5 tap Space
25 capture again.png
25.5 end
SCRIPT
(cd "$work" && timeout 120 ./menu.exe --headless --turbo --no-audio --start-time 12:00 --script input.txt \
   --trace trace.jsonl >stdout.txt 2>stderr.txt)
status=$?
[ $status = 0 ] || fail "status $status: $(cat "$work/stderr.txt")"
for f in play.png over.png again.png trace.jsonl; do
  [ -s "$work/$f" ] || fail "$f missing"
done
grep -q '^{"restart": 1}$' "$work/trace.jsonl" || fail "no restart in the trace"
frames=$(grep -c '^{"frame"' "$work/trace.jsonl")
[ "$frames" -gt 100 ] || fail "only $frames frames"
# Frames after the restart would mean a second game without GET READY.
after=$(sed -n '/^{"restart"/,$p' "$work/trace.jsonl" | grep -c '^{"frame"')
[ "$after" = 0 ] || fail "$after frames after the restart"
finish game_headless
