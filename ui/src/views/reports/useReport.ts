import { ref, shallowRef } from 'vue'
import type { CommandName } from '@/generated/commands'
import { reportFailure, reportProblem } from '@/services/failures'
import { invoke, type CommandArgs } from '@/services/invoke'

/**
 * What a report page does with a failed read: the page's own sentence when
 * it tells one (the error then goes to the console), else a reported
 * failure in these words.
 */
export interface ReportFailure {
  what: string
  told?: (err: unknown) => string
}

export const GENERATE_FAILED = 'Failed to generate report. Please try again.'

/**
 * A report page's reads and its last good result. A failed read keeps what
 * was shown (the placeholder stays only while no read has ever succeeded).
 */
export function useReportLoad<T>(failure: ReportFailure) {
  const loading = ref(false)
  const result = shallowRef<T | null>(null)

  function failed(err: unknown) {
    if (failure.told) reportProblem(failure.told(err), err)
    else reportFailure(failure.what, err)
  }

  /** Reads the report; true when it was read. */
  async function load(read: () => Promise<T>): Promise<boolean> {
    loading.value = true
    try {
      result.value = await read()
      return true
    } catch (err) {
      failed(err)
      return false
    } finally {
      loading.value = false
    }
  }

  return { loading, result, load, failed }
}

/** One report command and its last good result; a failure tells the user to try again. */
export function useReport<T>(command: CommandName) {
  const { loading, result, load } = useReportLoad<T>({ what: 'Failed to load report', told: () => GENERATE_FAILED })
  async function generate(args: CommandArgs): Promise<void> {
    await load(() => invoke<T>(command, args))
  }
  return { loading, result, generate }
}
