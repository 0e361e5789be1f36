import { ref } from 'vue'
import type { CompanySettings, Customer } from '@/generated/records'
import { reportFailure } from '@/services/failures'
import { invoke } from '@/services/invoke'
import { useSettingsStore } from '@/stores/settings'

/**
 * What a document's page reads beside the document: the company (for the
 * printout), the customer and whether e-mail can be sent. Each read that
 * fails is reported; the page goes on without it.
 */
export function useDocumentContext() {
  const settings = useSettingsStore()
  const company = ref<CompanySettings | null>(null)
  const customer = ref<Customer | null>(null)
  // Unknown (null) until the settings answer: the page must not call it unset before it knows.
  const emailConfigured = ref<boolean | null>(null)

  async function loadContext(customerId: number | null | undefined) {
    try {
      company.value = await settings.fetchCompany()
    } catch (err) {
      reportFailure('Failed to load company', err)
    }
    if (customerId) {
      try {
        customer.value = await invoke<Customer>('get_customer', { id: customerId })
      } catch (err) {
        reportFailure('Failed to load customer', err)
      }
    }
    try {
      emailConfigured.value = (await invoke<{ is_configured: boolean }>('get_email_settings')).is_configured
    } catch (err) {
      emailConfigured.value = false
      reportFailure('Failed to check email settings', err)
    }
  }
  return { company, customer, emailConfigured, loadContext }
}
