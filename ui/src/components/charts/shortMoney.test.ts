import { describe, expect, it } from 'vitest'
import { barShapes, shortMoney } from './shortMoney'

describe('chart figures', () => {
  it('shorten money to millions, thousands or whole dollars', () => {
    expect(shortMoney(1_500_000)).toBe('$1.5M')
    expect(shortMoney(2_300)).toBe('$2.3K')
    expect(shortMoney(950.4)).toBe('$950')
    expect(shortMoney(0)).toBe('$0')
    // The bar chart measures by size, the aging chart by the amount itself.
    expect(shortMoney(-2_000, 2_000)).toBe('$-2.0K')
    expect(shortMoney(-2_000)).toBe('$-2000')
  })

  it('scale bars to the largest and colour them by sign', () => {
    const [a, b] = barShapes(
      [
        { label: '01', value: 100 },
        { label: '02', value: -50 },
      ],
      180,
    )
    expect(a).toMatchObject({ x: 50, width: 60, height: 140, y: 20, color: '#10b981' })
    expect(b).toMatchObject({ x: 120, height: 70, color: '#ef4444' })
    expect(
      barShapes(
        Array.from({ length: 30 }, () => ({ label: '', value: 0 })),
        200,
      )[0].width,
    ).toBe(20)
  })
})
