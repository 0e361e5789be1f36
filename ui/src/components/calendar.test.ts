import { describe, expect, it } from 'vitest'
import { dateText } from '@/services/dates'
import { addMonths, monthGrid } from './calendar'

describe('calendar month grid', () => {
  it('January 2025 runs from Sunday, December 29, 2024 to Saturday, February 8, 2025', () => {
    const cells = monthGrid(2025, 1)
    expect(cells).toHaveLength(42)
    expect(dateText(cells[0].date)).toBe('2024-12-29')
    expect(dateText(cells[41].date)).toBe('2025-02-08')
    expect(cells.filter((c) => c.inMonth)).toHaveLength(31)
    expect(cells[3]).toEqual({ date: { year: 2025, month: 1, day: 1 }, inMonth: true })
  })

  it('a month that starts on a Sunday begins with its 1st', () => {
    expect(dateText(monthGrid(2024, 9)[0].date)).toBe('2024-09-01')
  })

  it.each([
    [2025, 1, -1, { year: 2024, month: 12 }],
    [2024, 12, 1, { year: 2025, month: 1 }],
    [2025, 5, 14, { year: 2026, month: 7 }],
  ])('%i-%i moved by %i is %j', (year, month, step, expected) => {
    expect(addMonths(year, month, step)).toEqual(expected)
  })
})
