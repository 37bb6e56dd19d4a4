#!/usr/bin/env bash
# The installed game's manual and documentation: nebula-run(6) lies
# compressed in man6 and man renders it without a warning; --help and the
# first start's settings template name the docs (the template by name alone); --version
# answers through the launcher script.
# Usage: install_manual.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
build=${2:?build directory}

source "$(dirname "$0")/lib/install_manifest.sh"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.txt" 2>&1 || { cat "$work/install.txt"; exit 1; }

page=$prefix/share/man/man6/nebula-run.6.gz
if [ ! -f "$page" ]; then
  fail "no manual page $page"
else
  zcat "$page" | cmp -s - "$build/man/nebula-run.6" || fail "the installed manual page is not the build's"
  if command -v mandoc >/dev/null; then
    out=$(zcat "$page" | mandoc -T lint -W all 2>&1) || fail "mandoc -T lint: $out"
    [ -z "$out" ] || fail "mandoc -T lint: $out"
  fi
  if command -v man >/dev/null; then
    # As a player reads it, warnings on.
    out=$(MANWIDTH=80 MAN_KEEP_STDERR=1 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l: $out"
    [ -z "$out" ] || fail "man -l warns: $out"
    MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q -- "--gamepad-speed N" || fail "man -l shows no --gamepad-speed"
  fi
fi

docs=$prefix/share/doc/nebula-run/docs
[ -f "$docs/settings.md" ] || fail "no $docs/settings.md"
config=$work/config
run() { (cd "$work" && XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$config" "$prefix/bin/nebula-run" "$@"); }
help=$(run --help 2>&1) || fail "nebula-run --help: $help"
grep -qF "$docs/settings.md" <<<"$help" || fail "--help names no $docs/settings.md: $help"
grep -qF "$docs/script.md" <<<"$help" || fail "--help names no $docs/script.md"
[ -e "$config/nebula-run/settings.conf" ] && fail "--help wrote the settings template"
echo "0.5 end" >"$work/script.txt"
run --headless --turbo --no-audio --script "$work/script.txt" >"$work/out.txt" 2>&1 || fail "a start: $(cat "$work/out.txt")"
# The settings file outlives the install: it names the docs by name.
grep -qF "docs/settings.md of the game's documentation" "$config/nebula-run/settings.conf" ||
  fail "the settings template names no docs/settings.md"
grep -qF "$prefix" "$config/nebula-run/settings.conf" && fail "the settings template names a path of the install"
run --version | grep -q '^nebula-run (Nebula Run) [0-9]' || fail "nebula-run --version: $(run --version 2>&1)"

finish install_manual
