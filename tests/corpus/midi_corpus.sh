#!/usr/bin/env bash
# General MIDI files that other games ship in Debian (scripts/setup's test
# packages) played in the place of the menu tune, 40 s each through both
# drivers, headless into WAV files: every run ends cleanly, the tune is
# heard, and no sample is clipped. Prints each render's peak, RMS and
# clipped count, then each driver's figures.
# Usage: midi_corpus.sh GAME_DIR BUILD_DIR [EVERY]
#   EVERY: play only every EVERY-th file (the sanitizer build plays a few).
# PC_MIDI_CORPUS: a directory of .mid files to play instead.
set -euo pipefail
game=$(cd "${1:?game directory}" && pwd)
every=${3:-1}
skip=77

if [ -n "${PC_MIDI_CORPUS:-}" ]; then
  dirs=("$PC_MIDI_CORPUS")
  least=1
else
  dirs=(/usr/share/games/openttd/baseset/openmsx /usr/share/games/dink/dink/Sound /usr/share/planetblupi/music)
  least=50
fi
mapfile -t files < <(for d in "${dirs[@]}"; do [ -d "$d" ] && find "$d" -maxdepth 1 -type f -iname '*.mid'; done | sort)
if ((${#files[@]} < least)); then
  echo "midi_corpus: SKIPPED: ${#files[@]} MIDI files found, $least needed; install" \
       "openttd-openmsx freedink-data planetblupi-music-midi (scripts/setup test) or set PC_MIDI_CORPUS" >&2
  exit $skip
fi
chosen=()
for i in "${!files[@]}"; do ((i % every == 0)) && chosen+=("${files[$i]}"); done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Esc through the intro; the tune starts with the launch screen at 5.44 s
# (the first start of a freshly laid out game directory, as each copy here is;
# later starts, after the first has written its files, come a second later).
printf '0 tap Esc\n1 tap Esc\n2 tap Esc\n3 tap Esc\n4 tap Esc\n46.6 end\n' >"$work/rec.txt"

# One render: game directory copy, the file as MENUMUSA.MID, the driver
# chosen; what stays is one line of figures of the tune's 40 s (from its
# first frame at 5.44 s): status, peak, RMS and clipped samples.
render() {  # render INDEX DRIVER FILE
  local dir=$work/run$1-$2
  mkdir "$dir"
  cp -a "$game"/. "$dir"/
  cp "$3" "$dir/MENUMUSA.MID"
  printf 'stars\r\non\r\nmusic\r\non\r\nship\r\nalus3.dat\r\ndifficulty\r\nnormaali\r\ndriver\r\n%s\r\nspare\r\nx\r\n' \
    "$2" >"$dir/options.dat"
  if (cd "$dir" && timeout 600 ./starter --headless --turbo --start-time 12:00 --script ../rec.txt \
        --wav music.wav >stdout.txt 2>stderr.txt); then
    python3 - "$dir/music.wav" >"$work/fig$1-$2" <<'PY'
import array, math, sys, wave
with wave.open(sys.argv[1]) as w:
    s = array.array("h", w.readframes(w.getnframes()))
tune = s[2 * int(5.44 * 44100):2 * int(45.44 * 44100)]
peak = max(max(tune), -min(tune)) if tune else 0
rms = math.sqrt(math.fsum(x * x for x in tune) / len(tune)) if tune else 0
loud = sum(1 for x in tune if abs(x) > 23197)  # above the limiter's threshold, -3 dBFS
print("ok", len(tune) // 2, peak, rms, tune.count(32767) + tune.count(-32767) + tune.count(-32768), loud)
PY
  else
    echo "failed $(tr '\n' ' ' <"$dir/stderr.txt")" >"$work/fig$1-$2"
  fi
  rm -rf "$dir"
}
export -f render
export work game

jobs=$(nproc)
((jobs > 4)) && jobs=4
for i in "${!chosen[@]}"; do
  for driver in 1 2; do printf '%s\0%s\0%s\0' "$i" "$driver" "${chosen[$i]}"; done
done | xargs -0 -n 3 -P "$jobs" bash -c 'render "$@"' _

python3 - "$work" "${chosen[@]}" <<'PY'
import math, os, sys
work, files = sys.argv[1], sys.argv[2:]
db = lambda v: 20 * math.log10(v / 32768) if v > 0 else float("-inf")
bad = []
per = {1: [], 2: []}
print(f"{'file':42} {'drv':>3} {'peak dBFS':>9} {'RMS dBFS':>8} {'clipped':>7} {'over -3 dBFS':>12}")
for i, path in enumerate(files):
    name = os.path.basename(os.path.dirname(path)) + "/" + os.path.basename(path)
    for driver in (1, 2):
        fig = open(f"{work}/fig{i}-{driver}").read().split()
        if fig[0] != "ok":
            bad.append(f"{name} driver {driver}: the run failed: {' '.join(fig[1:])}")
            continue
        frames, peak, rms, clipped, loud = int(fig[1]), int(fig[2]), float(fig[3]), int(fig[4]), int(fig[5])
        print(f"{name:42} {driver:>3} {db(peak):9.2f} {db(rms):8.2f} {clipped:7} {loud:7}")
        if frames < 40 * 44100:
            bad.append(f"{name} driver {driver}: {frames} frames of the tune, not 40 s")
        if clipped:
            bad.append(f"{name} driver {driver}: {clipped} clipped samples")
        per[driver].append((peak, rms, clipped, loud))
        if db(rms) < -60:
            bad.append(f"{name} driver {driver}: silent ({db(rms):.1f} dBFS)")
for driver, rows in per.items():
    if not rows:
        continue
    peaks = sorted(db(r[0]) for r in rows)
    rmss = sorted(db(r[1]) for r in rows)
    loud = sum(1 for p in peaks if p > -3.0)
    over = sum(r[3] for r in rows) / (2 * 40 * 44100 * len(rows))
    print(f"driver {driver}: {len(rows)} files; peak dBFS median {peaks[len(peaks) // 2]:.2f}, max {peaks[-1]:.2f}; "
          f"RMS dBFS median {rmss[len(rmss) // 2]:.2f}, from {rmss[0]:.2f} to {rmss[-1]:.2f}; "
          f"{loud} reach the limiter (a peak above -3 dBFS), {100 * over:.3f} % of all samples over it; "
          f"clipped samples {sum(r[2] for r in rows)}")
for b in bad:
    print("midi_corpus: " + b, file=sys.stderr)
sys.exit(1 if bad else 0)
PY
