#!/usr/bin/env bash
# The music's CPU against FluidSynth's own command, over whole lengths of the
# tune (the same notes on both sides) with start-up (process start,
# soundfont load) left out on both. Ours: a real-pace headless run of the
# whole flow with music on (`starter`, the batch file, the MIDI driver, play
# with a scripted mouse, at a difficulty whose hits do no damage, so no
# game over); the game process's user + system time
# (/proc/PID/stat) from 10 s after the start (the tune sounds from 4.5 s on)
# over exactly TUNES lengths of the tune, which the game starts again at its
# end: CPU seconds per wall second. Theirs, with the same soundfont and the
# driver's settings (44,100 Hz, gain 0.6, one core, reverb and chorus as
# they come, the player timed by samples), played once more than measured so
# that the first pass takes the start-up: `fluidsynth -F` rendering 1 and
# 1 + TUNES copies, the difference of CPU over the difference of audio; and
# the `fluidsynth` command playing 1 + TUNES copies in real time through
# SDL's disk audio driver, which paces it as a sound card would (10 ms
# periods, as the PC's audio device is fed), its /proc/PID/stat read when
# the first copy's audio is written and again when the measured copies end:
# CPU seconds per second of audio. Prints each run, the medians, the two ratios (ours / theirs) and
# one figure line.
# Usage: music_cost.sh GAME_DIR [RUNS=3] [TUNES=1] [SOUNDFONT]
set -uo pipefail
game=$(cd "${1:?game directory}" && pwd)
runs=${2:-3}
tunes=${3:-1}
font=${4:-}
case $tunes in '' | *[!0-9]* | 0) echo "TUNES is a whole number of tune lengths, at least 1"; exit 1 ;; esac
if [ -z "$font" ]; then
  # As the driver looks for it.
  for f in /usr/share/sounds/sf2/FluidR3_GM.sf2 /usr/share/sounds/sf2/TimGM6mb.sf2 /usr/share/sounds/sf2/default-GM.sf2; do
    [ -f "$f" ] && { font=$f; break; }
  done
fi
command -v fluidsynth >/dev/null || { echo "SKIP: fluidsynth is not installed"; exit 0; }
[ -n "$font" ] || { echo "SKIP: no General MIDI soundfont"; exit 0; }

work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cp -a "$game"/. "$work"/
printf 'stars\r\non\r\nmusic\r\non\r\nship\r\nalus1.dat\r\nlevel\r\nharjoitus\r\ndriver\r\n1\r\nspare\r\nx\r\n' \
  >"$work/options.dat"
# How long the tune lasts: what one more copy adds to FluidSynth's rendering
# (a rendering alone also holds the last notes' decay after the end, which
# the game does not wait for before it starts the tune again).
sound=(-n -i -q -r 44100 -g 0.6 -o synth.cpu-cores=1 -o synth.dynamic-sample-loading=1
       -o player.timing-source=sample -o player.reset-synth=1)
fluid() {
  fluidsynth "${sound[@]}" -T raw -O s16 -F "$work/out.raw" "$font" "$@" >/dev/null 2>&1
}
fluid "$work/MENUMUSA.MID"
once=$(stat -c %s "$work/out.raw")
fluid "$work/MENUMUSA.MID" "$work/MENUMUSA.MID"
period=$(($(stat -c %s "$work/out.raw") - once))
tune_seconds=$(python3 -c "print('%.2f' % ($period / (44100 * 4)))")
seconds=$(python3 -c "print($tunes * $period / (44100 * 4))")
files=()
for _ in $(seq 0 "$tunes"); do files+=("$work/MENUMUSA.MID"); done

start=10
total=$(python3 -c "import math; print($start + math.ceil($seconds) + 2)")
{
  echo "0 press Esc"
  echo "7 release Esc"
  for i in $(seq 0 $(((total - 8) * 4))); do
    echo "$((8 + i / 4)).$(((i % 4) * 25)) mouse $((20 + (i * 13) % 200)) $((10 + (i * 29) % 150))"
    [ $((i % 8)) = 0 ] && echo "$((8 + i / 4)).$(((i % 4) * 25)) button left down"
    [ $((i % 8)) = 5 ] && echo "$((8 + i / 4)).$(((i % 4) * 25)) button left up"
  done
  echo "$total end"
} >"$work/play.txt"

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

# CPU seconds (user + system) of a finished command, from bash's time.
cpu_of() {
  local TIMEFORMAT='%3U %3S' t
  t=$({ time "$@"; } 2>&1 | tail -n 1)
  python3 -c "u, s = '$t'.split(); print(float(u) + float(s))"
}
# The real-time player: CPU and bytes of audio between the first look
# after the first copy's audio is written and the last look before the
# measured copies end (every 0.2 s; the decay after them is left out).
live_once() {
  rm -f "$work/live.raw"
  (
    export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/live.raw"
    exec fluidsynth "${sound[@]}" -a sdl2 -z 441 "$font" "${files[@]}" >/dev/null 2>&1
  ) &
  local fpid=$! c0="" s0="" c1="" s1="" f size
  while read -r -a f 2>/dev/null <"/proc/$fpid/stat" && [ "${f[2]}" != Z ]; do
    size=$(stat -c %s "$work/live.raw" 2>/dev/null || echo 0)
    if [ -z "$c0" ]; then
      [ "$size" -ge "$period" ] && c0=$((f[13] + f[14])) s0=$size
    elif [ "$size" -le $(((tunes + 1) * period)) ]; then
      c1=$((f[13] + f[14])) s1=$size
    else
      break
    fi
    sleep 0.2
  done
  kill "$fpid" 2>/dev/null
  wait "$fpid" 2>/dev/null
  if [ -z "$c1" ] || [ "$s1" -le "$s0" ]; then echo "nan 0"; return; fi
  python3 -c "a = ($s1 - $s0) / (44100 * 4); print('%.4f %.1f' % (($c1 - $c0) / $ticks / a, a))"
}

ours=() theirs=() live=()
for run in $(seq 1 "$runs"); do
  (cd "$work" && exec ./starter --headless --script play.txt >/dev/null 2>&1) &
  pid=$!
  sleep "$start"
  c0=$(cpu_ticks "$pid") t0=$(date +%s.%N)
  sleep "$seconds"
  c1=$(cpu_ticks "$pid") t1=$(date +%s.%N)
  wait "$pid"
  pid=""
  o=$(python3 -c "print('%.4f' % (($c1 - $c0) / $ticks / ($t1 - $t0)))")

  one=$(cpu_of fluid "$work/MENUMUSA.MID")
  many=$(cpu_of fluid "${files[@]}")
  audio=$(python3 -c "print('%.1f' % (($(stat -c %s "$work/out.raw") - $once) / (44100 * 4)))")  # the copies added
  t=$(python3 -c "print('%.4f' % (($many - $one) / $audio))")

  read -r l audio_live <<<"$(live_once)"
  echo "run $run: ours $o CPU s per wall s; fluidsynth -F $t CPU s per audio s ($audio s of audio);" \
    "fluidsynth in real time $l CPU s per audio s ($audio_live s of audio)"
  ours+=("$o")
  theirs+=("$t")
  live+=("$l")
done
mo=$(printf '%s\n' "${ours[@]}" | median)
mt=$(printf '%s\n' "${theirs[@]}" | median)
ml=$(printf '%s\n' "${live[@]}" | median)
echo "soundfont $font, tune $tune_seconds s, $tunes whole length(s) measured, medians of $runs runs;" \
  "load average $(cut -d' ' -f1-3 /proc/loadavg) of $(nproc) cores"
rf=$(python3 -c "print('%.2f' % ($mo / $mt))")
echo "ours $mo, fluidsynth -F $mt, ratio $rf"
if [ "$ml" = nan ]; then
  echo "fluidsynth in real time: no figure (its SDL2 audio driver wrote nothing)"
  echo "figure: music_cost ours $mo, fluidsynth -F $mt (ratio $rf) CPU s per s"
else
  rl=$(python3 -c "print('%.2f' % ($mo / $ml))")
  echo "ours $mo, fluidsynth in real time $ml, ratio $rl"
  echo "figure: music_cost ours $mo, fluidsynth in real time $ml (ratio $rl), fluidsynth -F $mt (ratio $rf) CPU s per s"
fi
