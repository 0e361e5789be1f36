import { describe, expect, it } from 'vitest'
import { reactive } from 'vue'
import type { Bill } from '@/stores/bill'
import { billFormOf } from './bills'
import type { PurchaseOrder, PurchaseOrderListItem, PurchaseOrderReceipt } from '@/stores/purchaseOrder'
import {
  convertDefaults,
  isExpectedLate,
  itemsReceivedPercent,
  newOrderRecord,
  orderCards,
  orderFormErrors,
  unbilledGoods,
  orderFormOf,
  orderToSave,
  pickProduct,
  productChoices,
  productLabel,
  receiveRequest,
  receiveRows,
  recomputeOrderLine,
  type ProductChoice,
} from './purchaseOrders'

const row = (over: Partial<PurchaseOrderListItem>): PurchaseOrderListItem => ({
  id: 1,
  po_number: 'PO-1',
  vendor_id: 1,
  vendor_name: 'A',
  order_date: '2025-01-01',
  expected_date: null,
  status: 'draft',
  total: 0,
  items_received: 0,
  items_ordered: 0,
  ...over,
})
const line = (quantity: number, received: number, id = 1) => ({
  id,
  purchase_order_id: 1,
  product_id: null,
  product_name: null,
  description: `L${id}`,
  quantity,
  unit_price: 1,
  received_quantity: received,
  line_total: quantity,
  line_order: 0,
})

describe('order list', () => {
  it('counts the cards over the loaded rows', () => {
    const rows = [
      row({}),
      row({ status: 'sent', total: 10.1 }),
      row({ status: 'partial', total: 0.2 }),
      row({ status: 'received', total: 99 }),
    ]
    expect(orderCards(rows)).toEqual({ draft: 1, sent: 1, partial: 1, openValue: 10.3 })
    expect(orderCards(rows.filter((r) => r.status === 'sent')).draft).toBe(0)
  })
  it.each([
    ['sent', '2025-03-09', true],
    ['partial', '2025-03-09', true],
    ['received', '2025-03-09', false],
    ['sent', '2025-03-10', false],
    ['sent', null, false],
  ] as const)('%s expected %s is late: %s', (status, expected, late) => {
    expect(isExpectedLate(row({ status, expected_date: expected }), '2025-03-10')).toBe(late)
  })
})

describe('order form', () => {
  it('starts a new order and computes its money', () => {
    const o = newOrderRecord({ vendor: '7' }, '2025-03-10')
    expect(o).toMatchObject({ vendor_id: 7, order_date: '2025-03-10', status: 'draft', expected_date: '' })
    const l = o.line_items![0]
    l.quantity = 3
    l.unit_price = 2.5
    o.tax_amount = 1
    recomputeOrderLine(o, l)
    expect([l.line_total, o.subtotal, o.total]).toEqual([7.5, 7.5, 8.5])
    pickProduct(o, l, { name: 'Widget', unit_price: 9, cost_price: 0 }) // no cost: the sales price
    expect([l.description, l.unit_price, o.total]).toEqual(['Widget', 9, 28])
    pickProduct(o, l, { name: 'Bolt', unit_price: 9, cost_price: 4 })
    expect(l.unit_price).toBe(4)
  })
  it('lists every check that fails', () => {
    const o = newOrderRecord({}, '2025-03-10')
    o.po_number = '  '
    expect(orderFormErrors(o)).toEqual([
      { field: 'vendor_id', text: 'Vendor is required' },
      { field: 'po_number', text: 'PO number is required' },
      'At least one line item with a description is required',
    ])
  })
  it('saves described lines only, numbered from 0', () => {
    const o = newOrderRecord({ vendor: '2' }, '2025-03-10')
    o.line_items = [{ ...o.line_items![0], description: 'Kept', line_order: 4 }, { ...o.line_items![0] }]
    expect(orderToSave(o).line_items).toEqual([{ ...o.line_items[0], line_order: 0 }])
  })
})

describe('receiving and converting', () => {
  const order = { po_number: 'PO-0004', line_items: [line(10, 4, 1), line(5, 5, 2)] } as PurchaseOrder
  it('prefills what is left and sends the lines with something to receive', () => {
    const rows = receiveRows(order)
    expect(rows.map((r) => r.receiveNow)).toEqual([6, 0])
    expect(receiveRequest(9, { receipt_date: '2025-03-10', received_by: '', notes: '' }, rows)).toEqual({
      purchase_order_id: 9,
      receipt_date: '2025-03-10',
      items: [{ line_item_id: 1, quantity_received: 6 }],
    })
    rows[0].receiveNow = 0
    expect(receiveRequest(9, { receipt_date: '2025-03-10', received_by: 'Sam', notes: '' }, rows)).toBeNull()
  })
  it('shows the share received, 0 for nothing ordered', () => {
    expect(Math.round(itemsReceivedPercent(order))).toBe(60)
    expect(itemsReceivedPercent({ line_items: [] })).toBe(0)
  })
  it('offers a bill while goods came after the last billed receipt', () => {
    const receipt = (id: number, bill_id: number | null, items = 1) =>
      ({ id, bill_id, items: Array.from({ length: items }, () => ({})) }) as PurchaseOrderReceipt
    expect(unbilledGoods([])).toBe(false)
    expect(unbilledGoods([receipt(1, null)])).toBe(true)
    expect(unbilledGoods([receipt(1, 7)])).toBe(false)
    expect(unbilledGoods([receipt(1, 7), receipt(2, null)])).toBe(true)
    // An older file's receipt left unlinked before a billed one was billed with it.
    expect(unbilledGoods([receipt(1, null), receipt(2, 7)])).toBe(false)
    expect(unbilledGoods([receipt(1, 7), receipt(2, null, 0)])).toBe(false)
  })
  it('proposes the bill', () => {
    expect(convertDefaults(order, '2025-03-10')).toEqual({
      bill_date: '2025-03-10',
      due_date: '2025-04-09',
      reference_number: 'PO PO-0004',
    })
  })
})

describe('product picker', () => {
  it('keeps the products the lines name beyond what the search found', () => {
    const bolt: ProductChoice = { id: 1, sku: 'B-1', name: 'Bolt' }
    const nut: ProductChoice = { id: 2, sku: null, name: 'Nut' }
    const seen = new Map([
      [1, bolt],
      [2, nut],
    ])
    const lines = [{ product_id: 2 }, { product_id: null }, { product_id: 9, product_name: 'Washer' }, { product_id: 1 }]
    expect(productChoices([bolt], seen, lines)).toEqual([bolt, nut, { id: 9, name: 'Washer' }])
    expect(productChoices([bolt, nut], seen, [{ product_id: 2 }])).toEqual([bolt, nut])
    expect([bolt, nut].map(productLabel)).toEqual(['B-1 - Bolt', 'Nut'])
  })
})

describe('editing a stored record', () => {
  it('copies what the store holds, a reactive proxy, and leaves the store alone', () => {
    const stored = reactive({
      id: 4,
      po_number: 'PO-4',
      vendor_id: 1,
      vendor_name: 'A',
      order_date: '2025-01-01',
      expected_date: null,
      status: 'partial',
      subtotal: 10,
      tax_amount: 0,
      total: 10,
      shipping_address: null,
      shipping_method: null,
      terms: null,
      notes: null,
      approved_by: null,
      approved_at: null,
      created_at: null,
      updated_at: null,
      line_items: [line(10, 4)],
    } as PurchaseOrder)
    const form = orderFormOf(stored)
    form.line_items![0].description = 'changed'
    expect(form.line_items![0].received_quantity).toBe(4)
    expect(stored.line_items[0].description).toBe('L1')
    const held = reactive({ ...stored, bill_number: 'B-1', line_items: [line(10, 0)] })
    const billForm = billFormOf(held as unknown as Bill)
    billForm.line_items![0].description = 'changed'
    expect(held.line_items[0].description).toBe('L1')
  })
})
