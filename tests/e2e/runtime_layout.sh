#!/usr/bin/env bash
# The game directory's layout step on its own: stamped program files, the
# stale menu.exe removed, options.dat replaced only while unedited.
# Usage: runtime_layout.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
build=${2:?build directory}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
pc=$build/apps/pc

game=$work/game
layout() {
  cmake -DPC="$pc" -DGAME_DIR="$game" -DOPTIONS_SOURCE="$work/options.src" -P "$source_dir/apps/layout.cmake" \
    >"$work/layout.log" 2>&1 || fail "layout failed: $(cat "$work/layout.log")"
}
trailer_of() { tail -c 80 "$1" | tr -d '\0' | head -c 40; }

printf 'first\r\n' >"$work/options.src"
layout
for entry in starter:starter menu:menu.jod sbmidchk:sbmidchk.exe sbmidi:sbmidi.exe sb122old:sb122old.exe; do
  file=$game/${entry#*:}
  [ -x "$file" ] || { fail "${entry#*:} missing"; continue; }
  trailer_of "$file" | grep -q "#pc-program ${entry%%:*} " || fail "${entry#*:} is not marked as ${entry%%:*}"
done
[ "$(cat "$game/options.dat")" = "$(printf 'first\r\n')" ] || fail "options.dat not shipped"

# Unedited: a new build's options.dat replaces it.
printf 'second\r\n' >"$work/options.src"
layout
[ "$(cat "$game/options.dat")" = "$(printf 'second\r\n')" ] || fail "unedited options.dat not replaced"

# Edited by the player: kept through later builds.
printf 'mine\r\n' >"$game/options.dat"
printf 'third\r\n' >"$work/options.src"
layout
layout
[ "$(cat "$game/options.dat")" = "$(printf 'mine\r\n')" ] || fail "edited options.dat overwritten"

# A music-off start left menu.exe (of an earlier build) and no menu.jod.
mv "$game/menu.jod" "$game/menu.exe"
printf 'old build' >>"$game/menu.exe"
layout
[ -e "$game/menu.exe" ] && fail "stale menu.exe kept"
trailer_of "$game/menu.jod" | grep -q "#pc-program menu " || fail "menu.jod not back"

# The plain executable refuses to guess a program; odd options are status 2.
"$pc" >/dev/null 2>&1; [ $? = 2 ] || fail "pc without a program: not status 2"
"$game/starter" --scale -1 2>"$work/err.txt"; status=$?
[ $status = 2 ] || fail "--scale -1 gave status $status"
grep -q 'scale' "$work/err.txt" || fail "no message for --scale -1"

finish runtime_layout
