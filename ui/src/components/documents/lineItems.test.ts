import { describe, expect, it } from 'vitest'
import type { Product, TaxRate } from '@/generated/records'
import { changeLine, chooseProduct, chooseRate, documentTotals, lineSums, newLine, oversellWarning, removeLine } from './lineItems'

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

  it('keeps the tax amount on "No tax" and a hand-typed tax until the next quantity change', () => {
    let l = chooseRate(changeLine(newLine(0), 'unit_price', '100', rates), 7, rates)
    l = changeLine(l, 'tax_amount', '9', rates)
    expect(l.tax_amount).toBe(9)
    l = chooseRate(l, null, rates)
    expect(l.tax_amount).toBe(9)
    expect(l.tax_rate_id).toBeNull()
    expect(changeLine(l, 'quantity', '2', rates).tax_amount).toBe(9)
  })

  it('reads text that is no number as 0 and renumbers after a removal', () => {
    expect(changeLine(newLine(0), 'quantity', 'abc', rates).quantity).toBe(0)
    const lines = [newLine(0), newLine(1), newLine(2)]
    expect(removeLine(lines, 0).map((l) => l.line_order)).toEqual([1, 2])
  })

  it('leaves the invoice discount out of the editor total but not the document total', () => {
    const l = chooseRate(changeLine(newLine(0), 'unit_price', '100', rates), 7, rates)
    expect(lineSums([l]).total).toBeCloseTo(108.25, 10)
    expect(documentTotals([l], 10).total).toBeCloseTo(98.25, 10)
  })

  it('warns of an oversell of a tracked product, and picking a product clears the service', () => {
    const p = { id: 3, name: 'Bolt', description: '', unit_price: 2, track_inventory: true, quantity_on_hand: 2 } as unknown as Product
    const l = chooseProduct({ ...newLine(0), service_id: 9, quantity: 5 }, p, rates)
    expect(l.service_id).toBeNull()
    expect(oversellWarning(l, [p])).toBe('Only 2 in stock — this will oversell')
    expect(oversellWarning({ ...l, quantity: 2 }, [p])).toBeNull()
  })
})
