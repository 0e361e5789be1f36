import { sameMoney, sumAmounts } from '@/services/decimal'

/**
 * The balance boxes of the balance sheet and the trial balance: two totals
 * agree when they are the same amount to the cent, with no margin.
 */
export function isBalanced(a: number, b: number): { balanced: boolean; difference: number } {
  return { balanced: sameMoney(a, b), difference: Math.abs(sumAmounts([a, -b])) }
}
