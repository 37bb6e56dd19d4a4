#!/usr/bin/env bash
# The real window under Xvfb: one window from the launcher through the batch
# file into the game, F12 saves a screenshot, and SIGTERM acts like the close
# button: the game ends ("*Break*"), the launcher tidies up and says goodbye.
# Usage: runtime_window.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=${1:?game directory}
e2e_lib=$(cd "$(dirname "$0")/lib" && pwd)
source "$e2e_lib/window.sh"
need_tools xvfb-run xdotool

find "$game" -maxdepth 1 -type f -exec cp {} "$work"/ \;
printf 'stars\r\non\r\nmusic\r\non\r\nship\r\nalus1.dat\r\nlevel\r\nnormaali\r\ndriver\r\n1\r\nspare\r\nx\r\n' \
  >"$work/options.dat"
mkdir "$work/shots"

cat >"$work/drive.sh" <<'INNER'
set -u
# Four times the tuned speed: the intro and GET READY take a few seconds.
./starter --speed 4 --no-audio --screenshot-dir shots >stdout.txt 2>stderr.txt &
pid=$!
most=0
for i in $(seq 1 120); do
  count=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)
  [ "$count" -gt "$most" ] && most=$count
  [ "$i" = 20 ] && first=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
  sleep 0.1
done
last=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
echo "windows at most $most"
[ -n "${first:-}" ] && [ "$first" = "$last" ] && echo "same window"
xdotool windowfocus "$last" 2>/dev/null
xdotool key --window "$last" F12
sleep 0.5
kill -TERM "$pid"
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "still running after SIGTERM"
  kill -KILL "$pid"
fi
wait "$pid"
echo "status $?"
INNER

(cd "$work" && timeout 60 xvfb-run -a -n $((600 + RANDOM % 400)) -s "-screen 0 1024x768x24" bash drive.sh) >"$work/drive.txt" 2>&1
grep -q '^windows at most 1$' "$work/drive.txt" || fail "not one window: $(grep windows "$work/drive.txt")"
grep -q '^same window$' "$work/drive.txt" || fail "the window changed between the launcher and the game"
grep -q '^status 0$' "$work/drive.txt" || fail "SIGTERM: $(grep -E 'status|still' "$work/drive.txt")"
ls "$work"/shots/screenshot-*.png >/dev/null 2>&1 || fail "F12 saved no screenshot"
[ -e "$work/menu.jod" ] || fail "menu.jod not renamed back"
[ -e "$work/kartu.bat" ] && fail "kartu.bat left behind"
finish runtime_window
