#!/usr/bin/env bash
# The desktop program under Xvfb, started where it cannot run and on a
# read-only company file: each time it shows its message in a window of its
# own (written as a PNG by the smoke hook), and it ends or goes on as it says.
# usage: startup_messages_smoke.sh CORVANTA_BINARY
set -euo pipefail
bin="$1"
work="$(mktemp -d)"
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" HOME="$work/home"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 LIBGL_ALWAYS_SOFTWARE=1
export CORVANTA_SMOKE_SCREENSHOT="$work/page.png"
export CORVANTA_SMOKE_UNTIL="document.querySelector('#app') && document.querySelector('#app').children.length > 0"
mkdir -p "$HOME"

# run NAME EXPECTED_EXIT EXPECTED_STDERR_START
run() {
  local name="$1" want_exit="$2" want_text="$3" code=0
  export APPDATA="$work/$name" CORVANTA_SMOKE_MESSAGE_SCREENSHOT="$work/$name.png"
  timeout 120 xvfb-run -a -s "-screen 0 1400x900x24" "$bin" 2>"$work/$name.err" || code=$?
  if [ "$code" != "$want_exit" ]; then echo "$name: exit $code, wanted $want_exit"; cat "$work/$name.err"; exit 1; fi
  if ! grep -qF "$want_text" "$work/$name.err" 2>/dev/null && [ -n "$want_text" ]; then
    echo "$name: standard error lacks: $want_text"; cat "$work/$name.err"; exit 1
  fi
  if [ ! -s "$work/$name.png" ]; then echo "$name: no message window was shown"; exit 1; fi
}

# A file where the data folder should be.
mkdir -p "$work/blocked" && echo x > "$work/blocked/Corvanta"
run blocked 1 "Failed to create app data dir $work/blocked/Corvanta: "

# A text file where the company file should be.
mkdir -p "$work/notbooks/Corvanta" && printf 'Name,Email\nACME,a@example.com\n' > "$work/notbooks/Corvanta/accounting.db"
run notbooks 1 "Failed to initialize database: $work/notbooks/Corvanta/accounting.db is not a company file"

# A company file from a newer program.
mkdir -p "$work/newer/Corvanta"
sqlite3 "$work/newer/Corvanta/accounting.db" "CREATE TABLE keep(x); PRAGMA user_version = 9999;"
run newer 1 "Failed to initialize database: migration failed: "

# A read-only company file: a notice, then the window serves the page.
mkdir -p "$work/readonly"
APPDATA="$work/readonly" timeout 120 xvfb-run -a -s "-screen 0 1400x900x24" "$bin" 2>/dev/null
rm -f "$work/readonly.png" "$work/page.png"
chmod 0444 "$work/readonly/Corvanta/accounting.db"
run readonly 0 ""
test -s "$work/page.png"
test "$(stat -c %a "$work/readonly/Corvanta/accounting.db")" = 444
