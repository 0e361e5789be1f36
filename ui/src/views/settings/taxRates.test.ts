import { describe, expect, it } from 'vitest'
import { emptyTaxRateForm, numberPreview, templateTitle } from './settingsChoices'
import { jurisdictionName, taxRateForm, taxRateRecord } from './taxRates'

describe('tax rates', () => {
  it('sends no jurisdiction key for "None (not reported)"', () => {
    const record = taxRateRecord({ ...emptyTaxRateForm(), name: 'Sales Tax', rate: 8.25 })
    expect(record).toEqual({ name: 'Sales Tax', rate: 8.25, description: '', is_default: false, is_active: true })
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
    }
    expect(jurisdictionName(rate, [{ id: 5, name: 'Austin' }])).toBe('Austin')
    expect(jurisdictionName(rate, [])).toBe('-')
    expect(taxRateForm({ ...rate, description: null }).description).toBe('')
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
