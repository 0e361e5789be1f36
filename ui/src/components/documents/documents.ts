/** What the invoice and estimate screens share: status pills, print addresses, names and new records. */
import type { CompanySettings, Customer, EstimateInput, InvoiceInput, TaxRate } from '@/generated/records'
import { documentTotals, type EditorLine } from './lineItems'
import { today } from '@/services/dates'
import { formatCurrency } from '@/services/format'
import { atField, type FormProblem } from '@/services/useFormValidation'

export { statusLabel, statusTone } from '@/views/customers/customers'

/** A document line as its page shows it (an invoice's, an estimate's, a recurring invoice's preview). */
export interface ShownLine {
  id?: number | null
  line_order?: number
  description: string
  quantity: number
  unit_price: number
  tax_amount?: number
  line_total: number
}

/** A date `days` after the local date `from` ("YYYY-MM-DD"). */
export function addDays(from: string, days: number): string {
  const [y, m, d] = from.split('-').map(Number)
  const t = new Date(Date.UTC(y, m - 1, d + days))
  return t.toISOString().slice(0, 10)
}

export function emptyInvoice(): InvoiceInput {
  const date = today()
  return {
    invoice_number: '',
    customer_id: 0,
    invoice_date: date,
    due_date: addDays(date, 30),
    status: 'draft',
    subtotal: 0,
    tax_amount: 0,
    discount_amount: 0,
    discount_percent: 0,
    total: 0,
    amount_paid: 0,
    balance_due: 0,
    notes: '',
    terms: '',
    footer: '',
    line_items: [],
    reminder_count: 0,
    late_fee_amount: 0,
  }
}

export function emptyEstimate(): EstimateInput {
  const date = today()
  return {
    estimate_number: '',
    customer_id: 0,
    estimate_date: date,
    expiry_date: addDays(date, 30),
    status: 'draft',
    subtotal: 0,
    tax_amount: 0,
    discount_amount: 0,
    discount_percent: 0,
    total: 0,
    notes: '',
    terms: '',
    footer: '',
    line_items: [],
  }
}

/** The document with its lines' taxes and its sums recomputed by the rates its lines name, as the back end saves it. */
export function withTotals<T extends { line_items?: unknown[]; discount_percent?: number; amount_paid?: number }>(
  doc: T,
  rates: TaxRate[] = [],
  exempt = false,
): T {
  const totals = documentTotals((doc.line_items ?? []) as EditorLine[], doc.discount_percent ?? 0, rates, exempt)
  const out = { ...doc, ...totals } as T & { balance_due?: number }
  if ('amount_paid' in doc) out.balance_due = totals.total - (doc.amount_paid ?? 0)
  return out
}

/** The form's own checks before it sends anything. */
export function documentCheck(doc: { customer_id: number; line_items?: unknown[] }): FormProblem | null {
  if (!doc.customer_id) return atField('customer_id', 'Please select a customer')
  if (!doc.line_items?.length) return 'Please add at least one line item'
  return null
}

interface AddressParts {
  line1?: string | null
  line2?: string | null
  city?: string | null
  state?: string | null
  postal?: string | null
  country?: string | null
}
/** Street lines, "City, State, Postal", and the country unless it is the US. */
export function addressLines(a: AddressParts): string[] {
  const out: string[] = []
  if (a.line1) out.push(a.line1)
  if (a.line2) out.push(a.line2)
  const place = [a.city, a.state, a.postal].filter(Boolean).join(', ')
  if (place) out.push(place)
  if (a.country && a.country !== 'US' && a.country !== 'USA') out.push(a.country)
  return out
}
export const companyAddress = (c: CompanySettings) =>
  addressLines({ line1: c.address_line1, line2: c.address_line2, city: c.city, state: c.state, postal: c.postal_code, country: c.country })
export const customerAddress = (c: Customer) =>
  addressLines({
    line1: c.billing_address_line1,
    line2: c.billing_address_line2,
    city: c.billing_city,
    state: c.billing_state,
    postal: c.billing_postal_code,
    country: c.billing_country,
  })

/** The printed customer name: the company, else first and last name, else the name the document carries. */
export function printedCustomerName(c: Customer | null, fallback: string | null | undefined): string {
  const name = c ? c.company_name || `${c.first_name ?? ''} ${c.last_name ?? ''}`.trim() : ''
  return name || fallback || ''
}

/** A printout's rows of sums: subtotal, a discount and tax when there are any, and the total under a rule. */
export function printedSums(d: { subtotal: number; discount_amount: number; tax_amount: number; total: number }) {
  const rows: { label: string; value: string; rule?: boolean }[] = [{ label: 'Subtotal', value: formatCurrency(d.subtotal) }]
  if (d.discount_amount > 0) rows.push({ label: 'Discount', value: `-${formatCurrency(d.discount_amount)}` })
  if (d.tax_amount > 0) rows.push({ label: 'Tax', value: formatCurrency(d.tax_amount) })
  rows.push({ label: 'Total', value: formatCurrency(d.total), rule: true })
  return rows
}

/** Lines handed over from time entries, each keeping its entry's id (from the record's `time_entry_ids` where the line has none). */
export function withTimeEntryIds<L extends object>(lines: L[], ids: unknown): L[] {
  if (!Array.isArray(ids) || ids.length !== lines.length) return lines
  return lines.map((l, i) =>
    (l as { time_entry_id?: number }).time_entry_id || typeof ids[i] !== 'number' ? l : { ...l, time_entry_id: ids[i] as number },
  )
}

/** The time entries the lines still on a document came from. */
export function timeEntryIdsOf(doc: { line_items?: unknown[] }): number[] {
  return (doc.line_items ?? [])
    .map((l) => (l as { time_entry_id?: unknown }).time_entry_id)
    .filter((id): id is number => typeof id === 'number' && id > 0)
}
