import { describe, expect, it } from 'vitest'
import type { Customer } from '@/generated/records'
import { outstandingOf } from '@/stores/invoice'
import { addDays, addressLines, documentCheck, printedCustomerName, withTotals } from './documents'

describe('sales documents on the page', () => {
  it('counts issued invoices in the outstanding sum but not drafts, paid or void ones', () => {
    const rows = [
      { status: 'draft', balance_due: 10 },
      { status: 'paid', balance_due: 5 },
      { status: 'void', balance_due: 7 },
      { status: 'partial', balance_due: 2.5 },
      { status: 'overdue', balance_due: 1.25 },
    ] as const
    expect(outstandingOf([...rows])).toBe(3.75)
  })

  it('prints no US country line and names a customer without a company by first and last name', () => {
    expect(addressLines({ line1: '1 Main St', city: 'Dayton', state: 'OH', postal: '45402', country: 'USA' })).toEqual([
      '1 Main St',
      'Dayton, OH, 45402',
    ])
    expect(addressLines({ city: 'Lyon', country: 'France' })).toEqual(['Lyon', 'France'])
    expect(printedCustomerName({ company_name: '', first_name: 'Ada', last_name: 'Lovelace' } as Customer, 'x')).toBe('Ada Lovelace')
    expect(printedCustomerName(null, 'Acme')).toBe('Acme')
  })

  it('recomputes the sums it sends and refuses what the page checks itself', () => {
    const doc = withTotals({
      customer_id: 1,
      discount_percent: 10,
      amount_paid: 20,
      line_items: [{ line_order: 1, description: 'a', quantity: 2, unit_price: 50, discount_percent: 0, tax_amount: 5, line_total: 0 }],
    })
    // A stale line total counts for nothing; a typed tax stays as typed.
    expect(doc).toMatchObject({ subtotal: 100, discount_amount: 10, tax_amount: 5, total: 95, balance_due: 75 })
    expect(documentCheck({ customer_id: 0, line_items: [] })).toEqual({ field: 'customer_id', text: 'Please select a customer' })
    expect(documentCheck({ customer_id: 3, line_items: [] })).toBe('Please add at least one line item')
    expect(addDays('2025-01-31', 30)).toBe('2025-03-02')
  })
})
