#!/usr/bin/env bash
# The launcher's flows, headless, in a copy of the laid-out game directory.
# Usage: launcher_flows.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=${1:?game directory}

# run NAME MUSIC DRIVER SCRIPT: runs starter in a fresh copy; leaves $copy,
# $status, $out (stdout) and $err (stderr).
run() {
  local name=$1 music=$2 driver=$3 script=$4
  copy=$(mktemp -d "$work/run.XXXXXX")
  cp -a "$game"/. "$copy"/
  printf 'stars\r\non\r\nmusic\r\n%s\r\nship\r\nalus1.dat\r\nlevel\r\nnormaali\r\ndriver\r\n%s\r\nspare\r\nx\r\n' \
    "$music" "$driver" >"$copy/options.dat"
  printf '%s\n' "$script" >"$copy/input.txt"
  (cd "$copy" && timeout 120 ./starter --headless --turbo --no-audio --start-time 12:00 --script input.txt \
     >stdout.txt 2>stderr.txt)
  status=$?
  out=$(cat "$copy/stdout.txt")
  err=$(cat "$copy/stderr.txt")
  echo "--- $name: status $status"
}

check_files() {  # check_files NAME PRESENT... -- ABSENT...
  local name=$1; shift
  local absent=0
  for f in "$@"; do
    if [ "$f" = "--" ]; then absent=1; continue; fi
    if [ $absent = 0 ] && [ ! -e "$copy/$f" ]; then fail "$name: $f missing"; fi
    if [ $absent = 1 ] && [ -e "$copy/$f" ]; then fail "$name: $f left behind"; fi
  done
}

farewell="Thanks for playing Nebula Run!"

# Music on: the batch file runs the game; a break the game does not trap
# (Shift+Ctrl+Break) ends it, and starter tidies up.
break_script='0 press Esc
5 capture during-game.png
6 press LeftShift
6 press Ctrl
6.1 tap Break
6.5 release Ctrl
6.5 release LeftShift
60 end'
for driver in 1 2 3; do
  run "music on, driver $driver" on "$driver" "$break_script"
  [ "$status" = 0 ] || fail "music on, driver $driver: status $status ($err)"
  grep -qF "$farewell" <<<"$out" || fail "music on, driver $driver: no farewell on stdout"
  check_files "music on, driver $driver" menu.jod during-game.png -- menu.exe kartu.bat
  rm -rf "$copy"
done

# Music off: the game takes starter's place and keeps the name menu.exe.
run "music off" off 1 '0 press Esc
8 end'
[ "$status" = 0 ] || fail "music off: status $status ($err)"
grep -qF "$farewell" <<<"$out" && fail "music off: farewell printed"
check_files "music off" menu.exe -- menu.jod kartu.bat
rm -rf "$copy"

# "On" is not "on": no game, the exit stage runs and stops at the missing
# batch file, after the farewell.
run "music On" On 1 '0 press Esc
3 tap Space
5 tap Space
8 tap Space
20 end'
[ "$status" != 0 ] || fail "music On: status 0"
grep -qF "$farewell" <<<"$out" || fail "music On: no farewell on stdout"
grep -qF "File not found" <<<"$out$err" || fail "music On: no \"File not found\""
check_files "music On" menu.jod -- menu.exe kartu.bat
rm -rf "$copy"

# An earlier run with music off left menu.exe: the first rename fails, the
# game starts all the same and the exit renames it back.
only_exe=$work/only-menu-exe
mkdir "$only_exe"
cp -a "$game"/. "$only_exe"/
mv "$only_exe/menu.jod" "$only_exe/menu.exe"
game_saved=$game
game=$only_exe
run "only menu.exe" on 3 "$break_script"
game=$game_saved
rm -rf "$only_exe"
[ "$status" = 0 ] || fail "only menu.exe: status $status ($err)"
grep -qF "$farewell" <<<"$out" || fail "only menu.exe: no farewell on stdout"
check_files "only menu.exe" menu.jod during-game.png -- menu.exe kartu.bat
rm -rf "$copy"

finish launcher_flows
