import type { GeneralLedgerReport } from '@/generated/records'

export const LEDGER_PAGE_SIZE = 500

/** Lines of the report already shown. */
export function shownLines(report: GeneralLedgerReport): number {
  return report.accounts.reduce((n, a) => n + a.entries.length, 0)
}

/**
 * The next page joined onto what is shown: an account split over two pages
 * continues its block (each page repeats the account's range opening and
 * closing balances, and carries whole-report running balances).
 */
export function appendPage(shown: GeneralLedgerReport, next: GeneralLedgerReport): GeneralLedgerReport {
  const accounts = shown.accounts.map((a) => ({ ...a, entries: [...a.entries] }))
  for (const account of next.accounts) {
    const last = accounts[accounts.length - 1]
    if (last && last.account_number === account.account_number) last.entries.push(...account.entries)
    else accounts.push({ ...account, entries: [...account.entries] })
  }
  return { ...shown, accounts, total_lines: next.total_lines }
}
