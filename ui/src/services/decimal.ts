/**
 * Decimal rounding on the number's shortest printed form rather than on its
 * binary value: 1.005 is stored as 1.00499999…, yet the user typed and sees
 * 1.005 and expects it to round to 1.01.
 */

/** Multiplies by 10^places exactly as written in decimal (0.044 → 4.4). */
export function shiftDecimal(value: number, places: number): number {
  if (!Number.isFinite(value) || places === 0) return value
  const [mantissa, exponent = '0'] = String(value).split('e')
  return Number(`${mantissa}e${Number(exponent) + places}`)
}

/** Rounds half away from zero to the given number of decimals. */
export function roundHalfUp(value: number, decimals: number): number {
  if (!Number.isFinite(value)) return value
  const scaled = Math.round(shiftDecimal(Math.abs(value), decimals))
  const rounded = shiftDecimal(scaled, -decimals)
  return rounded === 0 ? 0 : Math.sign(value) * rounded
}
