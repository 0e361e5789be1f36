import type { RecurringFrequency } from '@/generated/records'
import { today } from '@/services/dates'
import { documentMoney } from '@/services/documentMoney'

export const FREQUENCIES: { value: RecurringFrequency; label: string }[] = [
  { value: 'weekly', label: 'Weekly' },
  { value: 'biweekly', label: 'Bi-weekly' },
  { value: 'monthly', label: 'Monthly' },
  { value: 'quarterly', label: 'Quarterly' },
  { value: 'yearly', label: 'Yearly' },
]

const UNITS: Record<RecurringFrequency, string> = {
  weekly: 'weeks',
  biweekly: 'bi-weeks',
  monthly: 'months',
  quarterly: 'quarters',
  yearly: 'years',
}

/** "Monthly" for every month, "Every 3 months" otherwise. */
export function frequencyLabel(frequency: RecurringFrequency, interval: number): string {
  if (interval === 1) return frequency.charAt(0).toUpperCase() + frequency.slice(1)
  return `Every ${interval} ${UNITS[frequency]}`
}

/** Due on or before the user's today, as the back end's due test counts it. */
export function isDue(date: string, now: Date = new Date()): boolean {
  return date <= today(now)
}

export interface TemplateLine {
  description: string
  quantity: number
  unit_price: number
  service_id?: number
  product_id?: number
}

export interface TemplateContent {
  line_items: TemplateLine[]
  notes: string
  terms: string
  footer: string
  discount_percent: number
  tax_rate_id?: number | null
}

export function emptyContent(): TemplateContent {
  return { line_items: [{ description: '', quantity: 1, unit_price: 0 }], notes: '', terms: '', footer: '', discount_percent: 0 }
}

/** The stored content, or null when it does not read as a template. */
export function parseContent(text: string): TemplateContent | null {
  try {
    const c = JSON.parse(text) as Partial<TemplateContent>
    if (!c || !Array.isArray(c.line_items)) return null
    return { ...emptyContent(), ...c, line_items: c.line_items } as TemplateContent
  } catch {
    return null
  }
}

export interface TemplateTotals {
  subtotal: number
  discount: number
  tax: number
  total: number
}

/**
 * The figures the generated invoice will carry: every line names the
 * template's rate, and the one rule of a document's money prices them, as
 * the back end does when it generates the invoice.
 */
export function templateTotals(c: TemplateContent, ratePercent: number): TemplateTotals {
  const taxed = c.tax_rate_id != null || ratePercent !== 0
  const lines = c.line_items.map((l) => ({
    quantity: Number(l.quantity) || 0,
    unit_price: Number(l.unit_price) || 0,
    discount_percent: 0,
    tax_amount: 0,
    tax_rate_id: taxed ? 1 : null,
  }))
  const m = documentMoney(lines, Number(c.discount_percent) || 0, { rateOf: () => ratePercent })
  return { subtotal: m.subtotal, discount: m.discount_amount, tax: m.tax_amount, total: m.total }
}
