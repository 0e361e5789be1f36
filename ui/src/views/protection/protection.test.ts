import { describe, expect, it } from 'vitest'
import { passwordProblem, tableLabel, utcDate } from './protection'

describe('the protection screens', () => {
  it('check the length first on the password screen and the match first on the encryption screen', () => {
    expect(passwordProblem('abc', 'abd', 4, 'short', 'differ', true)).toBe('short')
    expect(passwordProblem('abc', 'abd', 8, 'short', 'differ', false)).toBe('differ')
    expect(passwordProblem('abcdefg', 'abcdefg', 8, 'short', 'differ', false)).toBe('short')
    expect(passwordProblem('abcd', 'abcd', 4, 'short', 'differ', true)).toBeNull()
  })

  it('label tables word by word and date files by the UTC day', () => {
    expect(tableLabel('journal_entries')).toBe('Journal Entries')
    expect(tableLabel('bill_line_items')).toBe('Bill Line Items')
    expect(utcDate(new Date('2025-03-31T23:30:00-05:00'))).toBe('2025-04-01')
  })
})
