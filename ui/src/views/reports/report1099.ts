import type { Vendor1099Item, Vendor1099Report } from '@/generated/records'
import { withoutFormula } from '@/services/csv'
import { localDate } from '@/services/dates'

/** This year by the local clock and the four before, newest first. */
export function taxYearChoices(now: Date = new Date()): number[] {
  const year = localDate(now).year
  return [0, 1, 2, 3, 4].map((back) => year - back)
}

/**
 * The reporting threshold of a tax year, as the report uses it when none is
 * given: 600.00 for payments made up to 2025, 2,000.00 from 2026 on (its
 * inflation indexing from 2027 is not modelled).
 */
export const defaultThreshold = (taxYear: number): number => (taxYear >= 2026 ? 2000 : 600)

const present = (part: string | null | undefined): part is string => !!part && part.length > 0

/** Street lines, then "city, state, postal code", joined by ", "; "No address" when nothing is known. */
export function addressText(v: Vendor1099Item): string {
  const place = [v.city, v.state, v.postal_code].filter(present).join(', ')
  const parts = [v.address_line1, v.address_line2, place].filter(present)
  return parts.length > 0 ? parts.join(', ') : 'No address'
}

/** The last four characters behind a mask; a short number is shown as it is. */
export function maskedTaxId(taxId: string | null | undefined): string {
  if (!present(taxId)) return 'Not provided'
  return taxId.length >= 4 ? '***-**-' + taxId.slice(-4) : taxId
}

/** Text in double quotes, inner quotes doubled, a leading formula sign made plain text. */
export function textCell(text: string): string {
  return '"' + withoutFormula(text).replace(/"/g, '""') + '"'
}

const numberCell = (text: string) => '"' + text + '"'

/** The report as the CSV the page offers: one line per listed vendor, the tax ID whole. */
export function report1099Csv(report: Vendor1099Report): string {
  const header = ['Vendor Name', 'Tax ID Type', 'Tax ID', 'Address', 'Total Payments', 'Payment Count']
  const lines = [header.map(textCell).join(',')]
  for (const v of report.vendors) {
    lines.push(
      [
        textCell(v.company_name),
        textCell(v.tax_id_type.toUpperCase()),
        textCell(v.tax_id ?? ''),
        textCell(addressText(v)),
        numberCell(v.total_payments.toFixed(2)),
        numberCell(String(v.payment_count)),
      ].join(','),
    )
  }
  return lines.join('\n')
}

export const csvFileName = (year: number | string) => `1099-NEC-Report-${year}.csv`
