#!/usr/bin/env bash
# The libraries the page compiles that are not in the tree: Nuked's OPL3
# core (AdPlug's source), libsoxr, libpng, zlib, inih and xxHash, as Debian's
# source packages of the archive this machine installs from. A private source
# list of its own: nothing of the system's lists changes.
# Usage: web/fetch-sources.sh DIR   (DIR/<package>-<version>/ afterwards)
set -euo pipefail
dir=${1:?source directory}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
packages=(adplug libsoxr libpng1.6 zlib libinih xxhash)

have_all=1
for p in "${packages[@]}"; do
  compgen -G "$dir/$p-[0-9]*/" >/dev/null || compgen -G "$dir/${p%1.6}-[0-9]*/" >/dev/null || have_all=0
done
((have_all)) && exit 0

if ! command -v dpkg-source >/dev/null 2>&1; then
  echo "web/fetch-sources.sh: dpkg-source is missing (Debian's dpkg-dev)" >&2
  exit 1
fi
apt_dir=$dir/.apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/parts.d"
# The system's own archives, as deb-src.
: >"$apt_dir/sources.list"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$f" >>"$apt_dir/sources.list"
done
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && sed 's/^Types: deb$/Types: deb-src/' "$f" >"$apt_dir/parts.d/${f##*/}"
done
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts.d"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache::archives=$apt_dir/archives"
             -o "APT::Sandbox::User=root")
mkdir -p "$apt_dir/archives/partial"
apt-get -q "${apt_options[@]}" update >"$apt_dir/update.log" 2>&1 || {
  cat "$apt_dir/update.log" >&2
  echo "web/fetch-sources.sh: cannot read the archive's source lists" >&2
  exit 1
}
(cd "$dir" && apt-get -q "${apt_options[@]}" source "${packages[@]}" >"$apt_dir/source.log" 2>&1) || {
  cat "$apt_dir/source.log" >&2
  echo "web/fetch-sources.sh: cannot fetch the sources of ${packages[*]}" >&2
  exit 1
}
