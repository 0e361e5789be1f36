import { ref } from 'vue'
import type { Customer, CustomerSummary } from '@/generated/records'
import { invoke } from '@/services/invoke'
import { reportFailure } from '@/services/failures'

/**
 * The customer choice of a document form: the active customers, narrowed by
 * a search through the list command, so every one is reachable and not only
 * the first page. The chosen customer stays in the list while others are
 * searched for.
 */
export function useCustomerPicker(chosen: () => number) {
  const customers = ref<CustomerSummary[]>([])
  const customerSearch = ref('')
  let asked = 0

  async function searchCustomers(text: string) {
    const ticket = ++asked
    try {
      const found = await invoke<CustomerSummary[]>('get_customers', { filter: { is_active: true, ...(text ? { search: text } : {}) } })
      if (ticket !== asked) return
      const keep = customers.value.find((c) => c.id === chosen())
      customers.value = keep && !found.some((c) => c.id === keep.id) ? [keep, ...found] : found
    } catch (err) {
      reportFailure('Failed to load customers', err)
    }
  }
  // A document being edited may name a customer past the first page.
  async function keepChosen() {
    const id = chosen()
    if (!id || customers.value.some((c) => c.id === id)) return
    try {
      const c = await invoke<Customer>('get_customer', { id })
      const name = c.company_name || [c.first_name, c.last_name].filter(Boolean).join(' ') || 'Unknown'
      customers.value = [
        {
          id,
          customer_number: c.customer_number,
          display_name: name,
          email: c.email,
          phone: c.phone,
          balance_due: 0,
          is_active: c.is_active,
        },
        ...customers.value,
      ]
    } catch (err) {
      reportFailure('Failed to load customer', err)
    }
  }
  return { customers, customerSearch, searchCustomers, keepChosen }
}
