import { formatDate, parseDateText } from '@/services/dates'
import { sumAmounts } from '@/services/decimal'
import { formatPercent } from '@/services/format'
import type {
  SalesTaxFiling,
  SalesTaxFilingInput,
  TaxJurisdictionFilterInput,
  TaxJurisdictionInput,
  TaxJurisdictionListItem,
} from '@/generated/records'

/** "county" → "County". */
export function capitalized(text: string | null | undefined): string {
  return text ? text.charAt(0).toUpperCase() + text.slice(1) : ''
}

/** 8.25 → "8.250%". */
export function rateText(rate: number | null | undefined): string {
  return formatPercent(rate, 3)
}

/** "-" for nothing. */
export function orDash(text: string | null | undefined): string {
  return text ? text : '-'
}

/** "Jan 15, 2025" for a date or the date part of a stamp; "-" for nothing. */
export function dateOrDash(text: string | null | undefined): string {
  return text ? formatDate(text.slice(0, 10)) : '-'
}

const periodFormat = new Intl.DateTimeFormat('en-US', { timeZone: 'UTC', month: 'short', day: 'numeric', year: '2-digit' })

/** A filing period's date, "Jan 1, 25"; text that is no date as it is. */
export function periodDate(text: string): string {
  const d = parseDateText(text)
  return d ? periodFormat.format(new Date(Date.UTC(d.year, d.month - 1, d.day))) : text
}

export type StatusChoice = 'all' | 'active' | 'inactive'

/** The list filter of the jurisdictions screen: absent keys set no condition. */
export function jurisdictionFilter(type: string, status: StatusChoice, stateCode = ''): TaxJurisdictionFilterInput {
  const filter: TaxJurisdictionFilterInput = {}
  if (status !== 'all') filter.is_active = status === 'active'
  if (type) filter.jurisdiction_type = type
  if (stateCode) filter.state_code = stateCode
  return filter
}

export interface JurisdictionForm {
  id?: number
  name: string
  jurisdiction_type: TaxJurisdictionInput['jurisdiction_type']
  state_code: string
  tax_rate: number
  is_active: boolean
  filing_frequency: TaxJurisdictionInput['filing_frequency']
  next_filing_date: string
}

export function emptyJurisdictionForm(): JurisdictionForm {
  return {
    name: '',
    jurisdiction_type: 'state',
    state_code: '',
    tax_rate: 0,
    is_active: true,
    filing_frequency: 'monthly',
    next_filing_date: '',
  }
}

export function jurisdictionForm(row: TaxJurisdictionListItem): JurisdictionForm {
  return {
    id: row.id,
    name: row.name,
    jurisdiction_type: row.jurisdiction_type,
    state_code: row.state_code ?? '',
    tax_rate: row.tax_rate,
    is_active: row.is_active,
    filing_frequency: row.filing_frequency,
    next_filing_date: row.next_filing_date ?? '',
  }
}

/** What Save sends: empty code and date left out, the id only when editing. */
export function jurisdictionRecord(form: JurisdictionForm): TaxJurisdictionInput {
  const record: TaxJurisdictionInput = {
    name: form.name,
    jurisdiction_type: form.jurisdiction_type,
    tax_rate: form.tax_rate,
    is_active: form.is_active,
    filing_frequency: form.filing_frequency,
  }
  if (form.id != null) record.id = form.id
  if (form.state_code) record.state_code = form.state_code
  if (form.next_filing_date) record.next_filing_date = form.next_filing_date
  return record
}

/**
 * The filing Create sends: the preview as computed, with the chosen
 * jurisdiction, the adjustments (none when the input is emptied) added to
 * the tax for the amount due, and the notes when there are any.
 */
export function filingFromPreview(
  preview: SalesTaxFiling,
  jurisdictionId: number,
  adjustments: number | '' | null | undefined,
  notes: string,
): SalesTaxFilingInput {
  const adj = typeof adjustments === 'number' && Number.isFinite(adjustments) ? adjustments : 0
  const filing: SalesTaxFilingInput = {
    ...preview,
    jurisdiction_id: jurisdictionId,
    adjustments: adj,
    // Added as money, so 0.1 + 0.2 sends 0.3.
    tax_due: sumAmounts([preview.tax_collected, adj]),
  }
  delete filing.notes
  if (notes) filing.notes = notes
  return filing
}

/** The deadline panel shows the days when the date is a week away or less. */
export function showsDays(daysUntilDue: number): boolean {
  return daysUntilDue <= 7
}
