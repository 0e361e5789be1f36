/**
 * What the project, timer and time-entry screens share: their displays of
 * statuses, hours, durations and amounts, the live elapsed time of a timer,
 * and the invoice lines time is handed to the new-invoice screen as.
 */
import type { ActiveTimer, TimeEntry } from '@/generated/records'
import { roundHalfUp } from '@/services/decimal'

/** "on_hold" → "On Hold": the first underscore a blank, every word capitalised. */
export function projectStatusLabel(status: string): string {
  return status
    .replace('_', ' ')
    .split(' ')
    .map((w) => (w ? w[0].toUpperCase() + w.slice(1) : w))
    .join(' ')
}

/** The badge colour of a project status. */
export function projectStatusTone(status: string): string {
  return ({ active: 'green', completed: 'blue', on_hold: 'yellow' } as Record<string, string>)[status] ?? 'grey'
}

/** A project's hours with one decimal: none → "0h", 12.25 → "12.3h". */
export function formatHours(hours: number | null | undefined): string {
  return hours == null ? '0h' : `${roundHalfUp(hours, 1).toFixed(1)}h`
}

/** Whole minutes as "1h 30m", "2h 0m" or "45m". */
export function formatDuration(minutes: number): string {
  const h = Math.floor(minutes / 60)
  const m = minutes % 60
  return h > 0 ? `${h}h ${m}m` : `${m}m`
}

/** Seconds as HH:MM:SS, each part at least two digits: 00:05:07, 125:00:00. */
export function formatClock(seconds: number): string {
  const two = (n: number) => String(n).padStart(2, '0')
  return `${two(Math.floor(seconds / 3600))}:${two(Math.floor((seconds % 3600) / 60))}:${two(seconds % 60)}`
}

/**
 * A timer's seconds at `nowMs`: a running one counts from its start (the
 * back end's UTC stamp), less its pauses and never below 0; a paused one
 * shows what the back end measured and stands still.
 */
export function liveElapsedSeconds(
  timer: Pick<ActiveTimer, 'status' | 'started_at' | 'total_paused_seconds' | 'elapsed_seconds'>,
  nowMs: number,
): number {
  if (timer.status === 'paused') return timer.elapsed_seconds ?? 0
  const stamp = timer.started_at.includes('T') ? timer.started_at : timer.started_at.replace(' ', 'T') + 'Z'
  const started = Date.parse(stamp)
  if (!Number.isFinite(started)) return 0
  return Math.max(0, Math.floor((nowMs - started) / 1000) - (timer.total_paused_seconds ?? 0))
}

/** "Billed", "Unbilled" or "Non-billable", with its badge colour. */
export function entryStatus(e: Pick<TimeEntry, 'is_billed' | 'is_billable'>): { label: string; tone: string } {
  if (e.is_billed) return { label: 'Billed', tone: 'green' }
  if (e.is_billable) return { label: 'Unbilled', tone: 'yellow' }
  return { label: 'Non-billable', tone: 'grey' }
}

/** Minutes / 60 × the entry's own rate (0 without one). */
export function entryAmount(e: Pick<TimeEntry, 'duration_minutes' | 'hourly_rate'>): number {
  return (e.duration_minutes / 60) * (e.hourly_rate || 0)
}

export const isInvoiceable = (e: Pick<TimeEntry, 'is_billed' | 'is_billable'>) => e.is_billable && !e.is_billed

/** An invoice line made from one entry; `time_entry_id` lets the invoice bill the entry once. */
export interface TimeInvoiceLine {
  line_order: number
  description: string
  quantity: number
  unit_price: number
  discount_percent: number
  tax_amount: number
  line_total: number
  time_entry_id: number
}

/**
 * The line of the entry at `index`: its description parts joined by " — "
 * (the project's name only where `withProject`), the hours rounded to cents
 * as the quantity, and the total from the unrounded hours (50 min at 100:
 * 0.83 and 83.33).
 */
export function invoiceLine(
  e: Pick<TimeEntry, 'id' | 'project_name' | 'description' | 'duration_minutes' | 'entry_date' | 'hourly_rate'>,
  index: number,
  withProject: boolean,
): TimeInvoiceLine {
  const hours = e.duration_minutes / 60
  const price = e.hourly_rate || 0
  const parts = [withProject ? e.project_name : null, e.description, `(${formatDuration(e.duration_minutes)} on ${e.entry_date})`]
  return {
    line_order: index + 1,
    description: parts.filter((p): p is string => !!p).join(' \u2014 '),
    quantity: roundHalfUp(hours, 2),
    unit_price: price,
    discount_percent: 0,
    tax_amount: 0,
    line_total: roundHalfUp(hours * price, 2),
    time_entry_id: e.id ?? 0,
  }
}

/** The one customer the entries share, ignoring those without; none when they name several. */
export function sharedCustomer(entries: Pick<TimeEntry, 'customer_id'>[]): number | null {
  const ids = new Set(entries.map((e) => e.customer_id).filter((c): c is number => c != null))
  return ids.size === 1 ? [...ids][0] : null
}

export const INVOICE_HAND_OVER_KEY = 'timeEntryInvoiceData'

/** The record the new-invoice screen takes over: the customer, one line per entry and the entries' ids. */
export function invoiceHandOver(entries: TimeEntry[], customerId: number | null, withProject: boolean) {
  return {
    customer_id: customerId,
    line_items: entries.map((e, i) => invoiceLine(e, i, withProject)),
    time_entry_ids: entries.map((e) => e.id ?? 0),
  }
}

/** Stores the hand-over for the new-invoice screen. */
export function handOverToInvoice(entries: TimeEntry[], customerId: number | null, withProject: boolean): void {
  sessionStorage.setItem(INVOICE_HAND_OVER_KEY, JSON.stringify(invoiceHandOver(entries, customerId, withProject)))
}

/** A number field the user emptied holds no value: the field is sent as absent. */
export function absentIfEmpty(value: number | string | null | undefined): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined
}

export type BillingStatus = 'all' | 'unbilled' | 'billed'

/** The list filter of the time-entry screen: only the inputs that hold a value, and the billing status. */
export function entryFilter(
  f: { date_from?: string | null; date_to?: string | null; project_id?: number | null },
  billing: BillingStatus,
): Record<string, unknown> {
  const out: Record<string, unknown> = {}
  if (f.date_from) out.date_from = f.date_from
  if (f.date_to) out.date_to = f.date_to
  if (f.project_id) out.project_id = f.project_id
  if (billing === 'unbilled') Object.assign(out, { is_billed: false, is_billable: true })
  if (billing === 'billed') out.is_billed = true
  return out
}
