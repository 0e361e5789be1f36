import { ref } from 'vue'
import { errorText } from './errors'

export interface Failure {
  id: number
  text: string
}

/** The failures the app layout's error surface shows, oldest first. */
export const failures = ref<Failure[]>([])
let lastId = 0

/**
 * Shows a failure in the app's error surface and writes it to the console.
 * `what` says what failed ("Failed to load accounts"); the surface adds the
 * reason. The same text twice is shown once, so a refresh that keeps
 * failing does not stack up.
 */
export function reportFailure(what: string, err: unknown): void {
  console.error(what + ':', err)
  const text = `${what}: ${errorText(err)}`
  if (failures.value.some((f) => f.text === text)) return
  failures.value.push({ id: ++lastId, text })
}

export function dismissFailure(id: number): void {
  failures.value = failures.value.filter((f) => f.id !== id)
}

export function clearFailures(): void {
  failures.value = []
}
