#!/usr/bin/env bash
# The desktop window closed while long work runs, under Xvfb: it asks first
# (the question answers itself through the smoke hook, its text on standard
# output), an import told to stop ends after the part being written, an
# export or a backup runs to its end with the window kept, and the program
# then ends on its own. A second SIGTERM ends it at once. A file that must be
# brought up to date shows its window, with the step, before the books open.
# usage: long_work_smoke.sh CORVANTA_BINARY
set -euo pipefail
if [ -z "${WINDOW_SMOKE_INNER:-}" ]; then
  export WINDOW_SMOKE_INNER=1
  exec timeout 900 xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
bin="$1"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/smoke/window_common.sh
source "$here/window_common.sh"
db="$APPDATA/Corvanta/accounting.db"

# start ANSWER SCRIPT: the program, its close question answered ANSWER, the
# page driven by SCRIPT once it has called the back end.
start() {
  display_ready
  CORVANTA_SMOKE_CLOSE_ANSWER="$1" CORVANTA_SMOKE_RUN="$2" "$bin" >"$work/out" 2>"$work/err" &
  pid=$!
}

# ends_by_itself: the program ends within 120 s with status 0.
ends_by_itself() {
  local i status=0
  for ((i = 0; i < 1200; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end once its work was done"
  wait "$pid" || status=$?
  pid=""
  [ "$status" -eq 0 ] || fail "it ended with status $status"
}

asked() {
  grep -qxF "asked: $1" "$work/out" || fail "the close asked: $(grep '^asked' "$work/out" || echo nothing)"
}

# The page's own screens: the import of 20,000 customers, its file dropped
# on the import screen; the title tells the test once rows go in.
import_js="(async () => {
  const wait = async (f) => { for (let i = 0; i < 600; i++) { const v = f(); if (v) return v; await new Promise((r) => setTimeout(r, 100)) } throw new Error('timed out') }
  const button = (text) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text && !b.disabled)
  // Asked again until the router has moved: it may not hear the first ask.
  const input = await wait(() => {
    const input = document.querySelector('[data-testid=file-input]')
    if (!input) { history.pushState({}, '', '/settings/import'); dispatchEvent(new PopStateEvent('popstate')) }
    return input
  })
  const names = Array.from({ length: 20000 }, (_, i) => 'Closing Co ' + (i + 1))
  const dt = new DataTransfer(); dt.items.add(new File(['Company Name\n' + names.join('\n') + '\n'], 'closing.csv', { type: 'text/csv' }))
  input.files = dt.files; input.dispatchEvent(new Event('change'))
  ;(await wait(() => button('Next: Map Columns'))).click()
  ;(await wait(() => button('Next: Preview'))).click()
  ;(await wait(() => button('Import 20000 Rows'))).click()
  await wait(() => /Importing… [1-9]/.test(document.querySelector('[data-testid=import-progress]')?.textContent ?? ''))
  document.title = 'Working - Corvanta'
})()"

# 1. An import, stopped: it ends after its part, every row of the parts
#    sent is in (a first part of 200, then parts of 1,000), none after.
start close "$import_js"
id="$(window_id 'Working - Corvanta')"
python3 "$here/x_input.py" close "$id"
ends_by_itself
asked "An import is running: stop it and close? [Keep Importing | Stop and Close]"
rows="$(sqlite3 "$db" "SELECT count(*) FROM customers WHERE company_name LIKE 'Closing Co %'")"
{ [ "$rows" -gt 0 ] && [ "$rows" -lt 20000 ] && [ $(((rows - 200) % 1000)) -eq 0 ]; } ||
  fail "the stopped import left $rows rows, not whole parts"

# A book large enough that its export and its backup take a while.
sqlite3 "$db" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400000)
  INSERT INTO customers (company_name, notes) SELECT 'Big Book Co ' || i, printf('%.400c', 'x') FROM n"

# call_js COMMAND ARGS: the page calls the command itself, as its screen
# does once the save dialog has answered.
# The title tells the test when the call is sent and when it is answered,
# once the start page has given its own.
call_js() {
  echo "(async () => {
    while (!document.title.startsWith('Dashboard')) await new Promise((r) => setTimeout(r, 50))
    const answered = window.webkit.messageHandlers.corvanta.postMessage({ cmd: '$1', args: $2 })
    document.title = 'Working - Corvanta'
    await answered
    document.title = 'Done - Corvanta'
  })()"
}

# 2. An export, closed when done: the window stays until the file is whole.
start close "$(call_js save_json_export "{ filePath: '$work/export.json' }")"
id="$(window_id 'Working - Corvanta')"
python3 "$here/x_input.py" close "$id"
ends_by_itself
asked "An export is running: close Corvanta when it is done? [Keep Open | Close When Done]"
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert len(d["customers"]) == 400000 + int(sys.argv[2])' \
  "$work/export.json" "$rows" || fail "the export is not whole"
rm -f "$work/export.json"

# 3. A backup, kept open: the question is answered "Keep Open", the backup
#    ends, and the window is still there until it is closed again.
start keep "$(call_js create_database_backup "{ backupPath: '$work/backup.db' }")"
id="$(window_id 'Working - Corvanta')"
python3 "$here/x_input.py" close "$id"
window_id 'Done - Corvanta' >/dev/null
asked "A backup is running: close Corvanta when it is done? [Keep Open | Close When Done]"
[ "$(sqlite3 "$work/backup.db" "SELECT count(*) FROM customers")" -eq "$((400000 + rows))" ] || fail "the backup is not whole"
python3 "$here/x_input.py" close "$id"
ends_by_itself
[ "$(grep -c '^asked' "$work/out")" -eq 1 ] || fail "the close after the backup asked again"
rm -f "$work/backup.db"

# 4. Told twice to end during a backup: the first SIGTERM waits for it, the
#    second ends the program at once and says so.
start keep "$(call_js create_database_backup "{ backupPath: '$work/backup.db' }")"
window_id 'Working - Corvanta' >/dev/null
kill -TERM "$pid"
sleep 0.2
kill -0 "$pid" 2>/dev/null || fail "the first SIGTERM did not wait for the backup"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 1 ] || fail "the second SIGTERM ended it with status $status"
grep -qxF "Corvanta was ended before the backup was done" "$work/err" || fail "the second SIGTERM said nothing"

# 5. A file whose ledger's derived tables must be made again (a release
#    before them): the window shows at once, titled with the step it is on,
#    and a second start raises it; then the books open.
drops="$(sqlite3 "$db" "SELECT 'DROP TRIGGER \"' || name || '\";' FROM sqlite_master WHERE type = 'trigger'")"
sqlite3 "$db" "$drops"
sqlite3 "$db" "DROP TABLE ledger_day_totals; DROP TABLE ledger_account_lines; DROP TABLE ledger_posted_day_totals;
  DROP TABLE journal_day_counts;
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000)
  INSERT INTO journal_entries (entry_number, entry_date, is_posted)
  SELECT 'OLD-' || i, date('2020-01-01', '+' || (i % 1500) || ' days'), 1 FROM n;
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200000)
  INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount)
  SELECT (i + 3) / 4, 1 + i % 3, 10 * (i % 2), 10 * (1 - i % 2) FROM n"
start keep ""
id="$(window_id 'Updating the company file: [0-9]+ of [0-9]+ - Corvanta')"
second="$(timeout 30 "$bin" 2>&1)" || fail "the second start during the update failed: $second"
[ "$second" = "Corvanta is already running on this company file: its window is brought to the front" ] ||
  fail "the second start during the update said: $second"
window_id 'Dashboard - Corvanta' >/dev/null
[ "$(sqlite3 "$db" "SELECT sum(line_count) FROM ledger_day_totals")" -eq 1200000 ] || fail "the ledger's totals were not made again"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "ended by SIGTERM with status $status after the update"

echo "long work smoke passed: an import stopped after $rows rows, an export and a backup waited for, an update shown"
