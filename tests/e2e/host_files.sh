#!/usr/bin/env bash
# The files the host itself reads and writes around the PC (script, replay,
# recording, trace, WAV, video), tried as a careless or hostile user would:
# each case ends in time with the sound behaviour or a clear error naming
# the file and the reason, no input is written over, nothing is written
# through a link, no run is killed by a signal of its own making, and the
# memory cases stay within a memory limit.
# Usage: host_files.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=$(cd "${1:?game directory}" && pwd)
build=$(cd "${2:?build directory}" && pwd)
have() { command -v "$1" >/dev/null 2>&1; }

# Copies of the game directory in the build tree load its video module.
work_in_build "$build"
root=$work
chmod 755 "$root"
cd "$root" || exit 1
printf '0 press Esc\n3 release Esc\n5 end\n' >script.txt
printf 'precious\n' >precious.txt

# run EXPECTED TEXT OPTIONS...: a headless run of starter in a fresh copy of
# the game directory; EXPECTED is a status or "fail" (any but 0), TEXT must
# be on standard error ("" for none). Sets status. label= names the case,
# limit= gives ulimit's options for the run, quiet= (empty) gives it audio.
quiet=--no-audio
run() {
  local expected=$1 text=$2
  shift 2
  rm -rf "$root/game"
  cp -a "$game" "$root/game"
  (cd "$root/game" && { [ -z "${limit:-}" ] || ulimit ${limit:-}; } &&
     timeout 120 ./starter --headless --turbo $quiet --start-time 12:00 "$@" \
     >"$root/stdout.txt" 2>"$root/stderr.txt")
  status=$?
  local what="${label:-$*}"
  echo "--- $what: status $status"
  [ $status = 124 ] && fail "$what: still running after 120 s"
  [ $status -ge 128 ] && fail "$what: killed by signal $((status - 128))"
  if [ "$expected" = fail ]; then
    [ $status = 0 ] && fail "$what: status 0, expected an error"
  elif [ $status != "$expected" ]; then
    fail "$what: status $status, not $expected: $(tail -3 "$root/stderr.txt")"
  fi
  [ -n "$text" ] && ! grep -qaF -- "$text" "$root/stderr.txt" && fail "$what: no \"$text\" in: $(tail -3 "$root/stderr.txt")"
  grep -q "internal error" "$root/stderr.txt" && fail "$what: internal error"
  [ "$(cat "$root/script.txt")" = "$(printf '0 press Esc\n3 release Esc\n5 end')" ] || fail "$what: the script changed"
  [ "$(cat "$root/precious.txt")" = precious ] || fail "$what: precious.txt changed"
  label=""
}
tidy() { rm -rf "$root"/out "$root"/out.* "$root"/*.~pc* "$root"/link.* "$root"/hard.*; }

# An output that is an input of the run, or another output: refused first.
S=../script.txt
run 2 "the trace ../script.txt would overwrite the script it plays ../script.txt" --script $S --trace $S
quiet= run 2 "would overwrite the script it plays" --script $S --wav $S
run 2 "would overwrite the script it plays" --script $S --video ../script.txt.mp4 --record $S
ln -s script.txt link.mp4
run 2 "the video ../link.mp4 would overwrite the script" --script $S --video ../link.mp4
ln script.txt hard.txt
run 2 "the recording ../hard.txt would overwrite the script" --script $S --record ../hard.txt
run 2 "is the same file as the recording ../out.txt" --script $S --record ../out.txt --trace ../out.txt
tidy
# A recording named as the replay's input: the replay is the script.
printf '#! speed 1\n0 press Esc\n3 release Esc\n5 end\n' >out.txt
cp out.txt out.before
run 2 "would overwrite the recording it replays ../out.txt" --replay ../out.txt --trace ../out.txt
cmp -s out.txt out.before || fail "the replayed recording changed"
tidy

# Names that cannot be written: refused at the start, naming the reason.
mkdir out.mp4
run 2 "cannot write the video ../out.mp4: Is a directory" --script $S --video ../out.mp4
[ -d out.mp4 ] && [ -z "$(ls out.mp4)" ] || fail "the directory named out.mp4 changed"
tidy
mkfifo out.txt
label="--record FIFO" run 2 "cannot write the recording ../out.txt: it is not a regular file" --script $S --record ../out.txt
tidy
run 2 "cannot write the recording /dev/full: it is not a regular file" --script $S --record /dev/full
run 2 "cannot write the recording ../no/such/dir/r.txt: No such file or directory" --script $S --record ../no/such/dir/r.txt
quiet= run 2 "cannot write the WAV file ../no/dir/o.wav: No such file or directory" --script $S --wav ../no/dir/o.wav
run 2 "cannot write the trace ../no/dir/t.jsonl: No such file or directory" --script $S --trace ../no/dir/t.jsonl
ls "$root" | grep -q '~pc' && fail "a temporary file was left after a refusal: $(ls "$root")"

# A run that cannot start (no display for its window) puts nothing in place.
printf 'old\n' >out.txt
rm -rf game && cp -a "$game" game
(cd game && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 timeout 60 ./starter --record ../out.txt \
   --trace ../out.jsonl >/dev/null 2>../stderr.txt)
echo "--- a window that cannot open: status $?"
[ "$(cat out.txt)" = old ] || fail "a run that could not start replaced the recording"
[ -e out.jsonl ] && fail "a run that could not start left a trace"
ls "$root" | grep -q '~pc' && fail "a run that could not start left a temporary file: $(ls "$root")"
tidy

# Links in the way: a link at the final name is replaced, never written
# through; a link at the old fixed temporary name is never followed.
ln -s precious.txt out.txt
ln -s precious.txt out.txt.part
run 0 "" --script $S --record ../out.txt
[ -L out.txt ] && fail "the recording is still a link"
grep -q ' end$' out.txt || fail "the recording that replaced a link has no end: $(tail -2 out.txt)"
tidy

# A full disk (a file-size limit): told at once, the run's status not 0,
# no SIGXFSZ, what was written kept whole beside the final name.
printf '0 press Esc\n3 release Esc\n' >long.txt
for t in $(seq 4 1 200); do echo "$t mouse $((t % 300)) $((t % 190))"; done >>long.txt
echo "201 end" >>long.txt
limit="-f 2" label="--record under ulimit -f 2" run fail "cannot write the recording ../out.txt: File too large" \
  --script ../long.txt --record ../out.txt
kept=$(ls "$root"/out.txt.~pc* 2>/dev/null | head -n 1)
[ -e out.txt ] && fail "a recording cut short took the final name"
if [ -n "$kept" ]; then
  [ "$(tail -c 1 "$kept" | od -An -c | tr -d ' ')" = '\n' ] || fail "the kept recording ends mid-line"
  grep -qF "$(basename "$kept")" "$root/stderr.txt" || fail "the message does not say where the recording is"
else
  fail "nothing of the recording was kept"
fi
tidy
if have ffmpeg; then
  limit="-f 64" label="--video under ulimit -f 64" run fail "cannot write the video ../out.mp4: File too large" \
    --script ../long.txt --video ../out.mp4 --video-scale 1
  kept=$(ls "$root"/out.mp4.~pc* 2>/dev/null | head -n 1)
  [ -n "$kept" ] && ffmpeg -v error -i "$kept" -f null - 2>/dev/null || fail "the video cut by a full disk does not play"
  tidy
fi

# Two renders of one name at once: each file whole, the second run's beside
# the first's with a message, never a file that no longer exists.
if have ffmpeg; then
  printf '0 press Esc\n3 release Esc\n15 end\n' >render.txt
  mkdir -p a b
  cp -a "$game"/. a/
  cp -a "$game"/. b/
  (cd a && ./starter --headless --turbo --no-audio --start-time 12:00 --script ../render.txt --video ../out.mp4 \
     --video-scale 1 >/dev/null 2>../a.err; echo $? >../a.status) &
  (cd b && ./starter --headless --turbo --no-audio --start-time 12:00 --script ../render.txt --video ../out.mp4 \
     --video-scale 1 >/dev/null 2>../b.err; echo $? >../b.status) &
  wait
  echo "--- two renders at once: status $(cat a.status) and $(cat b.status)"
  for f in out.mp4 out.mp4.~pc*; do
    [ -e "$f" ] || continue
    ffmpeg -v error -i "$f" -f null - 2>/dev/null || fail "two renders at once: $f does not play"
  done
  if [ "$(cat a.status)$(cat b.status)" != 00 ]; then
    grep -h "made by another run meanwhile" a.err b.err | grep -q "is in" ||
      fail "two renders at once: a failed run does not say where its video is: $(cat a.err b.err)"
  fi
  rm -rf a b a.* b.*
  tidy
fi

# A second SIGTERM soon after the first: the launcher's tidy-up and the
# host's finish, every output whole.
printf '0 press Esc\n3 release Esc\n4 tap Enter\n600 end\n' >slow.txt
rm -rf game && cp -a "$game" game
(cd game && exec ./starter --headless --start-time 12:00 --script ../slow.txt --record ../out.txt --wav ../out.wav \
   --video ../out.mp4 --video-scale 1 >/dev/null 2>../stderr.txt) &
pid=$!
sleep 6
kill -TERM $pid
sleep 0.03
kill -TERM $pid
wait $pid
status=$?
echo "--- two SIGTERMs 30 ms apart: status $status"
[ $status -ge 128 ] && fail "two SIGTERMs: killed, status $status"
ls game | grep -qi -e '^kartu.bat$' -e '^menu.exe$' && fail "two SIGTERMs: the launcher did not tidy up: $(ls game)"
grep -q ' end$' out.txt || fail "two SIGTERMs: the recording has no end"
if [ -e out.wav ]; then
  python3 - out.wav <<'PY' || fail "two SIGTERMs: the WAV header does not give the WAV's size"
import os, struct, sys
head = open(sys.argv[1], 'rb').read(44)
sys.exit(struct.unpack('<I', head[40:44])[0] + 44 != os.path.getsize(sys.argv[1]))
PY
else
  fail "two SIGTERMs: no WAV (the run has no audio device, but --wav writes)"
fi
have ffmpeg && { ffmpeg -v error -i out.mp4 -f null - 2>/dev/null || fail "two SIGTERMs: the mp4 does not play"; }
tidy

# A run killed outright: the recording (beside its name) replays to its
# last event and ends, saying why; the WAV header is at most a second old.
rm -rf game && cp -a "$game" game
(cd game && exec ./starter --headless --start-time 12:00 --script ../slow.txt --record ../out.txt --wav ../out.wav \
   >/dev/null 2>../stderr.txt) &
pid=$!
sleep 6
kill -KILL $pid
wait $pid
kept=$(ls out.txt.~pc* 2>/dev/null | head -n 1)
if [ -z "$kept" ]; then
  fail "a killed run left no recording"
else
  cp "$kept" killed.txt
  # With the audio it was recorded with: --no-audio over it is another run.
  quiet= label="replaying a killed run's recording" run 0 "has no end line" --replay ../killed.txt
fi
wav=$(ls out.wav.~pc* 2>/dev/null | head -n 1)
[ -n "$wav" ] && python3 - "$wav" <<'PY' || fail "a killed run's WAV header is more than a second behind"
import os, struct, sys
head = open(sys.argv[1], 'rb').read(44)
sys.exit(os.path.getsize(sys.argv[1]) - 44 - struct.unpack('<I', head[40:44])[0] > 44100 * 4 * 2)
PY
rm -f killed.txt
tidy

# Times: up to 10^9 s; only decimal digits with a fraction are times.
printf '0 end\n2000000 tap A\n999999999.5 tap B\n' >times.txt
run 0 "" --script ../times.txt
printf '0x10 end\n' >times.txt
run 2 '"0x10" is not a time' --script ../times.txt
printf '\0\0\0 end\n' >times.txt
run 2 '"\x00\x00\x00" is not a time' --script ../times.txt
printf '1e3 end\n' >times.txt
run 2 '"1e3" is not a time' --script ../times.txt
printf '1000000001 end\n' >times.txt
run 2 'goes past 1000000000 seconds' --script ../times.txt

# Bounded reading, under a memory limit: scripts and replays at and past
# their bounds.
python3 - <<'PY'
line = '0 type ' + 'Aa' * 32000 + '\n'
open('type.txt', 'w').write(line * 128 + '1 end\n')           # 8 MiB of typing
open('tap.txt', 'w').write('0 tap A\n' * (8 * 1024 * 1024 - 16) + '1 end\n')  # 64 MiB of taps
open('longline.txt', 'w').write('0 type ' + 'A' * (8 << 20) + '\n1 end\n')
open('comment.txt', 'w').write('#' + 'x' * (60 << 20) + '\n0 end\n')
PY
# AddressSanitizer reserves terabytes of address space: under it the
# memory cases run without the limit (the plain build has them with it).
memory="-v 1500000"
if grep -qs '^PC_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "NOTE: a sanitizer build, the memory cases run without ulimit -v and the taps at 16 MiB"
  memory=""
  python3 -c "open('tap.txt', 'w').write('0 tap A\n' * (2 * 1024 * 1024 - 16) + '1 end\n')"
fi
limit=$memory label="8 MiB of type lines" run 0 "" --script ../type.txt
limit=$memory label="taps at the bound" run 0 "" --script ../tap.txt
limit=$memory label="a type line of 8 MiB" run 2 "longline.txt:1: the line is longer than 65536 bytes" \
  --script ../longline.txt
limit=$memory label="a replay with a comment line of 60 MiB" run 2 "comment.txt:1: the line is longer than 65536 bytes" \
  --replay ../comment.txt
truncate -s 3G sparse.txt
limit=$memory label="a 3 GB sparse replay" run 2 "sparse.txt is larger than 64 MiB" --replay ../sparse.txt
limit=$memory label="a 3 GB sparse script" run 2 "sparse.txt is larger than 64 MiB" --script ../sparse.txt
rm -f sparse.txt
rm -f type.txt tap.txt longline.txt comment.txt

# As an unprivileged user, where the suite runs as root: a folder of
# someone else's is refused with its reason, and links there are replaced,
# never followed.
if [ "$(id -u)" = 0 ] && have setpriv && getent passwd nobody >/dev/null; then
  as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
  mkdir -p mine/game theirs
  cp -a "$game"/. mine/game/
  cp script.txt precious.txt mine/
  chown -R nobody:nogroup mine
  chmod 755 theirs
  (cd mine/game && as_nobody timeout 60 ./starter --headless --turbo --no-audio --start-time 12:00 \
     --script ../script.txt --record ../../theirs/r.txt >/dev/null 2>../err.txt)
  status=$?
  echo "--- unprivileged, a folder not its own: status $status"
  [ $status = 2 ] && grep -q "cannot write the recording ../../theirs/r.txt: its folder .*/theirs is not the player's own (it belongs to user 0)" mine/err.txt ||
    fail "unprivileged, a folder not its own: status $status, $(cat mine/err.txt)"
  as_nobody ln -s precious.txt mine/r.txt
  as_nobody ln -s precious.txt mine/r.txt.part
  (cd mine/game && as_nobody timeout 60 ./starter --headless --turbo --no-audio --start-time 12:00 \
     --script ../script.txt --record ../r.txt >/dev/null 2>../err.txt)
  status=$?
  echo "--- unprivileged, links at the recording's names: status $status"
  [ $status = 0 ] || fail "unprivileged, links: status $status, $(cat mine/err.txt)"
  [ "$(cat mine/precious.txt)" = precious ] || fail "unprivileged, links: precious.txt changed"
  [ -L mine/r.txt ] && fail "unprivileged, links: the recording is still a link"
  rm -rf mine theirs
else
  echo "SKIP: the unprivileged cases (not root, or no setpriv or nobody)"
fi

finish host_files
