#!/usr/bin/env bash
# The host's edges: what it reads from the player's folders is bounded and
# never waited on (user-dirs.dirs a FIFO or a link to a device), what it
# shows of a name or a text from a file or an argument has its control
# characters escaped (\x1b), relative XDG folders are ignored with a note,
# the game directory is known whatever the case of its files' names, and a
# settings-file line that would make the run refuse to start is dropped with
# a note instead. Each row runs in a fresh copy of the game directory; as
# root the rows that read the player's folders run as nobody too.
# Usage: host_edges.sh GAME_DIR BUILD_DIR
source "$(dirname "$0")/lib/prologue.sh"
game=$(cd "${1:?game directory}" && pwd)
chmod 755 "$work"
esc=$'\x1b'
printf '0 press Esc\n1 release Esc\n3 end\n' >"$work/play.txt"
as_nobody=()
[ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)

# row NAME STATUS SETUP COMMAND... -- TEXTS...: COMMAND runs (in at most 30 s)
# in a fresh copy after SETUP, with HOME and XDG_CONFIG_HOME of its own;
# its status must be STATUS, each TEXT (a fixed string) in its stderr, and
# no escape character there. who= runs it as nobody.
row() {
  local name=$1 expected=$2 setup=$3 command=() texts=()
  shift 3
  while [ $# -gt 0 ] && [ "$1" != -- ]; do command+=("$1"); shift; done
  shift
  texts=("$@")
  rm -rf "$work/game" "$work/home"
  cp -a "$game"/. "$work/game"/
  mkdir -p "$work/home/config"
  (cd "$work/game" && eval "$setup")
  local runner=()
  if [ "${who:-}" = nobody ]; then
    chown -R nobody: "$work/game" "$work/home"
    runner=("${as_nobody[@]}")
  fi
  (cd "$work/game" && HOME="$work/home" XDG_CONFIG_HOME="${config:-$work/home/config}" \
     timeout 30 "${runner[@]}" "${command[@]}" >"$work/stdout.txt" 2>"$work/stderr.txt")
  local status=$?
  echo "--- $name${who:+ (as $who)}: status $status"
  sed 's/^/    /' "$work/stderr.txt"
  [ $status = 124 ] && fail "$name: still running after 30 s"
  [ $status = "$expected" ] || fail "$name: status $status, not $expected"
  for text in "${texts[@]}"; do
    grep -qF -- "$text" "$work/stderr.txt" "$work/stdout.txt" || fail "$name: no \"$text\""
  done
  grep -q "$esc" "$work/stderr.txt" "$work/stdout.txt" && fail "$name: an escape character reached the terminal"
}
# The installed game's program file: known by its name, it reads user-dirs.dirs.
installed="rm starter && '$game/starter' --stamp-program by-name starter && chmod 755 starter"
headless=(--headless --turbo --no-audio --start-time 12:00 --script "$work/play.txt")

# user-dirs.dirs that is no regular file: the game starts at once, and says so.
for who in "" ${as_nobody:+nobody}; do
  row "user-dirs.dirs a FIFO" 0 "$installed && mkfifo '$work/home/config/user-dirs.dirs'" ./starter "${headless[@]}" -- \
    "starter: $work/home/config/user-dirs.dirs is not a regular file; it is not used"
  row "user-dirs.dirs a link to /dev/zero" 0 "$installed && ln -s /dev/zero '$work/home/config/user-dirs.dirs'" \
    ./starter "${headless[@]}" -- \
    "starter: $work/home/config/user-dirs.dirs is not a regular file; it is not used"
done
who=

# Escapes in what files and arguments say.
row "an escape in a settings-file line" 0 \
  "mkdir -p '$work/home/config/nebula-run' && printf '\\033[2Jcolour = 1\\n' >'$work/home/config/nebula-run/settings.conf'" \
  ./starter "${headless[@]}" -- '"\x1b[2Jcolour" is not a setting'
row "an escape in an argument" 2 "" ./starter --headless --replay "$work/x${esc}]0;owned${esc}\\" -- \
  "starter: --replay: cannot read $work/x\\x1b]0;owned\\x1b\\: No such file or directory"
row "an escape in setup's argument" 2 "" ./setup "ship${esc}[31m" 5 -- '"ship\x1b[31m" is none of'
row "an escape in setup's value" 2 "" ./setup ship "5${esc}[31m" -- '"5\x1b[31m" is not a ship'
# A recording's fingerprint lines: a name and the version line.
cp -a "$game" "$work/recorded"
(cd "$work/recorded" && timeout 60 ./starter "${headless[@]}" --record "$work/rec.txt" >/dev/null 2>&1)
sed "s|^#% version .*|#% version 0${esc}[2J|; 0,/^#% file /s|^#% file |#% file ${esc}[31mred.dat 0123456789abcdef\\n&|" \
  "$work/rec.txt" >"$work/escaped.txt"
row "escapes in a recording's fingerprint" 0 "" ./starter --headless --turbo --no-audio --replay "$work/escaped.txt" -- \
  "starter: replay: the recording is of version 0\\x1b[2J" "starter: replay: \\x1b[31mred.dat is missing here"

# Relative XDG folders are ignored, as the XDG rules say.
config=relative row "a relative XDG_CONFIG_HOME" 0 "" ./starter "${headless[@]}" -- \
  "starter: XDG_CONFIG_HOME=relative is not an absolute path; it is ignored, as the XDG rules say"
row "a relative XDG_DATA_HOME" 0 "" env XDG_DATA_HOME=here ./starter "${headless[@]}" -- \
  "starter: XDG_DATA_HOME=here is not an absolute path; it is ignored, as the XDG rules say"

# DOS names are of any case: the game directory is known by OPTIONS.DAT and MENU.JOD.
row "upper-case OPTIONS.DAT and MENU.JOD" 0 "mv options.dat OPTIONS.DAT && mv menu.jod MENU.JOD" \
  ./starter "${headless[@]}" --
grep -q "not the game directory" "$work/stderr.txt" && fail "upper-case names: the hint says it is not the game directory"

# Settings-file lines the run would refuse: dropped with a note, and the game starts.
settings=$work/home/config/nebula-run/settings.conf
row "record naming the settings file" 0 "mkdir -p '${settings%/*}' && echo 'record = $settings' >'$settings'" \
  ./starter "${headless[@]}" -- \
  "starter: $settings, line 1: record: $settings is the settings file itself; the line is not used"
row "record and trace naming one file" 0 \
  "mkdir -p '${settings%/*}' && printf 'record = $work/one.txt\\ntrace = $work/one.txt\\n' >'$settings'" \
  ./starter "${headless[@]}" -- \
  "starter: $settings, line 2: trace: $work/one.txt is the same file as the record line's; the line is not used"
head -n 1 "$work/one.txt" | grep -q '^#' || fail "record and trace naming one file: no recording in $work/one.txt"

finish host_edges
