import { onMounted, reactive, ref, watch } from 'vue'
import { useRoute } from 'vue-router'
import type { VendorListItem } from '@/stores/vendor'
import type { DocumentFilterForm } from '@/components/documents/purchaseDocuments'
import { documentListFilter, queryNumber } from './bills'
import { activeVendorChoices } from './vendors'

/**
 * The filters of the bill and order lists and the vendors to choose from:
 * a vendor named in the address is chosen at start, and every filter change
 * reads the list again through `fetch`.
 */
export function useDocumentList(fetch: (filter: ReturnType<typeof documentListFilter>) => Promise<unknown>) {
  const route = useRoute()
  const vendors = ref<VendorListItem[]>([])
  const filters = reactive<DocumentFilterForm>({
    vendorId: queryNumber(route.query, 'vendor') ?? '',
    status: '',
    dateFrom: '',
    dateTo: '',
  })

  function load() {
    return fetch(documentListFilter(filters))
  }
  watch(filters, () => void load())

  onMounted(async () => {
    vendors.value = await activeVendorChoices()
    await load()
  })
  return { vendors, filters, load }
}
