import { defineStore } from 'pinia'
import { ref, type Ref } from 'vue'
import { invoke } from '@/services/invoke'
import { createEntityStore } from './entityStore'
import type {
  ConvertToBillRequestInput,
  PurchaseOrder,
  PurchaseOrderFilterInput,
  PurchaseOrderInput,
  PurchaseOrderListItem,
  PurchaseOrderReceipt,
  ReceiveItemsRequestInput,
} from '@/generated/records'

export type {
  PurchaseOrder,
  PurchaseOrderInput,
  PurchaseOrderLineItem,
  PurchaseOrderLineItemInput,
  PurchaseOrderListItem,
  PurchaseOrderReceipt,
  PurchaseOrderStatus,
} from '@/generated/records'

/** Purchase orders, their goods receipts and their conversion into bills. */
export const usePurchaseOrderStore = defineStore('purchaseOrder', () => {
  const base = createEntityStore<PurchaseOrder, number, PurchaseOrderInput>()({
    list: 'get_purchase_orders',
    get: 'get_purchase_order',
    create: 'create_purchase_order',
    update: 'update_purchase_order',
    remove: 'delete_purchase_order',
    entityArg: 'order',
  })
  const receipts = ref<PurchaseOrderReceipt[]>([])

  async function reloadCurrent(id?: number) {
    const shown = base.currentItem.value?.id
    if (shown != null && (id === undefined || id === shown)) await base.fetchItem(shown)
  }

  function getNextPoNumber(): Promise<string> {
    return base.action(() => invoke<string>('get_next_po_number'), { loading: false })
  }

  function receiveItems(request: ReceiveItemsRequestInput): Promise<number> {
    return base.action(async () => {
      const id = await invoke<number>('receive_purchase_order_items', { request })
      await reloadCurrent()
      await base.fetchItems()
      return id
    })
  }

  function fetchReceipts(poId: number): Promise<PurchaseOrderReceipt[]> {
    return base.action(
      async () => {
        receipts.value = await invoke<PurchaseOrderReceipt[]>('get_purchase_order_receipts', { poId })
        return receipts.value
      },
      { loading: false },
    )
  }

  function getOpenOrders(): Promise<PurchaseOrderListItem[]> {
    return base.action(() => invoke<PurchaseOrderListItem[]>('get_open_purchase_orders'), { loading: false })
  }

  function convertToBill(request: ConvertToBillRequestInput): Promise<number> {
    return base.action(async () => {
      const id = await invoke<number>('convert_purchase_order_to_bill', { request })
      await base.fetchItems()
      return id
    })
  }

  function updateStatus(id: number, status: string): Promise<void> {
    return base.action(async () => {
      await invoke('update_purchase_order_status', { id, status })
      await reloadCurrent(id)
      await base.fetchItems()
    })
  }

  return {
    purchaseOrders: base.items as unknown as Ref<PurchaseOrderListItem[]>,
    currentOrder: base.currentItem,
    receipts,
    loading: base.loading,
    error: base.error,
    fetchPurchaseOrders: (filter: PurchaseOrderFilterInput = {}) => base.fetchItems({ ...filter }),
    fetchPurchaseOrder: base.fetchItem,
    createPurchaseOrder: base.create,
    updatePurchaseOrder: base.update,
    deletePurchaseOrder: base.remove,
    getNextPoNumber,
    receiveItems,
    fetchReceipts,
    getOpenOrders,
    convertToBill,
    updateStatus,
  }
})
