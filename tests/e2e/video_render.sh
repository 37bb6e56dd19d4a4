#!/usr/bin/env bash
# A 30-second run is recorded, then its replay rendered to video. The
# lossless .mkv opens with FFmpeg's tools as one FFV1 and one FLAC stream,
# 70 frames a second and 30 seconds long within one frame; the frame of a
# capture's refresh is that capture scaled, pixel for pixel; the sound is
# the WAV's, sample for sample. The .mp4 holds H.264 and AAC, and its frame
# looks like the capture.
# Usage: video_render.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=$(cd "${1:?game directory}" && pwd)
build=$(cd "${2:?build directory}" && pwd)
for tool in ffprobe ffmpeg convert compare; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done

# Copies of the game directory in the build tree load its video module.
work_in_build "$build"
# Each run in a fresh copy: the power switch at the end leaves the batch
# file and menu.exe behind, and a replay starts from the directory as the
# recording did.
fresh() {
  rm -rf "$work/game"
  cp -a "$game" "$work/game"
  cd "$work/game" || exit 1
}
fresh
# The capture at 15 s is refresh 1050 (15 * 70), the video's frame 1050.
cat >"$work/play.txt" <<'SCRIPT'
0 tap Esc
4 tap Esc
5 mouse 100 60
6 button left down
15 capture play.png
20 mouse 200 150
26 tap Q
30 end
SCRIPT
timeout 120 ./starter --headless --turbo --start-time 12:00 --script "$work/play.txt" --record "$work/rec.txt" \
  --screenshot-dir "$work" >/dev/null 2>"$work/err" || fail "recording: $(cat "$work/err")"

render() {  # render FILE [OPTIONS]: the replay into FILE
  local file=$1
  shift
  fresh
  timeout 300 ./starter --headless --turbo --replay "$work/rec.txt" --screenshot-dir "$work/again" \
    --video "$work/$file" "$@" >/dev/null 2>"$work/err" || fail "rendering $file: $(cat "$work/err")"
}
mkdir "$work/again"
render run.mkv --wav "$work/run.wav"
cmp -s "$work/play.png" "$work/again/play.png" || fail "the replay's capture differs"
ls "$work" | grep -q 'run\.mkv\.~pc' && fail "the unfinished file is left beside the video"

probe() {  # probe FILE: "video CODEC RATE" / "audio CODEC" lines and the duration
  ffprobe -v error -show_entries stream=codec_type,codec_name,r_frame_rate:format=duration -of csv=p=0 "$1"
}
info=$(probe "$work/run.mkv")
[ "$(grep -c . <<<"$info")" = 3 ] || fail "mkv: not one video and one audio stream: $info"
grep -qx 'ffv1,video,70/1' <<<"$info" || fail "mkv: no FFV1 video at 70 frames a second: $info"
grep -qx 'flac,audio,0/0' <<<"$info" || fail "mkv: no FLAC audio: $info"
duration=$(tail -n 1 <<<"$info")
# The last frame, refresh 2100 at 30 s, is shown for a frame's time.
python3 -c "import sys; sys.exit(abs($duration - 30 - 1 / 70) > 1 / 70)" || fail "mkv: $duration s, not 30 s"
frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 \
  "$work/run.mkv")
[ "$frames" = 2101 ] || fail "mkv: $frames frames, not 2101 (refreshes 0 to 2100)"
size=$(ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=p=0 "$work/run.mkv")
[ "$size" = 1280,960 ] || fail "mkv: $size, not 1280x960"

frame() {  # frame VIDEO N PNG
  ffmpeg -v error -y -i "$1" -vf "select=eq(n\,$2)" -vframes 1 "$3"
}
convert "$work/play.png" -sample '1280x960!' "$work/play-big.png"
frame "$work/run.mkv" 1050 "$work/frame.png"
differ=$(compare -metric AE "$work/frame.png" "$work/play-big.png" null: 2>&1)
[ "$differ" = 0 ] || fail "mkv: frame 1050 differs from the capture in $differ pixels"
frame "$work/run.mkv" 1049 "$work/before.png"
differ=$(compare -metric AE "$work/before.png" "$work/play-big.png" null: 2>&1)
[ "$differ" != 0 ] || fail "mkv: frame 1049 is the capture too (the test would not see a frame off)"
ffmpeg -v error -y -i "$work/run.mkv" -map 0:a -f s16le "$work/sound.raw"
tail -c +45 "$work/run.wav" | cmp -s - "$work/sound.raw" || fail "mkv: the sound is not the WAV's"

render run.mp4 --video-scale 2
info=$(probe "$work/run.mp4")
grep -qx 'h264,video,70/1' <<<"$info" || fail "mp4: no H.264 video at 70 frames a second: $info"
grep -qx 'aac,audio,0/0' <<<"$info" || fail "mp4: no AAC audio: $info"
# The mp4 is in fragments, where the sound's encoder delay shows before the
# start: the picture's own start and length are the run's.
picture=$(ffprobe -v error -select_streams v -show_entries stream=start_time,duration -of csv=p=0 "$work/run.mp4")
python3 -c "import sys; s, d = map(float, '$picture'.split(',')); sys.exit(abs(s) > 1e-6 or abs(d - 30 - 1 / 70) > 1 / 70)" ||
  fail "mp4: the picture starts and lasts $picture s, not 0 and 30 s"
convert "$work/play.png" -sample '640x480!' "$work/play-mid.png"
frame "$work/run.mp4" 1050 "$work/frame.png"
psnr=$(compare -metric PSNR "$work/frame.png" "$work/play-mid.png" null: 2>&1)
python3 -c "import sys; sys.exit(not float('$psnr') > 30)" || fail "mp4: frame 1050 is not the capture (PSNR $psnr dB)"

# Bad input: a file the container cannot be made in, an extension that is no video.
./starter --headless --turbo --replay "$work/rec.txt" --video "$work/no/such/dir/x.mkv" >/dev/null 2>"$work/err"
status=$?
[ $status = 2 ] && grep -q "cannot write the video" "$work/err" || fail "an unwritable video: status $status, $(cat "$work/err")"
./starter --headless --turbo --replay "$work/rec.txt" --video "$work/x.avi" >/dev/null 2>"$work/err"
status=$?
[ $status = 2 ] && grep -q "does not end in .mp4 or .mkv" "$work/err" || fail "an .avi: status $status, $(cat "$work/err")"

finish video_render
