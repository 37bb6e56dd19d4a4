#!/usr/bin/env bash
# Outputs go only where the player's files live: "-" and /dev/fd/N are the
# stream itself (a recording, a trace, a WAV; the WAV to a pipe with its
# sizes at the streaming maximum, to a file brought up to date), never a
# file made beside them; a name in /proc, or in a folder that is not the
# player's own (a throw-away folder of another user standing for /dev, with
# a link named stdout in it), is refused by name with the reason and
# nothing there changes. As root, and as nobody where setpriv can.
# (/dev/stdout and /dev/stderr take the same path as /dev/fd/1 and /dev/fd/2;
# no test writes them, so that a fault could never touch the real /dev.)
# Usage: host_outputs.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=$(cd "${1:?game directory}" && pwd)
chmod 755 "$work"
printf '0 press Esc\n1 release Esc\n3 end\n' >"$work/play.txt"
# Into the game, whose frames the trace holds.
printf '0 press Esc\n4 release Esc\n25 end\n' >"$work/game.txt"
as_nobody=()
[ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)

# run WHO OPTIONS...: a headless run in a fresh copy of the game directory
# owned by WHO ("" for this user), its standard output in out.bin; sets status.
run() {
  local who=$1
  shift
  rm -rf "$work/game" "$work/out.bin" "$work/fd3.bin"
  cp -a "$game" "$work/game"
  local runner=()
  if [ "$who" = nobody ]; then
    chown -R nobody: "$work/game"
    runner=("${as_nobody[@]}")
  fi
  (cd "$work/game" && XDG_CONFIG_HOME="$work/game/config" timeout 60 "${runner[@]}" ./starter --headless --turbo \
     --start-time 12:00 --script "$work/${script:-play}.txt" "$@" >"$work/out.bin" 2>"$work/err.txt" 3>"$work/fd3.bin")
  status=$?
}
le32() { od -An -tu4 -j "$2" -N 4 "$1" | tr -d ' '; }
leftovers() { find "$work/game" -name '*~pc*' -o -name '-' | head -n 3; }

for who in "" ${as_nobody:+nobody}; do
  as=${who:+ as $who}
  run "$who" --no-audio --record -
  [ $status = 0 ] || fail "--record -$as: status $status: $(cat "$work/err.txt")"
  head -n 1 "$work/out.bin" | grep -q '^#' || fail "--record -$as: standard output holds no recording"
  grep -q ' end$' "$work/out.bin" || fail "--record -$as: the recording has no end"
  [ -z "$(leftovers)" ] || fail "--record -$as left: $(leftovers)"

  script=game run "$who" --no-audio --trace /dev/fd/3
  [ $status = 0 ] || fail "--trace /dev/fd/3$as: status $status: $(cat "$work/err.txt")"
  grep -q '^{"frame"' "$work/fd3.bin" || fail "--trace /dev/fd/3$as: no trace on descriptor 3"

  # A WAV to a pipe: the header's sizes at the streaming maximum, the audio after it.
  runner=()
  [ -n "$who" ] && runner=("${as_nobody[@]}")
  rm -rf "$work/piped.wav" "$work/game" && cp -a "$game" "$work/game"
  [ -n "$who" ] && chown -R nobody: "$work/game"
  (cd "$work/game" && XDG_CONFIG_HOME="$work/game/config" timeout 60 "${runner[@]}" ./starter --headless --turbo \
     --start-time 12:00 --script "$work/play.txt" --wav - 2>"$work/err.txt" | cat >"$work/piped.wav")
  [ "$(head -c 4 "$work/piped.wav")" = RIFF ] || fail "--wav - to a pipe$as: no WAV: $(cat "$work/err.txt")"
  [ "$(le32 "$work/piped.wav" 4)" = 4294967295 ] || fail "--wav - to a pipe$as: RIFF size $(le32 "$work/piped.wav" 4)"
  [ "$(le32 "$work/piped.wav" 40)" = $((4294967295 - 36)) ] ||
    fail "--wav - to a pipe$as: data size $(le32 "$work/piped.wav" 40)"
  [ "$(stat -c %s "$work/piped.wav")" -gt 100000 ] || fail "--wav - to a pipe$as: $(stat -c %s "$work/piped.wav") bytes"
  # To a file, the header tells the true length.
  run "$who" --wav -
  size=$(stat -c %s "$work/out.bin")
  [ "$(le32 "$work/out.bin" 40)" = $((size - 44)) ] || fail "--wav - to a file$as: data size $(le32 "$work/out.bin" 40) of $size bytes"

  # Nothing is made in /proc: refused by name.
  run "$who" --no-audio --record /proc/nebula-run-test.txt
  [ $status = 2 ] || fail "--record in /proc$as: status $status"
  grep -qF "cannot write the recording /proc/nebula-run-test.txt: it is in /proc, the system's, not a folder of the player's" \
    "$work/err.txt" || fail "--record in /proc$as: $(cat "$work/err.txt")"
done

# A folder another user owns (as a /dev would be), open to all and with a
# link named stdout: nothing in it is made, replaced or renamed.
if [ ${#as_nobody[@]} -gt 0 ]; then
  for owner in nobody root; do
    who=$([ $owner = root ] && echo nobody || echo "")
    folder=$work/dev-of-$owner
    mkdir -p "$folder" && chmod 1777 "$folder" && chown $owner: "$folder"
    ln -sfn /proc/self/fd/1 "$folder/stdout"
    for name in stdout new.txt; do
      run "$who" --no-audio --record "$folder/$name"
      [ $status = 2 ] || fail "a folder of $owner's, $name${who:+ as $who}: status $status"
      grep -qF "cannot write the recording $folder/$name: its folder $folder is not the player's own" "$work/err.txt" ||
        fail "a folder of $owner's, $name: $(cat "$work/err.txt")"
    done
    [ -L "$folder/stdout" ] || fail "the link stdout in a folder of $owner's was replaced"
    [ "$(ls -A "$folder")" = stdout ] || fail "a folder of $owner's holds: $(ls -A "$folder")"
  done
fi

finish host_outputs
