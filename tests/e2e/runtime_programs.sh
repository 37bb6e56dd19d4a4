#!/usr/bin/env bash
# Program files started from a shell in a copy of the game directory:
# ./menu.jod runs until its first game over, whose restart of menu.exe finds
# no such file; runs are reproducible; a bad script is refused.
# Usage: runtime_programs.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=${1:?game directory}

copy() {  # copy DIR: a fresh copy of the game directory's files
  mkdir -p "$1"
  find "$game" -maxdepth 1 -type f -exec cp {} "$1"/ \;
}
pcrun() {  # pcrun DIR PROGRAM SCRIPT-TEXT: sets $status
  printf '%s\n' "$3" >"$1/input.txt"
  (cd "$1" && timeout 120 "./$2" --headless --turbo --no-audio --start-time 12:00 --script input.txt \
     >stdout.txt 2>stderr.txt)
  status=$?
}

# menu.jod alone: Q ends the game, a key restarts: "menu.exe" is not there.
copy "$work/alone"
pcrun "$work/alone" menu.jod "$(printf '25 tap Q\n35 tap Space\n40 tap Space\n45 end')"
[ $status = 1 ] || fail "menu.jod: status $status, not the run-time error's 1"
grep -q 'File not found' "$work/alone/stderr.txt" || fail "menu.jod: no \"File not found\""
grep -qi 'menu.exe' "$work/alone/stderr.txt" || fail "menu.jod: the report does not name menu.exe"

# Two runs of one script give the same screens.
script=$(printf '0 mouse 120 40\n+0 button left down\n14 capture a.png\n16 mouse 60 150\n18 capture b.png\n19 end')
copy "$work/one"
copy "$work/two"
pcrun "$work/one" menu.jod "$script"
[ $status = 0 ] || fail "first run: status $status"
pcrun "$work/two" menu.jod "$script"
[ $status = 0 ] || fail "second run: status $status"
for f in a.png b.png; do
  [ -s "$work/one/$f" ] || fail "$f missing"
  cmp -s "$work/one/$f" "$work/two/$f" || fail "$f differs between two runs"
done
cmp -s "$work/one/a.png" "$work/one/b.png" && fail "the screen did not change during play"

# A bad script line: status 2, the line named, nothing run.
copy "$work/bad"
pcrun "$work/bad" starter "$(printf '1 tap F1\n2 wobble\n')"
[ $status = 2 ] || fail "bad script: status $status"
grep -q 'input.txt:2:' "$work/bad/stderr.txt" || fail "bad script: line not named"

finish runtime_programs
