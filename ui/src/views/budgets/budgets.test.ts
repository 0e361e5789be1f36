import { describe, expect, it } from 'vitest'
import type { BudgetVsActualLine } from '@/generated/records'
import {
  budgetTotals,
  filterYears,
  groupByCategory,
  incomeShort,
  lineStatus,
  overBudget,
  typeDates,
  underBudget,
  usedTone,
} from './budgets'

const line = (category: string, budgeted: number, actual: number, number = '1'): BudgetVsActualLine => ({
  account_id: 1,
  account_number: number,
  account_name: 'A' + number,
  account_category: category,
  budgeted_amount: budgeted,
  actual_amount: actual,
  variance: budgeted - actual,
  variance_percent: budgeted > 0 ? ((budgeted - actual) / budgeted) * 100 : 0,
  is_over_budget: actual > budgeted,
})

describe('budget screens', () => {
  it('group report lines by category in the books order, others alphabetically', () => {
    const groups = groupByCategory([line('zeta', 1, 1), line('Expense', 10, 5), line('', 2, 1), line('asset', 4, 8), line('beta', 1, 0)])
    expect(groups.map((g) => g.name)).toEqual(['asset', 'Expense', 'beta', 'Other', 'zeta'])
    expect(groups[0]).toMatchObject({ budgeted: 4, actual: 8, variance: -4, variancePercent: -100 })
  })

  it('list over-budget lines without limit and at most five under', () => {
    const lines = [1, 2, 3, 4, 5, 6, 7].map((n) => line('expense', 100, 100 - n * 10, String(n)))
    expect(underBudget(lines).map((l) => l.account_number)).toEqual(['7', '6', '5', '4', '3'])
    const over = [line('expense', 10, 30, 'a'), line('expense', 10, 12, 'b')]
    expect(overBudget([...over, ...lines]).map((l) => l.account_number)).toEqual(['a', 'b'])
  })

  it('never call income below budget a saving, nor income above it overspending', () => {
    const sales = line('revenue', 1000, 600, '4000')
    const fees = line('Revenue', 100, 150, '4100')
    const rent = line('expense', 100, 80, '6200')
    expect(underBudget([sales, fees, rent]).map((l) => l.account_number)).toEqual(['6200'])
    expect(overBudget([sales, fees, rent])).toEqual([])
    expect(incomeShort([sales, fees, rent]).map((l) => l.account_number)).toEqual(['4000'])
    expect([sales, fees, rent].map(lineStatus)).toEqual([
      { label: 'Short', good: false },
      { label: 'Met', good: true },
      { label: 'Under', good: true },
    ])
  })

  it('total income apart from spending, each the sum of its own lines', () => {
    const l = (category: string | null, budgeted: number | null, actual = 0) => ({ category, budgeted, actual })
    const cases = [
      {
        // Rent 36,000.00 + wages 30,160.00 + supplies 10,000.00; sales 24,000.00 apart.
        lines: [l('expense', 36000, 1200.1), l('expense', 30160, 0.2), l('Revenue', 24000, 9000), l('expense', 10000)],
        want: { spending: { budgeted: 76160, actual: 1200.3 }, income: { budgeted: 24000, actual: 9000 }, hasIncome: true },
      },
      // A line without an account yet, or an amount, counts as spending of 0.
      {
        lines: [l(null, 50), l('expense', null)],
        want: { spending: { budgeted: 50, actual: 0 }, income: { budgeted: 0, actual: 0 }, hasIncome: false },
      },
      { lines: [], want: { spending: { budgeted: 0, actual: 0 }, income: { budgeted: 0, actual: 0 }, hasIncome: false } },
    ]
    for (const { lines, want } of cases) expect(budgetTotals(lines)).toEqual(want)
  })

  it('set the dates a budget type implies', () => {
    expect(typeDates('quarterly', 2027)).toEqual({ start: '2027-01-01', end: '2027-03-31' })
    expect(typeDates('project', 2027)).toBeNull()
  })

  it('offer this and next year beside the stored ones, or a fallback', () => {
    expect(filterYears([2023, 2026], 2026)).toEqual([2027, 2026, 2023])
    expect(filterYears(null, 2026)).toEqual([2027, 2026, 2025])
  })

  it('colour the used bar by its percentage', () => {
    expect([80, 80.1, 100, 100.1].map(usedTone)).toEqual(['green', 'yellow', 'yellow', 'red'])
  })
})
