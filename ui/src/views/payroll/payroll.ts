import { ref, type Ref } from 'vue'
import type { EmployeeInput, EmployeeSummary, PayrollItem } from '@/generated/records'
import { dateText, formatDate, localDate, type CalendarDate } from '@/services/dates'
import { roundHalfUp, sumAmounts } from '@/services/decimal'
import { reportFailure } from '@/services/failures'
import { atField, type FieldProblem } from '@/services/useFormValidation'

export const PERIODS_PER_YEAR: Record<string, number> = { weekly: 52, biweekly: 26, semimonthly: 24, monthly: 12 }
export const HOURS_PER_PERIOD: Record<string, number> = { weekly: 40, biweekly: 80, semimonthly: 86.67, monthly: 173.33 }

/** A new employee as the form starts it; the fields it leaves out reach the back end absent. */
export function emptyEmployee(): EmployeeInput {
  return {
    first_name: '',
    last_name: '',
    employment_type: 'full_time',
    pay_type: 'salary',
    pay_rate: 0,
    pay_frequency: 'biweekly',
    filing_status: 'single',
    multiple_jobs: false,
    dependent_credit: 0,
    other_income: 0,
    deductions: 0,
    extra_withholding: 0,
    federal_allowances: 0,
    state_allowances: 0,
    additional_withholding: 0,
    state_extra_withholding: 0,
    is_shareholder_owner: false,
    shareholder_health_insurance: 0,
    retirement_plan_type: 'none',
    retirement_contribution_type: 'percent',
    retirement_contribution_value: 0,
    employer_match_percent: 0,
    employer_match_limit: 0,
    health_insurance_premium: 0,
    health_insurance_pretax: true,
    dental_insurance_premium: 0,
    vision_insurance_premium: 0,
    hsa_contribution: 0,
    overtime_multiplier: 1.5,
    double_time_multiplier: 2,
    overtime_rule: 'weekly_40',
    pto_accrual_rate: 0,
    pto_accrual_period: 'per_pay_period',
    pto_balance: 0,
    pto_max_accrual: 0,
    sick_balance: 0,
    is_international: false,
    work_country: 'US',
    is_active: true,
    country: 'USA',
  }
}

/** The form's messages at their fields, in the order the page shows them. */
export function employeeErrors(e: EmployeeInput): FieldProblem[] {
  const out: FieldProblem[] = []
  if (!e.first_name?.trim()) out.push(atField('first_name', 'First name is required'))
  if (!e.last_name?.trim()) out.push(atField('last_name', 'Last name is required'))
  if (!e.state) out.push(atField('state', 'State is required (needed for tax withholding calculations)'))
  if (!e.hire_date) out.push(atField('hire_date', 'Hire date is required'))
  if (!(typeof e.pay_rate === 'number' && e.pay_rate > 0)) out.push(atField('pay_rate', 'Pay rate must be greater than zero'))
  return out
}

export interface PayPreview {
  perPeriod: number
  monthly: number
  annual: number
}
export function payPreview(payType: string, rate: number, frequency: string): PayPreview {
  const periods = PERIODS_PER_YEAR[frequency] ?? 26
  const perPeriod = payType === 'salary' ? rate / periods : rate * (HOURS_PER_PERIOD[frequency] ?? 80)
  return { perPeriod, monthly: (perPeriod * periods) / 12, annual: payType === 'salary' ? rate : rate * 2080 }
}

/** The pay schedules a run is made for, as the wizard offers them. */
export const PAY_SCHEDULES = [
  { value: 'weekly', label: 'Weekly' },
  { value: 'biweekly', label: 'Biweekly' },
  { value: 'semimonthly', label: 'Semimonthly' },
  { value: 'monthly', label: 'Monthly' },
] as const
export function scheduleLabel(value: string | null | undefined): string {
  return PAY_SCHEDULES.find((s) => s.value === value)?.label ?? 'All schedules'
}

/** Up to two initials, one per word of the name. */
/** A pay run's status as its badge reads: "draft" → "Draft". */
export function statusLabel(status: string): string {
  return status.charAt(0).toUpperCase() + status.slice(1)
}

export function initials(name: string): string {
  return name
    .split(' ')
    .filter(Boolean)
    .map((w) => w[0].toUpperCase())
    .slice(0, 2)
    .join('')
}

/** Salaries by the month, hourly rates at 173.33 hours, active rows only. */
export function monthlyPayroll(rows: EmployeeSummary[]): number {
  return sumAmounts(rows.filter((r) => r.is_active).map((r) => (r.pay_type === 'salary' ? r.pay_rate / 12 : r.pay_rate * 173.33)))
}

/** A fraction as a percentage with three decimals: 0.033 is 3.300%. */
export function ratePercent(fraction: number | null | undefined): string {
  return `${((fraction ?? 0) * 100).toFixed(3)}%`
}

export function maskSsn(ssn: string | null | undefined): string {
  if (!ssn) return 'XXX-XX-XXXX'
  if (ssn.length >= 4) return `XXX-XX-${ssn.slice(-4)}`
  return ssn
}

function addDays(d: CalendarDate, days: number): CalendarDate {
  const t = new Date(Date.UTC(d.year, d.month - 1, d.day + days))
  return { year: t.getUTCFullYear(), month: t.getUTCMonth() + 1, day: t.getUTCDate() }
}
function lastDayOf(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate()
}

export interface PayPeriodPreset {
  label: string
  start: string
  end: string
  payDate: string
}
/** The wizard's quick pay periods, from today's local date. */
export function payPeriodPresets(today: CalendarDate = localDate()): PayPeriodPreset[] {
  const weekday = new Date(Date.UTC(today.year, today.month - 1, today.day)).getUTCDay()
  const weekStart = addDays(today, -weekday + 1)
  const lastWeek = addDays(weekStart, -7)
  const biweekly = weekStart.day % 14 < 7 ? addDays(weekStart, -7) : weekStart
  const preset = (label: string, start: CalendarDate, length: number): PayPeriodPreset => {
    const end = addDays(start, length)
    return { label, start: dateText(start), end: dateText(end), payDate: dateText(addDays(end, 5)) }
  }
  const first = { year: today.year, month: today.month, day: 1 }
  const last = { ...first, day: lastDayOf(today.year, today.month) }
  const next5 = addDays(last, 5)
  return [
    preset('This Week', weekStart, 6),
    preset('Last Week', lastWeek, 6),
    preset('Current Biweekly', biweekly, 13),
    { label: 'This Month', start: dateText(first), end: dateText(last), payDate: dateText(addDays(last, 5)) },
    {
      label: '1st-15th',
      start: dateText(first),
      end: dateText({ ...first, day: 15 }),
      payDate: dateText({ ...first, day: 20 }),
    },
    {
      label: '16th-End',
      start: dateText({ ...first, day: 16 }),
      end: dateText(last),
      payDate: dateText({ year: next5.year, month: next5.month, day: 5 }),
    },
  ]
}

/** The page's own run totals after a line edit (employer-paid local taxes left out). */
export function runTotals(items: PayrollItem[]) {
  const sum = (f: (i: PayrollItem) => number) => sumAmounts(items.map(f))
  return {
    gross: sum((i) => i.gross_pay),
    deductions: sum((i) => i.total_deductions),
    net: sum((i) => i.net_pay),
    cover: sum((i) => i.shareholder_health),
    employer: sum((i) => i.employer_social_security + i.employer_medicare + i.employer_futa + i.employer_suta),
  }
}

/** Why the pay period cannot be calculated yet, in the words the disabled button shows; null when it can. */
export function payPeriodBlocker(dates: { start: string; end: string; payDate: string }): string | null {
  if (!dates.start) return 'Enter the start of the pay period'
  if (!dates.end) return 'Enter the end of the pay period'
  if (!dates.payDate) return 'Enter the pay date'
  if (dates.end < dates.start) return 'The period must end on or after its start'
  return null
}

/**
 * What a run costs the employer on top of gross pay, from its lines as they
 * stand after an edit: the employer's taxes (its local ones once read), the
 * 401k match and the prevailing-wage fringes paid to plans.
 */
export function employerCost(items: (PayrollItem & { local_tax_employer_total?: number })[]): number {
  return sumAmounts(
    items.flatMap((i) => [
      i.employer_social_security,
      i.employer_medicare,
      i.employer_futa,
      i.employer_suta,
      i.local_tax_employer_total ?? 0,
      i.retirement_employer,
      i.employer_fringe_cost,
    ]),
  )
}

/** The current year by the local clock and the four before it. */
export function yearChoices(now: CalendarDate = localDate()): number[] {
  return [0, 1, 2, 3, 4].map((k) => now.year - k)
}

export const TAX_TYPES = [
  { value: 'federal_941', form: 'Federal 941 (Quarterly)', list: 'Federal 941' },
  { value: 'futa_940', form: 'FUTA 940 (Annual)', list: 'FUTA 940' },
  { value: 'state_withholding', form: 'State Withholding', list: 'State Withholding' },
  { value: 'suta', form: 'State Unemployment (SUTA)', list: 'State Unemployment' },
]
export function taxTypeLabel(value: string): string {
  return TAX_TYPES.find((t) => t.value === value)?.list ?? value
}

/** What the wizard asks before a second run for a pay period that already has an approved or processed one. */
export function secondRunQuestion(status: string, start: string, end: string): string {
  return `A pay run for ${formatDate(start)} to ${formatDate(end)} is already ${statusLabel(status).toLowerCase()}. Create another pay run for this period?`
}

/** A form's printed product: the wages times the rate, to the cent (half away from zero). */
export function formProduct(wages: number, rate: number): number {
  return roundHalfUp(wages * rate, 2)
}

/** "03/31/2026" from "2026-03-31". */
export function slashDate(text: string): string {
  const [y, m, d] = text.split('-')
  return `${m}/${d}/${y}`
}

/**
 * A screen's one read: its data, whether it is loading, and the call that
 * (re)loads it. A failure is reported with the screen's words and leaves
 * the previous data shown.
 */
export function useLoad<T>(read: () => Promise<T>, failure: string) {
  const data = ref<T | null>(null) as Ref<T | null>
  const loading = ref(false)
  async function load() {
    loading.value = true
    try {
      data.value = await read()
    } catch (err) {
      reportFailure(failure, err)
    } finally {
      loading.value = false
    }
  }
  return { data, loading, load }
}
