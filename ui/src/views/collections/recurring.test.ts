import { describe, expect, it } from 'vitest'
import { addDays } from '@/services/dates'
import { useTimeZone } from '@/test/timeZone'
import { frequencyLabel, isDue, parseContent, templateTotals } from './recurring'

const setTimeZone = useTimeZone()

describe('recurring invoices', () => {
  it('labels the schedule', () => {
    expect(frequencyLabel('biweekly', 1)).toBe('Biweekly')
    expect(frequencyLabel('monthly', 3)).toBe('Every 3 months')
  })
  it.each([
    // 23:30 on the 10th in Los Angeles is the 11th in UTC
    ['America/Los_Angeles', '2026-03-11T06:30:00Z', '2026-03-10'],
    // 00:30 on the 11th in Kiritimati is still the 10th in UTC
    ['Pacific/Kiritimati', '2026-03-10T10:30:00Z', '2026-03-11'],
  ])('is due on the local date: in %s at %s on %s', (zone, instant, local) => {
    setTimeZone(zone)
    const now = new Date(instant)
    expect(isDue(local, now)).toBe(true)
    expect(isDue(addDays(local, 1), now)).toBe(false)
  })
  it('totals with tax on the discounted subtotal', () => {
    const c = parseContent(
      '{"line_items":[{"description":"a","quantity":2,"unit_price":50},{"description":"b","quantity":1,"unit_price":100}],"discount_percent":10}',
    )!
    // Each line's 90.00 share at 8.25 % is 7.425, 7.43: 180.00 + 14.86.
    const t = templateTotals(c, 8.25)
    expect(t.total.toFixed(2)).toBe('194.86')
    expect(parseContent('not json')).toBeNull()
  })
})
