#!/usr/bin/env bash
# The launcher's farewell stays in the window: after the window is closed
# once during the game, the launcher says goodbye in the text mode and the
# window keeps showing it for about three seconds, or until a key or a
# second close.
# Usage: window_farewell.sh GAME_DIR BUILD_DIR
set -uo pipefail
game=${1:?game directory}
for tool in xvfb-run xdotool python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 0
  fi
done
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
mkdir "$work/game"
find "$game" -maxdepth 1 -type f -exec cp {} "$work/game"/ \;
printf 'stars\r\non\r\nmusic\r\non\r\nship\r\nalus1.dat\r\nlevel\r\nnormaali\r\ndriver\r\n1\r\nspare\r\nx\r\n' \
  >"$work/game/options.dat"

# Asks the window to close as a window manager would (WM_DELETE_WINDOW).
cat >"$work/close_window.py" <<'PY'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]
d = x.XOpenDisplay(None)
e = ClientMessage()
e.type = 33
e.window = int(sys.argv[1])
e.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.format = 32
e.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, e.window, 0, 0, ctypes.byref(e))
x.XFlush(d)
x.XCloseDisplay(d)
PY

# One case: how the farewell is left ("wait", "key", "close"). Prints the
# seconds from the farewell on standard output to the end of the PC, and
# whether the window still showed something half a second in.
cat >"$work/case.sh" <<'INNER'
set -u
how=$1
rm -rf run && cp -a game run && cd run
./starter --speed 8 --no-audio >stdout.txt 2>stderr.txt &
pid=$!
win=""
for _ in $(seq 1 100); do
  win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
  [ -n "$win" ] && break
  sleep 0.1
done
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

[ $failures = 0 ] && echo "window_farewell: ok"
exit $((failures > 0))
