#!/usr/bin/env bash
# A real window under Xvfb, at real pace: Esc through the intro, play with the
# mouse, Q for game over, a key for the new game, then close the window.
# Screenshots go to BUILD_DIR/test-logs/xvfb_play/.
# Usage: xvfb_play.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=${1:?game directory}
build=${2:?build directory}

e2e_lib=$(cd "$(dirname "$0")/lib" && pwd)
source "$e2e_lib/window.sh"
need_tools xvfb-run xdotool import identify python3

logs=$build/test-logs/xvfb_play
rm -rf "$logs"
mkdir -p "$logs"
cp -a "$game"/. "$work"/
printf 'stars\r\non\r\nmusic\r\non\r\nship\r\nalus1.dat\r\nlevel\r\nnormaali\r\ndriver\r\n1\r\nspare\r\nx\r\n' \
  >"$work/options.dat"

cp "$e2e_lib/close_window.py" "$e2e_lib/window.sh" "$work"/

cat >"$work/drive.sh" <<'INNER'
set -u
source ./window.sh
logs=$1
shot() { import -window "$win" "$logs/$1.png" 2>>"$logs/import.log" || echo "no screenshot $1"; }
./starter --no-audio >"$logs/stdout.txt" 2>"$logs/stderr.txt" &
pid=$!
focus_window_of "$pid"
xdotool mousemove --window "$win" 40 40
sleep 2.5
shot 1-logo
# Esc held: past the logo and the title picture, through GET READY (which
# Esc cannot shorten), its wait and the launch.
xdotool keydown Escape
sleep 6
xdotool keyup Escape
sleep 2
shot 2-play
# Steer across the playfield (a 640x480 window shows 2.4 window pixels a
# screen row) and fire.
for step in 1 2 3 4 5 6 7 8; do
  xdotool mousemove --window "$win" $((80 + step * 40)) $((60 + (step % 3) * 140))
  xdotool click --window "$win" 1
  sleep 0.6
done
shot 3-play-later
xdotool key --window "$win" q
sleep 9
shot 4-game-over
xdotool key --window "$win" space
sleep 3
shot 5-new-game
python3 close_window.py "$win"
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "window close did not end the PC"
  kill "$pid"
  exit 1
fi
wait "$pid"
echo "status $?"
INNER

(cd "$work" && timeout 120 xvfb-run -a -n $((100 + RANDOM % 500)) -s "-screen 0 1024x768x24" bash drive.sh "$logs") | tee "$logs/drive.txt"
grep -q "^status " "$logs/drive.txt" || fail "the PC did not end by the window close"
[ -e "$work/menu.jod" ] || fail "menu.jod not back"
[ -e "$work/kartu.bat" ] && fail "kartu.bat left behind"
grep -qF "Thanks for playing Nebula Run!" "$logs/stdout.txt" || fail "no farewell on stdout"
for s in 1-logo 2-play 3-play-later 4-game-over 5-new-game; do
  if [ ! -s "$logs/$s.png" ]; then
    fail "no screenshot $s"
  elif [ "$(identify -format '%[fx:maxima]' "$logs/$s.png" 2>/dev/null)" = 0 ]; then
    fail "screenshot $s is black"
  fi
done
# The window kept changing: game over, then a new game.
if cmp -s "$logs/3-play-later.png" "$logs/4-game-over.png" || cmp -s "$logs/4-game-over.png" "$logs/5-new-game.png"; then
  fail "the window stopped changing"
fi
finish xvfb_play
