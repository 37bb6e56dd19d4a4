#!/usr/bin/env bash
# The conventional command line: --version and -v print the name and the
# version and exit 0, -h is --help and lists the window's keys, the gamepad
# and how to quit, an option the PC does not know is refused, and what
# follows -- goes to the program.
# Usage: command_line.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=${1:?game directory}
source=$(cd "$(dirname "$0")/../.." && pwd)
cd "$game" || exit 1

version=$(sed -n 's/^project([^)]* VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
[ -n "$version" ] || fail "no VERSION in the top CMakeLists.txt's project()"
for option in --version -v; do
  out=$(./starter "$option" 2>"$work/err"); status=$?
  [ "$status" = 0 ] || fail "$option: exit status $status"
  [ -s "$work/err" ] && fail "$option wrote to standard error: $(cat "$work/err")"
  echo "$out" | grep -Eqx "starter \(Nebula Run\) ${version//./\\.}( \(git [A-Za-z0-9._+-]+\))?" ||
    fail "$option printed \"$out\""
done
# In a git checkout the build names a commit of it (the one it was built
# from: a build older than the last commit names an older one).
if [ "$(git -C "$source" rev-parse --show-toplevel 2>/dev/null)" = "$source" ]; then
  got=$(./starter --version | sed -n 's/.*(git \(.*\))$/\1/p')
  commit=${got%-dirty}
  [[ $commit =~ -g([0-9a-f]+)$ ]] && commit=${BASH_REMATCH[1]}
  git -C "$source" rev-parse -q --verify "$commit^{commit}" >/dev/null ||
    fail "--version names git \"$got\", no commit of this checkout"
fi
./menu.jod --version | grep -q '^menu.jod (Nebula Run) ' || fail "menu.jod --version: $(./menu.jod --version)"

help=$(./starter --help); status=$?
[ "$status" = 0 ] || fail "--help: exit status $status"
[ "$(./starter -h)" = "$help" ] || fail "-h is not --help"
for text in "F12 " "Shift+F12 " "Alt+Enter " "Pause " "Right Ctrl+G " "close the window" "Shift+Ctrl+Break" \
            "left stick, d-pad " "south button" "Start " "Back " "--gamepad-speed N" "-v, --version" "./setup"; do
  grep -qF -- "$text" <<<"$help" || fail "--help does not say \"$text\""
done

# Unknown options are refused before anything starts.
for option in -x --frobnicate -help; do
  out=$(./starter "$option" 2>&1); status=$?
  [ "$status" = 2 ] || fail "$option: exit status $status"
  grep -qF -- "unknown option $option (see --help)" <<<"$out" || fail "$option: \"$out\""
done

# After -- a word like an option is the program's own: the driver test runs
# (exit status 0 or 1 by the audio output), no help.
printf '10 end\n' >"$work/end.txt"
out=$(./sbmidchk.exe --headless --turbo --no-audio --script "$work/end.txt" -- -h 2>&1); status=$?
[ "$status" -le 1 ] || fail "sbmidchk.exe -- -h: exit status $status: $out"
grep -q "Usage:" <<<"$out" && fail "sbmidchk.exe -- -h showed the help"

finish command_line
