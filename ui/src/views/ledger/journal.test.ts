import { describe, expect, it } from 'vitest'
import {
  saveBlocker,
  emptyLine,
  entryRecord,
  formTotals,
  isInBalance,
  listFilter,
  manualEntryNumber,
  placeAccounts,
  postingFormLink,
  prefillFromQuery,
  sourceLabel,
  type FormLine,
} from './journal'

const line = (debit: number | '', credit: number | '', account_id: number | '' = 1): FormLine => ({
  account_id,
  description: '',
  debit,
  credit,
})

describe('journal form', () => {
  it('is in balance when debits equal credits exactly in cents and there is something to post', () => {
    const cases: [FormLine[], boolean][] = [
      [[line(100, ''), line('', 100)], true],
      [[line(100, ''), line('', 99.99)], false],
      [[line(0.1, ''), line(0.2, ''), line('', 0.3)], true], // 0.1 + 0.2 is not 0.3 in binary
      [[line(0.11, ''), line('', 0.1)], false], // a cent apart, though 0.11 - 0.10 is below 0.01 in binary
      [[line(100, ''), line('', 100.006)], false], // less than a cent apart is still apart
      [[line(100, ''), line('', 100.004)], false],
      [[line(0, ''), line('', 0)], false],
      [[emptyLine(), emptyLine()], false],
    ]
    for (const [lines, balanced] of cases) expect(isInBalance(lines)).toBe(balanced)
    // The totals shown are the amounts' own sum, not its binary remainder.
    expect(formTotals([line(0.1, ''), line(0.2, ''), line('', 0.3)])).toEqual({ debits: 0.3, credits: 0.3 })
  })

  it('saves only with a date, a balanced entry and an account and an amount on every line, and says what is missing', () => {
    const ok = [line(50, ''), line('', 50, 2)]
    expect(saveBlocker('2025-01-05', ok)).toBeNull()
    expect(saveBlocker('', ok)).toBe('Enter the entry date')
    expect(saveBlocker('2025-01-05', [line(50, ''), line('', 50, '')])).toBe('Choose an account for every line')
    expect(saveBlocker('2025-01-05', [...ok, line(0, 0)])).toBe('Enter an amount on every line')
    expect(saveBlocker('2025-01-05', [line(50, ''), line('', 40, 2)])).toBe('Debits and credits must be equal')
  })

  it('sends the entry as a posted hand-made entry numbered from the clock', () => {
    expect(manualEntryNumber(Date.UTC(2025, 0, 5))).toBe('JE-M5IUJ9C0')
    const e = entryRecord('2025-01-05', '', [line(12.5, '', 4), { ...line('', 12.5, 7), description: 'cash' }], 'JE-X')
    expect(e).toEqual({
      entry_number: 'JE-X',
      entry_date: '2025-01-05',
      description: null,
      source_type: null,
      source_id: null,
      is_posted: true,
      is_adjusting: false,
      is_closing: false,
      lines: [
        { account_id: 4, description: null, debit_amount: 12.5, credit_amount: 0, line_order: 0 },
        { account_id: 7, description: 'cash', debit_amount: 0, credit_amount: 12.5, line_order: 1 },
      ],
    })
  })

  it('takes a bank transaction from its address', () => {
    const p = prefillFromQuery({
      bank_transaction_id: '31',
      date: '2025-02-03',
      description: 'Coffee',
      amount: '45',
      account_id: '2',
      is_debit: 'true',
    })
    expect(p.bankTransactionId).toBe(31)
    expect(p.entryDate).toBe('2025-02-03')
    expect(p.lines).toEqual([
      { account_id: 2, description: 'Coffee', debit: 45, credit: '' },
      { account_id: '', description: 'Coffee', debit: '', credit: 45 },
    ])
    expect(prefillFromQuery({ amount: '45', is_debit: 'no' }).lines?.[0]).toMatchObject({ debit: '', credit: 45 })
    expect(prefillFromQuery({ bank_transaction_id: 'x', amount: '0' })).toEqual({
      bankTransactionId: null,
      entryDate: null,
      description: null,
      lines: null,
      accountNumbers: null,
    })
  })

  it('takes a payment recorded elsewhere from its address: the amount from one account to the other', () => {
    const link = postingFormLink({ date: '2026-12-15', description: 'Payroll tax deposit', amount: 933.47, debit: '2300', credit: '1010' })
    expect(link.path).toBe('/ledger/journal-entries/new')
    const p = prefillFromQuery(link.query)
    expect(p).toMatchObject({ bankTransactionId: null, entryDate: '2026-12-15', description: 'Payroll tax deposit' })
    const lines = p.lines ?? []
    expect(lines).toEqual([
      { account_id: '', description: 'Payroll tax deposit', debit: 933.47, credit: '' },
      { account_id: '', description: 'Payroll tax deposit', debit: '', credit: 933.47 },
    ])
    placeAccounts(lines, p.accountNumbers, [
      { id: 1, account_number: '1010' },
      { id: 9, account_number: '2300' },
    ])
    expect(lines.map((l) => l.account_id)).toEqual([9, 1])
    // An account not on file leaves the choice to the user.
    const other = prefillFromQuery(postingFormLink({ description: 'x', amount: 5, debit: '9999', credit: '1010' }).query)
    placeAccounts(other.lines ?? [], other.accountNumbers, [{ id: 1, account_number: '1010' }])
    expect(other.lines?.map((l) => l.account_id)).toEqual(['', 1])
  })
})

describe('journal list', () => {
  it('filters only on what the user set', () => {
    expect(listFilter({ dateFrom: '', dateTo: '', status: '' })).toEqual({})
    expect(listFilter({ dateFrom: '2025-01-01', dateTo: '', status: 'draft' })).toEqual({ date_from: '2025-01-01', is_posted: false })
  })

  it('names sources', () => {
    expect([null, 'invoice', 'payroll', 'refund', 'reversal'].map(sourceLabel)).toEqual([
      'Manual',
      'Invoice',
      'Payroll',
      'refund',
      'reversal',
    ])
  })
})
