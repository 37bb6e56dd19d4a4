#!/usr/bin/env bash
# The batch interpreter's cost per line, headless in --turbo: each batch
# file loops until the script ends the run at 2 s of the PC's clock. Every
# line it runs is one statement, 2,400 ns of the PC's clock
# (platform/cost_model.h), so 2 s are 833,333 lines whatever the loop:
#   lines10000  a 10,000-line loop: a label, 9,998 `if errorlevel 255 cls`
#               (a line that does nothing), `goto` back to the label
#   goto        `:top` and `goto top`: every other line a goto
#   goto-far    a goto past 9,998 lines to the last line, and back (the label
#               search is over the whole file)
#   chain       a batch file whose one line names itself: it starts anew
# Prints wall seconds, microseconds per line and the PC's pace (virtual
# seconds per wall second; 1 is real time).
# Usage: batch_loop.sh BUILD_DIR [RUNS=3]
set -uo pipefail
build=$(cd "${1:?build directory}" && pwd)
runs=${2:-3}
pc=$build/apps/pc
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/game" && cp -a "$build/game"/. "$work/game"/
cd "$work/game" || exit 1
printf '2 end\n' >"$work/end.txt"
python3 - <<'PY'
body = 'if errorlevel 255 cls\r\n' * 9998
open('lines.bat', 'w', newline='').write(':top\r\n' + body + 'goto top\r\n')
open('goto.bat', 'w', newline='').write(':top\r\ngoto top\r\n')
open('far.bat', 'w', newline='').write(':top\r\ngoto last\r\n' + body + ':last\r\ngoto top\r\n')
open('chain.bat', 'w', newline='').write('chain\r\n')
PY
lines=833333
printf '%-12s %8s %12s %8s\n' loop seconds us_per_line pace
for kind in lines10000:lines.bat goto:goto.bat goto-far:far.bat chain:chain.bat; do
  name=${kind%%:*}
  file=${kind#*:}
  for _ in $(seq "$runs"); do
    start=$(date +%s.%N)
    "$pc" --headless --turbo --no-audio --start-time 12:00 --script "$work/end.txt" command "$file" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" -v n=$lines -v name="$name" \
      'BEGIN { w = e - s; printf "%-12s %8.2f %12.2f %8.3f\n", name, w, w * 1e6 / n, 2 / w }'
  done
done
