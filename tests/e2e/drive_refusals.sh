#!/usr/bin/env bash
# The ways a careless or hostile game directory once lost data or reached the
# host, each in a fresh copy with the real programs, headless: starter (or
# the game) presses Esc, then an untrapped Shift+Ctrl+Break, then Enter for
# any error report. Each must end in time with a clear error or the sound
# behaviour, nothing outside the directory touched and options.dat intact.
# Usage: drive_refusals.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=${1:?game directory}
build=$(cd "${2:?build directory}" && pwd)

root=$work
outside=$root/outside
mkdir "$outside"
printf 'outside\r\n' >"$outside/file.txt"
script=$root/input.txt
{
  echo "0 press Esc"
  echo "3 release Esc"
  echo "20 press LeftShift"
  echo "20 press Ctrl"
  echo "20.1 tap Break"
  echo "20.2 release Ctrl"
  echo "20.3 release LeftShift"
  for t in $(seq 30 60); do echo "$t tap Enter"; done
  echo "61 end"
} >"$script"

# case NAME PROGRAM EXPECTED_STATUS TEXT SETUP: TEXT must be in stderr
# ("" for none); SETUP runs inside the fresh copy.
case_() {
  local name=$1 program=$2 expected=$3 text=$4 setup=$5
  copy=$root/game
  rm -rf "$copy"
  cp -a "$game"/. "$copy"/
  cp "$copy/options.dat" "$root/options.before"
  (cd "$copy" && eval "$setup")
  [ "$program" = menu.exe ] && mv "$copy/menu.jod" "$copy/menu.exe"
  (cd "$copy" && timeout 60 "./$program" --headless --turbo --no-audio --start-time 12:00 --script "$script" \
     >"$root/stdout.txt" 2>"$root/stderr.txt")
  status=$?
  echo "--- $name: status $status"
  [ $status = 124 ] && fail "$name: still running after 60 s"
  [ "$expected" = 0 ] && [ $status != 0 ] && fail "$name: status $status: $(tail -3 "$root/stderr.txt")"
  [ "$expected" != 0 ] && [ $status = 0 ] && fail "$name: status 0, expected an error"
  [ $status -ge 128 ] && fail "$name: killed by signal $((status - 128))"
  [ -n "$text" ] && ! grep -qF "$text" "$root/stderr.txt" && fail "$name: no \"$text\" in: $(tail -3 "$root/stderr.txt")"
  grep -q "internal error" "$root/stderr.txt" && fail "$name: internal error"
  [ "$(cat "$outside/file.txt")" = "$(printf 'outside\r\n')" ] || fail "$name: the file outside changed"
  [ "$(ls "$outside")" = file.txt ] || fail "$name: the directory outside changed: $(ls "$outside")"
  if [ -L "$copy/options.dat" ] || [ -p "$copy/options.dat" ]; then :; 
  elif ! cmp -s "$copy/options.dat" "$root/options.before" && [ "$program" = starter ]; then
    fail "$name: options.dat changed"
  fi
  ls "$copy" | grep -q '~pc' && fail "$name: a temporary file was left"
}

case_ "batch file a symbolic link to options.dat" starter 0 "" 'ln -s options.dat kartu.bat'
case_ "batch file a hard link to a file outside" starter 0 "" "ln '$outside/file.txt' kartu.bat"
[ -e "$copy/kartu.bat" ] && fail "the batch file was not deleted"
case_ "game file a copy of starter" starter 1 "Not enough memory" 'cp starter menu.jod'
[ -e "$copy/menu.jod" ] && [ ! -e "$copy/menu.exe" ] && [ ! -e "$copy/kartu.bat" ] ||
  fail "after the self-starting copy: $(ls "$copy" | tr '\n' ' ')"
case_ "options.dat a link to /dev/zero" starter 1 'File not found: "options.dat"' 'ln -sf /dev/zero options.dat'
case_ "options.dat a FIFO" menu.exe 1 'Path/File access error: "options.dat"' 'rm options.dat; mkfifo options.dat'
case_ "batch file a FIFO" starter 1 'Path/File access error: "kartu.bat"' 'mkfifo kartu.bat'
case_ "ship file a FIFO" menu.exe 1 'Path/File access error: "alus1.dat"' 'rm alus1.dat; mkfifo alus1.dat'
ship() { printf 'stars\r\non\r\nmusic\r\non\r\nship\r\n%s\r\nlevel\r\nnormaali\r\ndriver\r\n1\r\nspare\r\nx\r\n' "$1"; }
case_ "ship file above the directory" menu.exe 1 'Path not found: "../alus1.dat"' "ship ../alus1.dat >options.dat"
case_ "ship file an absolute host path" menu.exe 1 'Path not found: "/etc/shadow"' "ship /etc/shadow >options.dat"
# A batch of the user's own that renames files outside: run through the
# interpreter, it renames nothing.
copy=$root/game
rm -rf "$copy"; cp -a "$game"/. "$copy"/
printf 'ren ..\\outside\\file.txt x\r\nren %s/file.txt y\r\n' "$outside" >"$copy/evil.bat"
echo "0.5 end" >"$root/end.txt"
(cd "$copy" && timeout 60 "$build/apps/pc" --headless --turbo --no-audio --script "$root/end.txt" command evil \
   >"$root/stdout.txt" 2>"$root/stderr.txt")
status=$?
echo "--- batch lines renaming files outside: status $status"
[ $status = 0 ] || fail "ren outside: status $status: $(tail -3 "$root/stderr.txt")"
[ "$(ls "$outside")" = file.txt ] || fail "ren outside: the directory outside changed: $(ls "$outside")"
[ -e "$copy/x" ] || [ -e "$copy/y" ] && fail "ren outside: a file came in"

finish drive_refusals
