#!/usr/bin/env bash
# A scripted run recorded with --record, then replayed with --replay in a
# fresh copy of the game directory: the same per-frame trace byte for byte,
# the same captures, the same WAV. The run skips the intro, steers, shoots,
# holds F1 (typematic repeat), uses F2-F4, pauses, ends a game with Q, holds
# a key across the restart into a new game and ends with the close button.
# It runs at a speed and with a BLASTER of its own, which the replay takes
# from the recording's header. Recording the replay gives the same script.
# Usage: record_replay.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=${1:?game directory}

cat >"$work/play.txt" <<'SCRIPT'
0 press Esc
4 release Esc
4.5 mouse 100 60
5 button left down
6 mouse 120 90
7 press F1
8.5 release F1
9 tap F2
9.5 tap F3
10 tap F4
11 press Pause
12 tap Space
13 mouse 60 140
14 button left up
+0.2 button left down
15 capture play.png
16 tap F3
17 tap F4
18 tap Q
21 capture over.png
21.5 press LeftShift
22 tap Space
23 release LeftShift
26 capture again.png
27 close
60 end
SCRIPT

run() {  # run DIR NAME OPTIONS...: one run in a fresh copy of the game directory
  local dir=$work/$1 name=$2
  shift 2
  cp -a "$game" "$dir"
  mkdir "$dir/shots"
  (cd "$dir" && timeout 300 ./starter --headless --turbo --screenshot-dir shots --trace "$work/$name.trace" \
     --wav "$work/$name.wav" "$@" >"$work/$name.out" 2>"$work/$name.err")
  local status=$?
  [ $status = 0 ] || fail "$name: status $status: $(cat "$work/$name.err")"
}

run first recorded --start-time 12:00 --speed 1.25 --blaster "A220 I7 D1 H5 P330 T6" \
  --script "$work/play.txt" --record "$work/recording.txt"
run second replayed --replay "$work/recording.txt" --record "$work/again.txt"

grep -q '^#! speed 1.25$' "$work/recording.txt" || fail "the header has no speed"
grep -q '^#! blaster A220 I7 D1 H5 P330 T6$' "$work/recording.txt" || fail "the header has no BLASTER"
grep -q '^#! start-time 12:00:00.00$' "$work/recording.txt" || fail "the header has no start time"
[ "$(tail -n 1 "$work/recording.txt" | cut -d' ' -f2)" = end ] || fail "the recording does not end with end"
grep -q ' close$' "$work/recording.txt" || fail "no close in the recording"
grep -q ' press Pause$' "$work/recording.txt" || fail "no Pause in the recording"
frames=$(grep -c '^{"frame"' "$work/recorded.trace")
[ "$frames" -gt 300 ] || fail "only $frames frames in the recorded run"
grep -q '^{"restart": 1}$' "$work/recorded.trace" || fail "no new game in the recorded run"
grep -q "Thanks for playing" "$work/recorded.out" || fail "no farewell after the close"
cmp -s "$work/recorded.trace" "$work/replayed.trace" || fail "the traces differ"
cmp -s "$work/recorded.wav" "$work/replayed.wav" || fail "the WAVs differ"
for shot in play.png over.png again.png; do
  [ -s "$work/first/shots/$shot" ] || fail "no $shot"
  cmp -s "$work/first/shots/$shot" "$work/second/shots/$shot" || fail "$shot differs"
done
cmp -s <(tail -n +2 "$work/recording.txt") <(tail -n +2 "$work/again.txt") ||
  fail "recording the replay gave another script: $(diff "$work/recording.txt" "$work/again.txt" | head -5)"
[ -f "$work/second/menu.jod" ] && [ ! -e "$work/second/kartu.bat" ] || fail "the replay's launcher did not tidy up"

finish record_replay
