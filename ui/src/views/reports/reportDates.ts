import { dateText, localDate, parseDateText, today } from '@/services/dates'

/**
 * The report pages' default dates and quick ranges, all on the user's own
 * calendar: "today" is the local date (a UTC today would make "This Month"
 * on a US evening of 31 May run from 1 May to 1 June).
 */
export interface DateRange {
  start: string
  end: string
}

function todayParts(now: Date) {
  return parseDateText(today(now)) ?? localDate(now)
}

function lastDay(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate()
}

const quarterFirstMonth = (month: number) => Math.floor((month - 1) / 3) * 3 + 1

export function todayText(now: Date = new Date()): string {
  return today(now)
}

export function thisMonth(now: Date = new Date()): DateRange {
  const t = todayParts(now)
  return { start: dateText({ year: t.year, month: t.month, day: 1 }), end: today(now) }
}

export function thisQuarter(now: Date = new Date()): DateRange {
  const t = todayParts(now)
  return { start: dateText({ year: t.year, month: quarterFirstMonth(t.month), day: 1 }), end: today(now) }
}

export function thisYear(now: Date = new Date()): DateRange {
  const t = todayParts(now)
  return { start: dateText({ year: t.year, month: 1, day: 1 }), end: today(now) }
}

/** The whole previous calendar month. */
export function lastMonth(now: Date = new Date()): DateRange {
  const t = todayParts(now)
  const year = t.month === 1 ? t.year - 1 : t.year
  const month = t.month === 1 ? 12 : t.month - 1
  return { start: dateText({ year, month, day: 1 }), end: dateText({ year, month, day: lastDay(year, month) }) }
}

/** The whole previous calendar quarter (in January to March: October to December of the year before). */
export function lastQuarter(now: Date = new Date()): DateRange {
  const t = todayParts(now)
  const first = quarterFirstMonth(t.month)
  const year = first === 1 ? t.year - 1 : t.year
  const start = first === 1 ? 10 : first - 3
  return { start: dateText({ year, month: start, day: 1 }), end: dateText({ year, month: start + 2, day: lastDay(year, start + 2) }) }
}

export function endOfMonth(now: Date = new Date()): string {
  const t = todayParts(now)
  return dateText({ year: t.year, month: t.month, day: lastDay(t.year, t.month) })
}

export function endOfQuarter(now: Date = new Date()): string {
  const t = todayParts(now)
  const month = quarterFirstMonth(t.month) + 2
  return dateText({ year: t.year, month, day: lastDay(t.year, month) })
}

export function endOfYear(now: Date = new Date()): string {
  return dateText({ year: todayParts(now).year, month: 12, day: 31 })
}

/** "01/05/2025" for the general ledger's rows; text that is no date as it is. */
export function shortUsDate(text: string): string {
  const d = parseDateText(text)
  if (!d) return text
  const pad = (n: number) => String(n).padStart(2, '0')
  return `${pad(d.month)}/${pad(d.day)}/${d.year}`
}
