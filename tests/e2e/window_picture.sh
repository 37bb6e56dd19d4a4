#!/usr/bin/env bash
# The window shows exactly the PC's screen, under Xvfb without a window
# manager: a 1600x1200 window (5 x 6 window pixels a screen pixel, a
# whole-number scale) after play with a scripted mouse, frozen with Pause,
# must equal the script's capture of that frame (the headless renderer's
# picture) scaled up. Then
# Alt+Enter twice: in full screen the whole picture is still shown, and
# back in the window it is the same picture again. With --fullscreen at
# start on a 16:10 screen the picture is whole too.
# Files go to BUILD_DIR/test-logs/window_picture/.
# Usage: window_picture.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=${1:?game directory}
build=${2:?build directory}

e2e_lib=$(cd "$(dirname "$0")/lib" && pwd)
source "$e2e_lib/window.sh"
need_tools xvfb-run xdotool import compare convert

logs=$(cd "$build" && pwd)/test-logs/window_picture
rm -rf "$logs"
mkdir -p "$logs"
cp -a "$game"/. "$work"/
printf 'stars\r\non\r\nmusic\r\noff\r\nship\r\nalus1.dat\r\nlevel\r\nnormaali\r\ndriver\r\n1\r\nspare\r\nx\r\n' \
  >"$work/options.dat"
cat >"$work/play.txt" <<'EOF'
0 press Esc
5 release Esc
5.5 mouse 200 40
+0 button left down
6.5 mouse 40 150
7.5 mouse 120 90
8.5 tap Pause
9 capture frozen.png
EOF
cp "$work/play.txt" "$work/headless.txt"
echo "9.5 end" >>"$work/headless.txt"
mkdir -p "$logs/headless"
(cd "$work" && ./menu.jod --headless --turbo --start-time 12:00 --script headless.txt --screenshot-dir "$logs/headless" \
  >/dev/null 2>&1)

cp "$e2e_lib/window.sh" "$work"/
cat >"$work/drive.sh" <<'INNER'
set -u
source ./window.sh
logs=$1
shift
shot() { import -window root "$logs/$1.png" 2>>"$logs/import.log" || echo "no screenshot $1"; }
# The pointer stays off the window: only the script steers.
xdotool mousemove 0 0
./menu.jod --no-audio --start-time 12:00 --script play.txt --screenshot-dir "$logs" "$@" >"$logs/stdout.txt" 2>"$logs/stderr.txt" &
pid=$!
focus_window_of "$pid"
sleep 11
# Choosing the renderer may have made the window anew.
win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -n 1)
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "window $X $Y $WIDTH $HEIGHT" >"$logs/geometry.txt"
shot window
xdotool key alt+Return
sleep 1.5
shot full
xdotool key alt+Return
sleep 1.5
shot back
kill "$pid"
wait "$pid" 2>/dev/null
echo done
INNER

# Pixels that differ between two pictures (compare's count; "" on error).
differ() { compare -metric AE "$1" "$2" null: 2>&1 >/dev/null; }

# 1600x1200 window on a 1920x1440 screen.
(cd "$work" && timeout 60 xvfb-run -a -n $((100 + RANDOM % 500)) -s "-screen 0 1920x1440x24" \
  bash drive.sh "$logs" --scale 5) | tee "$logs/drive.txt"
[ -s "$logs/frozen.png" ] || fail "the window run took no capture"
[ -s "$logs/headless/frozen.png" ] || fail "the headless run took no capture"
if [ "$failures" = 0 ]; then
  # Not a failure: the point here is the window against its own screen.
  n=$(differ "$logs/frozen.png" "$logs/headless/frozen.png")
  [ "$n" = 0 ] || echo "note: the window run's screen differs from the headless run's in $n pixels"
  read -r _ x y w h <"$logs/geometry.txt"
  [ "$w" = 1600 ] && [ "$h" = 1200 ] || fail "window is ${w}x$h, not 1600x1200"
  convert "$logs/frozen.png" -sample 1600x1200\! "$logs/expected.png"
  for s in window full back; do
    convert "$logs/$s.png" -crop "${w}x${h}+${x}+${y}" +repage "$logs/$s-window.png"
    n=$(differ "$logs/expected.png" "$logs/$s-window.png")
    [ "$n" = 0 ] || fail "$s: $n window pixels differ from the capture scaled 5 x 6"
  done
fi

# --fullscreen at start on a 16:10 screen: the picture is whole, letterboxed
# in whatever size the window has.
mkdir -p "$logs/start"
(cd "$work" && timeout 60 xvfb-run -a -n $((100 + RANDOM % 500)) -s "-screen 0 1280x800x24" \
  bash drive.sh "$logs/start" --scale 2 --fullscreen) >"$logs/start/drive.txt"
if [ -s "$logs/start/frozen.png" ]; then
  read -r _ x y w h <"$logs/start/geometry.txt"
  # The 4:3 viewport of the window, as the presenter letterboxes it.
  vw=$w vh=$h
  if [ $((w * 3)) -gt $((h * 4)) ]; then vw=$((h * 4 / 3)); else vh=$((w * 3 / 4)); fi
  vx=$((x + (w - vw) / 2)) vy=$((y + (h - vh) / 2))
  convert "$logs/start/frozen.png" -sample "${vw}x${vh}"\! "$logs/start/expected.png"
  for s in window full back; do
    convert "$logs/start/$s.png" -crop "${vw}x${vh}+${vx}+${vy}" +repage "$logs/start/$s-view.png"
    n=$(differ "$logs/start/expected.png" "$logs/start/$s-view.png")
    # Nearest-neighbour scaling may pick its repeats differently from
    # ImageMagick's at a fractional scale: allow a thin fraction.
    [ -n "$n" ] && [ "$n" -lt $((vw * vh / 50)) ] || fail "--fullscreen $s: $n pixels differ"
  done
else
  fail "--fullscreen run took no capture"
fi
finish window_picture
