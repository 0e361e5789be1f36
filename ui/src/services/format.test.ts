import { describe, expect, it } from 'vitest'
import { roundHalfUp, shiftDecimal } from './decimal'
import { formatCurrency, formatFractionPercent, formatNumber, formatPercent, formatRatioPercent } from './format'

describe('formatCurrency', () => {
  it.each([
    [1234.5, '$1,234.50'],
    [-20, '-$20.00'],
    [0, '$0.00'],
    [1234567.891, '$1,234,567.89'],
    // halves as written round up, though their binary values lie just below
    [1.005, '$1.01'],
    [2.675, '$2.68'],
    [1.015, '$1.02'],
    [8.345, '$8.35'],
    [-1.005, '-$1.01'],
    [0.125, '$0.13'],
    [1.004999, '$1.00'],
    // nothing to show as negative once rounded
    [-0.004, '$0.00'],
    [12345678.905, '$12,345,678.91'],
    [1e21, '$1,000,000,000,000,000,000,000.00'],
  ])('%s gives %s', (amount, text) => {
    expect(formatCurrency(amount)).toBe(text)
  })

  it.each([null, undefined, Number.NaN])('shows %s as $0.00', (amount) => {
    expect(formatCurrency(amount)).toBe('$0.00')
  })
})

describe('decimal rounding', () => {
  it.each([
    [0.044, 2, 4.4],
    [1.005, 2, 100.5],
    [1e-7, 2, 0.00001],
    [123, -2, 1.23],
  ])('shiftDecimal(%s, %s) = %s', (value, places, shifted) => {
    expect(shiftDecimal(value, places)).toBe(shifted)
  })

  it.each([
    [1.005, 2, 1.01],
    [0.0005, 3, 0.001],
    [2.5, 0, 3],
    [-2.5, 0, -3],
    [1.23456e-10, 2, 0],
  ])('roundHalfUp(%s, %s) = %s', (value, decimals, rounded) => {
    expect(roundHalfUp(value, decimals)).toBe(rounded)
  })
})

describe('percentages', () => {
  it.each([
    [8.25, 3, '8.250%'],
    [8.2505, 3, '8.251%'],
    [10, undefined, '10%'],
    [7.5, undefined, '7.5%'],
  ])('a stored percentage %s with %s decimals shows %s', (value, decimals, text) => {
    expect(formatPercent(value, decimals)).toBe(text)
  })

  it.each([
    [0.044, 3, '4.400%'],
    [0.044, 2, '4.40%'],
    [0.0307, 2, '3.07%'],
    [0.00145, 3, '0.145%'],
  ])('a fraction %s with %s decimals shows %s', (fraction, decimals, text) => {
    expect(formatFractionPercent(fraction, decimals)).toBe(text)
  })

  it.each([
    [0.3456, '34.6%'],
    [-0.125, '-12.5%'],
    [0.00049, '0.0%'],
  ])('a ratio %s shows %s', (ratio, text) => {
    expect(formatRatioPercent(ratio)).toBe(text)
  })
})

describe('formatNumber', () => {
  // The system's locale (de-DE would give "12.345,6") never reaches a screen.
  it.each([
    [12345.6, '12,345.6'],
    [1234567, '1,234,567'],
    [0.1234, '0.123'],
    [null, '0'],
    [Number.NaN, '0'],
  ])('shows %j as %j', (value, shown) => {
    expect(formatNumber(value)).toBe(shown)
  })
})
