import { describe, expect, it } from 'vitest'
import type { BillListItem } from '@/stores/bill'
import type { VendorListItem } from '@/stores/vendor'
import {
  applyReceiptPreset,
  paymentAmountProblem,
  billToSave,
  documentListFilter,
  emptyBillLine,
  isOverdue,
  newBillRecord,
  takeVendorAccount,
  NO_LINE_ITEMS,
  receiptPreset,
  recomputeLine,
  recomputeTotals,
  voidQuestion,
  type BillForm,
} from './bills'

const bill = (over: Partial<BillListItem>): BillListItem => ({
  id: 1,
  bill_number: 'B',
  vendor_id: 1,
  vendor_name: 'Acme',
  bill_date: '2025-03-01',
  due_date: '2025-03-10',
  status: 'unpaid',
  total: 0,
  balance_due: 0,
  ...over,
})

describe('bill list rows', () => {
  const today = '2025-03-10'
  it('judges overdue by status and due date', () => {
    const bills = [
      bill({ due_date: '2025-03-10' }), // due today
      bill({ due_date: '2025-03-09', status: 'partial' }),
      bill({ due_date: '2025-03-17' }),
      bill({ status: 'paid', due_date: '2025-03-01' }),
      bill({ status: 'void', due_date: '2025-01-01' }),
    ]
    expect(bills.map((b) => isOverdue(b, today))).toEqual([false, true, false, false, false])
  })
})

describe('list filters', () => {
  it.each([
    [{ vendorId: '', status: '', dateFrom: '', dateTo: '' }, {}],
    [
      { vendorId: 7, status: 'paid', dateFrom: '2025-01-01', dateTo: '' },
      { vendor_id: 7, status: 'paid', date_from: '2025-01-01' },
    ],
  ] as const)('%o gives %o', (form, filter) => {
    expect(documentListFilter({ ...form })).toEqual(filter)
  })
})

describe('bill form arithmetic', () => {
  it('computes lines, subtotal, total and balance', () => {
    const b = newBillRecord({}, '2025-03-10')
    b.line_items = [
      { account_id: 1, description: 'a', quantity: 2, unit_price: 12.5, line_total: 0, line_order: 0 },
      { account_id: 1, description: 'b', quantity: 1, unit_price: 30, line_total: 0, line_order: 1 },
    ]
    b.tax_amount = 4.4
    for (const l of b.line_items) recomputeLine(b, l)
    expect([b.subtotal, b.total, b.balance_due]).toEqual([55, 59.4, 59.4])
    b.amount_paid = 9.4
    recomputeTotals(b)
    expect(b.balance_due).toBe(50)
    // Cent amounts add up to what they stand for.
    b.line_items = [0.1, 0.2].map((v) => ({ account_id: 1, description: 'x', quantity: 1, unit_price: v, line_total: v, line_order: 0 }))
    b.tax_amount = 0
    b.amount_paid = 0
    recomputeTotals(b)
    expect(b.total).toBe(0.3)
  })

  it("gives lines without an account, or with the last vendor's, the vendor's own", () => {
    const b = newBillRecord({}, '2025-03-10')
    b.line_items = [{ ...emptyBillLine() }, { ...emptyBillLine(), account_id: 61 }, { ...emptyBillLine(), account_id: 62 }]
    takeVendorAccount(b, 61, undefined)
    expect(b.line_items.map((l) => l.account_id)).toEqual([61, 61, 62])
    // Another vendor: its account replaces the first's, the chosen 62 stays.
    takeVendorAccount(b, 70, 61)
    expect(b.line_items.map((l) => l.account_id)).toEqual([70, 70, 62])
    // A vendor with none leaves the lines as they are.
    takeVendorAccount(b, 0, 70)
    expect(b.line_items.map((l) => l.account_id)).toEqual([70, 70, 62])
  })

  it('starts a new bill from the address', () => {
    const b = newBillRecord({ vendor: '7' }, '2025-03-10')
    expect(b).toMatchObject({ vendor_id: 7, bill_date: '2025-03-10', due_date: '', status: 'unpaid' })
    // Bills are kept in the home currency: the record names none.
    expect(b).not.toHaveProperty('currency_code')
    expect(b).not.toHaveProperty('exchange_rate')
    expect(b.line_items).toHaveLength(1)
    expect(newBillRecord({}, '2025-03-10').vendor_id).toBe(0)
  })

  it('takes a receipt passed in the address', () => {
    const vendors = [{ id: 4, company_name: 'Acme Supply' }] as VendorListItem[]
    const preset = receiptPreset({ receipt_id: '7', vendor_name: 'acme supply', amount: '42.5', date: '2025-04-02' }, vendors)
    expect(preset).toMatchObject({ receiptId: 7, vendorId: 4, billDate: '2025-04-02', amount: 42.5 })
    const b = newBillRecord({}, '2025-03-10')
    applyReceiptPreset(b, preset!)
    expect(b).toMatchObject({ vendor_id: 4, bill_date: '2025-04-02', subtotal: 42.5, total: 42.5, balance_due: 42.5 })
    expect(b.line_items).toEqual([
      { account_id: 0, description: 'Receipt from acme supply', quantity: 1, unit_price: 42.5, line_total: 42.5, line_order: 0 },
    ])
    const bare = receiptPreset({ receipt_id: '8', amount: '0' }, vendors)
    expect(bare).toMatchObject({ vendorId: null, amount: null, description: 'Receipt expense' })
    expect(receiptPreset({ vendor_name: 'x' }, vendors)).toBeNull()
  })

  it('drops incomplete lines before saving, or refuses a bill without an account', () => {
    const b: BillForm = { ...newBillRecord({}, '2025-03-10'), total: 80 }
    expect(billToSave(b)).toEqual({ error: NO_LINE_ITEMS })
    b.line_items = [
      { account_id: 0, description: 'no account', quantity: 1, unit_price: 5, line_total: 5, line_order: 0 },
      { account_id: 3, description: '', quantity: 1, unit_price: 5, line_total: 5, line_order: 1 },
      { account_id: 3, description: 'kept', quantity: 1, unit_price: 70, line_total: 70, line_order: 2 },
    ]
    const saved = billToSave(b)
    expect('bill' in saved && saved.bill.line_items).toEqual([
      { account_id: 3, description: 'kept', quantity: 1, unit_price: 70, line_total: 70, line_order: 0 },
    ])
    expect('bill' in saved && saved.bill.total).toBe(80) // totals are not recomputed
  })
})

describe('the payment dialog', () => {
  it.each([
    ['', 'Please fill out this field.'],
    [0, 'Value must be greater than or equal to 0.01.'],
    [0.01, null],
    [59.4, null],
    [59.41, 'Value must be less than or equal to 59.4.'],
  ] as const)('an amount of %j against 59.40 due: %s', (amount, problem) => {
    expect(paymentAmountProblem(amount, 59.4)).toBe(problem)
  })
})

describe('the void question', () => {
  it('names what was paid', () => {
    expect(voidQuestion(40)).toMatch(/^This bill has \$40\.00 in payments recorded\. Voiding it cancels/)
    expect(voidQuestion(0)).toBe('Void this bill? This reverses its accounting entries and marks it void. This cannot be undone.')
  })
})
