import { localDate } from '@/services/dates'

// Words that say what kind of company it is, not which: left out of the badge.
const LEGAL_WORDS = new Set(['LLC', 'Inc', 'Inc.', 'Co.', 'Co', '&', 'Ltd', 'Ltd.', 'Corp', 'Corp.'])

/** The company badge: Acme Widgets LLC → AW, Acme LLC → AC, nothing left → ?. */
export function companyInitials(name: string): string {
  const words = name.split(/\s+/).filter((w) => w !== '' && !LEGAL_WORDS.has(w))
  if (words.length === 0) return '?'
  if (words.length === 1) return Array.from(words[0]).slice(0, 2).join('').toUpperCase()
  return (Array.from(words[0])[0] + Array.from(words[1])[0]).toUpperCase()
}

/**
 * "FY <year>" for the fiscal year the local date falls in. A year that
 * starts in July 2025 ends in June 2026 and is called FY 2026, so a start
 * month after January names the year in which the fiscal year ends.
 */
export function fiscalYearLabel(startMonth: number | null | undefined, now: Date = new Date()): string {
  const { year, month } = localDate(now)
  if (!startMonth || startMonth < 1 || startMonth > 12) return `FY ${year}`
  const startYear = month >= startMonth ? year : year - 1
  return `FY ${startMonth > 1 ? startYear + 1 : startYear}`
}
