import { formatCurrency } from './format'

/** The page's one money formatter, for components that prefer a composable. */
export function useCurrencyFormat() {
  return { formatCurrency, format: formatCurrency }
}
