#!/usr/bin/env bash
# The host's bounded inputs at and below their bounds: a script of taps
# (every release held at once, the worst case for memory), a script of
# `type` lines at the line bound, and a replay, each at 16, 32 and 64 MiB
# (just under the bound). For each: the start-up time (reading the file and
# checking every line, measured on a copy whose last line is bad, so the
# run stops there), then a whole run's wall time and peak resident memory
# (/usr/bin/time's maximum RSS), and the ratio to the next smaller size.
# Usage: input_bounds.sh GAME_DIR [RUNS=3]
set -uo pipefail
game=$(cd "${1:?game directory}" && pwd)
runs=${2:-3}
[ -x /usr/bin/time ] || { echo "SKIP: /usr/bin/time is not installed"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -a "$game" "$work/game"
cd "$work/game" || exit 1

make_input() {  # kind MiB file: just under MiB mebibytes, every event at time 0, `0 end` last
  python3 - "$1" "$2" "$3" <<'PY'
import sys
kind, mib, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
size = (mib << 20) - 64
with open(path, 'w') as f:
    if kind == 'replay':
        header = '#! start-time 12:00:00.00\n#! speed 1\n#! turbo 1\n#! locks none\n'
        f.write(header)
        unit = '0 press A\n0 release A\n'
        n = (size - len(header)) // len(unit)
    elif kind == 'type':
        unit = '0 type ' + 'Aa' * 32000 + '\n'
        n = size // len(unit)
    else:
        unit = '0 tap A\n'
        n = size // len(unit)
    f.write(unit * n)
    f.write('0 end\n')
PY
}

median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

measure() {  # option file: prints "startup_s run_s peak_MiB"
  local option=$1 file=$2 startup=() wall=() peak=() i
  cp "$file" "$work/bad.txt"
  echo "0 nonsense" >>"$work/bad.txt"
  for i in $(seq 1 "$runs"); do
    /usr/bin/time -f "%e %M" -o "$work/t" ./starter --headless --turbo --no-audio --start-time 12:00 \
      "$option" "$work/bad.txt" >/dev/null 2>&1
    startup+=("$(tail -n 1 "$work/t" | cut -d' ' -f1)")
    /usr/bin/time -f "%e %M" -o "$work/t" ./starter --headless --turbo --no-audio --start-time 12:00 \
      "$option" "$file" >/dev/null 2>"$work/err" || { echo "run failed: $(tail -2 "$work/err")" >&2; }
    wall+=("$(tail -n 1 "$work/t" | cut -d' ' -f1)")
    peak+=("$(tail -n 1 "$work/t" | cut -d' ' -f2)")
  done
  echo "$(printf '%s\n' "${startup[@]}" | median) $(printf '%s\n' "${wall[@]}" | median)" \
       "$(( $(printf '%s\n' "${peak[@]}" | median) / 1024 ))"
}

echo "input           MiB  start-up s  run s  peak MiB  (x previous: start-up, peak)"
for kind in taps type replay; do
  option=--script
  [ $kind = replay ] && option=--replay
  previous=""
  for mib in 16 32 64; do
    make_input $kind $mib "$work/in.txt"
    read -r startup wall peak < <(measure $option "$work/in.txt")
    ratio=""
    if [ -n "$previous" ]; then
      read -r s0 p0 <<<"$previous"
      ratio=$(python3 -c "print(f'x{$startup / max($s0, 0.01):.2f}, x{$peak / max($p0, 1):.2f}')")
    fi
    printf '%-14s %4d  %10s  %5s  %8s  %s\n' "$kind" "$mib" "$startup" "$wall" "$peak" "$ratio"
    previous="$startup $peak"
  done
done
