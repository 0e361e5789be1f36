import { defineStore } from 'pinia'
import { ref, type Ref } from 'vue'
import { invoke } from '@/services/invoke'
import { createEntityStore } from './entityStore'
import { trackedBy } from './tracked'
import type { Bill, BillFilterInput, BillInput, BillListItem, BillPayment, BillPaymentInput } from '@/generated/records'

export type { Bill, BillInput, BillLineItem, BillListItem, BillPayment, BillPaymentInput, BillStatus } from '@/generated/records'

/** Bills with their payments; every change reads the list again without a filter. */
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
  const track = trackedBy(base)

  function getNextBillNumber(): Promise<string> {
    return track(() => invoke<string>('get_next_bill_number'), false)
  }

  /** Records a payment, then reads the bill on screen and the list again. */
  function recordPayment(payment: BillPaymentInput): Promise<number> {
    return track(async () => {
      const id = await invoke<number>('record_bill_payment', { payment })
      const shown = base.currentItem.value?.id
      if (shown != null) await base.fetchItem(shown)
      await base.fetchItems()
      return id
    })
  }

  function fetchPayments(billId: number): Promise<BillPayment[]> {
    return track(async () => {
      payments.value = await invoke<BillPayment[]>('get_bill_payments', { billId })
      return payments.value
    }, false)
  }

  return {
    bills: base.items as unknown as Ref<BillListItem[]>,
    currentBill: base.currentItem,
    payments,
    loading: base.loading,
    error: base.error,
    fetchBills: (filter: BillFilterInput = {}) => base.fetchItems({ ...filter }),
    fetchBill: base.fetchItem,
    createBill: base.create,
    updateBill: base.update,
    deleteBill: base.remove,
    getNextBillNumber,
    recordPayment,
    fetchPayments,
  }
})
