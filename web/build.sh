#!/usr/bin/env bash
# Builds the page into OUT (build-web/site by default): static files only,
# for any static host. Needs Debian's emscripten and dpkg-dev (the sources
# of the chip, the resampler, libpng, zlib, inih and xxHash come from the
# archive's source packages), npm (the General MIDI synthesizer), and the
# desktop build's data tools for the game directory's files.
# Usage: web/build.sh [OUT]
#   WEB_WORK=DIR       where the sources and builds go (build-web)
#   WEB_GAME_DIR=DIR   the data files from this laid-out game directory (a
#                      desktop build's build/game) instead of a build of the tools
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
out=${1:-build-web/site}
work=${WEB_WORK:-build-web}
mkdir -p "$work"
work=$(cd "$work" && pwd)
jobs=$(nproc)

for tool in emcc emcmake npm; do
  command -v "$tool" >/dev/null 2>&1 || { echo "web/build.sh: $tool is missing (Debian's emscripten, npm)" >&2; exit 1; }
done
# Debian's emscripten runs its JS optimizer with node; a node that is not
# Debian's own finds Debian's acorn only here.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

web/fetch-sources.sh "$work/src"
(cd web && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)

# The game directory's data files, made by the desktop build's tools.
game=${WEB_GAME_DIR:-}
if [ -z "$game" ]; then
  cmake -S . -B "$work/native" -DPC_TESTS=OFF -DPC_BENCH=OFF >/dev/null
  cmake --build "$work/native" -j "$jobs" --target nebula_assets drivers_dat >/dev/null
  game=$work/native/game
fi

version=$(sed -n 's/^project([^ ]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
emcmake cmake -S web -B "$work/wasm" -DWEB_SOURCES="$work/src" -DWEB_VERSION="$version" >/dev/null
cmake --build "$work/wasm" -j "$jobs" >"$work/wasm-build.log" || { cat "$work/wasm-build.log" >&2; exit 1; }

rm -rf "$out.new"
mkdir -p "$out.new/game"
cp web/page/index.html web/page/nebula.css web/page/nebula.js web/page/setup-panel.js web/page/audio-worklet.js "$out.new"/
cp "$work/wasm/nebula.js" "$out.new/nebula-pc.js"
cp "$work/wasm/nebula.wasm" "$out.new/nebula.wasm"
# Every data file of the game directory; the program files are the page's
# own (web/host/web_main.cpp lays them out), options.dat the shipped one.
names=()
for f in "$game"/*; do
  name=${f##*/}
  case "$name" in
    options.dat) continue ;;
    *.dat | *.DAT | *.joo | *.MID) ;;
    *) continue ;;
  esac
  [ -f "$f" ] || continue
  cp "$f" "$out.new/game/$name"
  names+=("\"$name\"")
done
# The shipped options, as the desktop's layout puts them in place.
cp assets/options.dat "$out.new/game/options.dat"
names+=('"options.dat"')
printf '[%s]\n' "$(IFS=,; echo "${names[*]}")" >"$out.new/game/files.json"
# The General MIDI synthesizer: FluidSynth in wasm (js-synthesizer's
# externals), and Debian's TimGM6mb.
cp web/node_modules/js-synthesizer/externals/libfluidsynth-2.3.0.js "$out.new/libfluidsynth.js"
cp web/node_modules/js-synthesizer/externals/LICENSE.fluidsynth.txt "$out.new/LICENSE.fluidsynth.txt"
if [ -f /usr/share/sounds/sf2/TimGM6mb.sf2 ]; then
  cp /usr/share/sounds/sf2/TimGM6mb.sf2 "$out.new/TimGM6mb.sf2"
fi
rm -rf "$out"
mv "$out.new" "$out"
echo "web/build.sh: the page is in $out"
