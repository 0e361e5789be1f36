import { computed, onMounted, ref, type Ref } from 'vue'
import { useRoute, useRouter, type RouteLocationRaw } from 'vue-router'
import { useUnsavedChanges } from '@/composables/useUnsavedChanges'
import { errorText } from './errors'
import { atField, problemText, useFieldProblems, type FormProblem } from './useFormValidation'

export interface RecordFormOptions<T> {
  /** The route name that edits a stored record; any other route makes a new one. */
  editRoute: string
  empty: () => T
  load: (id: number) => Promise<T>
  create: (record: T) => Promise<unknown>
  update: (record: T) => Promise<unknown>
  /** Where a saved form goes. */
  done: RouteLocationRaw
  /** What the form sends (cleared number fields as no value, say); the form as it stands by default. */
  record?: (form: T) => T
  /** The page's own check before anything is sent: a refusal (at its field where it has one), or null. */
  check?: (form: T) => FormProblem | null
  /** The field a refusal of the back end is about, to mark it there as well as over the form. */
  refusedField?: (text: string) => string | null
  /** Shown when the record to edit cannot be loaded; the failure's text when not given. */
  loadFailed?: string
}

/**
 * A record's create-or-edit form: it edits a copy of every field of the
 * loaded record (fields the form does not show go back unchanged) and shows
 * a failed save's text as the back end words it, keeping what was typed.
 */
export function useRecordForm<T extends object>(options: RecordFormOptions<T>) {
  const route = useRoute()
  const router = useRouter()
  const editing = computed(() => route.name === options.editRoute)
  const form = ref(options.empty()) as Ref<T>
  const { saved } = useUnsavedChanges(() => form.value)
  const loading = ref(false)
  const saving = ref(false)
  // What the back end or a failed load said; the page's own refusal, once
  // made, follows the user's corrections and then gives way.
  const failure = ref<string | null>(null)
  const refused = ref(false)
  const refusal = computed(() => (refused.value ? (options.check?.(form.value) ?? null) : null))
  const error = computed(() => (refusal.value ? problemText(refusal.value) : failure.value))

  onMounted(async () => {
    if (!editing.value) return
    loading.value = true
    try {
      form.value = { ...(await options.load(Number(route.params.id))) }
    } catch (err) {
      failure.value = options.loadFailed ?? errorText(err)
    } finally {
      loading.value = false
    }
  })

  async function save() {
    failure.value = null
    if (options.check?.(form.value)) {
      refused.value = true
      return
    }
    refused.value = false
    saving.value = true
    try {
      const record = options.record ? options.record(form.value) : form.value
      await (editing.value ? options.update(record) : options.create(record))
      saved()
      await router.push(options.done)
    } catch (err) {
      failure.value = errorText(err)
    } finally {
      saving.value = false
    }
  }

  const refusedAt = computed(() => {
    const field = failure.value && options.refusedField?.(failure.value)
    return field ? atField(field, failure.value!) : null
  })
  const problems = () => [refusal.value ?? refusedAt.value].filter((p): p is FormProblem => p !== null)
  return { editing, form, loading, saving, error, save, ...useFieldProblems(problems) }
}
