import { describe, expect, it } from 'vitest'
import type { Product, ServiceSummary, TaxRate } from '@/generated/records'
import {
  changeLine,
  chooseProduct,
  chooseRate,
  chooseService,
  documentTotals,
  lineSums,
  newLine,
  oversellWarning,
  removeLine,
} from './lineItems'

const rate = { id: 7, name: 'Ohio', rate: 8.25 } as TaxRate
const rates = [rate]

describe('line arithmetic', () => {
  it('taxes 3 × 19.99 at 8.25 % as 4.95 and recomputes the tax when the quantity changes', () => {
    let l = changeLine(changeLine(newLine(0), 'quantity', '3', rates), 'unit_price', '19.99', rates)
    l = chooseRate(l, 7, rates)
    expect(l.tax_amount).toBe(4.95)
    expect(l.line_total).toBeCloseTo(64.92, 10)
    l = changeLine(l, 'quantity', '4', rates)
    expect(l.tax_amount).toBe(6.6)
    expect(l.line_total).toBeCloseTo(86.56, 10)
  })

  it('clears the tax on "No tax" and keeps a tax typed after it through a quantity change', () => {
    let l = chooseRate(changeLine(newLine(0), 'unit_price', '100', rates), 7, rates)
    expect(l.tax_amount).toBe(8.25)
    l = chooseRate(l, null, rates)
    expect([l.tax_rate_id, l.tax_amount, l.line_total]).toEqual([null, 0, 100])
    l = changeLine(l, 'tax_amount', '9', rates)
    expect(changeLine(l, 'quantity', '2', rates).tax_amount).toBe(9)
  })

  it('reads text that is no number as 0 and renumbers after a removal', () => {
    expect(changeLine(newLine(0), 'quantity', 'abc', rates).quantity).toBe(0)
    const lines = [newLine(0), newLine(1), newLine(2)]
    expect(removeLine(lines, 0).map((l) => l.line_order)).toEqual([1, 2])
  })

  it('gives the editor the document total, its discount off', () => {
    const l = chooseRate(changeLine(newLine(0), 'unit_price', '100', rates), 7, rates)
    expect(lineSums([l]).total).toBe(108.25)
    // 100 less 10 %, and 8.25 % of the 90.00 sold (7.425, to the cent 7.43).
    expect(documentTotals([l], 10, rates).total).toBe(97.43)
    expect(lineSums([l], 10, rates)).toEqual({ subtotal: 100, discount: 10, totalTax: 7.43, total: 97.43 })
  })

  it('taxes a line naming a rate at it, whatever tax it carries', () => {
    // 100.00 at 8.25 % sent with 37.50: 8.25.
    const l = { ...chooseRate(changeLine(newLine(0), 'unit_price', '100', rates), 7, rates), tax_amount: 37.5 }
    const t = documentTotals([l], 0, rates)
    expect(t.line_items[0].tax_amount).toBe(8.25)
    expect(t.total).toBe(108.25)
  })

  it('warns of an oversell of a tracked product, and picking a product clears the service', () => {
    const p = { id: 3, name: 'Bolt', description: '', unit_price: 2, track_inventory: true, quantity_on_hand: 2 } as unknown as Product
    const l = chooseProduct({ ...newLine(0), service_id: 9, quantity: 5 }, p, rates)
    expect(l.service_id).toBeNull()
    expect(oversellWarning(l, [p])).toBe('Only 2 in stock — this will oversell')
    expect(oversellWarning({ ...l, quantity: 2 }, [p])).toBeNull()
  })
})

describe('the rate a picked item starts with', () => {
  const standard = { id: 3, name: 'State', rate: 5, is_default: true, is_active: true } as TaxRate
  const withDefault = [rate, standard]
  const item = { id: 1, name: 'Widget', unit_price: 100 }

  it.each([
    { name: 'a taxable product takes the default rate and its tax', taxable: true, start: undefined, rateId: 3, tax: 5 },
    { name: 'an untaxed product stays without a rate', taxable: false, start: undefined, rateId: null, tax: 0 },
    { name: 'a rate already chosen on the line stays', taxable: true, start: 7, rateId: 7, tax: 8.25 },
  ])('$name', ({ taxable, start, rateId, tax }) => {
    const line = { ...newLine(0), tax_rate_id: start }
    const l = chooseProduct(line, { ...item, is_taxable: taxable } as Product, withDefault)
    expect(l.tax_rate_id ?? null).toBe(rateId)
    expect(l.tax_amount).toBe(tax)
  })

  it('a taxable service does too; without a default rate nothing is chosen', () => {
    const service = { id: 2, name: 'Survey', default_price: 200 } as ServiceSummary
    expect(chooseService(newLine(0), service, withDefault, true)).toMatchObject({ tax_rate_id: 3, tax_amount: 10 })
    expect(chooseService(newLine(0), service, rates, true).tax_rate_id).toBeNull()
  })
})

// The same figures the back end gives for the same lines (its invoice totals
// test): tax is owed on the price charged, so the invoice discount comes off
// the tax as well, each figure rounded once.
describe('document totals as the back end computes them', () => {
  const line = (quantity: number, unit_price: number, tax_amount: number, line_total = quantity * unit_price + tax_amount) => ({
    ...newLine(0),
    quantity,
    unit_price,
    tax_amount,
    line_total,
  })
  const atOhio = (l: ReturnType<typeof line>) => ({ ...l, tax_rate_id: 7 })
  const taxedAndNot = [atOhio(line(2, 120, 19.8)), atOhio(line(1, 45.5, 3.75)), line(1, 100, 0)]
  // 5 %: 19.275 off to 19.28; shares 228.00 and 43.225 to 43.23, taxed 18.81 and 3.566475 to 3.57.
  it.each([
    { discount: 0, subtotal: 385.5, discount_amount: 0, tax_amount: 23.55, total: 409.05, taxes: [19.8, 3.75, 0] },
    { discount: 5, subtotal: 385.5, discount_amount: 19.28, tax_amount: 22.38, total: 388.6, taxes: [18.81, 3.57, 0] },
    { discount: 100, subtotal: 385.5, discount_amount: 385.5, tax_amount: 0, total: 0, taxes: [0, 0, 0] },
  ])('$discount % off taxed and untaxed lines: each line keeps its tax after the discount', ({ discount, taxes, ...figures }) => {
    const t = documentTotals(taxedAndNot, discount, rates)
    expect(t).toMatchObject(figures)
    expect(t.line_items.map((l) => l.tax_amount)).toEqual(taxes)
  })

  it('an exempt customer\'s lines start at "No tax" and carry none', () => {
    const withDefault = [{ ...rate, is_default: true, is_active: true }]
    const product = { id: 1, name: 'Helmet', unit_price: 3598.05, is_taxable: true } as Product
    const l = chooseProduct(newLine(0), product, withDefault, true)
    expect([l.tax_rate_id ?? null, l.tax_amount]).toEqual([null, 0])
    // A stale 277.41 in the box counts for nothing.
    expect(documentTotals([{ ...l, tax_amount: 277.41 }], 0, withDefault, true)).toMatchObject({ tax_amount: 0, total: 3598.05 })
  })

  it('takes a line handed over from time at its total: 50 minutes at 100 are 83.33, not 0.83 × 100', () => {
    const time = line(0.83, 100, 0, 83.33)
    expect(lineSums([time, line(2, 10, 0)]).subtotal).toBe(103.33)
    expect(documentTotals([time], 0)).toMatchObject({ subtotal: 83.33, tax_amount: 0, discount_amount: 0, total: 83.33 })
    // Once changed on the form the line is priced as it reads.
    expect(documentTotals([changeLine(time, 'quantity', '1', rates)], 0).subtotal).toBe(100)
  })
})
