import type { StateTaxType } from '@/generated/records'
import { shiftDecimal } from '@/services/decimal'

/** The states by name, then the District of Columbia last. */
export const STATES: readonly { code: string; name: string }[] = [
  ['AL', 'Alabama'],
  ['AK', 'Alaska'],
  ['AZ', 'Arizona'],
  ['AR', 'Arkansas'],
  ['CA', 'California'],
  ['CO', 'Colorado'],
  ['CT', 'Connecticut'],
  ['DE', 'Delaware'],
  ['FL', 'Florida'],
  ['GA', 'Georgia'],
  ['HI', 'Hawaii'],
  ['ID', 'Idaho'],
  ['IL', 'Illinois'],
  ['IN', 'Indiana'],
  ['IA', 'Iowa'],
  ['KS', 'Kansas'],
  ['KY', 'Kentucky'],
  ['LA', 'Louisiana'],
  ['ME', 'Maine'],
  ['MD', 'Maryland'],
  ['MA', 'Massachusetts'],
  ['MI', 'Michigan'],
  ['MN', 'Minnesota'],
  ['MS', 'Mississippi'],
  ['MO', 'Missouri'],
  ['MT', 'Montana'],
  ['NE', 'Nebraska'],
  ['NV', 'Nevada'],
  ['NH', 'New Hampshire'],
  ['NJ', 'New Jersey'],
  ['NM', 'New Mexico'],
  ['NY', 'New York'],
  ['NC', 'North Carolina'],
  ['ND', 'North Dakota'],
  ['OH', 'Ohio'],
  ['OK', 'Oklahoma'],
  ['OR', 'Oregon'],
  ['PA', 'Pennsylvania'],
  ['RI', 'Rhode Island'],
  ['SC', 'South Carolina'],
  ['SD', 'South Dakota'],
  ['TN', 'Tennessee'],
  ['TX', 'Texas'],
  ['UT', 'Utah'],
  ['VT', 'Vermont'],
  ['VA', 'Virginia'],
  ['WA', 'Washington'],
  ['WV', 'West Virginia'],
  ['WI', 'Wisconsin'],
  ['WY', 'Wyoming'],
  ['DC', 'District of Columbia'],
].map(([code, name]) => ({ code, name }))

export const TAX_TYPES: readonly { value: StateTaxType; label: string }[] = [
  { value: 'no_tax', label: 'No State Income Tax' },
  { value: 'flat_rate', label: 'Flat Rate' },
  { value: 'bracketed', label: 'Bracketed (Progressive)' },
  { value: 'federal_percentage', label: 'Percentage of Federal Tax' },
]

/** A code shows as its state's name; a code not in the list as itself. */
export function stateName(code: string | null | undefined): string {
  return STATES.find((s) => s.code === code)?.name ?? code ?? ''
}

/** Tables by the state name shown (Nebraska before Nevada, whatever their codes), the latest year first. */
export function byStateName<T extends { state_code: string; tax_year: number }>(tables: readonly T[]): T[] {
  return [...tables].sort((a, b) => stateName(a.state_code).localeCompare(stateName(b.state_code)) || b.tax_year - a.tax_year)
}

export function taxTypeLabel(type: string | null | undefined): string {
  return TAX_TYPES.find((t) => t.value === type)?.label ?? type ?? ''
}

/** A fraction as a percentage with two decimals (0.044 → "4.40%"); "-" when absent. */
export function ratePercent(rate: number | null | undefined): string {
  if (rate == null || !Number.isFinite(rate)) return '-'
  return shiftDecimal(rate, 2).toFixed(2) + '%'
}

const wholeUsd = new Intl.NumberFormat('en-US', { style: 'currency', currency: 'USD', maximumFractionDigits: 0 })
const centsUsd = new Intl.NumberFormat('en-US', { style: 'currency', currency: 'USD', minimumFractionDigits: 2 })

/** Dollars with cents only where the amount has them ($3,360; 1234.5 → $1,234.50). */
export function wholeDollars(amount: number | null | undefined): string {
  const v = amount ?? 0
  return Number.isInteger(v) ? wholeUsd.format(v) : centsUsd.format(v)
}

/** Which command reads a chosen file, by its ending; none for other files. */
export function parserFor(fileName: string): 'csv' | 'workbook' | 'pdf' | null {
  const name = fileName.toLowerCase()
  if (name.endsWith('.csv')) return 'csv'
  if (name.endsWith('.xlsx') || name.endsWith('.xls') || name.endsWith('.ods')) return 'workbook'
  if (name.endsWith('.pdf')) return 'pdf'
  return null
}
