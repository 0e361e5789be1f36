/** Reading and showing amounts in a money field. */

export type MoneyFieldValue = number | ''

/** What a money field says of text that is no amount. */
export const MONEY_PROBLEM = 'Enter an amount such as 1234.56'

/**
 * The amount in the text the user typed: '' for an empty field, null for
 * text that is not an amount. Spaces at either end and a leading "$" are
 * allowed, as pasted from a statement ("$4,999.99"); a space inside ("12 50",
 * "1 234.56") is no amount, as it may split two figures. A comma is read
 * only as a thousands separator between groups of exactly three digits
 * before the point, the first group without a leading zero ("1,234.56",
 * "1,234,567"); "12,50" and "0,500" are decimal commas, and never 1,250 or
 * 500. The back end's reader of amounts keeps the same rule, against the
 * same list of cases (tests/fixtures/written_amounts.json).
 */
export function readMoneyText(text: string, allowNegative = false): MoneyFieldValue | null {
  const trimmed = text.trim()
  // "$ 5" as the back end reads it: the sign goes, then the ends' spaces.
  const bare = trimmed.startsWith('$') ? trimmed.slice(1).trim() : trimmed.replace(/^-\$/, '-')
  if (bare === '') return ''
  const digits = bare.includes(',') ? ungroupThousands(bare) : bare
  if (digits === null) return null
  const pattern = allowNegative ? /^-?(\d+\.?\d*|\.\d+)$/ : /^(\d+\.?\d*|\.\d+)$/
  if (!pattern.test(digits)) return null
  const value = Number(digits)
  return Number.isFinite(value) ? (value === 0 ? 0 : value) : null
}

// "1,234,567.89" without its commas: one to three digits (no leading
// zero), then groups of exactly three.
function ungroupThousands(text: string): string | null {
  const m = /^(-?)([1-9]\d{0,2}(?:,\d{3})+)(\.\d*)?$/.exec(text)
  return m ? m[1] + m[2].replaceAll(',', '') + (m[3] ?? '') : null
}

/** What a field for a whole number (days, a year, minutes) says of text that is none. */
export const WHOLE_NUMBER_PROBLEM = 'Enter a whole number such as 30'

/** What a number field says of a number past its bounds, in the words the browser's own number field used. */
export function rangeProblem(value: number, min?: number, max?: number): string | null {
  if (min !== undefined && value < min) return `Value must be greater than or equal to ${min}.`
  if (max !== undefined && value > max) return `Value must be less than or equal to ${max}.`
  return null
}

/** A number that is no amount (a quantity, a rate, hours) as its field shows it at rest. */
export function numberFieldText(value: number | '' | null | undefined): string {
  if (value === '' || value == null || !Number.isFinite(value)) return ''
  return String(value)
}

/** An amount as the field shows it at rest: cents always, more decimals only when it has them. */
export function moneyFieldText(value: number | '' | null | undefined): string {
  if (value === '' || value == null || !Number.isFinite(value)) return ''
  const cents = value.toFixed(2)
  return Number(cents) === value ? cents : String(value)
}
