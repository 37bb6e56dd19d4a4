#!/usr/bin/env bash
# A recording checks its replay. One scripted game with music is recorded;
# each row replays it in a fresh copy of the game directory changed one way
# and expects an exit status and the lines that say what differs: untouched
# (status 0, the same trace), another options.dat, another ship file, one
# byte of a picture, the soundfont missing, the same with --replay-lenient,
# and the recording as an older PC wrote it (no fingerprint, no check lines).
# Usage: replay_check.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=$(cd "${1:?game directory}" && pwd)
# The soundfont from a soundfont folder of the user's, so that the header
# names it by its file name alone.
mkdir -p "$work/data/soundfonts" "$work/elsewhere"
font=$(ls /usr/share/sounds/sf2/TimGM6mb.sf2 /usr/share/sounds/sf2/FluidR3_GM.sf2 2>/dev/null | head -n 1)
[ -n "$font" ] || { echo "SKIP: no General MIDI soundfont installed"; finish replay_check; }
cp "$font" "$work/data/soundfonts/test-GM.sf2"
cat >"$work/play.txt" <<'SCRIPT'
0 press Esc
4 release Esc
4.5 mouse 100 60
5 button left down
8 mouse 200 120
10 button left up
12 tap F3
14 mouse 60 140
20 end
SCRIPT

fresh() {  # fresh DIR: a copy of the game directory, music on with driver 1
  rm -rf "$1"
  cp -a "$game"/. "$1"/
  sed -i '4s/.*/on\r/; 10s/.*/1\r/' "$1/options.dat"
}
fresh "$work/recorded"
(cd "$work/recorded" && XDG_DATA_HOME="$work/data" timeout 120 ./starter --headless --turbo --start-time 12:00 \
   --soundfont test-GM.sf2 --script "$work/play.txt" --record "$work/game.txt" --trace "$work/recorded.trace" \
   >/dev/null 2>"$work/recorded.err") || fail "the recording run: $(cat "$work/recorded.err")"
grep -q '^#! soundfont test-GM.sf2$' "$work/game.txt" || fail "the header names the soundfont by more than its name"
grep -q "^#% soundfont test-GM.sf2 [0-9a-f]\{16\}$" "$work/game.txt" || fail "no fingerprint of the soundfont"
grep -q '^#% file options.dat [0-9a-f]\{16\}$' "$work/game.txt" || fail "no fingerprint of options.dat"
grep -q '^#% file menu.jod$' "$work/game.txt" || fail "the programs are not named"
grep -q '^#% version ' "$work/game.txt" || fail "no version"
checks=$(grep -c '^#= [0-9]* [0-9a-f]\{16\}$' "$work/game.txt")
[ "$checks" = 19 ] || fail "$checks check lines for a run of 20 s, not 19"
# As the PC before the check wrote it: no fingerprint, no check lines, the
# soundfont by its path.
grep -v '^#[%=] ' "$work/game.txt" | sed "s|^#! soundfont .*|#! soundfont $work/data/soundfonts/test-GM.sf2|" >"$work/old.txt"

# row NAME STATUS CHANGE OPTIONS... -- TEXTS...: the replay in a fresh copy
# after CHANGE (with the soundfont folder of $data); its status must be STATUS and each TEXT (a pattern) a line of
# its stderr. An empty TEXTS list means no line at all.
row() {
  local name=$1 expected=$2 change=$3 options=() texts=() text
  shift 3
  while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
  shift
  texts=("$@")
  local dir=$work/replay
  fresh "$dir"
  (cd "$dir" && eval "$change")
  (cd "$dir" && XDG_DATA_HOME="${data:-$work/data}" timeout 120 ./starter --headless --turbo --trace "$work/replayed.trace" \
     "${options[@]}" >/dev/null 2>"$work/replayed.err")
  local status=$?
  echo "--- $name: status $status"
  sed 's/^/    /' "$work/replayed.err"
  [ $status = "$expected" ] || fail "$name: status $status, not $expected"
  for text in "${texts[@]}"; do
    grep -qx -- "$text" "$work/replayed.err" || fail "$name: no line \"$text\""
  done
  [ ${#texts[@]} = 0 ] && [ -s "$work/replayed.err" ] && fail "$name: says something"
  [ $status = 0 ] && [ ${#texts[@]} = 0 ] && ! cmp -s "$work/recorded.trace" "$work/replayed.trace" &&
    fail "$name: the trace differs"
}
diverged="starter: replay: $work/game.txt diverged from the recorded run at second [0-9]* of the PC's clock"

row "untouched" 0 "" --replay "$work/game.txt" --
row "an older PC's recording" 0 "" --replay "$work/old.txt" --
row "another options.dat" 3 "sed -i '8s/.*/hullu\r/' options.dat" --replay "$work/game.txt" -- \
  "starter: replay: options.dat differs from the recording's" \
  "$diverged; differing from the recording: options.dat"
row "another ship file" 3 "cp alus2.dat alus1.dat" --replay "$work/game.txt" -- \
  "starter: replay: alus1.dat differs from the recording's" \
  "$diverged; differing from the recording: alus1.dat"
row "one byte of a picture" 3 "printf '\\x07' | dd of=base.joo bs=1 seek=2000 conv=notrunc 2>/dev/null" \
  --replay "$work/game.txt" -- \
  "starter: replay: base.joo differs from the recording's" \
  "$diverged; differing from the recording: base.joo"
# A machine whose soundfont folders lack the recording's soundfont.
data=$work/elsewhere row "no soundfont" 3 "" --replay "$work/game.txt" -- \
  "starter: replay: the recording's soundfont test-GM.sf2 is not found here (looked in .*); install it or give --soundfont FILE, or the music differs" \
  "$diverged; differing from the recording: the soundfont"
row "a directory left by end" 3 "mv menu.jod menu.exe" --replay "$work/game.txt" -- \
  "starter: replay: menu.jod is missing here (the recording's game directory had it)" \
  "starter: replay: menu.exe is here but was not in the recording's game directory" \
  "starter: .* has menu.exe but no menu.jod, .*" \
  "$diverged; differing from the recording: menu.jod, menu.exe"
row "an option over the recording's" 3 "" --replay "$work/game.txt" --no-audio -- \
  "$diverged; no fingerprint differed; given over the recording's settings: --no-audio"
row "lenient" 3 "cp alus2.dat alus1.dat" --replay "$work/game.txt" --replay-lenient -- \
  "starter: replay: alus1.dat differs from the recording's" \
  "$diverged; differing from the recording: alus1.dat; going on (--replay-lenient)"

# A replay exits 0 only when it reached its end with every check line
# matched: a run stopped early, a check line missing or one past the end is 3.
row "a data file missing" 3 "rm viha.dat" --replay "$work/game.txt" -- \
  "starter: replay: viha.dat is missing here (the recording's game directory had it)" \
  "starter: replay: $work/game.txt stopped at second [0-9]* of the PC's clock, before the recording's end; differing from the recording: viha.dat"
grep -v '^#= 5 ' "$work/game.txt" >"$work/gap.txt"
row "a check line missing" 3 "" --replay "$work/gap.txt" -- \
  "starter: replay: $work/gap.txt has no check line for second 5 of the PC's clock; no fingerprint differed"
{ cat "$work/game.txt"; echo "#= 25 0123456789abcdef"; } >"$work/past.txt"
row "a check line past the end" 3 "" --replay "$work/past.txt" -- \
  "starter: replay: $work/past.txt has check lines past its end (from second 25 of the PC's clock); no fingerprint differed"
# Invented file lines: 30 told, the rest counted; the run itself is the same.
{ sed -n '1,/^#% /p' "$work/game.txt" | sed '$d'
  for i in $(seq 1 100); do echo "#% file x$i.dat 0123456789abcdef"; done
  sed -n '/^#% /,$p' "$work/game.txt"; } >"$work/invented.txt"
row "invented file lines" 0 "" --replay "$work/invented.txt" -- \
  "starter: replay: x1.dat is missing here (the recording's game directory had it)" \
  "starter: replay: and 70 more differences from the recording"
[ "$(grep -c 'is missing here' "$work/replayed.err")" = 30 ] || fail "invented file lines: not 30 told"
# The recording is read once, never waited on: a FIFO or a device is
# refused at once, status 2.
mkfifo "$work/fifo.txt"
ln -s /dev/zero "$work/zero.txt"
for file in fifo.txt zero.txt; do
  row "the recording a ${file%.txt}" 2 "" --replay "$work/$file" -- \
    "starter: --replay: $work/$file is not a regular file"
done

finish replay_check
