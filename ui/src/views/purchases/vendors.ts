import type { Account } from '@/generated/records'
import { sumAmounts } from '@/services/decimal'
import { localDate } from '@/services/dates'
import { invoke } from '@/services/invoke'
import type { SubcontractorSummary, Vendor, VendorInput, VendorListItem } from '@/stores/vendor'
import { reportFailure } from '@/services/failures'

/** The active vendors that the bill and order screens offer; none when they cannot be read. */
export async function activeVendorChoices(): Promise<VendorListItem[]> {
  try {
    return await invoke<VendorListItem[]>('get_vendors', { filter: { is_active: true } })
  } catch (err) {
    reportFailure('Failed to load vendors', err)
    return []
  }
}

export type VendorStatusChoice = 'all' | 'active' | 'inactive'

/** The list's filter: an empty search and "All" are left out. */
export function vendorListFilter(search: string, status: VendorStatusChoice): { search?: string; is_active?: boolean } {
  const filter: { search?: string; is_active?: boolean } = {}
  if (search !== '') filter.search = search
  if (status !== 'all') filter.is_active = status === 'active'
  return filter
}

/** A new vendor on the form: empty texts are sent as empty texts, not left out. */
export function newVendorRecord(): VendorInput {
  return {
    company_name: '',
    contact_name: '',
    email: '',
    phone: '',
    website: '',
    address_line1: '',
    address_line2: '',
    city: '',
    state: '',
    postal_code: '',
    country: 'US',
    tax_id: '',
    is_1099_eligible: false,
    tax_id_type: 'ein',
    default_expense_account_id: null,
    payment_terms: 30,
    notes: '',
    w9_received: false,
    is_active: true,
  }
}

export function expenseAccounts(accounts: readonly Account[]): Account[] {
  return accounts.filter((a) => a.category === 'expense')
}

/** The address card's lines, or none when the card is not shown. */
export function addressLines(v: Pick<Vendor, 'address_line1' | 'address_line2' | 'city' | 'state' | 'postal_code' | 'country'>): string[] {
  if (!v.address_line1 && !v.city && !v.state) return []
  const lines: string[] = []
  if (v.address_line1) lines.push(v.address_line1)
  if (v.address_line2) lines.push(v.address_line2)
  if (v.city || v.state || v.postal_code) {
    const place = [v.city, v.state].filter(Boolean).join(', ')
    lines.push(v.postal_code ? `${place} ${v.postal_code}` : place)
  }
  if (v.country && v.country !== 'US') lines.push(v.country)
  return lines
}

/** The bills a vendor's page lists: its newest. */
export const RECENT_VENDOR_BILLS = 5

/** "Net 30 days", or nothing for no terms or 0. */
export function paymentTermsText(terms: number | null | undefined): string | null {
  return terms ? `Net ${terms} days` : null
}

/** The year select: this local year and the four before, newest first. */
export function taxYears(now: Date = new Date()): number[] {
  const year = localDate(now).year
  return [0, 1, 2, 3, 4].map((back) => year - back)
}

export const FORM_1099_THRESHOLD = 600

export function needs1099(row: Pick<SubcontractorSummary, 'ytd_payments'>): boolean {
  return row.ytd_payments >= FORM_1099_THRESHOLD
}

export function subcontractorFigures(rows: readonly SubcontractorSummary[]) {
  const w9 = rows.filter((r) => r.w9_received).length
  return {
    contractors: rows.length,
    ytdPayments: sumAmounts(rows.map((r) => r.ytd_payments)),
    w9Received: w9,
    allHaveW9: w9 === rows.length,
    over600: rows.filter(needs1099).length,
  }
}

/** Contractors paid this year without a W-9 on file: the warning's heading and names, or null. */
export function w9Warning(rows: readonly SubcontractorSummary[]): { heading: string; names: string } | null {
  const missing = rows.filter((r) => !r.w9_received && r.ytd_payments > 0)
  if (missing.length === 0) return null
  return {
    heading: `W-9 Missing for ${missing.length} contractor${missing.length > 1 ? 's' : ''}`,
    names: missing.map((r) => r.company_name).join(', '),
  }
}
