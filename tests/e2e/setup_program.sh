#!/usr/bin/env bash
# The game directory's setup program works on its own directory from
# anywhere, `pc setup` on the current one, and the game reads what setup
# wrote exactly as a hand-edited file: the trace's first frame carries the
# values.
# Usage: setup_program.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=${1:?game directory}
build=$(cd "${2:?build directory}" && pwd)

mkdir "$work/game"
find "$game" -maxdepth 1 -type f -exec cp {} "$work/game"/ \;
cp "$work/game/options.dat" "$work/shipped"

(cd "$work" && game/setup ship alus4.dat difficulty hard stars off music off >"$work/out.txt" 2>&1) ||
  fail "setup: $(cat "$work/out.txt")"
grep -q "options.dat in $work/game:" "$work/out.txt" || fail "setup did not work on its own directory: $(cat "$work/out.txt")"
# Only the four values changed; the labels and CR LF line ends are the shipped ones.
diff <(sed -n '1p;3p;5p;7p;9p;10p;11p;12p' "$work/shipped") \
     <(sed -n '1p;3p;5p;7p;9p;10p;11p;12p' "$work/game/options.dat") >/dev/null ||
  fail "setup changed more than the values"
[ "$(sed -n '2p;4p;6p;8p' "$work/game/options.dat" | tr -d '\r' | tr '\n' ' ')" = "off off alus4.dat vaikea " ] ||
  fail "the values are: $(sed -n '2p;4p;6p;8p' "$work/game/options.dat" | tr -d '\r' | tr '\n' ' ')"

printf '0 press Esc\n10 end\n' >"$work/script.txt"  # Esc held skips the waits
(cd "$work/game" && ./menu.jod --headless --turbo --no-audio --start-time 12:00 --script "$work/script.txt" \
   --trace "$work/trace.jsonl" >"$work/run.txt" 2>&1) || fail "the game after setup: $(cat "$work/run.txt")"
first=$(grep -m 1 '"frame": 1,' "$work/trace.jsonl")
for pair in '"starsOption": "off"' '"musicOption": "off"' '"shipFile": "alus4.dat"' '"difficultyWord": "vaikea"'; do
  grep -qF "$pair" <<<"$first" || fail "the game did not read $pair: ${first:0:200}"
done

# The plain executable: `pc setup` works on the current directory.
mkdir "$work/here"
cp "$work/shipped" "$work/here/options.dat"
(cd "$work/here" && "$build/apps/pc" setup driver fm >"$work/out.txt" 2>&1) || fail "pc setup: $(cat "$work/out.txt")"
[ "$(sed -n 10p "$work/here/options.dat")" = $'2\r' ] || fail "pc setup did not set driver 2"

finish setup_program
