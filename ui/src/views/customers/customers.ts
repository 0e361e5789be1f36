import type { Customer, CustomerInput } from '@/generated/records'
import { numeric, type ListColumn } from '@/components/listTable'
import { sumAmounts } from '@/services/decimal'

/** A new customer as the form starts it; the number, credit limit and shipping address stay unset. */
export function emptyCustomer(): CustomerInput {
  return {
    company_name: '',
    first_name: '',
    last_name: '',
    email: '',
    phone: '',
    mobile: '',
    billing_address_line1: '',
    billing_address_line2: '',
    billing_city: '',
    billing_state: '',
    billing_postal_code: '',
    billing_country: 'US',
    shipping_same_as_billing: true,
    payment_terms: 30,
    tax_exempt: false,
    is_active: true,
    notes: '',
  }
}

// The fields the back end's refusals of a customer name, by their words.
const REFUSED_FIELDS: readonly [RegExp, string][] = [
  [/company name, first name, or last name/, 'company_name'],
  [/\bEmail\b/, 'email'],
  [/\bCredit limit\b/, 'credit_limit'],
  [/\bPayment terms\b/, 'payment_terms'],
]

/** The form field a refusal of the back end is about, or null when it names none. */
export function refusedCustomerField(text: string): string | null {
  return REFUSED_FIELDS.find(([words]) => words.test(text))?.[1] ?? null
}

/** What the form sends: a cleared number field is no value, not an empty text. */
export function customerRecord(form: CustomerInput): CustomerInput {
  const number = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : null)
  return { ...form, payment_terms: number(form.payment_terms), credit_limit: number(form.credit_limit) }
}

/** The detail page's title: the company name, else the first and last name. */
export function customerTitle(c: Pick<Customer, 'company_name' | 'first_name' | 'last_name'>): string {
  if (c.company_name) return c.company_name
  return `${c.first_name ?? ''} ${c.last_name ?? ''}`
}

/** Terms of 0 are due at once and stored so; only absent terms read as the usual 30. */
export function paymentTermsText(terms: number | null | undefined): string {
  return `Net ${terms ?? 30} days`
}

/** The billing address as its printed lines: street lines, "City, ST 12345", country. */
export function billingLines(c: Customer): string[] {
  const lines: string[] = []
  if (c.billing_address_line1) lines.push(c.billing_address_line1)
  if (c.billing_address_line2) lines.push(c.billing_address_line2)
  const place = [c.billing_city, [c.billing_state, c.billing_postal_code].filter(Boolean).join(' ')].filter(Boolean).join(', ')
  if (place) lines.push(place)
  if (c.billing_country) lines.push(c.billing_country)
  return lines
}

// The rows of other lists the detail page shows (their own issues bring the commands).
export interface CustomerInvoiceRow {
  id: number
  invoice_number: string
  invoice_date: string
  due_date: string
  status: string
  total: number
  balance_due: number
}
export interface CustomerEstimateRow {
  id: number
  estimate_number: string
  estimate_date: string
  expiry_date: string | null
  status: string
  total: number
}
export interface CustomerPaymentRow {
  id: number
  invoice_id: number
  invoice_number: string
  payment_date: string
  amount: number
  payment_method: string | null
  reference_number: string | null
}

/** The customer's invoices and estimates as the page draws both, one table each: a number, two dates, status, total and an invoice's balance. */
export interface CustomerDocumentRow {
  id: number
  number: string
  date: string
  until: string | null
  status: string
  total: number
  balance: number | null
}
export interface CustomerDocumentList {
  key: 'invoices' | 'estimates'
  title: string
  columns: (string | ListColumn)[]
  empty: string
  rows: CustomerDocumentRow[]
}

export function documentHistories(
  invoices: readonly CustomerInvoiceRow[],
  estimates: readonly CustomerEstimateRow[],
): CustomerDocumentList[] {
  return [
    {
      key: 'invoices',
      title: 'Invoices',
      columns: ['Invoice #', 'Date', 'Due', 'Status', numeric('Total'), numeric('Balance')],
      empty: 'No invoices for this customer yet.',
      rows: invoices.map((i) => ({ ...i, number: i.invoice_number, date: i.invoice_date, until: i.due_date, balance: i.balance_due })),
    },
    {
      key: 'estimates',
      title: 'Estimates',
      columns: ['Estimate #', 'Date', 'Expires', 'Status', numeric('Total')],
      empty: 'No estimates for this customer yet.',
      rows: estimates.map((e) => ({ ...e, number: e.estimate_number, date: e.estimate_date, until: e.expiry_date, balance: null })),
    },
  ]
}

/**
 * The detail page's figures. Drafts are left out here although the list's
 * balance counts them: a draft is not yet owed.
 */
export function customerFigures(invoices: readonly CustomerInvoiceRow[], payments: readonly CustomerPaymentRow[]) {
  const open = invoices.filter((i) => !['paid', 'void', 'draft'].includes(i.status))
  const invoiced = invoices.filter((i) => !['draft', 'void'].includes(i.status))
  return {
    outstanding: sumAmounts(open.map((i) => i.balance_due)),
    invoiced: sumAmounts(invoiced.map((i) => i.total)),
    paid: sumAmounts(payments.map((p) => p.amount)),
    openCount: open.length,
  }
}

const STATUS_TONES: Record<string, string> = {
  paid: 'green',
  accepted: 'green',
  partial: 'yellow',
  overdue: 'red',
  declined: 'red',
  void: 'grey',
  draft: 'light',
  converted: 'blue',
}

export function statusTone(status: string): string {
  return STATUS_TONES[status] ?? 'blue'
}

export function statusLabel(status: string): string {
  return status ? status[0].toUpperCase() + status.slice(1) : status
}
