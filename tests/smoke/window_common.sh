# shellcheck shell=bash
# Sourced by the smoke tests that read the window's properties, once they
# run under Xvfb: a fresh data folder, the started program (its id in
# `pid`) killed if the test ends early, `fail`, and `window_id`.
work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export APPDATA="$work/appdata" XDG_CONFIG_HOME="$work/config" HOME="$work/home"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 LIBGL_ALWAYS_SOFTWARE=1
unset CORVANTA_SMOKE_UNTIL CORVANTA_SMOKE_SCREENSHOT
mkdir -p "$HOME"
# The window state file, for the scripts that source this one.
# shellcheck disable=SC2034
state="$XDG_CONFIG_HOME/com.velmoragroup.corvanta/.window-state.json"

fail() {
  echo "$(basename "$0" .sh | tr _ ' '): $*" >&2
  [ -f "$work/err" ] && sed 's/^/  stderr: /' "$work/err" >&2
  exit 1
}

# display_ready: waits (up to 20 s) until the display server answers, before
# a start of the program: on a loaded machine a start has found the
# server not answering yet ("the display cannot be opened").
display_ready() {
  local i
  for ((i = 0; i < 200; i++)); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  fail "the display server $DISPLAY did not answer within 20 s"
}

# window_id TITLE_PATTERN: the top-level window whose title matches, once
# the page has given it one (within 60 s).
window_id() {
  local i id
  for ((i = 0; i < 600; i++)); do
    id="$(xwininfo -root -tree 2>/dev/null | grep -E "^ +0x[0-9a-f]+ \"$1\"" | awk '{print $1}' | head -n1)" || true
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its window showed"
    sleep 0.1
  done
  fail "no window titled like \"$1\" within 60 s"
}
