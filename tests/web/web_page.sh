#!/usr/bin/env bash
# The page (web/) built and played in the system's Chromium against this
# build's game: web/tests/page_test.js. Skipped (status 77) with the reason
# when emscripten, Chromium or npm is missing (scripts/setup test installs them).
# Usage: web_page.sh GAME_DIR BUILD_DIR
set -uo pipefail
game=$(cd "${1:?game directory}" && pwd)
build=$(cd "${2:?build directory}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
for tool in emcc npm node; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: no $tool (Debian's emscripten, npm)"; exit 77; }
done
if ! command -v chromium >/dev/null 2>&1 && ! command -v chromium-browser >/dev/null 2>&1; then
  echo "SKIP: no chromium on PATH"
  exit 77
fi
work=$build/web
mkdir -p "$work"
(cd "$source_dir" && WEB_WORK="$work" WEB_GAME_DIR="$game" web/build.sh "$work/site") >"$work/build.log" 2>&1 || {
  tail -30 "$work/build.log"
  echo "FAIL: the page did not build"
  exit 1
}
rm -rf "$work/run"
node "$source_dir/web/tests/page_test.js" "$work/site" "$game" "$work/run"
