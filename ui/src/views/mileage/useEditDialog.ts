import { ref, type Ref } from 'vue'
import { reportProblem, withReason } from '@/services/failures'
import { confirmAction } from '@/composables/confirmAction'

export interface EditDialogOptions<Row, Form> {
  /** The form of a new record, made afresh at every opening and reset. */
  blank: () => Form
  /** Stores the form: a new record when `editing` is null. */
  save: (form: Form, editing: Row | null) => Promise<unknown>
  remove: (row: Row) => Promise<unknown>
  /** Reads the list again after a save or delete. */
  reload: () => Promise<void>
  texts: { confirmDelete: string; deleteAction: string; saveFailed: string; deleteFailed: string }
}

/**
 * A list's add/edit dialog: opened on a new record or on a copy of a row,
 * closed (and reset) by Cancel, the backdrop or a save; a failed save keeps
 * the dialog and what was typed, and tells the fixed text with the back
 * end's reason in it (`error`); a failed delete tells them on the page's
 * error surface.
 */
export function useEditDialog<Row extends object, Form extends object>(o: EditDialogOptions<Row, Form>) {
  const open = ref(false)
  const editing = ref<Row | null>(null) as Ref<Row | null>
  const form = ref(o.blank()) as Ref<Form>
  const saving = ref(false)
  const error = ref<string | null>(null)

  function openAdd() {
    editing.value = null
    form.value = o.blank()
    error.value = null
    open.value = true
  }
  function openEdit(row: Row) {
    editing.value = row
    form.value = { ...row } as unknown as Form
    error.value = null
    open.value = true
  }
  function close() {
    open.value = false
    editing.value = null
    form.value = o.blank()
  }
  async function submit() {
    saving.value = true
    error.value = null
    try {
      await o.save(form.value, editing.value)
      close()
      await o.reload()
    } catch (err) {
      error.value = withReason(o.texts.saveFailed, err)
    } finally {
      saving.value = false
    }
  }
  async function remove(row: Row) {
    if (!(await confirmAction({ question: o.texts.confirmDelete, action: o.texts.deleteAction, danger: true }))) return
    try {
      await o.remove(row)
      await o.reload()
    } catch (err) {
      reportProblem(withReason(o.texts.deleteFailed, err), err)
    }
  }
  return { open, editing, form, saving, error, openAdd, openEdit, close, submit, remove }
}
