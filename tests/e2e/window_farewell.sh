#!/usr/bin/env bash
# The launcher's farewell stays in the window: after the window is closed
# once during the game, the launcher says goodbye in the text mode and the
# window keeps showing it for about three seconds, or until a key or a
# second close.
# Usage: window_farewell.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=${1:?game directory}
e2e_lib=$(cd "$(dirname "$0")/lib" && pwd)
source "$e2e_lib/window.sh"
need_tools xvfb-run xdotool python3

mkdir "$work/game"
find "$game" -maxdepth 1 -type f -exec cp {} "$work/game"/ \;
printf 'stars\r\non\r\nmusic\r\non\r\nship\r\nalus1.dat\r\nlevel\r\nnormaali\r\ndriver\r\n1\r\nspare\r\nx\r\n' \
  >"$work/game/options.dat"

cp "$e2e_lib/close_window.py" "$e2e_lib/window.sh" "$work"/

# One case: how the farewell is left ("wait", "key", "close"). Prints the
# seconds from the farewell on standard output to the end of the PC, and
# whether the window still showed something half a second in.
cat >"$work/case.sh" <<'INNER'
set -u
source ./window.sh
how=$1
rm -rf run && cp -a game run && cd run
./starter --speed 8 --no-audio >stdout.txt 2>stderr.txt &
pid=$!
win=$(wait_for_window "$pid")
[ -n "$win" ] || { echo "no window"; kill "$pid"; exit 1; }
# Into the game (the launcher's pause and the intro at eight times the pace).
sleep 5
python3 ../close_window.py "$win"
for _ in $(seq 1 100); do
  grep -q "Thanks for playing" stdout.txt 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
said=$(date +%s.%N)
grep -q "Thanks for playing" stdout.txt || echo "no farewell"
sleep 0.5
if command -v import >/dev/null && command -v identify >/dev/null; then
  import -window "$win" shown.png 2>/dev/null &&
    echo "brightest $(identify -format '%[fx:maxima]' shown.png 2>/dev/null)"
fi
case $how in
  key) xdotool key --window "$win" space ;;
  close) python3 ../close_window.py "$win" ;;
esac
for _ in $(seq 1 200); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
ended=$(date +%s.%N)
if kill -0 "$pid" 2>/dev/null; then
  echo "still running"
  kill -KILL "$pid"
fi
wait "$pid"
echo "status $?"
echo "lingered $(python3 -c "print(round($ended - $said, 2))")"
INNER

check() {
  local how=$1 least=$2 most=$3 out
  out=$(cd "$work" && timeout 60 xvfb-run -a -n $((300 + RANDOM % 600)) -s "-screen 0 1024x768x24" \
    bash case.sh "$how" 2>&1)
  local lingered
  lingered=$(sed -n 's/^lingered //p' <<<"$out")
  grep -q '^status 0$' <<<"$out" || fail "$how: $(grep -E 'status|still|no ' <<<"$out" | tr '\n' ' ')"
  grep -q '^brightest 0$' <<<"$out" && fail "$how: the window showed nothing after the farewell"
  if [ -z "$lingered" ] || ! python3 -c "import sys; sys.exit(not ($least <= $lingered <= $most))"; then
    fail "$how: the window stayed ${lingered:-?} s after the farewell, not $least-$most s"
  fi
}

# how   the window stays (seconds after the farewell on standard output)
check wait  2.0 6.0
check key   0.4 2.0
check close 0.4 2.0

finish window_farewell
