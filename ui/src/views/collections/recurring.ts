import type { RecurringFrequency } from '@/generated/records'
import { today } from '@/services/dates'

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

/** The figures the generated invoice will carry: tax on the discounted subtotal. */
export function templateTotals(c: TemplateContent, ratePercent: number): TemplateTotals {
  const subtotal = c.line_items.reduce((sum, l) => sum + (Number(l.quantity) || 0) * (Number(l.unit_price) || 0), 0)
  const discount = (subtotal * (Number(c.discount_percent) || 0)) / 100
  const tax = ((subtotal - discount) * ratePercent) / 100
  return { subtotal, discount, tax, total: subtotal - discount + tax }
}
