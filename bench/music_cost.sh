#!/usr/bin/env bash
# The music's CPU against FluidSynth's own command-line renderer. Ours: a
# real-pace headless run of the whole flow with music on (`starter`, the
# batch file, the MIDI driver, play with a scripted mouse), the game
# process's user + system time (/proc/PID/stat) over a fixed wall interval
# of play while the tune plays, by default one whole length of the tune:
# CPU seconds per wall second. Theirs:
# `fluidsynth -F` rendering the same tune, with the same soundfont and the
# driver's settings (44,100 Hz, gain 0.6, one core, reverb and chorus as
# they come, the player timed by samples), for at least as many seconds of
# audio: CPU seconds per second of audio. And theirs in real time: the
# `fluidsynth` command playing the tune once through SDL's disk audio
# driver, which paces it as a sound card would (10 ms periods, as the PC's
# audio device is fed) and writes a file instead: CPU seconds per second of
# audio. Prints each run, the medians and the two ratios (ours / theirs).
# Usage: music_cost.sh GAME_DIR [RUNS=3] [SECONDS|tune (default)] [SOUNDFONT]
set -uo pipefail
game=$(cd "${1:?game directory}" && pwd)
runs=${2:-3}
seconds=${3:-tune}
font=${4:-}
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
printf 'stars\r\non\r\nmusic\r\non\r\nship\r\nalus1.dat\r\nlevel\r\nnormaali\r\ndriver\r\n1\r\nspare\r\nx\r\n' \
  >"$work/options.dat"
# How long the tune lasts, from FluidSynth's own rendering of it once.
sound=(-n -i -q -r 44100 -g 0.6 -o synth.cpu-cores=1 -o synth.dynamic-sample-loading=1
       -o player.timing-source=sample -o player.reset-synth=1)
fluid() {
  fluidsynth "${sound[@]}" -T raw -O s16 -F "$work/out.raw" "$font" "$@" >/dev/null 2>&1
}
# The same, played in real time.
fluid_live() {
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/live.raw" fluidsynth "${sound[@]}" -a sdl2 -z 441 \
    "$font" "$work/MENUMUSA.MID" >/dev/null 2>&1
}
fluid "$work/MENUMUSA.MID"
once=$(stat -c %s "$work/out.raw")
tune_seconds=$(python3 -c "print($once / (44100 * 4))")
# "tune": one whole length of the tune. The game starts it again at its end,
# so any stretch that long after the music began holds every note once.
[ "$seconds" = tune ] && seconds=$(python3 -c "import math; print(math.ceil($tune_seconds))")
repeats=$(python3 -c "import math; print(max(1, math.ceil($seconds / $tune_seconds)))")
files=()
for _ in $(seq 1 "$repeats"); do files+=("$work/MENUMUSA.MID"); done

start=10
total=$((start + seconds + 2))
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

  TIMEFORMAT='%3U %3S'
  cpu=$({ time fluid "${files[@]}"; } 2>&1 | tail -n 1)
  audio=$(python3 -c "print($(stat -c %s "$work/out.raw") / (44100 * 4))")
  t=$(python3 -c "u, s = '$cpu'.split(); print('%.4f' % ((float(u) + float(s)) / $audio))")

  rm -f "$work/live.raw"
  cpu=$({ time fluid_live; } 2>&1 | tail -n 1)
  audio_live=$(python3 -c "print($(stat -c %s "$work/live.raw" 2>/dev/null || echo 0) / (44100 * 4))")
  l=$(python3 -c "u, s = '$cpu'.split(); print('%.4f' % ((float(u) + float(s)) / $audio_live) if $audio_live > 0 else 'nan')")
  echo "run $run: ours $o CPU s per wall s; fluidsynth -F $t CPU s per audio s ($audio s of audio);" \
    "fluidsynth in real time $l CPU s per audio s ($audio_live s of audio)"
  ours+=("$o")
  theirs+=("$t")
  live+=("$l")
done
mo=$(printf '%s\n' "${ours[@]}" | median)
mt=$(printf '%s\n' "${theirs[@]}" | median)
ml=$(printf '%s\n' "${live[@]}" | median)
echo "soundfont $font, tune $tune_seconds s, $seconds s measured, medians of $runs runs"
echo "ours $mo, fluidsynth -F $mt, ratio $(python3 -c "print('%.2f' % ($mo / $mt))")"
if [ "$ml" = nan ]; then
  echo "fluidsynth in real time: no figure (its SDL2 audio driver wrote nothing)"
else
  echo "ours $mo, fluidsynth in real time $ml, ratio $(python3 -c "print('%.2f' % ($mo / $ml))")"
fi
