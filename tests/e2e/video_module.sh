#!/usr/bin/env bash
# FFmpeg's libraries belong to the video module, loaded at the first video:
# a headless start without a video maps none of them (read in
# /proc/PID/maps while the run goes on), one with a video maps them. The
# module comes only from the build's (or the install's) lib folder: a copy
# of the game directory elsewhere, with a module planted beside it by
# another user, never runs that code, and refuses the video with a message
# that names the module, leaving no file behind.
# Usage: video_module.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=$(cd "${1:?game directory}" && pwd)
build=$(cd "${2:?build directory}" && pwd)
planted_dir=$(mktemp -d)
chmod 755 "$planted_dir"
trap 'rm -rf "$work" "$planted_dir"' EXIT

# A copy of the game directory in the build tree, which loads the build's module.
work_in_build "$build"
chmod 755 "$work"
mkdir -p "$work/with"
cp -a "$game" "$work/with/game"
# A copy placed directly in a folder everyone may write (as /tmp), and a
# module planted beside it, where copies once looked: its code leaves a mark.
pub=$planted_dir/pub
mkdir -p "$pub" && chmod 1777 "$pub"
cp -a "$game" "$pub/game"
printf '#include <fcntl.h>\n__attribute__((constructor)) static void planted(void) { creat("%s", 0644); }\n' \
  "$planted_dir/ran" >"$planted_dir/planted.c"
as_nobody=()
[ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
"${as_nobody[@]}" mkdir -p "$pub/lib/nebula-run"
"${as_nobody[@]}" cc -shared -fPIC -o "$pub/lib/nebula-run/pc-video.so" "$planted_dir/planted.c" ||
  fail "cannot build the planted module"
# Nor is the copy's own folder a place to load code from.
cp "$pub/lib/nebula-run/pc-video.so" "$pub/game/.pc-video.so"
cp "$pub/lib/nebula-run/pc-video.so" "$pub/game/pc-video.so"
# At real pace: a capture at 0.2 s says the run is under way; the
# end never comes before the run is stopped.
printf '0.2 capture running.png\n60 end\n' >"$work/play.txt"
printf '1 end\n' >"$work/end.txt"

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

(cd "$pub/game" && timeout 60 ./starter --headless --turbo --script "$work/play.txt" \
   --video "$pub/lost.mkv" >/dev/null 2>"$work/err")
status=$?
[ -e "$planted_dir/ran" ] && fail "a module planted beside a copy of the game directory ran"
[ $status = 2 ] || fail "a copy outside the build tree: status $status, not 2"
grep -q "video module pc-video.so is not installed (looked for /.*/nebula-run/pc-video.so)" "$work/err" ||
  fail "a copy outside the build tree: $(cat "$work/err")"
ls "$pub"/lost.mkv* >/dev/null 2>&1 && fail "without the module: a file was left: $(ls "$pub"/lost.mkv*)"

# A player of their own loads the build's module (owned by root) too.
if [ ${#as_nobody[@]} -gt 0 ]; then
  mkdir "$work/theirs" && cp -a "$game" "$work/theirs/game" && chown -R nobody: "$work/theirs"
  (cd "$work/theirs/game" && timeout 60 "${as_nobody[@]}" ./starter --headless --turbo --no-audio \
     --script "$work/end.txt" --video "$work/theirs/run.mkv" --video-scale 1 >/dev/null 2>"$work/err") ||
    fail "an unprivileged player's video: $(cat "$work/err")"
  [ -s "$work/theirs/run.mkv" ] || fail "an unprivileged player made no video"
fi
finish video_module
