import { describe, expect, it } from 'vitest'
import { useTimeZone } from '@/test/timeZone'
import { attentionCount, badgeText, overdueAge, overdueBills, type BillSummary, type OverdueInvoice } from './notifications'

const bill = (id: number, status: string, due_date: string): BillSummary => ({
  id,
  bill_number: `BILL-${id}`,
  vendor_name: 'Vendor',
  status,
  due_date,
  balance_due: 10,
})

describe('notification rules', () => {
  it('counts bills still owed whose due date is before today', () => {
    const bills = [
      bill(1, 'unpaid', '2025-03-09'),
      bill(2, 'partial', '2025-01-31'),
      bill(3, 'unpaid', '2025-03-10'), // due today: not yet overdue
      bill(4, 'paid', '2025-01-01'),
      bill(5, 'void', '2025-01-01'),
      bill(6, 'unpaid', '2025-04-01'),
    ]
    expect(overdueBills(bills, '2025-03-10').map((b) => b.id)).toEqual([1, 2])
  })

  it.each([
    [{ invoices: 12, bills: 0, pendingReceipts: 2 }, 13, '9+'],
    [{ invoices: 0, bills: 0, pendingReceipts: 0 }, 0, '0'],
    [{ invoices: 3, bills: 4, pendingReceipts: 0 }, 7, '7'],
    [{ invoices: 4, bills: 4, pendingReceipts: 1 }, 9, '9'],
    [{ invoices: 0, bills: 0, pendingReceipts: 30 }, 1, '1'],
  ])('%j needs attention %i times (badge %s)', (n, count, badge) => {
    const invoices: OverdueInvoice[] = Array.from({ length: n.invoices }, (_, i) => ({
      id: i,
      invoice_number: `INV-${i}`,
      customer_name: 'Acme',
      due_date: '2025-01-01',
      balance_due: 5,
    }))
    const bills = Array.from({ length: n.bills }, (_, i) => bill(i, 'unpaid', '2025-01-01'))
    const total = attentionCount({ invoices, bills, pendingReceipts: n.pendingReceipts })
    expect(total).toBe(count)
    expect(badgeText(total)).toBe(badge)
  })
})

describe('overdue age', () => {
  const setTimeZone = useTimeZone()

  it.each([
    ['2025-03-10', 'Due today'],
    ['2025-03-11', 'Due today'],
    ['2025-03-09', '1 day overdue'],
    ['2025-02-28', '10 days overdue'],
  ])('due %s on the evening of March 10 in New York: %s', (due, text) => {
    setTimeZone('America/New_York')
    expect(overdueAge(due, new Date('2025-03-11T00:30:00Z'))).toBe(text)
  })
})
