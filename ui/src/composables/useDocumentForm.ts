import { computed, ref, watch } from 'vue'
import type { Customer } from '@/generated/records'
import { invoke } from '@/services/invoke'
import type { EditorLine } from '@/components/documents/lineItems'
import { useRecordForm, type RecordFormOptions } from '@/services/useRecordForm'
import { documentCheck, withTotals } from '@/components/documents/documents'
import { useSettingsStore } from '@/stores/settings'
import { reportFailure } from '@/services/failures'

interface CustomerDocument {
  customer_id: number
  discount_percent?: number
  line_items?: unknown[]
}

/**
 * The create-or-edit form of a customer document (an invoice or an
 * estimate): a record form whose sums follow its lines and discount, sent
 * with the sums recomputed, after the checks every such document passes.
 */
export function useDocumentForm<T extends CustomerDocument>(options: Omit<RecordFormOptions<T>, 'record' | 'check'>) {
  // The rates the lines name, so the sums shown are the ones the save gives.
  const settings = useSettingsStore()
  if (!settings.taxRates.length) settings.fetchTaxRates().catch((err) => reportFailure('Failed to load tax rates', err))
  // A tax-exempt customer's lines naming no rate carry no tax, as the save gives them.
  const taxExempt = ref(false)
  const priced = (doc: T) => withTotals(doc, settings.taxRates, taxExempt.value)
  const recordForm = useRecordForm<T>({ ...options, record: priced, check: documentCheck })
  const { form } = recordForm
  watch(
    () => form.value.customer_id,
    async (id) => {
      let exempt = false
      if (id) {
        try {
          exempt = (await invoke<Customer>('get_customer', { id })).tax_exempt
        } catch (err) {
          reportFailure('Failed to load customer', err)
        }
      }
      if (id !== form.value.customer_id || exempt === taxExempt.value) return
      taxExempt.value = exempt
      form.value = priced(form.value)
    },
    { immediate: true },
  )
  const lines = computed({
    get: () => (form.value.line_items ?? []) as EditorLine[],
    set: (l: EditorLine[]) => (form.value = priced({ ...form.value, line_items: l })),
  })
  const totals = computed(() => priced(form.value))
  // The discount as typed, so a half-typed number is not rewritten under the cursor.
  function setDiscount(percent: number | '') {
    form.value = priced({ ...form.value, discount_percent: percent === '' ? 0 : percent })
  }
  return { ...recordForm, lines, totals, setDiscount, taxExempt }
}
