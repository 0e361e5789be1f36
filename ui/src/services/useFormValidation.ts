import { computed, ref, type Ref } from 'vue'

export { default as FormErrorBanner } from '@/components/FormErrorBanner.vue'

/** A problem that belongs to one field: listed in the banner and shown at the field. */
export interface FieldProblem {
  field: string
  text: string
}
/** What a form's check finds: a text for the whole form, or a field's own problem. */
export type FormProblem = string | FieldProblem

export function atField(field: string, text: string): FieldProblem {
  return { field, text }
}

export function problemText(problem: FormProblem): string {
  return typeof problem === 'string' ? problem : problem.text
}

/** The attributes that tie a field to its problem, for assistive technology and the red border. */
export interface FieldMarks {
  'aria-invalid'?: 'true'
  'aria-describedby'?: string
}

let forms = 0

/** The first control of a form that refuses what was typed in it. */
function refusingField(form: HTMLFormElement): HTMLElement | null {
  for (const element of Array.from(form.elements)) if ((element as HTMLInputElement).validity?.customError) return element as HTMLElement
  return null
}

/**
 * The field side of a form's problems: which field has which text, the id
 * its message is drawn under, and the marks its control carries.
 */
export function useFieldProblems(problems: () => readonly FormProblem[]) {
  const prefix = `form-${++forms}`
  const problemId = (field: string) => `${prefix}-${field}-problem`
  function fieldProblem(field: string): string | null {
    for (const p of problems()) if (typeof p !== 'string' && p.field === field) return p.text
    return null
  }
  function marks(field: string): FieldMarks {
    return fieldProblem(field) === null ? {} : { 'aria-invalid': 'true', 'aria-describedby': problemId(field) }
  }
  /** The message under the field: `<FieldProblemText v-bind="problem('name')" />`. */
  function problem(field: string): { id: string; text: string | null } {
    return { id: problemId(field), text: fieldProblem(field) }
  }
  return { fieldProblem, marks, problem, problemId }
}

/**
 * Validation that stays quiet until the first submit, then follows the
 * user's corrections as they type. The validator reads the form's reactive
 * values, so the list recomputes whenever they change. Problems that name
 * their field are listed in the banner and shown at the field as well.
 */
export function useFormValidation(validator: () => FormProblem[]) {
  const attemptedSubmit = ref(false)
  const problems = computed(() => (attemptedSubmit.value ? validator() : []))
  const validationErrors = computed(() => problems.value.map(problemText))

  /**
   * Checks the form on its submit. A form that skips the browser's own
   * checks (novalidate) still refuses a field that refuses its text (an
   * amount with letters, a day the calendar lacks): the focus goes there.
   */
  function validateOnSubmit(event?: Event): boolean {
    // As the browser's own check does: the field first, with its reason at it.
    const refused = event?.target instanceof HTMLFormElement ? refusingField(event.target) : null
    if (refused) {
      refused.focus()
      return false
    }
    attemptedSubmit.value = true
    return validator().length === 0
  }

  function reset() {
    attemptedSubmit.value = false
  }

  return {
    attemptedSubmit: attemptedSubmit as Readonly<Ref<boolean>>,
    validationErrors,
    validateOnSubmit,
    reset,
    ...useFieldProblems(() => problems.value),
  }
}
