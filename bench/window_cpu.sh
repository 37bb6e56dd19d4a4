#!/usr/bin/env bash
# CPU seconds per wall second of the game in a real window under Xvfb:
# `menu.jod` (no MIDI driver) in a 1280x960 window, Esc held through the
# launch, then play with the pointer moved by xdotool every 50 ms and the
# left button held. The game process's user + system time
# (/proc/PID/stat) is read over a fixed wall interval; the X server's is
# shown beside it. Prints each run and the median.
# Usage: window_cpu.sh GAME_DIR [RUNS=5] [SECONDS=10] [extra options for the PC...]
# e.g. window_cpu.sh build/game 5 10 --renderer gpu
set -uo pipefail
game=$(cd "${1:?game directory}" && pwd)
runs=${2:-5}
seconds=${3:-10}
shift $(($# < 3 ? $# : 3))
extra=("$@")
for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done

work=$(mktemp -d)
xvfb=""
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cp -a "$game"/. "$work"/
printf 'stars\r\non\r\nmusic\r\noff\r\nship\r\nalus1.dat\r\nlevel\r\nnormaali\r\ndriver\r\n1\r\nspare\r\nx\r\n' \
  >"$work/options.dat"

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
now() { date +%s.%N; }

display=:$((300 + RANDOM % 400))
Xvfb "$display" -screen 0 1920x1440x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 1 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

results=()
for run in $(seq 1 "$runs"); do
  (cd "$work" && exec ./menu.jod --scale 4 --no-audio "${extra[@]}" >"$work/stdout.txt" 2>"$work/stderr.txt") &
  pid=$!
  win=""
  for _ in $(seq 1 100); do
    win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || { echo "no window appeared"; cat "$work/stderr.txt"; exit 1; }
  xdotool windowfocus "$win" 2>/dev/null
  xdotool mousemove --window "$win" 300 300
  xdotool keydown Escape
  sleep 6
  xdotool keyup Escape
  sleep 1
  xdotool mousedown 1
  # The pointer sweeps the playfield for as long as the measurement lasts.
  (
    i=0
    while :; do
      xdotool mousemove --window "$win" $((100 + (i * 37) % 900)) $((60 + (i * 53) % 560)) 2>/dev/null || exit 0
      i=$((i + 1))
      sleep 0.05
    done
  ) &
  mover=$!
  sleep 1
  c0=$(cpu_ticks "$pid") x0=$(cpu_ticks "$xvfb") t0=$(now)
  sleep "$seconds"
  c1=$(cpu_ticks "$pid") x1=$(cpu_ticks "$xvfb") t1=$(now)
  kill "$mover" 2>/dev/null
  wait "$mover" 2>/dev/null
  xdotool mouseup 1
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
  line=$(python3 -c "w=$t1-$t0; print('%.4f %.4f %.2f' % (($c1-$c0)/$ticks/w, ($x1-$x0)/$ticks/w, w))")
  read -r game_share x_share wall <<<"$line"
  echo "run $run: game $game_share CPU s per wall s, X server $x_share, over $wall s"
  results+=("$game_share")
done
median=$(printf '%s\n' "${results[@]}" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}')
echo "median of $runs runs: $median CPU seconds per wall second (game process, 1280x960 window${extra[*]:+, ${extra[*]}})"
