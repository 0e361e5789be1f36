import { computed, ref } from 'vue'
import type { EditorLine } from '@/components/documents/lineItems'
import { useRecordForm, type RecordFormOptions } from '@/services/useRecordForm'
import { documentCheck, withTotals } from '@/components/documents/documents'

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
  const recordForm = useRecordForm<T>({ ...options, record: withTotals, check: documentCheck })
  const { form } = recordForm
  const lines = computed({
    get: () => (form.value.line_items ?? []) as EditorLine[],
    set: (l: EditorLine[]) => (form.value = withTotals({ ...form.value, line_items: l })),
  })
  const totals = computed(() => withTotals(form.value))
  // The discount as typed, so a half-typed number is not rewritten under the cursor.
  const discountText = ref('')
  function setDiscount(text: string) {
    discountText.value = text
    form.value = withTotals({ ...form.value, discount_percent: parseFloat(text) || 0 })
  }
  return { ...recordForm, lines, totals, discountText, setDiscount }
}
