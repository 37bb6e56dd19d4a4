#!/usr/bin/env bash
# setup beside itself: two at once both keep their change (one waits for
# the other, holding options.dat's folder); one that finds the folder held
# too long says so and changes nothing; a file size limit is a message, not
# a signal; what a killed setup left is taken away.
# Usage: setup_beside_itself.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=${1:?game directory}
mkdir "$work/game"
find "$game" -maxdepth 1 -type f -exec cp {} "$work/game"/ \;
cd "$work/game" || exit 1
value() { sed -n "${1}p" options.dat | tr -d '\r'; }

# Two at once, the first slowed in its write: both changes stay.
if command -v strace >/dev/null; then
  for _ in 1 2 3; do
    ./setup --reset >/dev/null
    # LeakSanitizer cannot run under ptrace; the sanitizer build still checks the rest.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
      strace -f -o /dev/null -e inject=fsync:delay_enter=700000 ./setup ship 5 >"$work/first.txt" 2>&1 &
    slow=$!
    sleep 0.3
    ./setup difficulty hullu >"$work/second.txt" 2>&1 || fail "the second setup: $(cat "$work/second.txt")"
    wait "$slow" || fail "the slowed setup: $(cat "$work/first.txt")"
    [ "$(value 6) $(value 8)" = "alus5.dat hullu" ] || fail "two setups at once left: $(value 6) $(value 8)"
  done
else
  echo "SKIP (part): strace is not installed"
fi

# The folder held past the wait: a message, nothing changed.
if command -v flock >/dev/null; then
  ./setup --reset >/dev/null
  cp options.dat "$work/before"
  flock . sleep 5 &
  holder=$!
  sleep 0.3
  ./setup ship 2 >"$work/out.txt" 2>&1
  status=$?
  [ "$status" = 1 ] || fail "a setup beside a held folder exited $status"
  grep -q "^setup: another setup is changing options.dat in $work/game; try again when it has ended$" "$work/out.txt" ||
    fail "a held folder: $(cat "$work/out.txt")"
  cmp -s options.dat "$work/before" || fail "a setup that gave up changed options.dat"
  kill "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
fi

# A file size limit: said, options.dat as it was, no new file left.
cp options.dat "$work/before"
# (its words through a pipe, which the limit does not bound)
(ulimit -f 0; ./setup ship 7 2>&1) | cat >"$work/out.txt"
status=${PIPESTATUS[0]}
[ "$status" = 1 ] || fail "setup under ulimit -f 0 exited $status: $(cat "$work/out.txt")"
grep -q 'File too large.*options.dat is as it was' "$work/out.txt" || fail "under ulimit -f 0: $(cat "$work/out.txt")"
cmp -s options.dat "$work/before" || fail "setup under ulimit -f 0 changed options.dat"
ls -A | grep -q '~setup' && fail "setup under ulimit -f 0 left $(ls -A | grep '~setup')"

# Killed between its new file and the rename, over and over: what is left
# goes at the next setup, and options.dat is always whole.
for _ in $(seq 20); do
  ./setup ship 3 >/dev/null 2>&1 &
  victim=$!
  sleep 0.0$((RANDOM % 10))
  kill -KILL "$victim" 2>/dev/null
  wait "$victim" 2>/dev/null
done
printf '%s\n' "options.dat.~setup4194304-0" | while read -r name; do echo half >"$name"; done
./setup ship 4 >"$work/out.txt" 2>&1 || fail "setup after the kills: $(cat "$work/out.txt")"
ls -A | grep -q '~setup' && fail "the kills left $(ls -A | grep '~setup')"
[ "$(value 6)" = alus4.dat ] || fail "after the kills the ship is $(value 6)"

./setup --version | grep -q '^setup (Nebula Run) ' || fail "setup --version: $(./setup --version 2>&1)"
./setup --help | grep -q -- '--reset' || fail "setup --help names no --reset"

finish setup_beside_itself
