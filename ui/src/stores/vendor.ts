import { defineStore } from 'pinia'
import type { Ref } from 'vue'
import { createEntityStore } from './entityStore'
import type { Vendor, VendorFilterInput, VendorInput, VendorListItem } from '@/generated/records'

export type { SubcontractorSummary, Vendor, VendorInput, VendorListItem } from '@/generated/records'

/** Vendors: the list with balances, the vendor last read, and changes (which read the whole list again). */
export const useVendorStore = defineStore('vendor', () => {
  const base = createEntityStore<Vendor, number, VendorInput>()({
    list: 'get_vendors',
    get: 'get_vendor',
    create: 'create_vendor',
    update: 'update_vendor',
    remove: 'delete_vendor',
    entityArg: 'vendor',
  })
  return {
    // The list command answers list rows, not whole vendors.
    vendors: base.items as unknown as Ref<VendorListItem[]>,
    currentVendor: base.currentItem,
    loading: base.loading,
    error: base.error,
    fetchVendors: (filter: VendorFilterInput = {}) => base.fetchItems({ ...filter }),
    fetchVendor: base.fetchItem,
    createVendor: base.create,
    updateVendor: base.update,
    deleteVendor: base.remove,
  }
})
