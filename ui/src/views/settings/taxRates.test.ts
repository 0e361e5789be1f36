import { describe, expect, it } from 'vitest'
import {
  emptyTaxRateForm,
  lateFeeResult,
  lateFeeValueField,
  numberPreview,
  reminderResult,
  reminderSchedule,
  templateTitle,
} from './settingsChoices'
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

describe('late fees and reminders', () => {
  it('lists the reminders the settings schedule', () => {
    const cases: [unknown, unknown, string[]][] = [
      [
        3,
        '1,7,14',
        ['3 day(s) before the due date', '1 day(s) after the due date', '7 day(s) after the due date', '14 day(s) after the due date'],
      ],
      [0, ' 1, ,7', ['1 day(s) after the due date', '7 day(s) after the due date']],
      [2, '', ['2 day(s) before the due date']],
      ['', undefined, []],
    ]
    for (const [before, after, want] of cases) expect(reminderSchedule(before, after)).toEqual(want)
  })

  it('words the processing results', () => {
    expect(lateFeeResult({ processed: 2, total_fees_applied: 12.5 })).toBe('Applied late fees to 2 invoice(s). Total fees: $12.50')
    expect(lateFeeResult({ processed: 0, total_fees_applied: 0 })).toBe('No invoices required late fees at this time.')
    const reminders: [number, number, string][] = [
      [0, 2, 'Processed 0 reminder(s) successfully. 2 failed.'],
      [3, 0, 'Processed 3 reminder(s) successfully.'],
      [1, 1, 'Processed 1 reminder(s) successfully. 1 failed.'],
      [0, 0, 'No invoices required reminders at this time.'],
    ]
    for (const [sent, failed, want] of reminders) expect(reminderResult({ sent, failed })).toBe(want)
  })

  it('labels the late-fee value after its type', () => {
    expect(lateFeeValueField('percent').label).toBe('Percentage (%)')
    expect(lateFeeValueField('flat')).toEqual({
      label: 'Amount ($)',
      placeholder: 'e.g., 25.00',
      help: 'Fixed dollar amount to charge per overdue invoice',
    })
  })

  it('titles a template with its first underscore as a blank', () => {
    expect(['invoice', 'payment_reminder', 'a_b_c'].map(templateTitle)).toEqual(['invoice', 'payment reminder', 'a b_c'])
  })
})
