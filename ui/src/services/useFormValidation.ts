import { computed, ref, type Ref } from 'vue'

export { default as FormErrorBanner } from '@/components/FormErrorBanner.vue'

/**
 * Validation that stays quiet until the first submit, then follows the
 * user's corrections as they type. The validator reads the form's reactive
 * values, so the list recomputes whenever they change.
 */
export function useFormValidation(validator: () => string[]) {
  const attemptedSubmit = ref(false)
  const validationErrors = computed(() => (attemptedSubmit.value ? validator() : []))

  function validateOnSubmit(): boolean {
    attemptedSubmit.value = true
    return validator().length === 0
  }

  function reset() {
    attemptedSubmit.value = false
  }

  return { attemptedSubmit: attemptedSubmit as Readonly<Ref<boolean>>, validationErrors, validateOnSubmit, reset }
}
