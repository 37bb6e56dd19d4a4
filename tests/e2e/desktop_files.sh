#!/usr/bin/env bash
# What a plain `cmake --install` gives the desktop: a menu entry that
# desktop-file-validate accepts and whose command runs without ~/.local/bin
# on the PATH (plain `nebula-run` where the PATH has it), icons of every
# size drawn in whole pixels, an AppStream file that appstreamcli accepts,
# the documentation with the pictures it shows, and an uninstall that
# takes it all out again.
# Usage: desktop_files.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
build=${2:?build directory}
skipped=()
have() { command -v "$1" >/dev/null 2>&1 || { skipped+=("$1"); return 1; }; }

source "$(dirname "$0")/lib/install_manifest.sh"

# A prefix off the PATH, with a blank in it: the entry names the file.
prefix="$work/my games/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.txt" 2>&1 || { cat "$work/install.txt"; exit 1; }
entry=$prefix/share/applications/nebula-run.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec_line" = "\"$prefix/bin/nebula-run\"" ] || fail "Exec is $exec_line, not the installed file"
# The command as a desktop runs it: the quotes taken off, with a PATH that
# lacks the prefix's bin.
command=${exec_line#\"}; command=${command%\"}
echo "0.5 end" >"$work/script.txt"
(cd "$work" && PATH=/usr/bin:/bin XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" "$command" \
   --headless --turbo --no-audio --start-time 12:00 --script "$work/script.txt" >"$work/out.txt" 2>&1) ||
  fail "the menu entry's command does not start the game: $(cat "$work/out.txt")"
grep -q '^StartupWMClass=nebula-run$' "$entry" || fail "no StartupWMClass=nebula-run"
if have desktop-file-validate; then
  desktop-file-validate "$entry" >"$work/validate.txt" 2>&1 || fail "desktop-file-validate: $(cat "$work/validate.txt")"
fi
# The set-up screen's entry: the same command, setup --window.
setup_entry=$prefix/share/applications/nebula-run-setup.desktop
[ "$(sed -n 's/^Exec=//p' "$setup_entry")" = "\"$prefix/bin/nebula-run\" setup --window" ] ||
  fail "the set-up entry's Exec is $(sed -n 's/^Exec=//p' "$setup_entry")"
if have desktop-file-validate; then
  desktop-file-validate "$setup_entry" >"$work/validate.txt" 2>&1 ||
    fail "desktop-file-validate of the set-up entry: $(cat "$work/validate.txt")"
fi

# Installed into /usr (as a package does), the entry says plain nebula-run.
DESTDIR=$work/root cmake --install "$build" --prefix /usr >"$work/install.txt" 2>&1 || { cat "$work/install.txt"; exit 1; }
grep -q '^Exec=nebula-run$' "$work/root/usr/share/applications/nebula-run.desktop" ||
  fail "installed into /usr, Exec is $(sed -n 's/^Exec=//p' "$work/root/usr/share/applications/nebula-run.desktop")"
if have desktop-file-validate; then
  desktop-file-validate "$work/root/usr/share/applications/nebula-run.desktop" >"$work/validate.txt" 2>&1 ||
    fail "desktop-file-validate: $(cat "$work/validate.txt")"
fi
# Its uninstall removes what went under that DESTDIR, not the machine's /usr.
cmake --build "$build" --target uninstall >"$work/uninstall.txt" 2>&1 || fail "uninstall: $(cat "$work/uninstall.txt")"
left=$(find "$work/root" -type f -o -type l)
[ -z "$left" ] || fail "the uninstall of a DESTDIR install left: $left"

# Icons: each size, square, and in whole pixels of the game's palette (a
# blurred enlargement has hundreds of colours).
for size in 16 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/nebula-run.png
  [ -s "$icon" ] || { fail "no ${size}x${size} icon"; continue; }
  if have identify; then
    read -r w h colours < <(identify -format '%w %h %k\n' "$icon")
    [ "$w $h" = "$size $size" ] || fail "the ${size}x${size} icon is ${w}x${h}"
    [ "$colours" -le 24 ] || fail "the ${size}x${size} icon has $colours colours: not whole pixels"
  fi
done

metainfo=$(ls "$prefix"/share/metainfo/*.metainfo.xml 2>/dev/null | head -n 1)
if [ -z "$metainfo" ]; then
  fail "no AppStream file"
else
  grep -q '<content_rating type="oars-1.1">' "$metainfo" || fail "no content rating"
  grep -q '<image>.*docs/images/play.png</image>' "$metainfo" || fail "no screenshot of play"
  grep -q '<launchable type="desktop-id">nebula-run.desktop</launchable>' "$metainfo" ||
    fail "the AppStream file does not name the menu entry"
  if have appstreamcli; then
    appstreamcli validate --no-net "$metainfo" >"$work/validate.txt" 2>&1 ||
      fail "appstreamcli validate: $(cat "$work/validate.txt")"
  fi
fi

# The documentation: every page, and every picture a page shows.
doc=$prefix/share/doc/nebula-run
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
for page in README.md "$(cd "$source_dir" && ls docs/*.md)"; do
  for p in $page; do
    [ -s "$doc/$p" ] || { fail "no $p in share/doc/nebula-run"; continue; }
    for image in $(grep -o '([^()]*images/[A-Za-z0-9_.-]*\.png)' "$doc/$p" | tr -d '()'); do
      [ -s "$(dirname "$doc/$p")/$image" ] || fail "$p shows $image, which is not installed"
    done
  done
done
[ -s "$doc/copyright" ] || fail "no copyright file"

# Uninstall: nothing of the install is left but the folders that were there
# before it (share, bin ...); the player's game directory is elsewhere.
cmake --install "$build" --prefix "$prefix" >"$work/install.txt" 2>&1 || { cat "$work/install.txt"; exit 1; }
cmake --build "$build" --target uninstall >"$work/uninstall.txt" 2>&1 || fail "uninstall: $(cat "$work/uninstall.txt")"
left=$(find "$prefix" -type f -o -type l)
[ -z "$left" ] || fail "the uninstall left: $left"
left=$(find "$prefix" -path '*nebula-run*')
[ -z "$left" ] || fail "the uninstall left folders: $left"
[ -d "$work/data/nebula-run" ] || fail "the uninstall took the player's folder"

if ((${#skipped[@]})); then echo "SKIP (parts): ${skipped[*]} not installed"; fi
finish desktop_files
