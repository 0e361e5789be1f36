import { defineStore } from 'pinia'
import type { Customer, CustomerInput, CustomerSummary } from '@/generated/records'
import { createEntityStore } from './entityStore'

export type { Customer, CustomerFilterInput, CustomerInput, CustomerSummary } from '@/generated/records'

/** Customers: the list holds summary rows with the open balance, the current record the whole customer. */
export const useCustomerStore = defineStore('customer', () => {
  const base = createEntityStore<Customer, Customer, CustomerInput, CustomerSummary>()({
    list: 'get_customers',
    get: 'get_customer',
    create: 'create_customer',
    update: 'update_customer',
    remove: 'delete_customer',
    entityArg: 'customer',
  })
  return {
    customers: base.items,
    currentCustomer: base.currentItem,
    loading: base.loading,
    error: base.error,
    fetchCustomers: base.fetchItems,
    fetchCustomer: base.fetchItem,
    createCustomer: base.create,
    updateCustomer: base.update,
    deleteCustomer: base.remove,
  }
})
