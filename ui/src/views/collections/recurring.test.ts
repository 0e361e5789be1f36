import { describe, expect, it } from 'vitest'
import { frequencyLabel, isDue, parseContent, templateTotals } from './recurring'

describe('recurring invoices', () => {
  it('labels the schedule', () => {
    expect(frequencyLabel('biweekly', 1)).toBe('Biweekly')
    expect(frequencyLabel('monthly', 3)).toBe('Every 3 months')
  })
  it('is due on the UTC date', () => {
    const now = new Date('2026-03-10T23:30:00Z')
    expect(isDue('2026-03-10', now)).toBe(true)
    expect(isDue('2026-03-11', now)).toBe(false)
  })
  it('totals with tax on the discounted subtotal', () => {
    const c = parseContent(
      '{"line_items":[{"description":"a","quantity":2,"unit_price":50},{"description":"b","quantity":1,"unit_price":100}],"discount_percent":10}',
    )!
    const t = templateTotals(c, 8.25)
    expect(t.total.toFixed(2)).toBe('194.85')
    expect(parseContent('not json')).toBeNull()
  })
})
