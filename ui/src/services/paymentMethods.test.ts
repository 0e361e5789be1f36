import { describe, expect, it } from 'vitest'
import { paymentMethodLabel } from './paymentMethods'

describe('paymentMethodLabel', () => {
  it.each([
    ['credit_card', 'Credit Card'],
    ['bank_transfer', 'Bank Transfer'],
    ['check', 'Check'],
    ['wire', 'wire'],
    ['', '—'],
    [null, '—'],
  ])('%s reads %s', (value, label) => expect(paymentMethodLabel(value)).toBe(label))
})
