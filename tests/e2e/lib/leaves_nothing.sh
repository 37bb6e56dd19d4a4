#!/usr/bin/env bash
# Runs an end-to-end script with a temporary directory of its own, then
# fails it when that directory is not empty afterwards: a run leaves nothing
# behind in the user's temporary directory.
# Usage: leaves_nothing.sh SCRIPT ARGS...
set -uo pipefail
script=${1:?script}
shift
tmp=$(mktemp -d)
chmod 1777 "$tmp"  # as /tmp is: scripts run programs as another user too
TMPDIR=$tmp bash "$script" "$@"
status=$?
left=$(cd "$tmp" && find . -mindepth 1 -maxdepth 2 | sort | head -n 10)
rm -rf "$tmp"
if [ -n "$left" ]; then
  echo "FAIL: $(basename "$script") left behind in the temporary directory:" $left
  [ $status = 0 ] && status=1
fi
exit $status
