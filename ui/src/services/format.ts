import { roundHalfUp, shiftDecimal } from './decimal'

const usd = new Intl.NumberFormat('en-US', {
  style: 'currency',
  currency: 'USD',
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
})

function finiteOrZero(value: number | null | undefined): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0
}

/** Money in US dollars with exactly two decimals, halves rounded up: $1,234.50, -$20.00. */
export function formatCurrency(amount: number | null | undefined): string {
  return usd.format(roundHalfUp(finiteOrZero(amount), 2))
}

const count = new Intl.NumberFormat('en-US', { maximumFractionDigits: 3 })

/** A count or a reading in US form whatever the system's locale: 12345.6 → "12,345.6". */
export function formatNumber(value: number | null | undefined): string {
  return count.format(finiteOrZero(value))
}

function fixed(value: number, decimals?: number): string {
  return decimals === undefined ? String(value) : roundHalfUp(value, decimals).toFixed(decimals)
}

/** A value that already holds a percentage (8.25 means 8.25 %): 8.25 → "8.250%" with 3 decimals. */
export function formatPercent(value: number | null | undefined, decimals?: number): string {
  return fixed(finiteOrZero(value), decimals) + '%'
}

/** A rate held as a fraction (payroll tax rates, 0.044): shown times 100, 0.044 → "4.400%". */
export function formatFractionPercent(fraction: number | null | undefined, decimals: number): string {
  return fixed(shiftDecimal(finiteOrZero(fraction), 2), decimals) + '%'
}

/** A computed ratio such as a margin: times 100 with one decimal, 0.3456 → "34.6%". */
export function formatRatioPercent(ratio: number | null | undefined): string {
  return formatFractionPercent(ratio, 1)
}
