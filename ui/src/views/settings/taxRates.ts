import type { TaxJurisdictionListItem, TaxRate, TaxRateInput } from '@/generated/records'
import { sumAmounts } from '@/services/decimal'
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
    component_ids: [...(rate.component_ids ?? [])],
  }
}

/**
 * What Save sends: "None (not reported)" sends no jurisdiction key at all. A
 * combined rate sends its components and no jurisdiction (each component is
 * filed with its own); its rate is their sum.
 */
export function taxRateRecord(form: TaxRateForm, rates: readonly Pick<TaxRate, 'id' | 'rate'>[] = []): TaxRateInput {
  const combined = form.component_ids.length > 0
  const record: TaxRateInput = {
    name: form.name,
    rate: combined ? combinedRate(form.component_ids, rates) : Number(form.rate),
    description: form.description,
    is_default: form.is_default,
    is_active: form.is_active,
    component_ids: [...form.component_ids],
  }
  if (form.id != null) record.id = form.id
  if (!combined && form.jurisdiction_id != null) record.jurisdiction_id = form.jurisdiction_id
  return record
}

/** The percentage of a combined rate: the sum of its components', to the millionth. */
export function combinedRate(componentIds: readonly number[], rates: readonly Pick<TaxRate, 'id' | 'rate'>[]): number {
  return sumAmounts(componentIds.map((id) => rates.find((r) => r.id === id)?.rate ?? 0))
}

/** The rates a combined rate may be made of: simple rates with a jurisdiction, other than itself. */
export function componentChoices(rates: readonly TaxRate[], self: number | null): TaxRate[] {
  return rates.filter((r) => r.id != null && r.id !== self && r.jurisdiction_id != null && !(r.component_ids ?? []).length)
}

/**
 * The jurisdiction column: an active jurisdiction's name, else "-"; a
 * combined rate's components' jurisdictions joined by " + ".
 */
export function jurisdictionName(
  rate: TaxRate,
  jurisdictions: readonly Pick<TaxJurisdictionListItem, 'id' | 'name'>[],
  rates: readonly TaxRate[] = [],
): string {
  const components = rate.component_ids ?? []
  if (components.length)
    return components
      .map((id) => rates.find((r) => r.id === id))
      .map((r) => (r ? jurisdictionName(r, jurisdictions) : '-'))
      .join(' + ')
  if (rate.jurisdiction_id == null) return '-'
  return jurisdictions.find((j) => j.id === rate.jurisdiction_id)?.name ?? '-'
}
