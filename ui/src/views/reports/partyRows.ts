import type { ExpenseByVendorReport, IncomeByCustomerReport } from '@/generated/records'
import { sumAmounts } from '@/services/decimal'

/** One party's line on the income or expense page. */
export interface PartyRow {
  id: number
  name: string
  count: number
  amount: number
  paid: number
  outstanding: number
}

export interface PartyTotals {
  count: number
  amount: number
  paid: number
  outstanding: number
}

export const customerRows = (r: IncomeByCustomerReport): PartyRow[] =>
  r.customers.map((c) => ({
    id: c.customer_id,
    name: c.customer_name,
    count: c.invoice_count,
    amount: c.total_invoiced,
    paid: c.total_paid,
    outstanding: c.outstanding,
  }))

export const vendorRows = (r: ExpenseByVendorReport): PartyRow[] =>
  r.vendors.map((v) => ({
    id: v.vendor_id,
    name: v.vendor_name,
    count: v.bill_count,
    amount: v.total_amount,
    paid: v.paid_amount,
    outstanding: v.outstanding,
  }))

/** The page's own footer sums, added as money so they match the rows shown. */
export function partyTotals(rows: readonly PartyRow[]): PartyTotals {
  const total = (f: (r: PartyRow) => number) => sumAmounts(rows.map(f))
  return {
    count: rows.reduce((n, r) => n + r.count, 0),
    amount: total((r) => r.amount),
    paid: total((r) => r.paid),
    outstanding: total((r) => r.outstanding),
  }
}
