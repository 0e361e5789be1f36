/** The ways a payment is made, in the order the payment forms offer them. */
export const PAYMENT_METHODS: readonly { value: string; label: string }[] = [
  { value: 'check', label: 'Check' },
  { value: 'bank_transfer', label: 'Bank Transfer' },
  { value: 'credit_card', label: 'Credit Card' },
  { value: 'cash', label: 'Cash' },
  { value: 'other', label: 'Other' },
]

/** A stored method as the forms name it ("credit_card" reads Credit Card); any other text unchanged, none as "—". */
export function paymentMethodLabel(value: string | null | undefined): string {
  if (!value) return '—'
  return PAYMENT_METHODS.find((m) => m.value === value)?.label ?? value
}
