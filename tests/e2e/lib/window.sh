# Shared by the tests that drive a real window under Xvfb. Sourced.

# Skips the test (exit 0, with a message) when a tool is missing.
need_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed"
      exit 0
    fi
  done
}

# Waits up to 10 s for a visible window of process $1 and prints its id.
wait_for_window() {
  local win="" _
  for _ in $(seq 1 100); do
    win=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1)
    [ -n "$win" ] && break
    sleep 0.1
  done
  echo "$win"
}

# Waits for the window of process $1, sets win to it and gives it the focus;
# without a window, ends the process and the test (exit 1).
focus_window_of() {
  win=$(wait_for_window "$1")
  if [ -z "$win" ]; then
    echo "no window appeared"
    kill "$1" 2>/dev/null
    exit 1
  fi
  xdotool windowfocus "$win" 2>/dev/null
}

# The file a running PC writes for its output $1: the run writes beside the
# final name (NAME.~pcPID-N) and renames at its end.
being_written() {
  local f
  for f in "$1".~pc*; do
    [ -e "$f" ] && { echo "$f"; return; }
  done
  echo "$1"
}
