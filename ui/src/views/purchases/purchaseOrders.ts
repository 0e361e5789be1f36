import type { LocationQuery } from 'vue-router'
import { addDays } from '@/services/dates'
import { plainCopy } from '@/services/plainCopy'
import { atField, type FormProblem } from '@/services/useFormValidation'
import type {
  PurchaseOrder,
  PurchaseOrderInput,
  PurchaseOrderLineItemInput,
  PurchaseOrderListItem,
  PurchaseOrderReceipt,
} from '@/stores/purchaseOrder'
import { queryNumber } from './bills'
import { sumAmounts } from '@/services/decimal'
import { capitalized } from './money'

type Status = string | null | undefined

const PILL_TONES: Record<string, string> = {
  draft: 'grey',
  sent: 'blue',
  partial: 'yellow',
  received: 'green',
  cancelled: 'red',
}

export function orderPill(status: Status): { label: string; tone: string } {
  return { label: capitalized(status), tone: PILL_TONES[status ?? ''] ?? 'grey' }
}

/** Sent or partial: goods are still expected. */
export function awaitsGoods(status: Status): boolean {
  return status === 'sent' || status === 'partial'
}

/**
 * Goods a bill may still take: received on a receipt made after the last
 * one billed (each received unit is billed once).
 */
export function unbilledGoods(receipts: readonly PurchaseOrderReceipt[]): boolean {
  const lastBilled = Math.max(0, ...receipts.filter((r) => r.bill_id).map((r) => r.id))
  return receipts.some((r) => !r.bill_id && r.id > lastBilled && r.items.length > 0)
}

/** The list's four cards, over the loaded rows. */
export function orderCards(rows: readonly PurchaseOrderListItem[]) {
  return {
    draft: rows.filter((r) => r.status === 'draft').length,
    sent: rows.filter((r) => r.status === 'sent').length,
    partial: rows.filter((r) => r.status === 'partial').length,
    openValue: sumAmounts(rows.filter((r) => awaitsGoods(r.status)).map((r) => r.total)),
  }
}

/** An expected date passed while goods are still awaited. */
export function isExpectedLate(row: Pick<PurchaseOrderListItem, 'status' | 'expected_date'>, today: string): boolean {
  return awaitsGoods(row.status) && !!row.expected_date && row.expected_date < today
}

/** The form's order: no vendor until one is chosen. */
export type OrderForm = Omit<PurchaseOrderInput, 'vendor_id'> & { vendor_id: number | null }
export type OrderFormLine = PurchaseOrderLineItemInput

export function emptyOrderLine(): OrderFormLine {
  return { product_id: null, description: '', quantity: 1, unit_price: 0, received_quantity: 0, line_total: 0, line_order: 0 }
}

export function newOrderRecord(query: LocationQuery, today: string): OrderForm {
  return {
    po_number: '',
    vendor_id: queryNumber(query, 'vendor'),
    order_date: today,
    expected_date: '',
    status: 'draft',
    subtotal: 0,
    tax_amount: 0,
    total: 0,
    shipping_address: '',
    shipping_method: '',
    terms: '',
    notes: '',
    line_items: [emptyOrderLine()],
  }
}

/** An order read for editing: a copy, so ids, received quantities and stamps travel back unchanged. */
export function orderFormOf(order: PurchaseOrder): OrderForm {
  return plainCopy(order) as OrderForm
}

export function recomputeOrder(order: OrderForm): void {
  order.subtotal = sumAmounts((order.line_items ?? []).map((l) => l.line_total))
  order.total = sumAmounts([order.subtotal, Number(order.tax_amount) || 0])
}

export function recomputeOrderLine(order: OrderForm, line: OrderFormLine): void {
  line.line_total = (Number(line.quantity) || 0) * (Number(line.unit_price) || 0)
  recomputeOrder(order)
}

/** A product picked for a line: its name, and its cost (its sales price when it has no cost). */
export function pickProduct(
  order: OrderForm,
  line: OrderFormLine,
  product: { name: string; unit_price?: number | null; cost_price?: number | null } | undefined,
): void {
  if (!product) return
  line.description = product.name
  line.unit_price = product.cost_price ? product.cost_price : (product.unit_price ?? 0)
  recomputeOrderLine(order, line)
}

export function orderFormErrors(order: OrderForm): FormProblem[] {
  const errors: FormProblem[] = []
  if (!order.vendor_id) errors.push(atField('vendor_id', 'Vendor is required'))
  if (!order.po_number.trim()) errors.push(atField('po_number', 'PO number is required'))
  if (!order.order_date) errors.push(atField('order_date', 'Order date is required'))
  if (!(order.line_items ?? []).some((l) => l.description)) errors.push('At least one line item with a description is required')
  return errors
}

/**
 * The record to send once the form checks pass (so a vendor is chosen):
 * lines without a description are dropped and the rest numbered; the
 * totals stay as they are.
 */
export function orderToSave(order: OrderForm): PurchaseOrderInput {
  const lines = (order.line_items ?? []).filter((l) => l.description).map((l, i) => ({ ...l, line_order: i }))
  return { ...order, vendor_id: order.vendor_id ?? 0, line_items: lines }
}

/** Received over ordered, in whole percent; 0 when nothing was ordered. */
export function itemsReceivedPercent(order: Pick<PurchaseOrder, 'line_items'>): number {
  const ordered = sumAmounts(order.line_items.map((l) => l.quantity))
  const received = sumAmounts(order.line_items.map((l) => l.received_quantity))
  return ordered === 0 ? 0 : (received / ordered) * 100
}

export interface ReceiveRow {
  line_item_id: number
  description: string
  ordered: number
  received: number
  remaining: number
  receiveNow: number
}

/** The receive dialog's rows, each prefilled with what is left to receive. */
export function receiveRows(order: Pick<PurchaseOrder, 'line_items'>): ReceiveRow[] {
  return order.line_items.map((l) => {
    const remaining = sumAmounts([l.quantity, -l.received_quantity])
    return {
      line_item_id: l.id ?? 0,
      description: l.description,
      ordered: l.quantity,
      received: l.received_quantity,
      remaining,
      receiveNow: remaining,
    }
  })
}

export const NOTHING_TO_RECEIVE = 'Please enter at least one quantity to receive'

/** The request for the rows with something to receive now, or null when there is none. */
export function receiveRequest(
  orderId: number,
  form: { receipt_date: string; received_by: string; notes: string },
  rows: readonly ReceiveRow[],
) {
  const items = rows
    .filter((r) => Number(r.receiveNow) > 0)
    .map((r) => ({ line_item_id: r.line_item_id, quantity_received: Number(r.receiveNow) }))
  if (items.length === 0) return null
  return {
    purchase_order_id: orderId,
    receipt_date: form.receipt_date,
    ...(form.received_by ? { received_by: form.received_by } : {}),
    ...(form.notes ? { notes: form.notes } : {}),
    items,
  }
}

/** The convert dialog's first values. */
export function convertDefaults(order: Pick<PurchaseOrder, 'po_number'>, today: string) {
  return { bill_date: today, due_date: addDays(today, 30), reference_number: `PO ${order.po_number}` }
}

export interface ProductChoice {
  id: number
  sku?: string | null
  name: string
  unit_price?: number | null
  cost_price?: number | null
}

type LineProduct = { product_id?: number | null; product_name?: string | null }

/**
 * The product picker's choices: what the last search found, then the
 * products the lines already name that it did not find (an edited order's
 * product may lie beyond the page of a search), so no line loses its pick.
 */
export function productChoices(
  found: readonly ProductChoice[],
  seen: ReadonlyMap<number, ProductChoice>,
  lines: readonly LineProduct[],
): ProductChoice[] {
  const out = [...found]
  const shown = new Set(found.map((p) => p.id))
  for (const l of lines) {
    if (l.product_id == null || shown.has(l.product_id)) continue
    shown.add(l.product_id)
    out.push(seen.get(l.product_id) ?? { id: l.product_id, name: l.product_name ?? `Product ${l.product_id}` })
  }
  return out
}

export function productLabel(p: ProductChoice): string {
  return p.sku ? `${p.sku} - ${p.name}` : p.name
}
