import { computed, ref } from 'vue'
import { useRoute, useRouter } from 'vue-router'
import { useUnsavedChanges } from '@/composables/useUnsavedChanges'
import { errorText } from '@/services/errors'
import { reportFailure } from '@/services/failures'
import { confirmAction } from '@/composables/confirmAction'

/**
 * A step a purchases screen runs on the user's word (a save, a delete, a
 * dialog's action): busy while it runs, and a failure shown as
 * "<failure>: <the back end's text>", leaving the screen as it was. A page's
 * failure goes to the app's error surface; a dialog's stays in `error`, for
 * the dialog to show over the page.
 */
export function useReportedStep(where: 'page' | 'dialog' = 'page') {
  const busy = ref(false)
  const error = ref<string | null>(null)
  async function run(failure: string, step: () => Promise<unknown>): Promise<void> {
    busy.value = true
    error.value = null
    try {
      await step()
    } catch (err) {
      if (where === 'dialog') error.value = `${failure}: ${errorText(err)}`
      else reportFailure(failure, err)
    } finally {
      busy.value = false
    }
  }
  return { busy, error, run }
}

/**
 * The create-or-edit form of a vendor, a bill or an order (`record`): the
 * record's id when the address names one, a save that writes, then goes to
 * `done`, and the question before unsaved changes are left behind.
 */
export function usePurchaseForm(failure: string, done: string, record: () => unknown) {
  const route = useRoute()
  const router = useRouter()
  const editId = computed(() => (route.params.id ? Number(route.params.id) : null))
  const { busy: saving, run } = useReportedStep()
  const { saved } = useUnsavedChanges(record)
  function save(write: (editId: number | null) => Promise<unknown>): Promise<void> {
    return run(failure, async () => {
      await write(editId.value)
      saved()
      await router.push(done)
    })
  }
  return { route, editId, saving, save }
}

/** A record's page: its id from the address, and deleting it once the user confirms, then going to `done`. */
export function usePurchaseRecord(done: string) {
  const route = useRoute()
  const router = useRouter()
  const id = computed(() => Number(route.params.id))
  const { run } = useReportedStep()
  async function remove(question: string, action: string, failure: string, write: () => Promise<unknown>): Promise<void> {
    if (!(await confirmAction({ question, action, danger: true }))) return
    await run(failure, async () => {
      await write()
      await router.push(done)
    })
  }
  return { route, router, id, run, remove }
}
