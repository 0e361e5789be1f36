/**
 * The balance boxes of the balance sheet and the trial balance: two totals
 * agree when they are less than a cent apart. Judged in whole millionths,
 * so a difference of exactly a cent that lands a hair off in binary
 * (100.01 - 100.00) still counts as a cent.
 */
export function isBalanced(a: number, b: number): { balanced: boolean; difference: number } {
  const micros = Math.round(Math.abs(a - b) * 1e6)
  return { balanced: micros < 10_000, difference: Math.abs(a - b) }
}
