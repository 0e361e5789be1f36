import { describe, expect, it } from 'vitest'
import type { Account } from '@/stores/ledger'
import { accountForm, accountRecord, balanceTone, categorySummaries, emptyAccountForm } from './accounts'

const account = (number: string, category: string, normal: string, balance: number): Account => ({
  id: Number(number),
  account_number: number,
  name: number,
  account_type_id: 1,
  parent_account_id: null,
  description: null,
  is_system_account: false,
  is_active: true,
  current_balance: balance,
  account_type_name: null,
  category,
  normal_balance: normal,
  created_at: null,
  updated_at: null,
})

describe('chart of accounts', () => {
  it("reads a balance on the account's normal side as dark, the other side as red", () => {
    const cases: [string, number, string][] = [
      ['debit', 0, 'zero'],
      ['debit', 250, 'normal'],
      ['debit', -250, 'contra'],
      ['credit', -250, 'normal'],
      ['credit', 250, 'contra'],
    ]
    for (const [normal, balance, tone] of cases) expect(balanceTone({ normal_balance: normal, current_balance: balance })).toBe(tone)
  })

  it('sums every category, whatever chip is chosen', () => {
    const sums = categorySummaries([
      account('1010', 'asset', 'debit', 100),
      account('1020', 'asset', 'debit', -30),
      account('2000', 'liability', 'credit', -70),
    ])
    expect(sums.map((s) => [s.label, s.total, s.count])).toEqual([
      ['Assets', 70, 2],
      ['Liabilities', -70, 1],
      ['Equity', 0, 0],
      ['Revenue', 0, 0],
      ['Expenses', 0, 0],
    ])
  })

  it('sends the form with a numeric type, an empty description as text, never a system account', () => {
    expect(accountRecord({ ...emptyAccountForm(), account_number: '6250', name: 'Storage', account_type_id: 15 })).toEqual({
      account_number: '6250',
      name: 'Storage',
      account_type_id: 15,
      parent_account_id: null,
      description: '',
      is_active: true,
      is_system_account: false,
    })
    const loaded = { ...account('6200', 'expense', 'debit', 5), is_active: false, description: null }
    expect(accountRecord(accountForm(loaded))).toMatchObject({ id: 6200, description: '', is_active: false })
  })
})
