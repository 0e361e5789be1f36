/** Reading and showing amounts in a money field. */

export type MoneyFieldValue = number | ''

/** What a money field says of text that is no amount. */
export const MONEY_PROBLEM = 'Enter an amount such as 1234.56'

/**
 * The amount in the text the user typed: '' for an empty field, null for
 * text that is not an amount. Group separators, spaces and a leading "$"
 * are allowed, as pasted from a statement ("$4,999.99").
 */
export function readMoneyText(text: string, allowNegative = false): MoneyFieldValue | null {
  const bare = text.replace(/[\s,]/g, '').replace(/^(-?)\$/, '$1')
  if (bare === '') return ''
  const pattern = allowNegative ? /^-?(\d+\.?\d*|\.\d+)$/ : /^(\d+\.?\d*|\.\d+)$/
  if (!pattern.test(bare)) return null
  const value = Number(bare)
  return Number.isFinite(value) ? (value === 0 ? 0 : value) : null
}

/** An amount as the field shows it at rest: cents always, more decimals only when it has them. */
export function moneyFieldText(value: number | '' | null | undefined): string {
  if (value === '' || value == null || !Number.isFinite(value)) return ''
  const cents = value.toFixed(2)
  return Number(cents) === value ? cents : String(value)
}
