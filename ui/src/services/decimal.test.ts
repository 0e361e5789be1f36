import { describe, expect, it } from 'vitest'
import { sumAmounts } from './decimal'

describe('sumAmounts', () => {
  it.each([
    { values: [0.1, 0.2], sum: 0.3 },
    { values: [19.99, 0.01, 0.1, 0.2, 0.3], sum: 20.6 },
    { values: [-4.5, 1500, -250, Number.NaN, null, undefined], sum: 1245.5 },
    // Sub-cent amounts (a line of 3 × 0.333) are kept, not rounded to cents.
    { values: [0.999, 0.0005], sum: 0.9995 },
    { values: [], sum: 0 },
  ])('$values adds up to $sum', ({ values, sum }) => {
    expect(sumAmounts(values)).toBe(sum)
  })
})
