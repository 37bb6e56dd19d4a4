#!/usr/bin/env bash
# scripts/setup asks only for what the job needs: `play` the game's packages,
# `test` the test tools too; without root and without sudo it stops with one
# line naming the command to run as root. The game alone configures without
# GoogleTest and Google Benchmark. Nothing is installed here: the set-up runs
# as an unprivileged user with a PATH that has neither sudo nor dpkg-query,
# so every package reads as missing.
# Usage: setup_split.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

chmod 755 "$work"
mkdir -p "$work/tree/scripts" "$work/bin"
cp "$source_dir/scripts/setup" "$work/tree/scripts/setup"
chmod -R a+rX "$work/tree"
for tool in bash dirname id grep env cat; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
# apt-get is there but must not be run.
printf '#!%s\necho "apt-get was run" >&2\nexit 99\n' "$(command -v bash)" >"$work/bin/apt-get"
chmod 755 "$work/bin/apt-get"

as_user() {  # as_user COMMAND...: without root, without sudo
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH="$work/bin" HOME=/nonexistent "$@"
  else
    env -i PATH="$work/bin" HOME=/nonexistent "$@"
  fi
}
if [ "$(id -u)" -eq 0 ] && ! command -v setpriv >/dev/null; then
  echo "SKIP: running as root without setpriv"
  exit 0
fi

game_only="libsdl2-dev libfluidsynth-dev libpng-dev libinih-dev libadplug-dev libavformat-dev timgm6mb-soundfont"
tests_only="libgtest-dev libbenchmark-dev xvfb xdotool imagemagick clang libclang-rt-14-dev ffmpeg fluidsynth sox"
for what in play test; do
  as_user "$work/bin/bash" "$work/tree/scripts/setup" "$what" >"$work/out.txt" 2>"$work/err.txt"
  status=$?
  [ $status -ne 0 ] || fail "$what: exit status 0"
  [ "$(wc -l <"$work/err.txt")" = 1 ] || fail "$what: not one line: $(cat "$work/err.txt")"
  [ -s "$work/out.txt" ] && fail "$what: wrote to standard output: $(cat "$work/out.txt")"
  grep -q "as root run 'apt-get update && apt-get install .*', then scripts/setup $what again" "$work/err.txt" \
    || fail "$what: no root command: $(cat "$work/err.txt")"
  for p in $game_only; do grep -qw -- "$p" "$work/err.txt" || fail "$what: $p not asked for"; done
  for p in $tests_only; do
    if [ $what = play ]; then
      grep -qw -- "$p" "$work/err.txt" && fail "play asks for $p"
    else
      grep -qw -- "$p" "$work/err.txt" || fail "test: $p not asked for"
    fi
  done
  [ -e "$work/tree/build" ] && fail "$what: built without its packages"
done

# No apt-get at all (not Debian): one line that lists what to install.
rm "$work/bin/apt-get"
as_user "$work/bin/bash" "$work/tree/scripts/setup" play >"$work/out.txt" 2>"$work/err.txt"
[ $? -ne 0 ] || fail "no apt-get: exit status 0"
[ "$(wc -l <"$work/err.txt")" = 1 ] || fail "no apt-get: not one line: $(cat "$work/err.txt")"
grep -q "there is no apt-get here.*libsdl2-dev" "$work/err.txt" || fail "no apt-get: $(cat "$work/err.txt")"

# The game alone: no GoogleTest or Google Benchmark needed, no test targets.
cmake -S "$source_dir" -B "$work/game-only" -DPC_TESTS=OFF -DPC_BENCH=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/cmake.txt" 2>&1 \
  || fail "the game alone does not configure: $(tail -n 5 "$work/cmake.txt")"
[ -e "$work/game-only/tests" ] && fail "the game alone configured the tests"
[ -e "$work/game-only/bench" ] && fail "the game alone configured the benchmarks"

finish setup_split
