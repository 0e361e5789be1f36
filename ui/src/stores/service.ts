import { defineStore } from 'pinia'
import type { Service, ServiceInput, ServiceSummary } from '@/generated/records'
import { invoke } from '@/services/invoke'
import { createEntityStore } from './entityStore'

export type { Service, ServiceFilterInput, ServiceInput, ServiceSummary } from '@/generated/records'

/** The catalog's services; the list holds summary rows. */
export const useServiceStore = defineStore('service', () => {
  const base = createEntityStore<Service, Service, ServiceInput, ServiceSummary>()({
    list: 'get_services',
    get: 'get_service',
    create: 'create_service',
    update: 'update_service',
    remove: 'delete_service',
    entityArg: 'service',
  })
  /** The service with exactly this code, or null; tracked in the store's own loading and error. */
  function fetchServiceByCode(code: string): Promise<Service | null> {
    return base.action(() => invoke<Service | null>('get_service_by_code', { code }))
  }

  return {
    services: base.items,
    currentService: base.currentItem,
    loading: base.loading,
    error: base.error,
    fetchServices: base.fetchItems,
    fetchService: base.fetchItem,
    createService: base.create,
    updateService: base.update,
    deleteService: base.remove,
    fetchServiceByCode,
  }
})
