#!/usr/bin/env bash
# Without an audio device the PC says so in one line of its own; the sound
# library's own error lines stay out of the terminal.
# Usage: audio_quiet.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=${1:?game directory}

find "$game" -maxdepth 1 -type f -exec cp {} "$work"/ \;
echo "0.5 end" >"$work/script.txt"
# A device name ALSA does not know stands for a machine without a card, on
# any machine; the dummy video driver needs no display.
(cd "$work" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=alsa AUDIODEV=nebula-no-such-device \
  timeout 60 ./starter --turbo --script script.txt >"$work/out.txt" 2>"$work/err.txt") \
  || fail "status $?: $(cat "$work/err.txt")"
grep -q '^ALSA lib' "$work/err.txt" && fail "the library's own lines: $(grep -c '^ALSA lib' "$work/err.txt")"
[ "$(grep -c '^starter: no audio device' "$work/err.txt")" = 1 ] || fail "not one line of the PC's own: $(cat "$work/err.txt")"
finish audio_quiet
