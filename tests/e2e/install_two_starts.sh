#!/usr/bin/env bash
# The installed game beside itself, as an ordinary user (nobody, when run as
# root): during play a second start says the game is running and changes
# nothing, --version and setup touch none of its files (setup changes only
# options.dat), a PC killed while it holds the player's folder leaves it to
# the next start, which puts the shipped files back; a folder the player
# cannot write is said in one line before anything starts.
# Usage: install_two_starts.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
build=${2:?build directory}

source "$(dirname "$0")/lib/install_manifest.sh"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.txt" 2>&1 || { cat "$work/install.txt"; exit 1; }
shipped=$prefix/share/nebula-run/game
home=$work/home
mkdir -p "$home"
chmod 755 "$work"
as_player() { "$@"; }
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && getent passwd nobody >/dev/null; then
  chmod -R a+rX "$prefix"
  chown nobody "$home"
  as_player() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
fi
game=$home/.local/share/nebula-run
run() { as_player env -i PATH=/usr/bin:/bin HOME="$home" "$prefix/bin/nebula-run" "$@"; }
listing() { (cd "$game" && ls -A | tr '\n' ' '); }
sums() { (cd "$shipped" && find . -type f -exec sha256sum {} + | sort); }
sums >"$work/shipped.sums"

# A game at real pace: the intro skipped, the game played until a break
# ends it and the launcher says goodbye.
cat >"$work/long.txt" <<'SCRIPT'
0.2 press Esc
9 press LeftShift
9 press Ctrl
9.1 tap Break
9.5 release Ctrl
9.5 release LeftShift
14 end
SCRIPT
chmod 644 "$work/long.txt"
echo "0.5 end" >"$work/short.txt"
run --headless --no-audio --script "$work/long.txt" >"$work/first.txt" 2>&1 &
player=$!
# Until the game runs: the launcher has renamed menu.jod to menu.exe.
for _ in $(seq 100); do [ -L "$game/menu.exe" ] && break; sleep 0.1; done
[ -L "$game/menu.exe" ] || fail "the game did not start: $(cat "$work/first.txt"; ls -A "$game" 2>&1)"
sleep 0.5
# The PC that holds the folder: its PID in the lock file.
first=$(cat "$game/.lock")
[ "$(readlink "/proc/$first/exe")" = "$prefix/libexec/nebula-run/pc" ] ||
  fail "the lock file names $first, not the running game"
during=$(listing)

run --headless --no-audio --turbo --script "$work/short.txt" >"$work/second.txt" 2>&1
status=$?
[ "$status" = 1 ] || fail "a second start during play exited $status"
[ "$(wc -l <"$work/second.txt")" = 1 ] || fail "a second start said more than one line: $(cat "$work/second.txt")"
grep -q "^nebula-run: the game is already running (PID $first)" "$work/second.txt" ||
  fail "a second start did not name the running game ($first): $(cat "$work/second.txt")"

run --version >"$work/version.txt" 2>&1 || fail "--version during play: $(cat "$work/version.txt")"
grep -q '^nebula-run (Nebula Run) ' "$work/version.txt" || fail "--version said: $(cat "$work/version.txt")"
run --help >/dev/null 2>&1 || fail "--help during play failed"
run setup ship 5 >"$work/setup.txt" 2>&1 || fail "setup during play: $(cat "$work/setup.txt")"
grep -q '^alus5.dat' "$game/options.dat" || fail "setup during play did not change options.dat"
# Only options.dat is new: the game's own files are as they were.
[ "$(listing | tr ' ' '\n' | grep -vx options.dat | tr '\n' ' ')" = "$during" ] ||
  fail "the folder during play was: $during; after --version and setup: $(listing)"

wait "$player"
status=$?
[ "$status" = 0 ] || fail "the game played beside them exited $status: $(cat "$work/first.txt")"
grep -q 'Thanks for playing Nebula Run!' "$work/first.txt" || fail "no goodbye: $(cat "$work/first.txt")"
[ "$(listing)" = "options.dat " ] || fail "after the game the player's folder holds: $(listing)"

# Killed while it plays: the next start takes the folder over and the
# shipped files are as the install left them.
run --headless --no-audio --script "$work/long.txt" >"$work/killed.txt" 2>&1 &
player=$!
for _ in $(seq 100); do [ -L "$game/menu.exe" ] && break; sleep 0.1; done
killed=$(cat "$game/.lock")
kill -KILL "$killed"
wait "$player" 2>/dev/null
[ -e "$game/.lock" ] || fail "a killed game left no lock file (was it running? $(listing))"
run --headless --no-audio --turbo --script "$work/short.txt" >"$work/after.txt" 2>&1 ||
  fail "the start after a kill: $(cat "$work/after.txt")"
grep -q "the game that ran as PID $killed ended without tidying up" "$work/after.txt" ||
  fail "the start after a kill did not say so: $(cat "$work/after.txt")"
# The batch file the killed launcher wrote is the game's own, and stays.
[ "$(listing)" = "kartu.bat options.dat " ] || fail "after the kill and a start the player's folder holds: $(listing)"
cmp -s "$work/shipped.sums" <(sums) || fail "the shipped files changed"

# A player's folder that may not be written: one line, nothing started.
chmod 555 "$game"
if ! as_player test -w "$game"; then
  run --headless --no-audio --turbo --script "$work/short.txt" >"$work/readonly.txt" 2>&1
  status=$?
  [ "$status" = 1 ] || fail "a read-only player's folder: exit $status"
  grep -q "^nebula-run: cannot write in the game's folder $game (Permission denied)" "$work/readonly.txt" ||
    fail "a read-only player's folder said: $(cat "$work/readonly.txt")"
  [ "$(wc -l <"$work/readonly.txt")" = 1 ] || fail "a read-only player's folder: $(cat "$work/readonly.txt")"
fi
chmod 755 "$game"

finish install_two_starts
