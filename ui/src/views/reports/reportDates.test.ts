import { describe, expect, it } from 'vitest'
import { endOfMonth, endOfQuarter, endOfYear, shortUsDate, thisMonth, thisQuarter, thisYear } from './reportDates'

// Local dates: new Date(year, monthIndex, day, hour) is on the machine's calendar.
describe('report quick ranges', () => {
  it('run on the local calendar, to today', () => {
    const may14 = new Date(2025, 4, 14, 10)
    expect(thisMonth(may14)).toEqual({ start: '2025-05-01', end: '2025-05-14' })
    expect(thisQuarter(may14)).toEqual({ start: '2025-04-01', end: '2025-05-14' })
    expect(thisYear(may14)).toEqual({ start: '2025-01-01', end: '2025-05-14' })
    expect(endOfMonth(may14)).toBe('2025-05-31')
    expect(endOfQuarter(may14)).toBe('2025-06-30')
    expect(endOfYear(may14)).toBe('2025-12-31')
  })

  it('keep the evening of the last day in its own month', () => {
    const lateMay31 = new Date(2025, 4, 31, 23, 30)
    expect(thisMonth(lateMay31)).toEqual({ start: '2025-05-01', end: '2025-05-31' })
  })

  it('end February on the 29th in a leap year and quarters on their last day', () => {
    expect(endOfMonth(new Date(2024, 1, 10))).toBe('2024-02-29')
    expect(endOfQuarter(new Date(2025, 0, 2))).toBe('2025-03-31')
    expect(endOfQuarter(new Date(2025, 7, 2))).toBe('2025-09-30')
    expect(endOfQuarter(new Date(2025, 11, 2))).toBe('2025-12-31')
  })

  it('show ledger dates in the short US form', () => {
    expect(shortUsDate('2025-03-05')).toBe('03/05/2025')
    expect(shortUsDate('soon')).toBe('soon')
  })
})
