import type { BudgetVsActualLine } from '@/generated/records'
import { sumAmounts } from '@/services/decimal'

/** "active" → "Active". */
export const capitalised = (text: string) => (text ? text.charAt(0).toUpperCase() + text.slice(1) : text)

/** The status badge's colour: draft grey, active green, closed blue. */
export function statusTone(status: string): 'grey' | 'green' | 'blue' {
  return status === 'active' ? 'green' : status === 'closed' ? 'blue' : 'grey'
}

/** part ÷ base × 100, 0 when the base is not above 0. */
export const percentOf = (part: number, base: number) => (base > 0 ? (part / base) * 100 : 0)

/** The used-percentage bar: green to 80, yellow to 100, red above. */
export function usedTone(percent: number): 'green' | 'yellow' | 'red' {
  return percent > 100 ? 'red' : percent > 80 ? 'yellow' : 'green'
}

/**
 * The list filter's years: the stored ones plus this year and the next when
 * missing, newest first; without an answer, next, this and last year.
 */
export function filterYears(stored: number[] | null, thisYear: number): number[] {
  if (!stored) return [thisYear + 1, thisYear, thisYear - 1]
  const years = new Set([...stored, thisYear, thisYear + 1])
  return [...years].sort((a, b) => b - a)
}

/** The dates a budget type sets for fiscal year Y; 'project' keeps them. */
export function typeDates(type: string, year: number): { start: string; end: string } | null {
  if (type === 'annual') return { start: `${year}-01-01`, end: `${year}-12-31` }
  if (type === 'quarterly') return { start: `${year}-01-01`, end: `${year}-03-31` }
  if (type === 'monthly') return { start: `${year}-01-01`, end: `${year}-01-31` }
  return null
}

export interface CategoryGroup {
  name: string
  lines: BudgetVsActualLine[]
  budgeted: number
  actual: number
  variance: number
  variancePercent: number
}

const KNOWN = ['asset', 'liability', 'equity', 'revenue', 'expense']

/**
 * Report lines by account category: the five known ones in the books'
 * order (compared without case), then any other alphabetically; a missing
 * category counts as "Other".
 */
export function groupByCategory(lines: BudgetVsActualLine[]): CategoryGroup[] {
  const groups = new Map<string, BudgetVsActualLine[]>()
  for (const line of lines) {
    const name = line.account_category || 'Other'
    groups.set(name, [...(groups.get(name) ?? []), line])
  }
  const rank = (name: string) => {
    const i = KNOWN.indexOf(name.toLowerCase())
    return i < 0 ? KNOWN.length : i
  }
  return [...groups.entries()]
    .sort(([a], [b]) => rank(a) - rank(b) || (rank(a) === KNOWN.length ? a.localeCompare(b) : 0))
    .map(([name, groupLines]) => {
      const budgeted = sumAmounts(groupLines.map((l) => l.budgeted_amount))
      const actual = sumAmounts(groupLines.map((l) => l.actual_amount))
      return {
        name,
        lines: groupLines,
        budgeted,
        actual,
        variance: budgeted - actual,
        variancePercent: percentOf(budgeted - actual, budgeted),
      }
    })
}

/** A revenue account budgets income: earning less than budgeted is no saving. */
export const isIncomeCategory = (category: string | null | undefined) => (category ?? '').toLowerCase() === 'revenue'
export const isIncome = (line: BudgetVsActualLine) => isIncomeCategory(line.account_category)

export interface KindTotal {
  budgeted: number
  actual: number
}
export interface BudgetTotals {
  spending: KindTotal
  income: KindTotal
  hasIncome: boolean
}

/**
 * A budget's totals as the form, the detail and the report show them:
 * income (revenue lines) apart from spending (every other line), each the
 * sum of its own lines.
 */
export function budgetTotals(lines: { category: string | null | undefined; budgeted: number | null; actual: number }[]): BudgetTotals {
  const of = (income: boolean): KindTotal => {
    const mine = lines.filter((l) => isIncomeCategory(l.category) === income)
    return { budgeted: sumAmounts(mine.map((l) => l.budgeted)), actual: sumAmounts(mine.map((l) => l.actual)) }
  }
  return { spending: of(false), income: of(true), hasIncome: lines.some((l) => isIncomeCategory(l.category)) }
}

/** Every spending line over budget, most negative variance first. */
export const overBudget = (lines: BudgetVsActualLine[]) =>
  lines.filter((l) => !isIncome(l) && l.is_over_budget).sort((a, b) => a.variance - b.variance)

/** At most five spending lines with room left, the most room first. */
export const underBudget = (lines: BudgetVsActualLine[]) =>
  lines
    .filter((l) => !isIncome(l) && !l.is_over_budget && l.variance > 0)
    .sort((a, b) => b.variance - a.variance)
    .slice(0, 5)

/** Every income line short of its budget, the largest shortfall first. */
export const incomeShort = (lines: BudgetVsActualLine[]) =>
  lines.filter((l) => isIncome(l) && l.variance > 0).sort((a, b) => b.variance - a.variance)

/** A line's status: spending over or under budget, income short of it or not. */
export function lineStatus(line: BudgetVsActualLine): { label: string; good: boolean } {
  if (isIncome(line)) return line.variance > 0 ? { label: 'Short', good: false } : { label: 'Met', good: true }
  return line.is_over_budget ? { label: 'Over', good: false } : { label: 'Under', good: true }
}
