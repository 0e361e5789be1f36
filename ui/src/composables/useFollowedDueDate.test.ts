import { describe, expect, it } from 'vitest'
import { dueDateAfter } from './useFollowedDueDate'

describe('dueDateAfter', () => {
  it.each([
    ['2025-03-10', 15, 30, '2025-03-25'],
    ['2025-03-10', 0, 30, '2025-03-10'], // due on receipt
    ['2025-03-10', null, 45, '2025-04-24'], // no terms of its own: the company's
    ['2025-03-10', undefined, 30, '2025-04-09'],
    ['2024-12-20', 30, 10, '2025-01-19'],
    ['2024-02-15', 15, 30, '2024-03-01'], // through a leap day
  ] as const)('a document dated %s with terms %s (company %s) is due %s', (date, terms, company, due) => {
    expect(dueDateAfter(date, terms, company)).toBe(due)
  })
})
