import type { ExpenseByVendorReport, IncomeByCustomerReport } from '@/generated/records'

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

/** The page's own footer sums, added in whole cents so they match the rows shown. */
export function partyTotals(rows: readonly PartyRow[]): PartyTotals {
  const cents = (v: number) => Math.round(v * 100)
  let count = 0,
    amount = 0,
    paid = 0,
    outstanding = 0
  for (const r of rows) {
    count += r.count
    amount += cents(r.amount)
    paid += cents(r.paid)
    outstanding += cents(r.outstanding)
  }
  return { count, amount: amount / 100, paid: paid / 100, outstanding: outstanding / 100 }
}
