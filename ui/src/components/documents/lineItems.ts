/**
 * The arithmetic of invoice and estimate lines on the page, by the one rule
 * of a document's money (`@/services/documentMoney`) the back end saves
 * with: a line naming a rate is taxed at it on its net to the cent.
 */
import type { Product, ServiceSummary, TaxRate } from '@/generated/records'
import { sumAmounts } from '@/services/decimal'
import { documentMoney, ratesOf, taxCentsAt, toCents } from '@/services/documentMoney'

/** A line as the editor holds it (the fields invoice and estimate lines share). */
export interface EditorLine {
  id?: number | null
  product_id?: number | null
  service_id?: number | null
  tax_rate_id?: number | null
  line_order: number
  description: string
  quantity: number
  unit_price: number
  discount_percent: number
  tax_amount: number
  line_total: number
}

export function newLine(count: number): EditorLine {
  return { line_order: count + 1, description: '', quantity: 1, unit_price: 0, discount_percent: 0, tax_amount: 0, line_total: 0 }
}

/** Quantity times price, less the line's discount. */
export function lineNet(l: Pick<EditorLine, 'quantity' | 'unit_price' | 'discount_percent'>): number {
  const gross = l.quantity * l.unit_price
  return gross - gross * (l.discount_percent / 100)
}

/** The tax at a percentage rate of a net amount, both to the cent, as the back end taxes a line. */
export function taxAt(net: number, ratePercent: number): number {
  return taxCentsAt(toCents(net), ratePercent) / 100
}

/** A typed number: what parseFloat reads, 0 when it reads nothing. */
export function typedNumber(text: string | number): number {
  const n = typeof text === 'number' ? text : parseFloat(text)
  return Number.isFinite(n) ? n : 0
}

/**
 * The line after one of its fields changed. While a rate is chosen, a
 * change of quantity, price or discount recomputes the tax from it, so
 * 3 → 4 units at 8.25 % charges 6.60, not the 4.95 of three; a tax typed
 * by hand stands until the next such change.
 */
export function changeLine(line: EditorLine, field: keyof EditorLine, value: string | number, rates: TaxRate[]): EditorLine {
  const next: EditorLine = { ...line }
  if (field === 'description') next.description = String(value)
  else (next as unknown as Record<string, number>)[field] = typedNumber(value)
  const rate = rates.find((r) => r.id === next.tax_rate_id)
  if (rate && (field === 'quantity' || field === 'unit_price' || field === 'discount_percent'))
    next.tax_amount = taxAt(lineNet(next), rate.rate)
  next.line_total = lineNet(next) + next.tax_amount
  return next
}

/** Choosing a rate sets the tax from it; "No tax" (null) clears the rate and the tax: the line carries none. */
export function chooseRate(line: EditorLine, rateId: number | null, rates: TaxRate[]): EditorLine {
  const next: EditorLine = { ...line, tax_rate_id: rateId }
  const rate = rates.find((r) => r.id === rateId)
  next.tax_amount = rate ? taxAt(lineNet(next), rate.rate) : 0
  next.line_total = lineNet(next) + next.tax_amount
  return next
}

/** A service picked for the line: its text and price; the product goes. An exempt customer's line takes no default rate. */
export function chooseService(line: EditorLine, s: ServiceSummary, rates: TaxRate[], taxable = false, exempt = false): EditorLine {
  const next: EditorLine = {
    ...line,
    service_id: s.id,
    product_id: null,
    description: s.description || s.name,
    unit_price: s.default_price,
  }
  return withTax(next, rates, taxable && !exempt)
}

/** A product picked for the line: its text and price; the service goes. An exempt customer's line takes no default rate. */
export function chooseProduct(line: EditorLine, p: Product, rates: TaxRate[], exempt = false): EditorLine {
  const next: EditorLine = { ...line, product_id: p.id, service_id: null, description: p.description || p.name, unit_price: p.unit_price }
  return withTax(next, rates, p.is_taxable && !exempt)
}

// A taxable item on a line without a rate starts with the company's default
// rate; a rate the user chose, or "No tax" on an item that is not taxable, stays.
function withTax(next: EditorLine, rates: TaxRate[], taxable: boolean): EditorLine {
  if (taxable && next.tax_rate_id == null) next.tax_rate_id = rates.find((r) => r.is_default && r.is_active)?.id ?? null
  const rate = rates.find((r) => r.id === next.tax_rate_id)
  if (rate) next.tax_amount = taxAt(lineNet(next), rate.rate)
  next.line_total = lineNet(next) + next.tax_amount
  return next
}

/** The lines without the one at `index`, numbered again from 1. */
export function removeLine(lines: EditorLine[], index: number): EditorLine[] {
  return lines.filter((_, i) => i !== index).map((l, i) => ({ ...l, line_order: i + 1 }))
}

export interface LineSums {
  subtotal: number
  totalTax: number
  total: number
}

/**
 * What a line charges before tax, to the cent, as the back end prices it:
 * quantity times price less the line's discount, except for a line handed
 * over from time, which is worth its minutes (50 at 100: 83.33) rather than
 * its hours to the cent times the rate (83.00). Such a line carries its
 * worth as its total, within half a cent of hours per unit of price of what
 * it reads; a total further off is stale and counts for nothing.
 */
export function chargedNet(l: Pick<EditorLine, 'quantity' | 'unit_price' | 'discount_percent' | 'line_total' | 'tax_amount'>): number {
  const reads = lineNet(l)
  const carried = sumAmounts([l.line_total, -(l.tax_amount || 0)])
  const worth = Number.isFinite(l.line_total) && Math.abs(carried - reads) <= 0.005 * Math.abs(l.unit_price) ? carried : reads
  return toCents(worth) / 100
}

/**
 * The document's sums from its lines, its own discount and the rates its
 * lines may name, as the back end computes them on save; each line's tax
 * (after its share of the discount) and total follow its rate. An exempt
 * customer's lines naming no rate carry no tax.
 */
export function documentTotals(lines: EditorLine[], discountPercent: number, rates: TaxRate[] = [], exempt = false) {
  const m = documentMoney(lines, discountPercent, { ...ratesOf(rates), exempt }, (l) => toCents(chargedNet(l as EditorLine)))
  const line_items = lines.map((l, i) => ({ ...l, tax_amount: m.lines[i].tax_amount, line_total: m.lines[i].line_total }))
  return { line_items, subtotal: m.subtotal, tax_amount: m.tax_amount, discount_amount: m.discount_amount, total: m.total }
}

/** The sums under the line editor: the document's, so they are the ones the form and the saved document show. */
export function lineSums(lines: EditorLine[], discountPercent = 0, rates: TaxRate[] = [], exempt = false): LineSums & { discount: number } {
  const t = documentTotals(lines, discountPercent, rates, exempt)
  return { subtotal: t.subtotal, discount: t.discount_amount, totalTax: t.tax_amount, total: t.total }
}

/** The warning under a line that sells more of a tracked product than is on hand, or null. */
export function oversellWarning(line: EditorLine, products: Product[]): string | null {
  if (line.product_id == null) return null
  const p = products.find((x) => x.id === line.product_id)
  if (!p || !p.track_inventory || !(line.quantity > p.quantity_on_hand)) return null
  return `Only ${p.quantity_on_hand} in stock — this will oversell`
}

/** The picker's entries for a search text: services by name or code, products by name or SKU, never service-products. */
export function matchingServices(services: ServiceSummary[], search: string): ServiceSummary[] {
  const q = search.toLowerCase()
  return q ? services.filter((s) => s.name.toLowerCase().includes(q) || (s.code ?? '').toLowerCase().includes(q)) : services
}
export function matchingProducts(products: Product[], search: string): Product[] {
  const q = search.toLowerCase()
  const shown = products.filter((p) => !p.is_service)
  return q ? shown.filter((p) => p.name.toLowerCase().includes(q) || (p.sku ?? '').toLowerCase().includes(q)) : shown
}
