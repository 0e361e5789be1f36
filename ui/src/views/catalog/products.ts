import type { Account, Product, ProductFilterInput, ProductInput } from '@/generated/records'

export type StockTone = 'grey' | 'red' | 'yellow' | 'green'

/** The badge of the list and the detail page. */
export function stockStatus(p: Pick<Product, 'track_inventory' | 'quantity_on_hand' | 'reorder_point'>): {
  label: string
  tone: StockTone
} {
  if (!p.track_inventory) return { label: 'Not Tracked', tone: 'grey' }
  if (p.quantity_on_hand <= 0) return { label: 'Out of Stock', tone: 'red' }
  if (p.quantity_on_hand <= p.reorder_point) return { label: 'Low Stock', tone: 'yellow' }
  return { label: 'In Stock', tone: 'green' }
}

export const isLowStock = (p: Product) => p.track_inventory && p.quantity_on_hand <= p.reorder_point

/** The list's figure cards, over the loaded rows only (untracked products included in the sums). */
export function productCards(products: readonly Product[]) {
  let atCost = 0
  let retail = 0
  for (const p of products) {
    atCost += p.quantity_on_hand * p.cost_price
    retail += p.quantity_on_hand * p.unit_price
  }
  return { total: products.length, lowStock: products.filter(isLowStock).length, atCost, retail }
}

export interface ProductListForm {
  search: string
  activeOnly: boolean
  lowStockOnly: boolean
}

export function productFilter(form: ProductListForm): ProductFilterInput {
  const filter: ProductFilterInput = {}
  if (form.search) filter.search = form.search
  if (form.activeOnly) filter.is_active = true
  if (form.lowStockOnly) filter.low_stock = true
  return filter
}

const quantityFormat = new Intl.NumberFormat('en-US', { maximumFractionDigits: 3 })

export function formatQuantity(q: number): string {
  return quantityFormat.format(q)
}

/** A movement's change: "+" before additions. */
export function changeText(q: number): string {
  return (q > 0 ? '+' : '') + formatQuantity(q)
}

export function changeTone(q: number): StockTone {
  return q > 0 ? 'green' : q < 0 ? 'red' : 'grey'
}

/** Price less cost, and that as a share of the price in percent (0 when there is no price). */
export function margin(price: number, cost: number): { amount: number; percent: number } {
  const amount = price - cost
  return { amount, percent: price === 0 ? 0 : (amount / price) * 100 }
}

const ADJUSTMENT_LABELS: Record<string, string> = {
  adjustment_add: 'Stock Added',
  adjustment_remove: 'Stock Removed',
  adjustment_set: 'Stock Set',
  sale: 'Sale',
  purchase: 'Purchase',
  return: 'Return',
  manual: 'Manual Adjustment',
}

/** Known kinds by name; any other ("invoice_edit", "void") as stored. */
export function adjustmentLabel(type: string): string {
  return ADJUSTMENT_LABELS[type] ?? type
}

export type StockDirection = 'add' | 'remove'

/** What the stock dialog sends: a removal is always negative, whatever sign was typed. */
export function stockAdjustment(productId: number, direction: StockDirection, quantity: number, notes: string) {
  return {
    productId,
    quantityChange: direction === 'add' ? quantity : -Math.abs(quantity),
    adjustmentType: direction === 'add' ? 'adjustment_add' : 'adjustment_remove',
    notes: notes ? notes : null,
  }
}

export const UNITS_OF_MEASURE: readonly { value: string; label: string }[] = [
  { value: 'each', label: 'Each' },
  { value: 'box', label: 'Box' },
  { value: 'case', label: 'Case' },
  { value: 'pack', label: 'Pack' },
  { value: 'lb', label: 'Pound (lb)' },
  { value: 'oz', label: 'Ounce (oz)' },
  { value: 'kg', label: 'Kilogram (kg)' },
  { value: 'g', label: 'Gram (g)' },
  { value: 'gal', label: 'Gallon' },
  { value: 'liter', label: 'Liter' },
  { value: 'ft', label: 'Foot (ft)' },
  { value: 'm', label: 'Meter (m)' },
  { value: 'yd', label: 'Yard (yd)' },
  { value: 'hour', label: 'Hour' },
]

export function emptyProduct(): ProductInput {
  return {
    name: '',
    description: '',
    sku: null,
    unit_price: 0,
    cost_price: 0,
    quantity_on_hand: 0,
    reorder_point: 0,
    reorder_quantity: 0,
    track_inventory: true,
    unit_of_measure: 'each',
    is_taxable: true,
    is_service: false,
    is_active: true,
    income_account_id: null,
    expense_account_id: null,
    asset_account_id: null,
    vendor_id: null,
  }
}

/** What the form sends: an empty SKU is no SKU (so many products may have none). */
export function productRecord(form: ProductInput): ProductInput {
  const number = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0)
  return {
    ...form,
    sku: form.sku ? form.sku : null,
    unit_price: number(form.unit_price),
    cost_price: number(form.cost_price),
    quantity_on_hand: number(form.quantity_on_hand),
    reorder_point: number(form.reorder_point),
    reorder_quantity: number(form.reorder_quantity),
  }
}

/** The accounts of one category, letter case ignored. */
export function accountsOf(accounts: readonly Account[], category: string): Account[] {
  return accounts.filter((a) => (a.category ?? '').toLowerCase() === category)
}
