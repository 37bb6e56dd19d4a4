#!/usr/bin/env bash
# FFmpeg's libraries belong to the video module, loaded at the first video:
# a headless start without a video maps none of them (read in
# /proc/PID/maps while the run goes on), one with a video maps them, and a
# game directory whose module cannot be found refuses the video with a
# message that names the module, leaving no file behind.
# Usage: video_module.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=$(cd "${1:?game directory}" && pwd)
build=$(cd "${2:?build directory}" && pwd)

# A copy of the game directory, with the module beside it as in the build.
mkdir -p "$work/with/lib" "$work/without"
cp -a "$game" "$work/with/game"
cp -a "$build/lib/nebula-run" "$work/with/lib/"
cp -a "$game" "$work/without/game"
# At real pace: a capture at 0.2 s says the run is under way; the
# end never comes before the run is stopped.
printf '0.2 capture running.png\n60 end\n' >"$work/play.txt"

# mapped DIR [OPTIONS]: the FFmpeg libraries the running game maps, one a line.
mapped() {
  local dir=$1
  shift
  rm -f "$dir/running.png"
  (cd "$dir" && exec ./starter --headless --script "$work/play.txt" --screenshot-dir "$dir" "$@" \
     >/dev/null 2>"$work/err") &
  local pid=$!
  for _ in $(seq 1 300); do
    [ -e "$dir/running.png" ] && break
    sleep 0.1
  done
  [ -e "$dir/running.png" ] || fail "no run under way ($*): $(cat "$work/err")"
  grep -oE 'lib(av|sw)[a-z]*\.so[.0-9]*' "/proc/$pid/maps" 2>/dev/null | sort -u
  kill -KILL "$pid" 2>/dev/null  # the run itself is not under test
  wait "$pid" 2>/dev/null
}

libs=$(mapped "$work/with/game")
[ -z "$libs" ] || fail "a start without a video maps FFmpeg: $libs"
libs=$(mapped "$work/with/game" --video "$work/run.mkv" --video-scale 1)
grep -q libavcodec <<<"$libs" || fail "a start with a video maps no libavcodec: $libs"

(cd "$work/without/game" && timeout 60 ./starter --headless --turbo --script "$work/play.txt" \
   --video "$work/lost.mkv" >/dev/null 2>"$work/err")
status=$?
[ $status = 2 ] || fail "without the module: status $status, not 2"
grep -q "video module pc-video.so is not installed" "$work/err" || fail "without the module: $(cat "$work/err")"
ls "$work"/lost.mkv* >/dev/null 2>&1 && fail "without the module: a file was left: $(ls "$work"/lost.mkv*)"
finish video_module
