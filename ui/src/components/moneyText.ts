/** Reading and showing amounts in a money field. */

export type MoneyFieldValue = number | ''

/** What a money field says of text that is no amount. */
export const MONEY_PROBLEM = 'Enter an amount such as 1234.56'

/**
 * The amount in the text the user typed: '' for an empty field, null for
 * text that is not an amount. Spaces and a leading "$" are allowed, as
 * pasted from a statement ("$4,999.99"). A comma is read only as a
 * thousands separator between groups of exactly three digits before the
 * point ("1,234.56", "1,234,567"); "12,50" is a decimal comma, and never
 * 1,250. The back end's reader of amounts keeps the same rule, against the
 * same list of cases (tests/fixtures/written_amounts.json).
 */
export function readMoneyText(text: string, allowNegative = false): MoneyFieldValue | null {
  const bare = text.replace(/\s/g, '').replace(/^(-?)\$/, '$1')
  if (bare === '') return ''
  const digits = bare.includes(',') ? ungroupThousands(bare) : bare
  if (digits === null) return null
  const pattern = allowNegative ? /^-?(\d+\.?\d*|\.\d+)$/ : /^(\d+\.?\d*|\.\d+)$/
  if (!pattern.test(digits)) return null
  const value = Number(digits)
  return Number.isFinite(value) ? (value === 0 ? 0 : value) : null
}

// "1,234,567.89" without its commas: one to three digits, then groups of
// exactly three.
function ungroupThousands(text: string): string | null {
  const m = /^(-?)(\d{1,3}(?:,\d{3})+)(\.\d*)?$/.exec(text)
  return m ? m[1] + m[2].replaceAll(',', '') + (m[3] ?? '') : null
}

/** An amount as the field shows it at rest: cents always, more decimals only when it has them. */
export function moneyFieldText(value: number | '' | null | undefined): string {
  if (value === '' || value == null || !Number.isFinite(value)) return ''
  const cents = value.toFixed(2)
  return Number(cents) === value ? cents : String(value)
}
