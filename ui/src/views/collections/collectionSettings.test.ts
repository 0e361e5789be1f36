import { describe, expect, it } from 'vitest'
import { lateFeeResult, lateFeeValueField, reminderResult, reminderSchedule } from './collectionSettings'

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
})
