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
