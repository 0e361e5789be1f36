import { describe, expect, it } from 'vitest'
import { useTimeZone } from '@/test/timeZone'
import {
  accountRecord,
  accountTypeLabel,
  emptyAccountForm,
  isBankFileName,
  journalEntryQuery,
  matchScore,
  pickedRows,
  stampDate,
  statusTone,
  transactionFilter,
} from './banking'

describe('bank account form', () => {
  it('sends empty institution and last-four fields as none', () => {
    const r = accountRecord({ ...emptyAccountForm(), name: 'Operating', ledger_account_id: 3 })
    expect(r.institution_name).toBeNull()
    expect(r.account_number_last4).toBeNull()
    expect(accountRecord({ ...emptyAccountForm(), institution_name: '  ', account_number_last4: '42' })).toMatchObject({
      institution_name: null,
      account_number_last4: '42',
    })
    // What the user typed is kept as typed.
    expect(accountRecord({ ...emptyAccountForm(), institution_name: ' First Harbor ' }).institution_name).toBe(' First Harbor ')
  })

  it('labels types and leaves unknown ones as stored', () => {
    expect(accountTypeLabel('credit_card')).toBe('Credit Card')
    expect(accountTypeLabel('brokerage')).toBe('brokerage')
  })
})

describe('transaction lists', () => {
  const setTimeZone = useTimeZone()

  it('filters only by the fields filled in', () => {
    expect(transactionFilter(4, { dateFrom: '', dateTo: '', status: '', search: '' })).toEqual({ bank_account_id: 4 })
    expect(transactionFilter(4, { dateFrom: '2024-01-01', status: 'matched', search: 'coffee' })).toEqual({
      bank_account_id: 4,
      date_from: '2024-01-01',
      reconciliation_status: 'matched',
      search: 'coffee',
    })
  })

  it('colours states and scores', () => {
    expect(['unreconciled', 'matched', 'reconciled', 'excluded', 'pending'].map(statusTone)).toEqual([
      'yellow',
      'blue',
      'green',
      'grey',
      'grey',
    ])
    expect(matchScore(0.30000000000000004)).toEqual({ text: '30% match', tone: 'red' })
    expect(matchScore(0.5)).toEqual({ text: '50% match', tone: 'yellow' })
    expect(matchScore(0.8)).toEqual({ text: '80% match', tone: 'green' })
    expect(matchScore(1)).toEqual({ text: '100% match', tone: 'green' })
  })

  it('shows the last sync on the user’s own calendar', () => {
    expect(stampDate(null)).toBe('Never')
    setTimeZone('America/Los_Angeles')
    expect(stampDate('2024-03-06 03:00:00')).toBe('Mar 5, 2024')
    setTimeZone('UTC')
    expect(stampDate('2024-03-06 03:00:00')).toBe('Mar 6, 2024')
  })
})

describe('import', () => {
  it('takes OFX, QFX and CSV files by their last extension', () => {
    const cases: [string, boolean][] = [
      ['march.ofx', true],
      ['MARCH.QFX', true],
      ['export.csv', true],
      ['export.csv.txt', false],
      ['statement', false],
      ['notes.txt', false],
      ['archive.ofx.zip', false],
    ]
    for (const [name, ok] of cases) expect(isBankFileName(name), name).toBe(ok)
  })

  it('sends the picked rows in file order', () => {
    const row = (description: string) => ({
      transaction_id: null,
      date: '2024-01-01',
      description,
      amount: 1,
      transaction_type: null,
      check_number: null,
      memo: null,
    })
    const rows = [row('a'), row('b'), row('c')]
    expect(pickedRows(rows, new Set([2, 0])).map((r) => r.description)).toEqual(['a', 'c'])
  })
})

describe('journal entry for a bank line', () => {
  it('debits the ledger account for money in and credits it for money out', () => {
    expect(journalEntryQuery({ id: 7, transaction_date: '2024-03-10', description: 'Deposit', amount: 100 }, 3)).toEqual({
      bank_transaction_id: '7',
      date: '2024-03-10',
      description: 'Deposit',
      amount: '100',
      account_id: '3',
      is_debit: 'true',
    })
    expect(journalEntryQuery({ id: 8, transaction_date: '2024-03-11', description: 'Rent', amount: -1200.5 }, 3)).toMatchObject({
      amount: '1200.5',
      is_debit: 'false',
    })
    expect(journalEntryQuery({ id: 9, transaction_date: '2024-03-11', description: 'Zero', amount: 0 }, 3).is_debit).toBe('false')
  })
})
