#!/usr/bin/env bash
# The calls where the user waits longest, on the 400 k and the 4 M book in one
# run on this machine, printed as a Markdown table.
#
#     bench/side-by-side.sh CACHE [--build DIR] [--core N] [--sizes "400000 4000000"]
#
# CACHE is the folder of the generated books (--ledger_cache of the
# benchmarks); a book that is not there complete is not made here, its
# column reads "no book". --build is the optimised build with the
# benchmarks (default build-rel beside this script's folder), --core the
# core every benchmark is pinned to (default 12), --sizes the books'
# entries (default both). Each row is the median of five repetitions of
# the existing benchmark (`--benchmark_filter`), one bench process a book at
# a time, so never two copies of the 4 M book at once. The table goes to
# standard output; each bench's own output is kept in a temporary folder,
# named at the end.
set -euo pipefail

usage() {
    sed -n '4,5p' "$0" | sed 's/^#     //' >&2
    exit 2
}

[[ $# -ge 1 ]] || usage
cache=$1
shift
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-rel
core=12
sizes="400000 4000000"
while [[ $# -gt 0 ]]; do
    case $1 in
        --build) build=$2; shift 2 ;;
        --core) core=$2; shift 2 ;;
        --sizes) sizes=$2; shift 2 ;;
        *) usage ;;
    esac
done
[[ -d $cache ]] || { echo "no folder $cache" >&2; exit 2; }
# The benches the rows read, run in this order.
benches=(report_bench purchases_bench sales_tax_bench ledger_bench invoice_bench serve_memory_bench export_memory_bench)
for b in "${benches[@]}"; do
    [[ -x $build/bench/$b ]] || { echo "no $build/bench/$b: build it first (bench/README.md)" >&2; exit 2; }
done
command -v python3 > /dev/null || { echo "python3 is needed to read the benchmarks' JSON" >&2; exit 2; }

out=$(mktemp -d "${TMPDIR:-/tmp}/corvanta-side-by-side-XXXXXX")
started=$(date -u '+%Y-%m-%d %H:%M UTC')
load_start=$(uptime | sed 's/.*load average: //')

# The rows: label, bench, benchmark name, what is read (real time, the
# process's CPU time, or a counter), unit, goal at 4 M.
rows=(
    "get_1099_report, last tax year|report_bench|BM_Report1099LastYear|real|ms|20 ms"
    "get_expense_by_vendor, a year|report_bench|BM_ExpenseByVendorYear|real|ms|20 ms"
    "get_notification_summary|purchases_bench|BM_NotificationSummary|real|ms|2 ms"
    "the first bell of a day, every invoice fallen due turned overdue|purchases_bench|BM_FirstBellOfDay|real|ms|500 ms"
    "the day's whole turn to overdue, in pieces after the bell|purchases_bench|BM_DayTurnInPieces|real|ms|"
    "get_sales_tax_report, a year|sales_tax_bench|BM_SalesTaxReportYear|real|ms|50 ms"
    "get_sales_tax_report, a month|sales_tax_bench|BM_SalesTaxReportMonth|real|ms|20 ms"
    "a quarter's draft filing|sales_tax_bench|BM_DraftFilingQuarter|real|ms|20 ms"
    "bills, unpaid, page 100|purchases_bench|BM_BillsUnpaidPage100|real|ms|5 ms"
    "get_bill_totals, unpaid|purchases_bench|BM_BillTotalsUnpaid|real|ms|5 ms"
    "journal, middle page|ledger_bench|BM_JournalListMiddlePage|real|ms|5 ms"
    "general ledger, a year of 1100 (first answer)|report_bench|BM_GeneralLedgerWholeYearOneAccount|real|ms|150 ms"
    "income by customer, a year|report_bench|BM_IncomeByCustomerYear|real|ms|50 ms"
    "margin report, a year|report_bench|BM_ProfitMarginYear|real|ms|50 ms"
    "posting a 10-line invoice (CPU)|invoice_bench|BM_CreateSentInvoice|cpu|ms|2 ms"
    "receivable aging a year back|report_bench|BM_ReceivableAgingYearBack|real|ms|50 ms"
    "payable aging a year back|report_bench|BM_PayableAgingYearBack|real|ms|50 ms"
    "corvanta-serve, peak over the session|serve_memory_bench|BM_ServeMemory|peak_mb|MB|200 MB"
    "corvanta-serve, settled|serve_memory_bench|BM_ServeMemory|steady_mb|MB|80 MB"
    "CSV of journal_entry_lines, peak|export_memory_bench|CsvExport/journal_entry_lines|peak_MiB|MiB|bounded"
    "sqlite3 -csv of journal_entry_lines, peak|export_memory_bench|Sqlite3Csv/journal_entry_lines|peak_MiB|MiB|"
    "save_json_export, peak|export_memory_bench|JsonExport|peak_MiB|MiB|bounded"
    "sqlite3 -json of journal_entry_lines, peak|export_memory_bench|Sqlite3Json/journal_entry_lines|peak_MiB|MiB|"
    "CSV of journal_entry_lines, wall|export_memory_bench|CsvExport/journal_entry_lines|real|s|within 2x of sqlite3"
    "sqlite3 -csv of journal_entry_lines, wall|export_memory_bench|Sqlite3Csv/journal_entry_lines|real|s|"
    "save_json_export, wall|export_memory_bench|JsonExport|real|s|within 2x of sqlite3"
    "sqlite3 -json of journal_entry_lines, wall|export_memory_bench|Sqlite3Json/journal_entry_lines|real|s|"
    "sqlite3 -json of the same eighteen tables, wall|export_memory_bench|Sqlite3Json/nineteen|real|s|"
    "create_database_backup, wall|export_memory_bench|Backup|real|s|within 2x of sqlite3"
    "sqlite3 .backup, wall|export_memory_bench|Sqlite3Backup|real|s|"
    "create_database_backup, peak|export_memory_bench|Backup|peak_MiB|MiB|"
    "sqlite3 .backup, peak|export_memory_bench|Sqlite3Backup|peak_MiB|MiB|"
    "restore_database_backup of a plain backup, wall (the core given)|export_memory_bench|Restore|real|s|within 2x of sqlite3"
    "sqlite3 .restore into a new file, wall|export_memory_bench|Sqlite3Restore|real|s|"
    "restore_database_backup, peak|export_memory_bench|Restore|peak_MiB|MiB|"
    "sqlite3 .restore, peak|export_memory_bench|Sqlite3Restore|peak_MiB|MiB|"
)

# Runs one bench on one book with the filter of its rows; its JSON in
# $out/BENCH-SIZE.json (absent when the book is missing or the run failed).
run_bench() {
    local bench=$1 size=$2 filter=$3
    local book=$cache/corvanta-book-v6-$size
    if [[ ! -e $book/complete ]]; then
        echo "$book is not there complete: $bench not run on it" >&2
        return 0
    fi
    echo "$(date -u +%H:%M:%S) $bench on $size (load $(uptime | sed 's/.*load average: //'))" >&2
    local reps=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
    TMPDIR=${TMPDIR:-/tmp} taskset -c "$core" "$build/bench/$bench" --ledger_cache="$cache" --ledger_entries="$size" \
        --benchmark_filter="$filter" "${reps[@]}" \
        --benchmark_out="$out/$bench-$size.json" --benchmark_out_format=json \
        > "$out/$bench-$size.txt" 2>&1 ||
        echo "$bench on $size failed: see $out/$bench-$size.txt" >&2
}

for size in $sizes; do
    for bench in "${benches[@]}"; do
        filter=$(printf '%s\n' "${rows[@]}" | awk -F'|' -v b="$bench" '$2 == b { print $3 }' | sort -u |
            sed 's/^/^/; s/$/(\/|$)/' | paste -sd'|')
        run_bench "$bench" "$size" "$filter"
    done
done

load_end=$(uptime | sed 's/.*load average: //')
python3 - "$out" "$sizes" "$started" "$load_start" "$load_end" "$(nproc)" "${rows[@]}" << 'EOF'
import json, os, re, sys

out, sizes, started, load_start, load_end, cores = sys.argv[1:7]
rows = [r.split('|') for r in sys.argv[7:]]
sizes = sizes.split()
to_unit = {'ns': 1e-6, 'us': 1e-3, 'ms': 1.0, 's': 1e3}


def median(bench, size, name, what, unit):
    path = os.path.join(out, f'{bench}-{size}.json')
    if not os.path.exists(path):
        return 'no book'
    with open(path) as f:
        runs = json.load(f)['benchmarks']
    # The median aggregate where the bench repeats, else the median of the runs.
    def family(run):
        return re.sub(r'/(repeats:\d+|iterations:\d+|real_time|manual_time|process_time)', '', run['run_name'])

    mine = [r for r in runs if family(r) == name]
    if not mine:
        return 'not run'
    if any(r.get('error_occurred') for r in mine):
        return 'failed'
    agg = [r for r in mine if r.get('aggregate_name') == 'median']
    if agg:
        r = agg[0]
    else:
        plain = sorted(mine, key=lambda r: r.get(what if what not in ('real', 'cpu') else 'real_time', 0))
        r = plain[len(plain) // 2]
    if what in ('real', 'cpu'):
        ms = r['real_time' if what == 'real' else 'cpu_time'] * to_unit[r['time_unit']]
        v = ms / 1e3 if unit == 's' else ms
    else:
        v = r.get(what)
        if v is None:
            return 'not run'
    return f'{v:.3g} {unit}' if v < 100 else f'{v:.0f} {unit}'


names = {'400000': '400 k', '4000000': '4 M'}
print(f'Run {started}, {cores} cores, load average {load_start} at the start, {load_end} at the end.')
print()
print('| call | ' + ' | '.join(names.get(s, s) for s in sizes) + ' | goal at 4 M |')
print('| --- | ' + ' | '.join('---' for _ in sizes) + ' | --- |')
for label, bench, name, what, unit, goal in rows:
    cells = [median(bench, s, name, what, unit) for s in sizes]
    print(f'| {label} | ' + ' | '.join(cells) + f' | {goal} |')
print()
print(f'Each bench\'s own output: {out}')
EOF
