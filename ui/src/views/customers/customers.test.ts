import { describe, expect, it } from 'vitest'
import type { Customer } from '@/generated/records'
import {
  billingLines,
  customerFigures,
  customerRecord,
  customerTitle,
  documentHistories,
  emptyCustomer,
  paymentTermsText,
  statusLabel,
  type CustomerInvoiceRow,
} from './customers'

const invoice = (status: string, total: number, balance_due = total): CustomerInvoiceRow => ({
  id: 1,
  invoice_number: 'INV-1',
  invoice_date: '2025-01-01',
  due_date: '2025-01-31',
  status,
  total,
  balance_due,
})

describe('customer screens', () => {
  it('draw invoices with a balance column and estimates without one', () => {
    const [invoices, estimates] = documentHistories(
      [invoice('partial', 80, 30.2)],
      [{ id: 7, estimate_number: 'EST-7', estimate_date: '2025-03-01', expiry_date: null, status: 'sent', total: 45 }],
    )
    const labels = (columns: readonly (string | { label: string })[]) => columns.map((c) => (typeof c === 'string' ? c : c.label))
    expect(labels(invoices!.columns)).toEqual(['Invoice #', 'Date', 'Due', 'Status', 'Total', 'Balance'])
    expect(invoices!.rows).toEqual([
      expect.objectContaining({
        id: 1,
        number: 'INV-1',
        date: '2025-01-01',
        until: '2025-01-31',
        status: 'partial',
        total: 80,
        balance: 30.2,
      }),
    ])
    // An estimate's row draws one cell fewer: no balance, as no Balance head.
    expect(labels(estimates!.columns)).toEqual(['Estimate #', 'Date', 'Expires', 'Status', 'Total'])
    expect(estimates!.rows).toEqual([
      expect.objectContaining({ id: 7, number: 'EST-7', date: '2025-03-01', until: null, status: 'sent', total: 45, balance: null }),
    ])
  })

  it('leave drafts and void invoices out of the detail figures', () => {
    const figures = customerFigures(
      [invoice('draft', 100), invoice('sent', 50.1), invoice('partial', 80, 30.2), invoice('paid', 20, 0), invoice('void', 9)],
      [
        {
          id: 1,
          invoice_id: 3,
          invoice_number: 'INV-3',
          payment_date: '2025-02-01',
          amount: 49.8,
          payment_method: null,
          reference_number: null,
        },
      ],
    )
    expect(figures).toEqual({ outstanding: 80.3, invoiced: 150.1, paid: 49.8, openCount: 2 })
    expect(customerFigures([invoice('draft', 100)], [])).toEqual({ outstanding: 0, invoiced: 0, paid: 0, openCount: 0 })
  })

  it('show terms of 0 as such and only absent terms as Net 30', () => {
    expect(paymentTermsText(0)).toBe('Net 0 days')
    expect(paymentTermsText(15)).toBe('Net 15 days')
    expect(paymentTermsText(null)).toBe('Net 30 days')
  })

  it('title a customer by company, else by first and last name', () => {
    expect(customerTitle({ company_name: 'Acme', first_name: 'Ann', last_name: 'Lee' })).toBe('Acme')
    expect(customerTitle({ company_name: '', first_name: 'Ann', last_name: null })).toBe('Ann ')
  })

  it('print the billing address in its lines', () => {
    const c = {
      ...emptyCustomer(),
      billing_address_line1: '1 Main St',
      billing_city: 'Reno',
      billing_state: 'NV',
      billing_postal_code: '89501',
    } as Customer
    expect(billingLines(c)).toEqual(['1 Main St', 'Reno, NV 89501', 'US'])
  })

  it('send cleared number fields as no value', () => {
    const sent = customerRecord({ ...emptyCustomer(), payment_terms: '' as unknown as number, credit_limit: 2500 })
    expect(sent.payment_terms).toBeNull()
    expect(sent.credit_limit).toBe(2500)
    expect(customerRecord(emptyCustomer()).credit_limit).toBeNull()
    expect(statusLabel('overdue')).toBe('Overdue')
  })
})
