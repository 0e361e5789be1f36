import { defineStore } from 'pinia'
import type { Product, ProductInput } from '@/generated/records'
import { createEntityStore } from './entityStore'

export type { Product, ProductFilterInput, ProductInput, StockAdjustment } from '@/generated/records'

/** Products; the list holds whole records. */
export const useProductStore = defineStore('product', () => {
  const base = createEntityStore<Product, Product, ProductInput>()({
    list: 'get_products',
    get: 'get_product',
    create: 'create_product',
    update: 'update_product',
    remove: 'delete_product',
    entityArg: 'product',
  })
  return {
    products: base.items,
    currentProduct: base.currentItem,
    loading: base.loading,
    error: base.error,
    fetchProducts: base.fetchItems,
    fetchProduct: base.fetchItem,
    createProduct: base.create,
    updateProduct: base.update,
    deleteProduct: base.remove,
  }
})
