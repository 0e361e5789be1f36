import { describe, expect, it } from 'vitest'
import type { Product } from '@/generated/records'
import {
  adjustmentLabel,
  changeText,
  emptyProduct,
  margin,
  productCards,
  productFilter,
  productRecord,
  stockAdjustment,
  stockStatus,
} from './products'

const product = (over: Partial<Product>): Product => ({
  ...(emptyProduct() as Product),
  id: 1,
  category_id: null,
  tax_rate_id: null,
  description: null,
  created_at: null,
  updated_at: null,
  ...over,
})

describe('product screens', () => {
  it('give each product its stock badge', () => {
    const cases: [Partial<Product>, string][] = [
      [{ track_inventory: false, quantity_on_hand: -4 }, 'Not Tracked'],
      [{ quantity_on_hand: -2, reorder_point: 5 }, 'Out of Stock'],
      [{ quantity_on_hand: 0, reorder_point: 0 }, 'Out of Stock'],
      [{ quantity_on_hand: 5, reorder_point: 5 }, 'Low Stock'],
      [{ quantity_on_hand: 5.5, reorder_point: 5 }, 'In Stock'],
    ]
    for (const [p, label] of cases) expect(stockStatus(product(p)).label).toBe(label)
  })

  it('count low stock among tracked products and value every loaded one', () => {
    const cards = productCards([
      product({ quantity_on_hand: 2, reorder_point: 3, cost_price: 1.5, unit_price: 4 }),
      product({ quantity_on_hand: 10, track_inventory: false, cost_price: 2, unit_price: 3 }),
      product({ quantity_on_hand: 0, reorder_point: 0, track_inventory: false }),
    ])
    expect(cards).toEqual({ total: 3, lowStock: 1, atCost: 23, retail: 38 })
  })

  it('send a removal as a negative change and empty notes as null', () => {
    expect(stockAdjustment(7, 'remove', 5, '')).toEqual({
      productId: 7,
      quantityChange: -5,
      adjustmentType: 'adjustment_remove',
      notes: null,
    })
    expect(stockAdjustment(7, 'remove', -5, 'broken').quantityChange).toBe(-5)
    expect(stockAdjustment(7, 'add', 2.5, 'delivery')).toEqual({
      productId: 7,
      quantityChange: 2.5,
      adjustmentType: 'adjustment_add',
      notes: 'delivery',
    })
  })

  it('filter only on what is set, and save an empty SKU as none', () => {
    expect(productFilter({ search: '', activeOnly: true, lowStockOnly: false })).toEqual({ is_active: true })
    expect(productFilter({ search: 'ab', activeOnly: false, lowStockOnly: true })).toEqual({ search: 'ab', low_stock: true })
    expect(productRecord({ ...emptyProduct(), sku: '' }).sku).toBeNull()
    expect(productRecord({ ...emptyProduct(), reorder_point: '' as unknown as number }).reorder_point).toBe(0)
  })

  it('label movements, sign changes and work out the margin', () => {
    expect(adjustmentLabel('adjustment_add')).toBe('Stock Added')
    expect(adjustmentLabel('invoice_edit')).toBe('invoice_edit')
    expect(changeText(3)).toBe('+3')
    expect(changeText(-1234.5)).toBe('-1,234.5')
    expect(changeText(0)).toBe('0')
    expect(margin(0, 5)).toEqual({ amount: -5, percent: 0 })
    expect(margin(20, 15).percent).toBe(25)
  })
})
