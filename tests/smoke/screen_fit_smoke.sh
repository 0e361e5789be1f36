#!/usr/bin/env bash
# The window on an 800x600 screen, under Xvfb on a fresh data folder: its
# smallest size, and the size it opens at (the first start's and one saved
# on a larger screen), fit the screen with the frame a desktop draws
# around it. The frame is the window manager's _NET_FRAME_EXTENTS when one
# runs; without one, GNOME's (a 37 px title bar, no borders).
# usage: screen_fit_smoke.sh CORVANTA_BINARY
set -euo pipefail
if [ -z "${SCREEN_FIT_SMOKE_INNER:-}" ]; then
  export SCREEN_FIT_SMOKE_INNER=1
  exec timeout 300 xvfb-run -a -s "-screen 0 800x600x24" "$0" "$@"
fi
bin="$1"
# shellcheck source=tests/smoke/window_common.sh
source "$(dirname "$0")/window_common.sh"
state_dir="$(dirname "$state")"

# check WHAT WIDTH HEIGHT: that size with the frame fits the screen.
check() {
  local w=$(($2 + left + right)) h=$(($3 + top + bottom))
  if [ "$w" -gt 800 ] || [ "$h" -gt 600 ]; then
    fail "$1 is $2x$3, with its frame ${w}x$h: past an 800x600 screen"
  fi
}

for saved in none 1280x800; do
  rm -rf "$state_dir"
  if [ "$saved" != none ]; then
    mkdir -p "$state_dir"
    echo "{\"main\":{\"width\":${saved%x*},\"height\":${saved#*x}}}" >"$state_dir/.window-state.json"
  fi
  display_ready
  "$bin" >"$work/out" 2>"$work/err" &
  pid=$!
  id="$(window_id 'Dashboard - Corvanta')"
  extents="$(xprop -id "$id" _NET_FRAME_EXTENTS)"
  if [[ "$extents" == *=* ]]; then
    read -r left right top bottom <<<"$(echo "${extents#*=}" | tr -d ',')"
  else
    left=0 right=0 top=37 bottom=0
  fi
  hints="$(xprop -id "$id" WM_NORMAL_HINTS)"
  min="$(echo "$hints" | sed -n 's/.*program specified minimum size: \([0-9]*\) by \([0-9]*\).*/\1 \2/p')"
  [ -n "$min" ] || fail "the window states no minimum size: $hints"
  read -r min_w min_h <<<"$min"
  check "the smallest window" "$min_w" "$min_h"
  # The page is drawn by now; GTK has given the window its size.
  size="$(xwininfo -id "$id" | awk '/^ +Width:/ {w=$2} /^ +Height:/ {h=$2} END {print w, h}')"
  read -r width height <<<"$size"
  check "the window opened with a saved size of $saved" "$width" "$height"
  kill -TERM "$pid"
  wait "$pid" || fail "ended by SIGTERM with status $?"
  pid=""
done
echo "screen fit smoke passed: the smallest window and the opened one fit 800x600 with a frame of $left $right $top $bottom"
