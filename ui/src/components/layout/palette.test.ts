import { describe, expect, it } from 'vitest'
import { navEntries } from './navigation'
import { scoreEntry, searchEntries } from './palette'

const labels = (query: string) => searchEntries(query).map((e) => e.label)
const entry = (label: string) => navEntries.find((e) => e.label === label)!

describe('command palette search', () => {
  it.each([
    ['inv', ['Invoices', 'Inventory']],
    // Pay Runs starts with the query; the other Payroll entries match by
    // group; Company holds p, a and y in that order
    ['pay', ['Pay Runs', 'Employees', 'Tax Liability', 'W-2 Forms', 'Prevailing Wage', 'State Tax Tables', 'Local Taxes', 'Company']],
    ['xyz', []],
    ['  INV  ', ['Invoices', 'Inventory']],
  ])('%j lists %j', (query, expected) => {
    expect(labels(query)).toEqual(expected)
  })

  it.each([
    ['Invoices', 'invoices', 1000],
    ['Invoices', 'INVOICES', 1000],
    ['Invoices', 'invo', 900],
    ['Sales Tax Report', 'tax', 600],
    ['Recurring', 'sal', 400],
    ['Recurring', 'ales', 300],
    ['Company', 'pay', 100],
    ['Company', 'yap', 0],
  ])('%s scores %i for %j', (label, query, score) => {
    expect(scoreEntry(entry(label), query)).toBe(score)
  })

  it('shows the first 20 entries in side-bar order without a query', () => {
    expect(searchEntries('   ')).toEqual(navEntries.slice(0, 20))
  })

  it('keeps at most 30 matches, best first and ties in side-bar order', () => {
    const results = searchEntries('e')
    expect(results).toHaveLength(30)
    const scores = results.map((r) => scoreEntry(r, 'e'))
    expect(scores).toEqual([...scores].sort((a, b) => b - a))
    for (let i = 1; i < results.length; i++) {
      if (scores[i] === scores[i - 1]) expect(navEntries.indexOf(results[i])).toBeGreaterThan(navEntries.indexOf(results[i - 1]))
    }
  })
})
