import { onMounted, ref, watch, type Ref } from 'vue'
import { errorText } from '@/services/errors'
import { listFilter, type StatusChoice } from './tracking'

/**
 * The search and status of a class or location list: read at opening, on a
 * status change and on each search of the search box (`reload`).
 */
export function useListFilter(load: (filter: ReturnType<typeof listFilter>) => Promise<void>) {
  const search = ref('')
  const status = ref<StatusChoice>('active')
  const reload = () => load(listFilter(search.value, status.value))
  onMounted(reload)
  watch(status, reload)
  return { search, status, reload }
}

/**
 * The form and delete dialogs of a list screen. A failed save or delete
 * keeps its dialog open with the back end's text.
 */
export function useRecordDialogs<Row extends { id: number }, Input>(actions: {
  create: (record: Input) => Promise<unknown>
  update: (record: Input) => Promise<unknown>
  remove: (id: number) => Promise<unknown>
}) {
  const form = ref(null) as Ref<Input | null>
  const editing = ref(false)
  const formError = ref<string | null>(null)
  const saving = ref(false)

  function open(record: Input, isEdit: boolean) {
    editing.value = isEdit
    formError.value = null
    form.value = record
  }
  async function save(prepare: (record: Input) => Input = (r) => r) {
    if (!form.value) return
    saving.value = true
    formError.value = null
    try {
      if (editing.value) await actions.update(form.value)
      else await actions.create(prepare(form.value))
      form.value = null
    } catch (err) {
      formError.value = errorText(err)
    } finally {
      saving.value = false
    }
  }

  const deleting = ref(null) as Ref<Row | null>
  const deleteError = ref<string | null>(null)
  const deletingNow = ref(false)
  function askDelete(row: Row) {
    deleteError.value = null
    deleting.value = row
  }
  async function confirmDelete() {
    if (!deleting.value) return
    deletingNow.value = true
    deleteError.value = null
    try {
      await actions.remove(deleting.value.id)
      deleting.value = null
    } catch (err) {
      deleteError.value = errorText(err)
    } finally {
      deletingNow.value = false
    }
  }

  return { form, editing, formError, saving, open, save, deleting, deleteError, deletingNow, askDelete, confirmDelete }
}
