import { ref, shallowRef } from 'vue'
import type { CommandName } from '@/generated/commands'
import { invoke, type CommandArgs } from '@/services/invoke'

/**
 * One report call and its last good result. A failed call keeps the
 * statement that was shown (the placeholder stays only while no call has
 * ever succeeded) and tells the user.
 */
export function useReport<T>(command: CommandName) {
  const loading = ref(false)
  const result = shallowRef<T | null>(null)

  async function generate(args: CommandArgs): Promise<void> {
    loading.value = true
    try {
      result.value = await invoke<T>(command, args)
    } catch (err) {
      console.error('Failed to load report:', err)
      window.alert('Failed to generate report. Please try again.')
    } finally {
      loading.value = false
    }
  }

  return { loading, result, generate }
}
