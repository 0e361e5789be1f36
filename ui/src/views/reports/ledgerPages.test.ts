import { describe, expect, it } from 'vitest'
import type { GeneralLedgerAccount, GeneralLedgerReport } from '@/generated/records'
import { appendPage, shownLines } from './ledgerPages'

const line = (n: number) => ({
  entry_date: '2025-01-0' + n,
  entry_number: 'JE-' + n,
  description: null,
  debit: n,
  credit: 0,
  running_balance: n,
})
const account = (number: string, lines: number[]): GeneralLedgerAccount => ({
  account_number: number,
  account_name: 'A ' + number,
  opening_balance: 0,
  entries: lines.map(line),
  closing_balance: 9,
})
const report = (accounts: GeneralLedgerAccount[]): GeneralLedgerReport => ({
  start_date: '2025-01-01',
  end_date: '2025-01-31',
  accounts,
  total_lines: 5,
})

describe('general ledger pages', () => {
  it('continue an account split over two pages in one block', () => {
    const first = report([account('1000', [1]), account('1010', [2, 3])])
    const joined = appendPage(first, report([account('1010', [4]), account('4000', [5])]))
    expect(joined.accounts.map((a) => a.account_number)).toEqual(['1000', '1010', '4000'])
    expect(joined.accounts[1].entries.map((e) => e.entry_number)).toEqual(['JE-2', 'JE-3', 'JE-4'])
    expect(shownLines(joined)).toBe(5)
    // The page shown before is left as it was.
    expect(first.accounts[1].entries).toHaveLength(2)
  })
})
