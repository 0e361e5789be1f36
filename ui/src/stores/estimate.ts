import { defineStore } from 'pinia'
import type { Estimate, EstimateInput, EstimateListItem, Invoice } from '@/generated/records'
import { invoke } from '@/services/invoke'
import { createCallState } from './callState'
import { createEntityStore } from './entityStore'

export type { Estimate, EstimateInput, EstimateLineItem, EstimateListItem } from '@/generated/records'

/** Estimates: list rows, the current estimate, and their conversion into invoices. */
export const useEstimateStore = defineStore('estimate', () => {
  const base = createEntityStore<Estimate, Estimate, EstimateInput, EstimateListItem>()({
    list: 'get_estimates',
    get: 'get_estimate',
    create: 'create_estimate',
    update: 'update_estimate',
    remove: 'delete_estimate',
    entityArg: 'estimate',
  })
  const calls = createCallState()

  async function convertToInvoice(estimateId: number): Promise<Invoice> {
    return calls.action(async () => {
      const invoice = await invoke<Invoice>('convert_to_invoice', { estimateId })
      await base.fetchItems()
      return invoice
    })
  }

  return {
    estimates: base.items,
    currentEstimate: base.currentItem,
    loading: base.loading,
    error: base.error,
    fetchEstimates: base.fetchItems,
    fetchEstimate: base.fetchItem,
    createEstimate: base.create,
    updateEstimate: base.update,
    deleteEstimate: base.remove,
    convertToInvoice,
  }
})
