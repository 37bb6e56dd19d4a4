#!/usr/bin/env bash
# Start-up time and peak memory of the PC reading its settings file, at the
# size bound (1 MiB) and at twice it, for the file's worst lines: every line
# bad (no "="), every line a setting, every line a note of an unknown name,
# every line a record place to check (a missing folder).
# The run is `starter --help`, which reads the file and stops. Prints wall
# seconds, peak resident KB and the number of message lines, per file.
# Usage: settings_file.sh GAME_DIR [RUNS=3]
set -uo pipefail
game=$(cd "${1:?game directory}" && pwd)
runs=${2:-3}
[ -x /usr/bin/time ] || { echo "SKIP: /usr/bin/time is not installed"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config/nebula-run"
file=$work/config/nebula-run/settings.conf
bound=$((1024 * 1024))

# fill BYTES LINE: LINE repeated to exactly BYTES bytes.
fill() {
  python3 -c 'import sys; n=int(sys.argv[1]); l=sys.argv[2].encode()+b"\n"; sys.stdout.buffer.write((l*(n//len(l)+1))[:n])' "$1" "$2" >"$file"
}

printf '%-14s %-10s %8s %10s %8s\n' lines size seconds peak_KB messages
for kind in "bad:no equals sign" "good:scale = 2" "unknown:colour = red" "record:record = /nonexistent/dir/rec.txt" "empty:"; do
  name=${kind%%:*}
  line=${kind#*:}
  for size in $bound $((2 * bound)); do
    fill "$size" "$line"
    for _ in $(seq "$runs"); do
      /usr/bin/time -f '%e %M' -o "$work/time" env XDG_CONFIG_HOME="$work/config" "$game/starter" --help \
        >/dev/null 2>"$work/stderr"
      read -r seconds peak <"$work/time"
      printf '%-14s %-10s %8s %10s %8s\n' "$name" "$size" "$seconds" "$peak" "$(wc -l <"$work/stderr")"
    done
  done
done
# For scale: no file at all.
rm -f "$file"
/usr/bin/time -f '%e %M' -o "$work/time" env XDG_CONFIG_HOME="$work/config" "$game/starter" --help >/dev/null 2>&1
read -r seconds peak <"$work/time"
printf '%-14s %-10s %8s %10s %8s\n' none 0 "$seconds" "$peak" 0
