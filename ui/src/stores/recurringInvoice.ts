import { defineStore } from 'pinia'
import { ref } from 'vue'
import type {
  Invoice,
  RecurringInvoice,
  RecurringInvoiceInput,
  RecurringInvoiceRunResult,
  RecurringInvoiceSummary,
} from '@/generated/records'
import { invoke } from '@/services/invoke'
import { errorText } from '@/services/errors'
import { createEntityStore } from './entityStore'

export type {
  RecurringInvoice,
  RecurringInvoiceFilterInput,
  RecurringInvoiceInput,
  RecurringInvoiceRunResult,
  RecurringInvoiceSummary,
} from '@/generated/records'

/**
 * Recurring invoice templates, their due list and the invoices made from
 * them. Every change lists again without filter; a generation also reads
 * the due list again.
 */
export const useRecurringInvoiceStore = defineStore('recurringInvoice', () => {
  const base = createEntityStore<RecurringInvoice, RecurringInvoice, RecurringInvoiceInput, RecurringInvoiceSummary>()({
    list: 'get_recurring_invoices',
    get: 'get_recurring_invoice',
    create: 'create_recurring_invoice',
    update: 'update_recurring_invoice',
    remove: 'delete_recurring_invoice',
    entityArg: 'recurring',
  })
  const dueInvoices = ref<RecurringInvoiceSummary[]>([])

  /** A failure is only stored: the banner then stays hidden. */
  async function fetchDueInvoices(): Promise<void> {
    try {
      dueInvoices.value = await invoke<RecurringInvoiceSummary[]>('get_due_recurring_invoices')
    } catch (err) {
      base.error.value = errorText(err)
    }
  }
  async function afterGeneration() {
    await base.fetchItems()
    await fetchDueInvoices()
  }
  async function processAllDue(): Promise<RecurringInvoiceRunResult[]> {
    const results = await invoke<RecurringInvoiceRunResult[]>('process_recurring_invoices')
    await afterGeneration()
    return results
  }
  async function generateSingle(id: number): Promise<RecurringInvoiceRunResult> {
    const result = await invoke<RecurringInvoiceRunResult>('generate_single_recurring_invoice', { id })
    await afterGeneration()
    return result
  }
  const previewInvoice = (id: number) => invoke<Invoice>('preview_recurring_invoice', { id })

  return {
    recurringInvoices: base.items,
    currentRecurring: base.currentItem,
    dueInvoices,
    loading: base.loading,
    error: base.error,
    fetchRecurringInvoices: base.fetchItems,
    fetchRecurringInvoice: base.fetchItem,
    fetchDueInvoices,
    createRecurringInvoice: base.create,
    updateRecurringInvoice: base.update,
    deleteRecurringInvoice: base.remove,
    processAllDue,
    generateSingle,
    previewInvoice,
  }
})
