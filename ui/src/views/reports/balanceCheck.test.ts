import { describe, expect, it } from 'vitest'
import { isBalanced } from './balanceCheck'

describe('balance check', () => {
  // Totals agree only when they are the same cents: no margin below a cent.
  it.each([
    [1000, 1000, true],
    [0.1 + 0.2, 0.3, true], // 0.30000000000000004 in binary
    [1000.005, 1000, false],
    [100, 100.004, false],
    [100.01, 100.0, false],
    [0.11, 0.1, false],
    [100, 100.009999, false],
  ])('%d against %d balanced: %s', (a, b, balanced) => {
    expect(isBalanced(a, b).balanced).toBe(balanced)
  })

  it('tells the difference as the amounts stand, not as their binary remainder', () => {
    expect(isBalanced(100.0, 100.01).difference).toBe(0.01)
    expect(isBalanced(0.1 + 0.2, 0.3).difference).toBe(0)
  })
})
