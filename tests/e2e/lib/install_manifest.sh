# Sourced by the tests that install from the build: the build's
# install_manifest.txt (which its uninstall target reads) is put back as it
# was when the test ends, and the scratch folder removed. Needs $build, $work.
manifest=$build/install_manifest.txt
[ -e "$manifest" ] && cp -p "$manifest" "$work/manifest.kept"
restore() {
  if [ -e "$work/manifest.kept" ]; then cp -p "$work/manifest.kept" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$work"
}
trap restore EXIT
