import type { CalendarDate } from '@/services/dates'

export interface CalendarCell {
  date: CalendarDate
  inMonth: boolean
}

/** Six weeks of days starting on the Sunday on or before the 1st of the month. */
export function monthGrid(year: number, month: number): CalendarCell[] {
  const first = new Date(Date.UTC(year, month - 1, 1))
  first.setUTCFullYear(year)
  const start = new Date(first.getTime() - first.getUTCDay() * 86_400_000)
  return Array.from({ length: 42 }, (_, i) => {
    const d = new Date(start.getTime() + i * 86_400_000)
    const date = { year: d.getUTCFullYear(), month: d.getUTCMonth() + 1, day: d.getUTCDate() }
    return { date, inMonth: date.month === month && date.year === year }
  })
}

export function addMonths(year: number, month: number, step: number): { year: number; month: number } {
  const index = year * 12 + (month - 1) + step
  return { year: Math.floor(index / 12), month: (index % 12) + 1 }
}
