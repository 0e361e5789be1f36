import type { NotificationSummary } from '@/generated/records'
import { daysBetween, localDate, parseDateText } from '@/services/dates'

export type { NotificationSummary } from '@/generated/records'

/** Nothing counted yet: the bell before its first answer. */
export function emptyNotifications(): NotificationSummary {
  return {
    overdue_invoices: { count: 0, items: [] },
    overdue_bills: { count: 0, items: [] },
    pending_receipts: 0,
  }
}

/** One per overdue document, and one for the whole receipt inbox. */
export function attentionCount(n: NotificationSummary): number {
  return n.overdue_invoices.count + n.overdue_bills.count + (n.pending_receipts > 0 ? 1 : 0)
}

export function badgeText(count: number): string {
  return count > 9 ? '9+' : String(count)
}

/** "Due today", "1 day overdue", "12 days overdue", counted in calendar days. */
export function overdueAge(dueDate: string, now: Date = new Date()): string {
  const due = parseDateText(dueDate)
  const days = due ? daysBetween(due, localDate(now)) : 0
  if (days <= 0) return 'Due today'
  return days === 1 ? '1 day overdue' : `${days} days overdue`
}

export function plural(count: number, one: string, many: string): string {
  return count === 1 ? one : many
}
