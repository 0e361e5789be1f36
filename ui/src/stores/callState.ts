import { ref } from 'vue'
import { errorText } from '@/services/errors'

interface TrackOptions {
  /** Whether the call raises the store's `loading` flag (default true). */
  loading?: boolean
}

/**
 * The `loading` and `error` pair every store keeps, and the two failure
 * rules of the page: a list read stores its failure and resolves (the screen
 * shows `error` and keeps the previous list); everything else stores it and
 * passes it on to the screen that asked.
 */
export function createCallState() {
  const loading = ref(false)
  const error = ref<string | null>(null)

  async function tracked<T>(call: () => Promise<T>, { loading: showLoading = true }: TrackOptions): Promise<T> {
    if (showLoading) loading.value = true
    error.value = null
    try {
      return await call()
    } catch (err) {
      error.value = errorText(err)
      throw err
    } finally {
      if (showLoading) loading.value = false
    }
  }

  /** Stores a failure and passes it on. */
  function action<T>(call: () => Promise<T>, options: TrackOptions = {}): Promise<T> {
    return tracked(call, options)
  }

  /** Stores a failure and resolves with undefined. */
  async function read<T>(call: () => Promise<T>, options: TrackOptions = {}): Promise<T | undefined> {
    try {
      return await tracked(call, options)
    } catch {
      return undefined
    }
  }

  return { loading, error, action, read }
}
