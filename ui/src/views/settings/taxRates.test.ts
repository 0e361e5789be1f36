import { describe, expect, it } from 'vitest'
import { emptyTaxRateForm, numberPreview, templateTitle } from './settingsChoices'
import { componentChoices, jurisdictionName, taxRateForm, taxRateRecord } from './taxRates'

describe('tax rates', () => {
  it('sends no jurisdiction key for "None (not reported)"', () => {
    const record = taxRateRecord({ ...emptyTaxRateForm(), name: 'Sales Tax', rate: 8.25 })
    expect(record).toEqual({ name: 'Sales Tax', rate: 8.25, description: '', is_default: false, is_active: true, component_ids: [] })
    expect('jurisdiction_id' in record).toBe(false)
    expect(taxRateRecord({ ...emptyTaxRateForm(), id: 3, name: 'x', rate: 1, jurisdiction_id: 9 })).toMatchObject({
      id: 3,
      jurisdiction_id: 9,
    })
  })

  it('shows a jurisdiction that is no longer active as "-"', () => {
    const rate = {
      id: 1,
      name: 'City',
      rate: 2,
      description: 'x',
      is_default: false,
      is_active: true,
      jurisdiction_id: 5,
      created_at: null,
      updated_at: null,
      component_ids: [],
    }
    expect(jurisdictionName(rate, [{ id: 5, name: 'Austin' }])).toBe('Austin')
    expect(jurisdictionName(rate, [])).toBe('-')
    expect(taxRateForm({ ...rate, description: null }).description).toBe('')
  })

  it('sends a combined rate as the sum of its components, with no jurisdiction of its own', () => {
    const rate = (id: number, name: string, percent: number, jurisdiction: number | null, components: number[] = []) => ({
      id,
      name,
      rate: percent,
      description: null,
      is_default: false,
      is_active: true,
      jurisdiction_id: jurisdiction,
      created_at: null,
      updated_at: null,
      component_ids: components,
    })
    const rates = [
      rate(1, 'Colorado', 2.9, 10),
      rate(2, 'Denver', 4.81, 11),
      rate(3, 'Loose', 1, null),
      rate(4, 'Denver combined', 7.71, null, [1, 2]),
    ]
    const record = taxRateRecord({ ...emptyTaxRateForm(), name: 'Denver combined', jurisdiction_id: 10, component_ids: [1, 2] }, rates)
    expect(record).toMatchObject({ rate: 7.71, component_ids: [1, 2] })
    expect('jurisdiction_id' in record).toBe(false)
    expect(componentChoices(rates, null).map((r) => r.name)).toEqual(['Colorado', 'Denver'])
    const places = [
      { id: 10, name: 'Colorado' },
      { id: 11, name: 'Denver' },
    ]
    expect(jurisdictionName(rates[3], places, rates)).toBe('Colorado + Denver')
  })

  it('previews the next number as typed', () => {
    expect(numberPreview('INV-', 1000)).toBe('INV-1000')
    expect(numberPreview(undefined, 7)).toBe('7')
  })
})

describe('email templates', () => {
  it('titles a template with its first underscore as a blank', () => {
    expect(['invoice', 'payment_reminder', 'a_b_c'].map(templateTitle)).toEqual(['invoice', 'payment reminder', 'a b_c'])
  })
})
