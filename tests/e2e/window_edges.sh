#!/usr/bin/env bash
# The window's edges under Xvfb (1024x768, no window manager): --scale 5 is
# lowered to the largest that fits, with one line saying so; --wav writes
# what the window plays; F12 writes where the settings file's
# `screenshot-dir = ~/...` says and names the full path; the installed game
# (a program file known by its name) puts F12's screenshots and Shift+F12's
# videos in the user's pictures and videos folders.
# Usage: window_edges.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=$(cd "${1:?game directory}" && pwd)
build=$(cd "${2:?build directory}" && pwd)
e2e_lib=$(cd "$(dirname "$0")/lib" && pwd)
source "$e2e_lib/window.sh"
need_tools xvfb-run xdotool
# Copies of the game directory in the build tree load its video module.
work_in_build "$build"
for dir in plain installed; do
  mkdir "$work/$dir"
  find "$game" -maxdepth 1 -type f -exec cp {} "$work/$dir"/ \;
  # Music on with the FM chip: no soundfont needed.
  sed -i '4s/.*/on\r/; 10s/.*/2\r/' "$work/$dir/options.dat"
done
rm "$work/installed/starter"
"$game/starter" --stamp-program by-name "$work/installed/starter" && chmod +x "$work/installed/starter" ||
  fail "cannot stamp the installed starter"
mkdir -p "$work/home" "$work/config/nebula-run" "$work/installed-config"
echo "screenshot-dir = ~/shots" >"$work/config/nebula-run/settings.conf"
echo 'XDG_PICTURES_DIR="$HOME/Bilder"' >"$work/installed-config/user-dirs.dirs"
printf '0 press Esc\n1 release Esc\n6 end\n' >"$work/end.txt"
cp "$e2e_lib/window.sh" "$work"/

cat >"$work/drive.sh" <<'INNER'
set -u
source ./window.sh
work=$PWD
# --scale 5 and --wav in the window, ended by the script.
(cd plain && SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/no-config" timeout 30 ./starter --scale 5 \
   --wav "$work/window.wav" --script "$work/end.txt" >"$work/scale.out" 2>"$work/scale.err")
echo "scale status $?"
# F12 (and Shift+F12 twice) in a window, which SIGTERM then closes.
keys() {  # keys NAME ENVIRONMENT... -- PROGRAM
  local name=$1
  shift
  env "$@" --no-audio >"$work/$name.out" 2>"$work/$name.err" &
  local pid=$!
  focus_window_of "$pid"
  sleep 1
  xdotool key --window "$win" F12
  sleep 0.5
  xdotool key --window "$win" shift+F12
  sleep 1.5
  xdotool key --window "$win" shift+F12
  sleep 1
  kill -TERM "$pid"
  wait "$pid"
  echo "$name status $?"
}
(cd plain && keys tilde HOME="$work/home" XDG_CONFIG_HOME="$work/config" ./starter)
(cd installed && keys installed HOME="$work/home" XDG_CONFIG_HOME="$work/installed-config" ./starter)
# Shift+F12, and the run killed while the video goes on.
killed() {
  env "$@" --no-audio >"$work/killed.out" 2>"$work/killed.err" &
  local pid=$!
  focus_window_of "$pid"
  sleep 1
  xdotool key --window "$win" shift+F12
  sleep 4  # past the first key frame after two seconds: a fragment is written
  kill -KILL "$pid"
  wait "$pid"
}
(cd plain && killed HOME="$work/killhome" XDG_CONFIG_HOME="$work/config" ./starter)
INNER
mkdir -p "$work/killhome/shots"

(cd "$work" && timeout 120 xvfb-run -a -n $((600 + RANDOM % 400)) -s "-screen 0 1024x768x24" bash drive.sh) \
  >"$work/drive.txt" 2>&1
cat "$work/drive.txt"
grep -q '^scale status 0$' "$work/drive.txt" || fail "the --scale 5 run: $(cat "$work/scale.err")"
grep -qx "starter: --scale 5 (1600x1200) is larger than the desktop's usable 1024x768; the window opens at scale 3 (960x720)" \
  "$work/scale.err" || fail "no line on the lowered scale: $(cat "$work/scale.err")"
size=$(stat -c %s "$work/window.wav" 2>/dev/null || echo 0)
# Six seconds of 16-bit stereo at 44,100 Hz are about 1 MB.
[ "$size" -gt 500000 ] || fail "--wav in the window wrote $size bytes"
[ "$(head -c 4 "$work/window.wav" 2>/dev/null)" = RIFF ] || fail "--wav in the window wrote no WAV"

shot=$work/home/shots/screenshot-0001.png
[ -s "$shot" ] || fail "F12 did not write $shot: $(cat "$work/tilde.err")"
grep -qx "starter: screenshot $shot" "$work/tilde.err" || fail "F12's line does not name $shot: $(cat "$work/tilde.err")"
grep -qx "starter: recording video $work/home/shots/video-0001.mp4 (Shift+F12 stops)" "$work/tilde.err" ||
  fail "Shift+F12's line does not name the full path: $(cat "$work/tilde.err")"

shot=$work/home/Bilder/nebula-run/screenshot-0001.png
video=$work/home/Videos/nebula-run/video-0001.mp4
[ -s "$shot" ] || fail "the installed game's F12 did not write $shot: $(cat "$work/installed.err")"
grep -qx "starter: screenshot $shot" "$work/installed.err" || fail "no line naming $shot"
[ -s "$video" ] || fail "the installed game's Shift+F12 did not write $video: $(cat "$work/installed.err")"
grep -qx "starter: the video $video written" "$work/installed.err" || fail "no line naming $video"
ls "$work/installed"/*.png "$work/installed"/*.mp4 >/dev/null 2>&1 && fail "the installed game wrote into its own directory"
# A killed video leaves its data at its name, and nothing beside it.
[ -s "$work/killhome/shots/video-0001.mp4" ] || fail "a killed video left no data at its name: $(ls -la "$work/killhome/shots")"
[ "$(ls -A "$work/killhome/shots")" = video-0001.mp4 ] || fail "a killed video left: $(ls -A "$work/killhome/shots")"
cat "$work"/*.err | grep '^pc:' && fail "a line starts with pc:"

finish window_edges
