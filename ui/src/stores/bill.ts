import { defineStore } from 'pinia'
import { ref, type Ref } from 'vue'
import { invoke } from '@/services/invoke'
import { createEntityStore } from './entityStore'
import type { Bill, BillFilterInput, BillInput, BillListItem, BillListTotals, BillPayment, BillPaymentInput } from '@/generated/records'

export type {
  Bill,
  BillInput,
  BillLineItem,
  BillListItem,
  BillListTotals,
  BillPayment,
  BillPaymentInput,
  BillStatus,
} from '@/generated/records'

/** The bills a list page holds: the back end sends one page at a time. */
export const BILL_PAGE_SIZE = 200

export function noBillTotals(): BillListTotals {
  return { bill_count: 0, total_unpaid: 0, due_this_week: 0, overdue: 0, paid_this_month: 0 }
}

/**
 * Bills with their payments; every change reads the list again without a
 * filter. The list is a page of the filter's bills, with the figures of
 * all of them (their count, what is unpaid, due and paid).
 */
export const useBillStore = defineStore('bill', () => {
  const base = createEntityStore<Bill, number, BillInput>()({
    list: 'get_bills',
    get: 'get_bill',
    create: 'create_bill',
    update: 'update_bill',
    remove: 'delete_bill',
    entityArg: 'bill',
  })
  const payments = ref<BillPayment[]>([])
  const page = ref(1)
  const totals = ref<BillListTotals>(noBillTotals())
  let latest = 0

  /**
   * One page of the filter's bills and the figures of all of them. The
   * reads run in the background and may answer in any order: only the
   * latest request's answers are kept. A failure is kept in `error`.
   */
  async function fetchBills(filter: BillFilterInput = {}, at = 1): Promise<void> {
    const request = ++latest
    // A failure is kept in `error`; the page shows it beside the rows it had.
    await base.read(async () => {
      const [rows, figures] = await Promise.all([
        invoke<BillListItem[]>('get_bills', { filter: { ...filter, page: at, per_page: BILL_PAGE_SIZE } }),
        invoke<BillListTotals>('get_bill_totals', { filter }),
      ])
      if (request !== latest) return
      page.value = at
      base.items.value = rows as unknown as Bill[]
      totals.value = figures
    })
  }

  function getNextBillNumber(): Promise<string> {
    return base.action(() => invoke<string>('get_next_bill_number'), { loading: false })
  }

  /** Records a payment, then reads the bill on screen; the list screen reads its own page again. */
  function recordPayment(payment: BillPaymentInput): Promise<number> {
    return base.action(async () => {
      const id = await invoke<number>('record_bill_payment', { payment })
      const shown = base.currentItem.value?.id
      if (shown != null) await base.fetchItem(shown)
      return id
    })
  }

  function fetchPayments(billId: number): Promise<BillPayment[]> {
    return base.action(
      async () => {
        payments.value = await invoke<BillPayment[]>('get_bill_payments', { billId })
        return payments.value
      },
      { loading: false },
    )
  }

  return {
    bills: base.items as unknown as Ref<BillListItem[]>,
    page,
    totals,
    currentBill: base.currentItem,
    payments,
    loading: base.loading,
    error: base.error,
    fetchBills,
    fetchBill: base.fetchItem,
    createBill: base.create,
    updateBill: base.update,
    deleteBill: base.remove,
    getNextBillNumber,
    recordPayment,
    fetchPayments,
  }
})
