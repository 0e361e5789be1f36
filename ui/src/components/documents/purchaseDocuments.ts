/** The shapes the purchase documents' shared parts (lines, filters) work on. */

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

/** The filters of the bill and purchase-order lists as the form holds them. */
export interface DocumentFilterForm {
  vendorId: number | ''
  status: string
  dateFrom: string
  dateTo: string
}
