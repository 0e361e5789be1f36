#!/usr/bin/env bash
# Starts the real desktop window under Xvfb on a fresh data folder, waits
# until the page has called the back end and shows what the check asks
# for, and writes a screenshot.
# usage: desktop_smoke.sh CORVANTA_BINARY SCREENSHOT.png [JS_CONDITION]
set -euo pipefail
bin="$1"
shot="$2"
until_js="${3:-document.querySelector('#app') && document.querySelector('#app').children.length > 0}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export APPDATA="$work/appdata" XDG_CONFIG_HOME="$work/config" HOME="$work/home"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 LIBGL_ALWAYS_SOFTWARE=1
export CORVANTA_SMOKE_UNTIL="$until_js" CORVANTA_SMOKE_SCREENSHOT="$shot"
mkdir -p "$HOME"
# The command line answers on standard output without a window or a data
# folder (no display is set here: a window would fail to open).
DISPLAY="" timeout 10 "$bin" --version | grep -qx 'corvanta (Corvanta) [0-9.]*'
DISPLAY="" timeout 10 "$bin" --help | grep -q '^usage: corvanta '
DISPLAY="" timeout 10 "$bin" --help | grep -qxF "Data folder: $APPDATA/Corvanta"
# An option it does not know (or any argument: it takes none) is named,
# with the usage, and nothing is opened.
code=0
DISPLAY="" timeout 10 "$bin" --bogus some-file.db 2>"$work/usage" || code=$?
test "$code" -eq 2
head -n1 "$work/usage" | grep -qxF 'corvanta: unknown option --bogus'
grep -q '^usage: corvanta ' "$work/usage"
code=0
DISPLAY="" timeout 10 "$bin" some-file.db 2>"$work/usage" || code=$?
test "$code" -eq 2
head -n1 "$work/usage" | grep -qxF 'corvanta: corvanta takes no file or other argument'
test ! -e "$APPDATA"
timeout 120 xvfb-run -a -s "-screen 0 1400x900x24" "$bin"
test -s "$shot"
test -s "$APPDATA/Corvanta/accounting.db"
