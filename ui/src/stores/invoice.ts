import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import type { Invoice, InvoiceInput, InvoiceListItem, Payment, PaymentInput } from '@/generated/records'
import { sumAmounts } from '@/services/decimal'
import { invoke } from '@/services/invoke'
import { createCallState } from './callState'
import { createEntityStore } from './entityStore'

export type { Invoice, InvoiceInput, InvoiceLineItem, InvoiceListItem, Payment, PaymentInput } from '@/generated/records'

/** Open amounts of the loaded rows: issued invoices not yet paid; drafts and void ones do not count. */
export function outstandingOf(rows: Pick<InvoiceListItem, 'status' | 'balance_due'>[]): number {
  return sumAmounts(rows.filter((r) => r.status !== 'paid' && r.status !== 'void' && r.status !== 'draft').map((r) => r.balance_due))
}

/** Invoices: list rows, the current invoice and its payments. */
export const useInvoiceStore = defineStore('invoice', () => {
  const base = createEntityStore<Invoice, Invoice, InvoiceInput, InvoiceListItem>()({
    list: 'get_invoices',
    get: 'get_invoice',
    create: 'create_invoice',
    update: 'update_invoice',
    remove: 'delete_invoice',
    entityArg: 'invoice',
  })
  const payments = ref<Payment[]>([])
  const calls = createCallState()
  const totalOutstanding = computed(() => outstandingOf(base.items.value))
  // `timeEntryIds`: the time entries the new invoice bills.
  async function createInvoice(invoice: InvoiceInput, timeEntryIds: number[] = []): Promise<Invoice> {
    if (timeEntryIds.length === 0) return base.create(invoice)
    return calls.action(async () => {
      const result = await invoke<Invoice>('create_invoice', { invoice, timeEntryIds })
      await base.fetchItems()
      return result
    })
  }

  async function recordPayment(payment: PaymentInput): Promise<Payment> {
    return calls.action(async () => {
      const result = await invoke<Payment>('record_payment', { payment })
      if (base.currentItem.value?.id === payment.invoice_id) await base.fetchItem(payment.invoice_id)
      await base.fetchItems()
      return result
    })
  }
  async function fetchPayments(invoiceId: number): Promise<Payment[]> {
    return calls.action(async () => {
      payments.value = await invoke<Payment[]>('get_invoice_payments', { invoiceId })
      return payments.value
    })
  }
  /** A paid invoice's refund is dated `refundDate` (the back end's today when left out). */
  async function voidInvoice(id: number, refundDate?: string): Promise<void> {
    await calls.action(() => invoke('void_invoice', refundDate ? { id, refundDate } : { id }))
  }

  return {
    invoices: base.items,
    currentInvoice: base.currentItem,
    payments,
    loading: base.loading,
    error: base.error,
    paymentError: calls.error,
    totalOutstanding,
    fetchInvoices: base.fetchItems,
    fetchInvoice: base.fetchItem,
    createInvoice,
    updateInvoice: base.update,
    deleteInvoice: base.remove,
    recordPayment,
    fetchPayments,
    voidInvoice,
  }
})
