# Sourced first by every end-to-end script: strict mode, a failure count and a
# scratch folder `work` that is removed at exit (kept with KEEP=1, for a
# look). Scripts make their folders inside it and never assign `work`; a
# script that sets its own EXIT trap removes it there.
set -uo pipefail
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
# Ends the script: "NAME: ok" and status 0 when nothing failed, else status 1.
finish() {
  [ "$failures" = 0 ] && echo "$1: ok"
  exit $((failures > 0))
}
# Moves the scratch folder into the build tree BUILD: the build's programs
# load the video module of the build's lib folder only when they run from
# inside it, so a copy of the game directory that makes videos goes there.
work_in_build() {
  rm -rf "$work"
  work=$(mktemp -d "$1/e2e-scratch.XXXXXX")
}
