#!/usr/bin/env bash
# Docks tie the window to its menu entry: the window's WM_CLASS is the
# desktop entry's StartupWMClass, whichever program file opened it.
# Usage: window_class.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=${1:?game directory}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/window.sh"
need_tools xvfb-run xdotool python3
wanted=$(sed -n 's/^StartupWMClass=//p' "$here/../../apps/nebula-run.desktop.in")
[ -n "$wanted" ] || { fail "the desktop entry has no StartupWMClass"; finish window_class; }

mkdir "$work/game"
find "$game" -maxdepth 1 -type f -exec cp {} "$work/game"/ \;
cp "$here/lib/window.sh" "$here/lib/window_class.py" "$work"/
cat >"$work/case.sh" <<'INNER'
set -u
source ./window.sh
cd game
./starter --no-audio >/dev/null 2>&1 &
pid=$!
win=$(wait_for_window "$pid")
[ -n "$win" ] || { echo "no window"; kill "$pid"; exit 1; }
python3 ../window_class.py "$win"
kill "$pid"
wait "$pid" 2>/dev/null
exit 0
INNER
got=$(cd "$work" && xvfb-run -a -s "-screen 0 1280x1024x24" bash case.sh 2>&1)
echo "WM_CLASS: $got"
[ "$got" = "$wanted $wanted" ] || fail "WM_CLASS is \"$got\", the desktop entry's StartupWMClass \"$wanted\""
finish window_class
