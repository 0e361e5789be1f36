import { describe, expect, it } from 'vitest'
import { isBalanced } from './balanceCheck'

describe('balance check', () => {
  it.each([
    [1000, 1000, true],
    [1000.005, 1000, true],
    [100.01, 100.0, false],
    [0.11, 0.1, false],
    [100, 100.009999, true],
  ])('%d against %d balanced: %s', (a, b, balanced) => {
    expect(isBalanced(a, b).balanced).toBe(balanced)
  })
})
