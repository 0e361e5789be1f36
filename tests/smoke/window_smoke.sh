#!/usr/bin/env bash
# The desktop window as a desktop sees it, under Xvfb on a fresh data folder:
# its title follows the page, its class is its desktop entry's
# StartupWMClass, it carries the application's icon, its own menu offers
# only what a desktop program's would, a second
# start on the same company file raises it and ends, and each of SIGTERM
# and SIGINT ends it cleanly (exit status 0, nothing on standard error but
# what the display server's absence of a desktop explains, the window's
# size and place saved whole). Each signal is tried ROUNDS times.
# usage: window_smoke.sh CORVANTA_BINARY [ROUNDS]
set -euo pipefail
if [ -z "${WINDOW_SMOKE_INNER:-}" ]; then
  export WINDOW_SMOKE_INNER=1
  exec timeout 600 xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
bin="$1"
rounds="${2:-3}"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/smoke/window_common.sh
source "$(dirname "$0")/window_common.sh"

field_js="const f = document.createElement('input'); f.value = 'some text';
  f.style = 'position: fixed; left: 0; top: 0; width: 400px; height: 100px; z-index: 99999'; document.body.append(f)"
# windows: how many top-level windows the display has (a menu is one).
windows() { xwininfo -root -children | grep -cE '^ +0x'; }

for signal in TERM INT; do
  for ((round = 1; round <= rounds; round++)); do
    rm -f "$state"
    display_ready
    # The first round's page gets a text field, for the menu check.
    field=""
    [ "$round" -eq 1 ] && field="$field_js"
    CORVANTA_SMOKE_RUN="$field" "$bin" >"$work/out" 2>"$work/err" &
    pid=$!
    # The start page is the dashboard; its title is the route's, then the product's.
    id="$(window_id 'Dashboard - Corvanta')"
    name="$(xprop -id "$id" _NET_WM_NAME)"
    [[ "$name" == *'"Dashboard - Corvanta"'* ]] || fail "_NET_WM_NAME is $name"
    # The icon, one image a size, from the smallest a title bar draws to
    # the largest a task switcher does.
    # Docks match it to its desktop entry and icon by its class.
    wm_class="$(sed -n 's/^StartupWMClass=//p' "$here/../../data/com.velmoragroup.corvanta.desktop")"
    [ -n "$wm_class" ] || fail "the desktop entry names no StartupWMClass"
    [ "$(xprop -id "$id" WM_CLASS)" = "WM_CLASS(STRING) = \"$wm_class\", \"$wm_class\"" ] ||
      fail "the window's $(xprop -id "$id" WM_CLASS), its desktop entry's StartupWMClass $wm_class"
    icons="$(xprop -id "$id" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')" || true
    [[ "$icons" == "Icon (16 x 16) "*"Icon (128 x 128) "* ]] || fail "the window's icons are: ${icons:-none}"

    if [ "$round" -eq 1 ]; then
      # A second start on the same company file raises the first and ends.
      second="$(timeout 30 "$bin" 2>&1)" || fail "the second start failed: $second"
      [ "$second" = "Corvanta is already running on this company file: its window is brought to the front" ] ||
        fail "the second start said: $second"
      kill -0 "$pid" 2>/dev/null || fail "the first program ended when the second started"

      # The page's own menu is a desktop program's: cut, copy and paste in
      # a text field, no menu beside it (where a browser offers "Reload").
      before="$(windows)"
      python3 "$here/x_input.py" right-click 700 500
      sleep 1
      [ "$(windows)" -eq "$before" ] || fail "a right-click beside the text field opened a menu"
      python3 "$here/x_input.py" right-click 200 70
      for ((i = 0; i < 50; i++)); do
        [ "$(windows)" -gt "$before" ] && break
        sleep 0.1
      done
      [ "$(windows)" -gt "$before" ] || fail "a right-click in the text field opened no menu"
    fi

    kill -"$signal" "$pid"
    status=0
    wait "$pid" || status=$?
    pid=""
    [ "$status" -eq 0 ] || fail "ended by SIG$signal with status $status (round $round)"
    # Nothing but GLib's and WebKit's own chatter about the missing desktop.
    if grep -v -E '^$|dbus|Gtk-WARNING|libEGL|MESA|AT-SPI|at-spi|GLib-GIO-WARNING|cannot be opened' "$work/err" | grep -q .; then
      fail "ended by SIG$signal, it wrote to standard error (round $round)"
    fi
    [ -s "$state" ] || fail "ended by SIG$signal, it saved no window state"
    python3 -c 'import json,sys; m=json.load(open(sys.argv[1]))["main"]; assert m["width"] >= 800 and m["height"] >= 600' \
      "$state" || fail "the saved window state is not whole: $(cat "$state")"
    # Nothing half-written is left beside it.
    ! ls "$(dirname "$state")" | grep -v '^\.window-state\.json$' | grep -q . ||
      fail "files left beside the window state: $(ls -A "$(dirname "$state")")"
    [ ! -e "$APPDATA/Corvanta/.window.sock" ] || fail "the socket a second start asks on is left behind"
  done
done
echo "window smoke passed: title, icon, a second start, SIGTERM and SIGINT x $rounds"
