import { describe, expect, it } from 'vitest'
import { formatPercent } from '@/services/format'
import { customerRows, partyTotals, vendorRows } from './partyRows'
import { marginTone } from './profitMargin'

describe('party report pages', () => {
  it('sum the rows shown in cents, so many small amounts add up to the cent', () => {
    const rows = customerRows({
      start_date: '2025-01-01',
      end_date: '2025-12-31',
      total_income: 0,
      customers: Array.from({ length: 10 }, (_, i) => ({
        customer_id: i,
        customer_name: 'C' + i,
        invoice_count: 2,
        total_invoiced: 0.1,
        total_paid: 0.07,
        outstanding: 0.03,
      })),
    })
    expect(partyTotals(rows)).toEqual({ count: 20, amount: 1, paid: 0.7, outstanding: 0.3 })
    expect(partyTotals([])).toEqual({ count: 0, amount: 0, paid: 0, outstanding: 0 })
  })

  it('read vendor rows under the same names', () => {
    const [row] = vendorRows({
      start_date: '',
      end_date: '',
      total_expenses: 800,
      vendors: [{ vendor_id: 7, vendor_name: 'Big Build', bill_count: 1, total_amount: 800, paid_amount: 250.5, outstanding: 549.5 }],
    })
    expect(row).toEqual({ id: 7, name: 'Big Build', count: 1, amount: 800, paid: 250.5, outstanding: 549.5 })
  })

  it.each([
    [40, 'green', '40.0%'],
    [39.96, 'blue', '40.0%'],
    [20, 'blue', '20.0%'],
    [19.99, 'yellow', '20.0%'],
    [10, 'yellow', '10.0%'],
    [9.9, 'red', '9.9%'],
    [-50, 'red', '-50.0%'],
  ])('colour a margin of %s %s, shown as %s', (pct, tone, shown) => {
    expect(marginTone(pct)).toBe(tone)
    expect(formatPercent(pct, 1)).toBe(shown)
  })
})
