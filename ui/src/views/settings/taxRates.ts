import type { TaxJurisdictionListItem, TaxRate, TaxRateInput } from '@/generated/records'
import type { TaxRateForm } from './settingsChoices'

export function taxRateForm(rate: TaxRate): TaxRateForm {
  return {
    id: rate.id ?? null,
    name: rate.name,
    rate: rate.rate,
    description: rate.description ?? '',
    is_default: rate.is_default,
    is_active: rate.is_active,
    jurisdiction_id: rate.jurisdiction_id ?? null,
  }
}

/** What Save sends: "None (not reported)" sends no jurisdiction key at all. */
export function taxRateRecord(form: TaxRateForm): TaxRateInput {
  const record: TaxRateInput = {
    name: form.name,
    rate: Number(form.rate),
    description: form.description,
    is_default: form.is_default,
    is_active: form.is_active,
  }
  if (form.id != null) record.id = form.id
  if (form.jurisdiction_id != null) record.jurisdiction_id = form.jurisdiction_id
  return record
}

/** The jurisdiction column: an active jurisdiction's name, else "-". */
export function jurisdictionName(rate: TaxRate, jurisdictions: readonly Pick<TaxJurisdictionListItem, 'id' | 'name'>[]): string {
  if (rate.jurisdiction_id == null) return '-'
  return jurisdictions.find((j) => j.id === rate.jurisdiction_id)?.name ?? '-'
}
