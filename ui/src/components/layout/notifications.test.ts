import { describe, expect, it } from 'vitest'
import { useTimeZone } from '@/test/timeZone'
import { attentionCount, badgeText, emptyNotifications, overdueAge } from './notifications'

describe('notification counts', () => {
  it.each([
    [{ invoices: 12, bills: 0, pendingReceipts: 2 }, 13, '9+'],
    [{ invoices: 0, bills: 0, pendingReceipts: 0 }, 0, '0'],
    [{ invoices: 3, bills: 4, pendingReceipts: 0 }, 7, '7'],
    [{ invoices: 4, bills: 4, pendingReceipts: 1 }, 9, '9'],
    [{ invoices: 0, bills: 0, pendingReceipts: 30 }, 1, '1'],
    [{ invoices: 250, bills: 100000, pendingReceipts: 0 }, 100250, '9+'],
  ])('%j needs attention %i times (badge %s)', (n, count, badge) => {
    // The counts are the back end's; the items it sends are only the first few.
    const summary = emptyNotifications()
    summary.overdue_invoices.count = n.invoices
    summary.overdue_bills.count = n.bills
    summary.pending_receipts = n.pendingReceipts
    const total = attentionCount(summary)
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
