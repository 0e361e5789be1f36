import { describe, expect, it } from 'vitest'
import { documentMoney, ratesOf } from './documentMoney'
import fixture from '../../../tests/fixtures/documents/document_money_cases.json'

interface Case {
  name: string
  discount_percent: number
  lines: { quantity: number; unit_price: number; discount_percent: number; rate: number | null; tax_amount: number }[]
  line_taxes: number[]
  line_amounts: number[]
  taxable_shares: number[]
  tax_shares: number[]
  subtotal: number
  discount_amount: number
  tax_amount: number
  total: number
}

// The table the back end's totals are tested on too.
const table = fixture as { cases: Case[] }

describe('documentMoney', () => {
  it.each(table.cases.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    // Each line names a rate of its own percentage, or none.
    const rates = ratesOf(c.lines.flatMap((l, i) => (l.rate == null ? [] : [{ id: i + 1, rate: l.rate }])))
    const lines = c.lines.map((l, i) => ({ ...l, tax_rate_id: l.rate == null ? null : i + 1 }))
    const m = documentMoney(lines, c.discount_percent, rates)
    expect(m.lines.map((l) => l.tax_amount)).toEqual(c.line_taxes)
    expect(m.lines.map((l) => l.net)).toEqual(c.line_amounts)
    expect(m.taxable_shares).toEqual(c.taxable_shares)
    expect(m.tax_shares).toEqual(c.tax_shares)
    expect([m.subtotal, m.discount_amount, m.tax_amount, m.total]).toEqual([c.subtotal, c.discount_amount, c.tax_amount, c.total])
  })

  it("keeps a tax typed on a line naming no rate, and taxes an exempt customer's such line at nothing", () => {
    // 100.00 with 8.25 typed, the default rate 8.25 %, less 10 %: 90.00 + 8.25.
    const rates = ratesOf([{ id: 1, rate: 8.25, is_default: true, is_active: true, name: 'State' }])
    const typed = documentMoney([{ quantity: 1, unit_price: 100, discount_percent: 0, tax_amount: 8.25 }], 10, rates)
    expect([typed.tax_amount, typed.total]).toEqual([8.25, 98.25])
    // Exempt: 3,598.05 and 99.85 keep 277.41 and 7.70 in their tax boxes, and owe none.
    const exempt = documentMoney(
      [
        { quantity: 1, unit_price: 3598.05, discount_percent: 0, tax_amount: 277.41 },
        { quantity: 1, unit_price: 99.85, discount_percent: 0, tax_amount: 7.7 },
      ],
      0,
      { ...rates, exempt: true },
    )
    expect([exempt.tax_amount, exempt.total]).toEqual([0, 3697.9])
  })
})
