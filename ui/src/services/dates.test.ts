import { describe, expect, it } from 'vitest'
import { useTimeZone } from '@/test/timeZone'
import { daysBetween, formatDate, formatDateField, formatDateLong, formatStamp, parseDateText, readDateField, today } from './dates'

const setTimeZone = useTimeZone()

describe('dates shown as the calendar date they hold', () => {
  it.each(['America/New_York', 'America/Los_Angeles', 'Pacific/Honolulu', 'Asia/Tokyo', 'UTC'])(
    'in %s, 2025-01-05 stays January 5',
    (zone) => {
      setTimeZone(zone)
      expect(formatDate('2025-01-05')).toBe('Jan 5, 2025')
      expect(formatDateLong('2025-01-05')).toBe('January 5, 2025')
      expect(formatDateField('2025-01-05')).toBe('01/05/2025')
    },
  )

  it('shows text that is no date as it is, and nothing for nothing', () => {
    expect(formatDate('soon')).toBe('soon')
    expect(formatDate(null)).toBe('')
    expect(formatDateField('2025-01')).toBe('')
  })

  it('reads "YYYY-MM-DD" as three numbers only', () => {
    expect(parseDateText('2024-13-45')).toEqual({ year: 2024, month: 13, day: 45 })
    expect(parseDateText('2025-01-05T00:00:00')).toBeNull()
    expect(parseDateText('')).toBeNull()
  })
})

describe("the page's today is the local calendar date", () => {
  it.each([
    // 8 p.m. on January 5 in New York is already January 6 in UTC
    ['America/New_York', '2025-01-06T01:00:00Z', '2025-01-05'],
    ['America/Los_Angeles', '2025-03-01T07:59:00Z', '2025-02-28'],
    ['Pacific/Auckland', '2024-12-31T11:30:00Z', '2025-01-01'],
    ['UTC', '2025-07-04T23:59:59Z', '2025-07-04'],
    // Each side of local and UTC midnight, far east and west of Greenwich
    ['Pacific/Kiritimati', '2026-06-10T09:59:59Z', '2026-06-10'],
    ['Pacific/Kiritimati', '2026-06-10T10:00:00Z', '2026-06-11'],
    ['Pacific/Kiritimati', '2026-06-11T00:00:00Z', '2026-06-11'],
    ['America/Los_Angeles', '2026-06-10T23:59:59Z', '2026-06-10'],
    ['America/Los_Angeles', '2026-06-11T00:00:00Z', '2026-06-10'],
    ['America/Los_Angeles', '2026-06-11T06:59:59Z', '2026-06-10'],
    ['America/Los_Angeles', '2026-06-11T07:00:00Z', '2026-06-11'],
    // Dec 31 at 17:00 in Los Angeles: the UTC year has turned, the user's has not
    ['America/Los_Angeles', '2027-01-01T01:00:00Z', '2026-12-31'],
  ])('in %s at %s it is %s', (zone, instant, expected) => {
    setTimeZone(zone)
    expect(today(new Date(instant))).toBe(expected)
  })
})

describe('date fields read what the user typed', () => {
  it.each([
    ['1/5/2025', '2025-01-05'],
    ['01/05/2025', '2025-01-05'],
    ['  12/31/2024 ', '2024-12-31'],
    ['2025-1-5', '2025-01-05'],
    ['13/45/2024', '2024-13-45'],
    ['Jan 5', null],
    ['1/5/25', null],
    ['2025/01/05', null],
    ['', null],
  ])('%j gives %j', (typed, value) => {
    expect(readDateField(typed)).toBe(value)
  })
})

describe('daysBetween', () => {
  it('counts calendar days across a daylight-saving change', () => {
    setTimeZone('America/New_York')
    expect(daysBetween({ year: 2025, month: 3, day: 8 }, { year: 2025, month: 3, day: 10 })).toBe(2)
    expect(daysBetween({ year: 2025, month: 1, day: 10 }, { year: 2025, month: 1, day: 5 })).toBe(-5)
  })
})

describe('database stamps shown on the local clock', () => {
  it.each([
    ['UTC', 'Mar 1, 2025, 02:30 PM'],
    ['America/New_York', 'Mar 1, 2025, 09:30 AM'],
    ['Asia/Tokyo', 'Mar 1, 2025, 11:30 PM'],
    ['Pacific/Honolulu', 'Mar 1, 2025, 04:30 AM'],
  ])('a UTC stamp in %s', (zone, shown) => {
    setTimeZone(zone)
    expect(formatStamp('2025-03-01 14:30:59')).toBe(shown)
  })

  it('crosses the date line when the zone does', () => {
    setTimeZone('America/Los_Angeles')
    expect(formatStamp('2025-01-01 03:00:00')).toBe('Dec 31, 2024, 07:00 PM')
  })

  it('shows a dash for no stamp', () => {
    expect(formatStamp(null)).toBe('—')
    expect(formatStamp('')).toBe('—')
    expect(formatStamp('2025-03-01')).toBe('—')
  })
})
