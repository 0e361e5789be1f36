/**
 * Sums of amounts added in millionths, so cent amounts that land a hair off
 * in binary (0.1 + 0.2 = 0.30000000000000004) add up to what they stand for.
 * Nothing is rounded to cents.
 */
export function sumAmounts(values: Iterable<number | null | undefined>): number {
  let micros = 0
  for (const v of values) if (typeof v === 'number' && Number.isFinite(v)) micros += Math.round(v * 1e6)
  return micros / 1e6
}

/** Text with its first letter in upper case: "partial" → "Partial". */
export function capitalized(text: string | null | undefined): string {
  return text ? text.charAt(0).toUpperCase() + text.slice(1) : ''
}

/** A bill's or an order's line as its form edits it. */
export interface PurchaseLine {
  description: string
  quantity: number
  unit_price: number
  line_total: number
}

/** A bill or an order with its lines and sums. */
export interface LinedDocument<L extends PurchaseLine> {
  line_items?: L[]
  subtotal: number
  tax_amount: number
  total: number
}
