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

/**
 * The one sum of money amounts (line totals, balances, figures): added in
 * millionths, so amounts that land a hair off in binary (0.1 + 0.2 =
 * 0.30000000000000004) add up to what they stand for. Nothing is rounded to
 * cents; a missing or non-finite amount counts as nothing.
 */
export function sumAmounts(values: Iterable<number | null | undefined>): number {
  let micros = 0
  for (const v of values) if (typeof v === 'number' && Number.isFinite(v)) micros += Math.round(v * 1e6)
  return micros / 1e6
}

/**
 * Whether two amounts are the same money: compared exactly, with no margin,
 * on their difference added as `sumAmounts` adds (0.1 + 0.2 is 0.3; amounts
 * 0.004 apart differ). For whole cents this is equality of cents.
 */
export function sameMoney(a: number, b: number): boolean {
  return sumAmounts([a, -b]) === 0
}
