#!/usr/bin/env bash
# CPU seconds per wall second of the game in a real window under Xvfb, as a
# player runs it: `menu.jod` (no MIDI driver, music off, the audio device
# open) in a 1280x960 window, Esc held through the launch, then play with
# the button held and the pointer moved once a second by one long-lived
# xdotool (one X connection for the whole measurement, so the X server's
# figure is the game's and not the mover's). The difficulty is a word the
# game does not know, whose hits do no damage: no game over in the window.
# Without a sound card (/dev/snd) the audio goes to SDL's disk audio driver
# writing to /dev/null, which paces the device as a card would; set
# SDL_AUDIODRIVER to choose another. The game process's and the X server's
# user + system time (/proc/PID/stat) are read over a fixed wall interval.
# Prints each run, the medians and one figure line.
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
mover=""
cleanup() {
  [ -n "$mover" ] && kill "$mover" 2>/dev/null
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cp -a "$game"/. "$work"/
printf 'stars\r\non\r\nmusic\r\noff\r\nship\r\nalus1.dat\r\nlevel\r\nharjoitus\r\ndriver\r\n1\r\nspare\r\nx\r\n' \
  >"$work/options.dat"

if [ -n "${SDL_AUDIODRIVER:-}" ]; then
  audio="SDL_AUDIODRIVER=$SDL_AUDIODRIVER"
elif [ -e /dev/snd ]; then
  audio="the sound card (SDL's default driver)"
else
  export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
  audio="no sound card: SDL's disk audio driver to /dev/null"
fi

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

# Xvfb picks a free display itself and names it on descriptor 3.
Xvfb -displayfd 3 -screen 0 1920x1440x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")

games=() xs=()
for run in $(seq 1 "$runs"); do
  (cd "$work" && exec ./menu.jod --scale 4 "${extra[@]}" >"$work/stdout.txt" 2>"$work/stderr.txt") &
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
  # One xdotool moves the pointer across the playfield once a second for as
  # long as the measurement lasts.
  moves=()
  for i in $(seq 0 $((seconds + 3))); do
    moves+=(mousemove --window "$win" $((100 + (i * 370) % 900)) $((60 + (i * 530) % 560)) sleep 1)
  done
  xdotool "${moves[@]}" >/dev/null 2>&1 &
  mover=$!
  sleep 1
  c0=$(cpu_ticks "$pid") x0=$(cpu_ticks "$xvfb") t0=$(now)
  sleep "$seconds"
  c1=$(cpu_ticks "$pid") x1=$(cpu_ticks "$xvfb") t1=$(now)
  kill "$mover" 2>/dev/null
  wait "$mover" 2>/dev/null
  mover=""
  xdotool mouseup 1
  alive=$([ -d "/proc/$pid" ] && echo yes || echo no)
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
  [ "$alive" = yes ] || { echo "run $run: the game ended inside the window"; cat "$work/stderr.txt"; exit 1; }
  line=$(python3 -c "w=$t1-$t0; print('%.4f %.4f %.2f' % (($c1-$c0)/$ticks/w, ($x1-$x0)/$ticks/w, w))")
  read -r game_share x_share wall <<<"$line"
  echo "run $run: game $game_share CPU s per wall s, X server $x_share, over $wall s"
  games+=("$game_share")
  xs+=("$x_share")
done
mg=$(printf '%s\n' "${games[@]}" | median)
mx=$(printf '%s\n' "${xs[@]}" | median)
echo "audio: $audio; load average $(cut -d' ' -f1-3 /proc/loadavg) of $(nproc) cores"
echo "figure: window_cpu game $mg, X server $mx CPU s per wall s (medians of $runs runs of $seconds s, 1280x960 window${extra[*]:+, ${extra[*]}})"
