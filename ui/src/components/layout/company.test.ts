import { describe, expect, it } from 'vitest'
import { companyInitials, fiscalYearLabel } from './company'

describe('companyInitials', () => {
  it.each([
    ['Acme Widgets LLC', 'AW'],
    ['Acme LLC', 'AC'],
    ['acme', 'AC'],
    ['Acme & Co', 'AC'],
    ['', '?'],
    ['   ', '?'],
    ['LLC Inc.', '?'],
    ['  Blue   River  Trading ', 'BR'],
    // the legal words are dropped only in exactly these spellings
    ['Acme llc', 'AL'],
    ['Corp. Inc Ltd. Co. Smith', 'SM'],
    ['X', 'X'],
  ])('%j gives %s', (name, initials) => {
    expect(companyInitials(name)).toBe(initials)
  })
})

describe('fiscalYearLabel', () => {
  const inMonth = (year: number, month: number) => new Date(year, month - 1, 15, 12)

  it.each([
    [7, inMonth(2025, 3), 'FY 2025'],
    [7, inMonth(2025, 7), 'FY 2026'],
    [7, inMonth(2025, 8), 'FY 2026'],
    [7, inMonth(2025, 6), 'FY 2025'],
    [12, inMonth(2025, 12), 'FY 2026'],
    [2, inMonth(2025, 1), 'FY 2025'],
  ])('start month %i on %s reads %s', (start, now, label) => {
    expect(fiscalYearLabel(start, now)).toBe(label)
  })

  it('a year that starts in January is the calendar year in every month', () => {
    for (let month = 1; month <= 12; month++) expect(fiscalYearLabel(1, inMonth(2025, month))).toBe('FY 2025')
  })

  it.each([null, undefined, 0, 13])('without a usable start month (%s) shows the calendar year', (start) => {
    expect(fiscalYearLabel(start, inMonth(2025, 9))).toBe('FY 2025')
  })
})
