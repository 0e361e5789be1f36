/** The fixed choices and the small rules of the collections' settings tabs: late fees, reminders and online payment. */
import { roundHalfUp } from '@/services/decimal'

export const LATE_FEE_TYPES = [
  { value: 'percent', label: 'Percentage of Balance' },
  { value: 'flat', label: 'Flat Amount' },
] as const

/** The late-fee value field reads as a percentage or as an amount, after the type. */
export function lateFeeValueField(type: unknown): { label: string; placeholder: string; help: string } {
  return type === 'percent'
    ? { label: 'Percentage (%)', placeholder: 'e.g., 1.5', help: 'Percentage of the outstanding balance to charge' }
    : { label: 'Amount ($)', placeholder: 'e.g., 25.00', help: 'Fixed dollar amount to charge per overdue invoice' }
}

/** The "How Reminders Work" list: the days before, then every day count after the due date that is not blank. */
export function reminderSchedule(daysBefore: unknown, daysAfter: unknown): string[] {
  const out: string[] = []
  if (typeof daysBefore === 'number' && daysBefore > 0) out.push(`${daysBefore} day(s) before the due date`)
  const after = typeof daysAfter === 'string' ? daysAfter : ''
  for (const piece of after.split(',')) {
    const d = piece.trim()
    if (d !== '') out.push(`${d} day(s) after the due date`)
  }
  return out
}

export interface LateFeeRun {
  processed: number
  total_fees_applied: number
}

export function lateFeeResult(reply: LateFeeRun): string {
  return reply.processed > 0
    ? `Applied late fees to ${reply.processed} invoice(s). Total fees: $${roundHalfUp(reply.total_fees_applied, 2).toFixed(2)}`
    : 'No invoices required late fees at this time.'
}

export interface ReminderRun {
  sent: number
  failed: number
}

export function reminderResult(reply: ReminderRun): string {
  if (reply.sent > 0 || reply.failed > 0) {
    const failed = reply.failed > 0 ? ` ${reply.failed} failed.` : ''
    return `Processed ${reply.sent} reminder(s) successfully.${failed}`
  }
  return 'No invoices required reminders at this time.'
}

/** The keys of the online-payment service, shown while it is enabled; the secret ones masked. */
export const STRIPE_KEY_FIELDS = [
  {
    field: 'stripe_publishable_key',
    label: 'Stripe Publishable Key',
    secret: false,
    placeholder: 'pk_live_...',
    help: 'Found in your Stripe Dashboard under Developers > API Keys',
  },
  {
    field: 'stripe_secret_key',
    label: 'Stripe Secret Key',
    secret: true,
    placeholder: 'sk_live_...',
    help: 'Keep this secret! Never share it publicly.',
  },
  {
    field: 'stripe_webhook_secret',
    label: 'Webhook Secret (Optional)',
    secret: true,
    placeholder: 'whsec_...',
    help: 'For automated payment confirmations',
  },
] as const
