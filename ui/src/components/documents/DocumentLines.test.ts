import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import DocumentLines from './DocumentLines.vue'

const lines = [{ id: 1, line_order: 0, description: 'Work', quantity: 1, unit_price: 304.98, tax_amount: 25.16, line_total: 330.14 }]
const sums = { subtotal: 304.98, discount_percent: 0, discount_amount: 0, tax_amount: 25.16 }

// The rows of the sums, as "label amount".
function sumRows(doc: typeof sums & { total: number; late_fee_amount?: number }) {
  const w = mount(DocumentLines, { props: { lines, doc } })
  const terms = w.findAll('dt').map((t) => t.text())
  return terms.map((t, i) => `${t} ${w.findAll('dd')[i].text()}`)
}

describe('document lines', () => {
  it.each([
    [{ ...sums, total: 355.14, late_fee_amount: 25 }, ['Subtotal $304.98', 'Tax $25.16', 'Late fee $25.00', 'Total $355.14']],
    [{ ...sums, total: 330.14, late_fee_amount: 0 }, ['Subtotal $304.98', 'Tax $25.16', 'Total $330.14']],
    // An estimate has no late fee.
    [{ ...sums, total: 330.14 }, ['Subtotal $304.98', 'Tax $25.16', 'Total $330.14']],
  ])('sum up to the total shown, late fee included: %o', (doc, rows) => {
    expect(sumRows(doc)).toEqual(rows)
  })

  it('shows each line before tax, so the lines add up to the subtotal', () => {
    // 2 x 24.00 taxed 3.48 (7.25 %): 48.00 in the Total column, not 51.48.
    const two = [{ id: 2, line_order: 0, description: 'Mugs', quantity: 2, unit_price: 24, tax_amount: 3.48, line_total: 51.48 }]
    const w = mount(DocumentLines, {
      props: { lines: two, doc: { subtotal: 48, discount_percent: 0, discount_amount: 0, tax_amount: 3.48, total: 51.48 } },
    })
    expect(w.get('[data-testid="line-total"]').text()).toBe('$48.00')
    expect(w.get('[data-testid="line-tax"]').text()).toBe('$3.48')
  })
})
