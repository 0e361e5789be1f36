import type { Ref } from 'vue'
import { errorText } from '@/services/errors'

/**
 * A store's calls beside its entity ones, kept in the same `loading` and
 * `error`: a failure is stored and passed on to the screen.
 */
export function trackedBy(store: { loading: Ref<boolean>; error: Ref<string | null> }) {
  return async function track<T>(call: () => Promise<T>, showLoading = true): Promise<T> {
    if (showLoading) store.loading.value = true
    store.error.value = null
    try {
      return await call()
    } catch (err) {
      store.error.value = errorText(err)
      throw err
    } finally {
      if (showLoading) store.loading.value = false
    }
  }
}
