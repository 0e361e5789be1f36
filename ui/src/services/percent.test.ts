import { describe, expect, it } from 'vitest'
import { ref } from 'vue'
import { fractionToPercent, percentModel, percentToFraction } from './percent'

describe('percent and fraction', () => {
  it.each([
    [0.0499, 4.99],
    [0.0307, 3.07],
    [0.062, 6.2],
    [0.00575, 0.575],
    [0, 0],
    [1, 100],
  ])('the fraction %s shows as %s and is stored back unchanged', (fraction, percent) => {
    expect(fractionToPercent(fraction)).toBe(percent)
    expect(percentToFraction(percent)).toBe(fraction)
  })

  it('no rate is an empty field, and an emptied or unreadable field no fraction', () => {
    expect(fractionToPercent(null)).toBe('')
    expect(fractionToPercent(undefined)).toBe('')
    expect(fractionToPercent(Number.NaN)).toBe('')
    expect(percentToFraction('')).toBeNull()
    expect(percentToFraction('abc')).toBeNull()
    expect(percentToFraction('4.99')).toBe(0.0499)
  })

  it("a percent field writes the record's fraction, and an emptied one its empty value", () => {
    const record = ref<{ rate: number | null }>({ rate: 0.0307 })
    const field = percentModel(
      () => record.value.rate,
      (f) => (record.value.rate = f),
      0,
    )
    expect(field.value).toBe(3.07)
    field.value = 4.99
    expect(record.value.rate).toBe(0.0499)
    field.value = ''
    expect(record.value.rate).toBe(0)
  })
})
