/**
 * Dates travel as "YYYY-MM-DD" text and are shown as the calendar date they
 * hold. Formatting goes through UTC on both sides, so no time zone can move
 * a date to the day before.
 */

export interface CalendarDate {
  year: number
  month: number // 1–12
  day: number
}

/** Splits "YYYY-MM-DD" into numbers; anything without exactly three parts is no date. */
export function parseDateText(text: string | null | undefined): CalendarDate | null {
  if (!text) return null
  const parts = text.split('-')
  if (parts.length !== 3) return null
  const [year, month, day] = parts.map(Number)
  if (![year, month, day].every(Number.isInteger)) return null
  return { year, month, day }
}

const pad2 = (n: number) => String(n).padStart(2, '0')

export function dateText(date: CalendarDate): string {
  return `${String(date.year).padStart(4, '0')}-${pad2(date.month)}-${pad2(date.day)}`
}

/** The local calendar date of an instant. */
export function localDate(instant: Date = new Date()): CalendarDate {
  return { year: instant.getFullYear(), month: instant.getMonth() + 1, day: instant.getDate() }
}

/**
 * The page's "today" for default dates and overdue tests: the date on the
 * user's own calendar. (The UTC date would already be tomorrow on a US
 * evening, dating a new invoice a day ahead.)
 */
export function today(now: Date = new Date()): string {
  return dateText(localDate(now))
}

function utcDate(date: CalendarDate): Date {
  const d = new Date(Date.UTC(date.year, date.month - 1, date.day))
  d.setUTCFullYear(date.year) // years below 100 would otherwise land in the 1900s
  return d
}

/** Whole days from one calendar date to another (negative when `to` is earlier). */
export function daysBetween(from: CalendarDate, to: CalendarDate): number {
  return Math.round((utcDate(to).getTime() - utcDate(from).getTime()) / 86_400_000)
}

const shortFormat = new Intl.DateTimeFormat('en-US', { timeZone: 'UTC', month: 'short', day: 'numeric', year: 'numeric' })
const longFormat = new Intl.DateTimeFormat('en-US', { timeZone: 'UTC', month: 'long', day: 'numeric', year: 'numeric' })
const monthYearFormat = new Intl.DateTimeFormat('en-US', { timeZone: 'UTC', month: 'long', year: 'numeric' })

function formatWith(format: Intl.DateTimeFormat, text: string | null | undefined): string {
  const date = parseDateText(text)
  return date ? format.format(utcDate(date)) : (text ?? '')
}

/** Lists and detail screens: "Jan 5, 2025". Text that is no date is shown as it is. */
export function formatDate(text: string | null | undefined): string {
  return formatWith(shortFormat, text)
}

/** Report headings: "January 5, 2025". */
export function formatDateLong(text: string | null | undefined): string {
  return formatWith(longFormat, text)
}

/** Calendar headings: "January 2025". */
export function formatMonthYear(year: number, month: number): string {
  return monthYearFormat.format(utcDate({ year, month, day: 1 }))
}

/** Date fields: "01/05/2025"; no date gives an empty text. */
export function formatDateField(text: string | null | undefined): string {
  const date = parseDateText(text)
  return date ? `${pad2(date.month)}/${pad2(date.day)}/${date.year}` : ''
}

/**
 * Reads what the user typed into a date field: M/D/YYYY or YYYY-M-D. Month
 * and day are not checked against the calendar; the form's own validation
 * and the back end do that. Null means the text could not be read.
 */
export function readDateField(typed: string): string | null {
  const text = typed.trim()
  let m = /^(\d{1,2})\/(\d{1,2})\/(\d{4})$/.exec(text)
  if (m) return `${m[3]}-${m[1].padStart(2, '0')}-${m[2].padStart(2, '0')}`
  m = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(text)
  if (m) return `${m[1]}-${m[2].padStart(2, '0')}-${m[3].padStart(2, '0')}`
  return null
}

/** Whether "YYYY-MM-DD" names a day the calendar has (not February 30). */
export function isRealDate(text: string): boolean {
  const date = parseDateText(text)
  if (!date || date.month < 1 || date.month > 12 || date.day < 1) return false
  return date.day <= new Date(Date.UTC(date.year, date.month, 0)).getUTCDate()
}

/** The calendar date `days` after (or before, when negative) a "YYYY-MM-DD" text. */
export function addDays(text: string, days: number): string {
  const date = parseDateText(text)
  if (!date) return text
  const d = utcDate(date)
  d.setUTCDate(d.getUTCDate() + days)
  return dateText({ year: d.getUTCFullYear(), month: d.getUTCMonth() + 1, day: d.getUTCDate() })
}

/** The first day of the month of a "YYYY-MM-DD" text. */
export function monthStart(text: string): string {
  return text.slice(0, 8) + '01'
}

// The instant of a database stamp ("YYYY-MM-DD HH:MM:SS", UTC), or null.
function stampInstant(text: string | null | undefined): Date | null {
  const m = text ? /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})(?::(\d{2}))?/.exec(text) : null
  if (!m) return null
  const [year, month, day, hour, minute, second] = m.slice(1).map((p) => Number(p ?? 0))
  return new Date(Date.UTC(year, month - 1, day, hour, minute, second))
}

/**
 * The database's stamps ("YYYY-MM-DD HH:MM:SS") are UTC. Shown on the
 * user's own clock: "Mar 1, 2025, 09:30 AM". Text that is no stamp gives "—".
 */
export function formatStamp(text: string | null | undefined): string {
  const instant = stampInstant(text)
  if (!instant) return '—'
  // Made per call: a format keeps the zone it was made in.
  const local = new Intl.DateTimeFormat('en-US', {
    month: 'short',
    day: 'numeric',
    year: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  })
  return local.format(instant)
}

/** A stamp's day on the user's own calendar, in the lists' form: "Mar 1, 2025"; nothing for no stamp. */
export function formatStampDate(text: string | null | undefined): string {
  const instant = stampInstant(text)
  return instant ? formatDate(dateText(localDate(instant))) : ''
}
