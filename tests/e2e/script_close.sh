#!/usr/bin/env bash
# `close` in an input script ends a run as the window's close button does:
# the game breaks, the batch file goes on, the launcher renames the game
# back, deletes kartu.bat and says goodbye. `end` is the power switch: what
# was running leaves the directory as it was. With music on, so that the
# batch file is there to be tidied.
# Usage: script_close.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=${1:?game directory}

# last line     game file  kartu.bat  farewell
cases="
close           menu.jod   absent     yes
end             menu.exe   present    no
"
while read -r last file batch farewell; do
  [ -n "$last" ] || continue
  run="$work/$last"
  cp -a "$game" "$run"
  grep -q '^on' <(sed -n 4p "$run/options.dat") || fail "$last: the shipped options.dat has music off"
  # Into the game with Esc; a second close would power off at once, so the
  # script's later end never comes after a close.
  printf '0 tap Esc\n4 tap Esc\n6 mouse 100 60\n10 %s\n60 end\n' "$last" >"$work/$last.txt"
  (cd "$run" && timeout 120 ./starter --headless --turbo --start-time 12:00 --script "$work/$last.txt" \
     >"$work/$last.out" 2>"$work/$last.err")
  status=$?
  [ $status = 0 ] || fail "$last: status $status: $(cat "$work/$last.err")"
  [ -f "$run/$file" ] || fail "$last: no $file in the directory"
  other=menu.exe; [ "$file" = menu.exe ] && other=menu.jod
  [ -e "$run/$other" ] && fail "$last: $other is there too"
  if [ "$batch" = absent ]; then
    [ -e "$run/kartu.bat" ] && fail "$last: kartu.bat left behind"
  else
    [ -f "$run/kartu.bat" ] || fail "$last: no kartu.bat (the power switch tidies nothing)"
  fi
  if [ "$farewell" = yes ]; then
    grep -q "Thanks for playing" "$work/$last.out" || fail "$last: no farewell: $(cat "$work/$last.out")"
  else
    grep -q "Thanks for playing" "$work/$last.out" && fail "$last: a farewell after the power switch"
  fi
done <<<"$cases"

finish script_close
