import { rangeProblem } from '@/components/moneyText'
import type { LocationQuery } from 'vue-router'
import type { Bill, BillInput, BillListItem, BillPaymentInput } from '@/stores/bill'
import type { VendorListItem } from '@/stores/vendor'
import { formatCurrency } from '@/services/format'
import { plainCopy } from '@/services/plainCopy'
import { sumAmounts } from '@/services/decimal'
import type { DocumentFilterForm } from '@/components/documents/purchaseDocuments'
import { capitalized } from './money'

type Status = string | null | undefined

/** Neither paid nor void: something may still be owed. */
export function isOpen(status: Status): boolean {
  return status !== 'paid' && status !== 'void'
}

/** Bills are not stored as overdue: an open bill past its due date is. Dates compare as text. */
export function isOverdue(bill: Pick<BillListItem, 'status' | 'due_date'>, today: string): boolean {
  return isOpen(bill.status) && bill.due_date < today
}

const BADGE_TONES: Record<string, string> = { unpaid: 'yellow', partial: 'blue', paid: 'green', void: 'grey' }

/** The status badge: its text and colour (grey for any text it does not know). */
export function billBadge(status: Status): { label: string; tone: string } {
  return { label: capitalized(status), tone: BADGE_TONES[status ?? ''] ?? 'grey' }
}

/**
 * The filter of the bill and purchase-order lists: only what is chosen, so
 * "All", "All Vendors" and an emptied date field set nothing.
 */
export function documentListFilter(f: DocumentFilterForm) {
  const filter: { vendor_id?: number; status?: string; date_from?: string; date_to?: string } = {}
  if (f.vendorId !== '') filter.vendor_id = f.vendorId
  if (f.status) filter.status = f.status
  if (f.dateFrom) filter.date_from = f.dateFrom
  if (f.dateTo) filter.date_to = f.dateTo
  return filter
}

/** A number from the address (`?vendor=7`), or null. */
export function queryNumber(query: LocationQuery, key: string): number | null {
  const raw = query[key]
  const text = Array.isArray(raw) ? raw[0] : raw
  if (text == null || text === '') return null
  const n = Number(text)
  return Number.isFinite(n) ? n : null
}

function queryText(query: LocationQuery, key: string): string | null {
  const raw = query[key]
  const text = Array.isArray(raw) ? raw[0] : raw
  return text == null ? null : text
}

/**
 * The form's record: the bill's fields. A bill is kept in the home
 * currency, so the form offers no currency: a choice nothing stores booked
 * a foreign amount as dollars.
 */
export type BillForm = BillInput
export type BillFormLine = BillForm['line_items'] extends (infer L)[] | undefined ? L : never

export function emptyBillLine(): BillFormLine {
  return { account_id: 0, description: '', quantity: 1, unit_price: 0, line_total: 0, line_order: 0 }
}

export function newBillRecord(query: LocationQuery, today: string): BillForm {
  return {
    bill_number: '',
    vendor_id: queryNumber(query, 'vendor') ?? 0,
    bill_date: today,
    due_date: '',
    status: 'unpaid',
    subtotal: 0,
    tax_amount: 0,
    total: 0,
    amount_paid: 0,
    balance_due: 0,
    reference_number: '',
    notes: '',
    line_items: [emptyBillLine()],
  }
}

/** A record read for editing, as the form holds it. */
export function billFormOf(bill: Bill): BillForm {
  return plainCopy(bill) as BillForm
}

/** After a line's quantity or price changes: its total, then the bill's. */
export function recomputeLine(bill: BillForm, line: BillFormLine): void {
  line.line_total = (Number(line.quantity) || 0) * (Number(line.unit_price) || 0)
  recomputeTotals(bill)
}

/** Subtotal from the lines, total with the tax, balance less what was paid. */
export function recomputeTotals(bill: BillForm): void {
  bill.subtotal = sumAmounts((bill.line_items ?? []).map((l) => l.line_total))
  bill.total = sumAmounts([bill.subtotal, Number(bill.tax_amount) || 0])
  bill.balance_due = sumAmounts([bill.total, -(Number(bill.amount_paid) || 0)])
}

/**
 * The vendor's default expense account, chosen or changed: lines with no
 * account yet, or the previous vendor's, take it; a line whose account the
 * user chose keeps it.
 */
export function takeVendorAccount(bill: BillForm, account: number, before: number | undefined): void {
  if (!account) return
  for (const line of bill.line_items ?? []) if (!line.account_id || line.account_id === before) line.account_id = account
}

/** What a receipt passed in the address sets on a new bill. */
export interface ReceiptPreset {
  receiptId: number
  vendorId: number | null
  billDate: string | null
  amount: number | null
  description: string
}

export function receiptPreset(query: LocationQuery, vendors: readonly VendorListItem[]): ReceiptPreset | null {
  const receiptId = queryNumber(query, 'receipt_id')
  if (receiptId === null) return null
  const vendorName = queryText(query, 'vendor_name')
  const lower = vendorName?.toLowerCase()
  const vendor = lower ? vendors.find((v) => v.company_name.toLowerCase() === lower) : undefined
  const amount = queryNumber(query, 'amount')
  return {
    receiptId,
    vendorId: vendor?.id ?? null,
    billDate: queryText(query, 'date') || null,
    amount: amount !== null && amount > 0 ? amount : null,
    description: vendorName ? `Receipt from ${vendorName}` : 'Receipt expense',
  }
}

export function applyReceiptPreset(bill: BillForm, preset: ReceiptPreset): void {
  if (preset.vendorId !== null) bill.vendor_id = preset.vendorId
  if (preset.billDate) bill.bill_date = preset.billDate
  if (preset.amount !== null) {
    bill.line_items = [{ ...emptyBillLine(), description: preset.description, unit_price: preset.amount, line_total: preset.amount }]
    bill.subtotal = bill.total = bill.balance_due = preset.amount
  }
}

export const NO_LINE_ITEMS = 'Please add at least one line item'

/** The record to send, or the page's refusal. Incomplete lines are dropped; totals stay as they are. */
export function billToSave(bill: BillForm): { bill: BillForm } | { error: string } {
  const lines = bill.line_items ?? []
  if (lines.length === 0 || !lines.some((l) => l.account_id)) return { error: NO_LINE_ITEMS }
  const kept = lines.filter((l) => l.account_id && l.description).map((l, i) => ({ ...l, line_order: i }))
  return { bill: { ...bill, line_items: kept } }
}

/** The payment dialog's record for a bill. */
export function newPayment(bill: Pick<BillListItem, 'id' | 'balance_due'>, today: string): BillPaymentInput {
  return { bill_id: bill.id, payment_date: today, amount: bill.balance_due, payment_method: 'check', reference_number: '' }
}

/**
 * Why the payment dialog's browser check refuses an amount, in the words
 * the browser uses for number fields; null when it passes.
 */
export function paymentAmountProblem(amount: number | '', balanceDue: number): string | null {
  if (amount === '') return 'Please fill out this field.'
  return rangeProblem(amount, 0.01, balanceDue)
}

export { PAYMENT_METHODS } from '@/services/paymentMethods'

/** The question before a void, naming what was paid when something was. */
/** What voiding a paid bill does; the void dialog asks for the refund's date beside it. */
export function voidRefundText(amountPaid: number): string {
  return (
    `This bill has ${formatCurrency(amountPaid)} in payments recorded. Voiding it cancels the expense and records a ` +
    'refund of that amount (the vendor returns the cash), so the expense, payables, and cash all settle back to zero.'
  )
}

export function voidQuestion(amountPaid: number): string {
  if (amountPaid > 0) return `${voidRefundText(amountPaid)} Continue?`
  return 'Void this bill? This reverses its accounting entries and marks it void. This cannot be undone.'
}
