import { daysBetween, localDate, parseDateText, today } from '@/services/dates'

export interface OverdueInvoice {
  id: number
  invoice_number: string
  customer_name?: string | null
  due_date: string
  balance_due: number
}

export interface BillSummary {
  id: number
  bill_number: string
  vendor_name?: string | null
  due_date: string
  status: string
  balance_due: number
}

export interface Notifications {
  invoices: OverdueInvoice[]
  bills: BillSummary[]
  pendingReceipts: number
}

/** Bills still owed whose due date has passed ("YYYY-MM-DD" compares as text). */
export function overdueBills(bills: BillSummary[], todayText: string = today()): BillSummary[] {
  return bills.filter((b) => b.status !== 'paid' && b.status !== 'void' && b.due_date < todayText)
}

/** One per overdue document, and one for the whole receipt inbox. */
export function attentionCount(n: Notifications): number {
  return n.invoices.length + n.bills.length + (n.pendingReceipts > 0 ? 1 : 0)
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
