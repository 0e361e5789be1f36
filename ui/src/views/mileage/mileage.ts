import type { Account, MileageEntry, MileageEntryFilterInput, MileageEntryStatus, MileageSummary, Vehicle } from '@/generated/records'
import { today } from '@/services/dates'
import { atField, type FieldProblem } from '@/services/useFormValidation'

export type Grouping = 'vehicle' | 'project' | 'customer'
export const GROUPINGS: { value: Grouping; label: string; command: `get_mileage_summary_by_${Grouping}` }[] = [
  { value: 'vehicle', label: 'By Vehicle', command: 'get_mileage_summary_by_vehicle' },
  { value: 'project', label: 'By Project', command: 'get_mileage_summary_by_project' },
  { value: 'customer', label: 'By Customer', command: 'get_mileage_summary_by_customer' },
]

export const STATUSES: { value: MileageEntryStatus; label: string }[] = [
  { value: 'pending', label: 'Pending' },
  { value: 'approved', label: 'Approved' },
  { value: 'reimbursed', label: 'Reimbursed' },
]

/** The list's filter as sent: a key the user left empty or cleared is left out. */
export function filterArgs(filter: MileageEntryFilterInput): MileageEntryFilterInput {
  const out: Record<string, unknown> = {}
  for (const [key, value] of Object.entries(filter)) if (value !== undefined && value !== null && value !== '') out[key] = value
  return out as MileageEntryFilterInput
}

/** The status badge's colour: yellow, green, blue, or grey for a text the program does not know. */
export function statusTone(status: string): string {
  return ({ pending: 'yellow', approved: 'green', reimbursed: 'blue' } as Record<string, string>)[status] ?? 'grey'
}

function yearMakeModel(v: Pick<Vehicle, 'year' | 'make' | 'model'>): string {
  return [v.year == null ? '' : String(v.year), v.make ?? '', v.model ?? ''].filter((p) => p !== '').join(' ')
}

/** Year, make and model joined by blanks, or "-" when none is set. */
export function vehicleInfo(v: Pick<Vehicle, 'year' | 'make' | 'model'>): string {
  return yearMakeModel(v) || '-'
}

/** A vehicle in the trip form's list: its name, and " - year make model" when it has a year or a make. */
export function vehicleChoice(v: Vehicle): string {
  if (v.year == null && !v.make) return v.name
  return `${v.name} - ${yearMakeModel(v)}`
}

/** A trip's amount: the plain product, unrounded; the money format rounds only what is shown. */
export function tripAmount(distance: number | null | undefined, rate: number | null | undefined): number {
  return (distance ?? 0) * (rate ?? 0)
}

/** The expense accounts a trip may be booked to: the active accounts of the expense category, by number. */
export function expenseAccounts(accounts: readonly Account[]): Account[] {
  return accounts
    .filter((a) => a.is_active && (a.category ?? '').toLowerCase() === 'expense')
    .sort((a, b) => (a.account_number < b.account_number ? -1 : a.account_number > b.account_number ? 1 : 0))
}

export type TripForm = Omit<MileageEntry, 'id' | 'distance' | 'rate_per_mile'> & {
  id?: number | null
  // An emptied number box holds no value.
  distance: number | null
  rate_per_mile: number | null
}

export function newTrip(): TripForm {
  return {
    entry_date: today(),
    starting_location: '',
    ending_location: '',
    distance: 0,
    purpose: '',
    vehicle_id: null,
    is_billable: false,
    customer_id: null,
    project_id: null,
    expense_account_id: null,
    rate_per_mile: 0.7,
    total_amount: 0,
    status: 'pending',
    notes: '',
    created_at: null,
    updated_at: null,
    vehicle_name: null,
    customer_name: null,
    project_name: null,
    expense_account_name: null,
  }
}

/** What stops a trip from being saved, in the form's order. */
export function tripErrors(t: TripForm): FieldProblem[] {
  const errors: FieldProblem[] = []
  if (!t.entry_date) errors.push(atField('entry_date', 'Date is required'))
  if (!t.starting_location.trim()) errors.push(atField('starting_location', 'Starting location is required'))
  if (!t.ending_location.trim()) errors.push(atField('ending_location', 'Ending location is required'))
  if (!(typeof t.distance === 'number' && t.distance > 0)) errors.push(atField('distance', 'Distance must be greater than zero'))
  if (!(typeof t.rate_per_mile === 'number' && t.rate_per_mile > 0))
    errors.push(atField('rate_per_mile', 'Rate per mile must be greater than zero'))
  return errors
}

/** The trip as sent: unset keys left out, the amount worked out once more. */
export function tripToSend(t: TripForm): Record<string, unknown> {
  const out: Record<string, unknown> = { ...t, total_amount: tripAmount(t.distance, t.rate_per_mile) }
  for (const key of Object.keys(out)) if (out[key] === null || out[key] === undefined) delete out[key]
  return out
}

/** A stored text with a capital first letter. */
export function capitalized(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1)
}

/**
 * A summary the cards can show: every figure a finite number. Books that
 * held trips too large to sum gave null totals, which the cards cannot
 * show, so such a summary counts as failed and the list stands alone.
 */
export function usableSummary(s: MileageSummary | null | undefined): MileageSummary | null {
  if (!s) return null
  const figures = [s.total_entries, s.total_miles, s.total_amount, s.pending_count]
  return figures.every((v) => typeof v === 'number' && Number.isFinite(v)) ? s : null
}

/** Miles with one decimal, or "-" for a figure that is not a number. */
export function milesText(miles: number | null | undefined): string {
  return typeof miles === 'number' && Number.isFinite(miles) ? miles.toFixed(1) : '-'
}
