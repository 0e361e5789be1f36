import { nextTick, onBeforeUnmount, onMounted, ref, watch, type Ref } from 'vue'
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

/**
 * Shows a problem that words itself completely ("Bill must have at least
 * one line item", "Failed to save budget. Please try again."); the failure
 * behind it, when there is one, goes to the console only.
 */
export function reportProblem(text: string, cause?: unknown): void {
  if (cause !== undefined) console.error(text, cause)
  if (failures.value.some((f) => f.text === text)) return
  failures.value.push({ id: ++lastId, text })
}

/** The event the desktop window sends when no program could open a link the page followed. */
export const LINK_FAILED_EVENT = 'corvanta:link-failed'

/**
 * Shows, in the error surface, each link the desktop window could not hand
 * to a program (its text says which link and why): else the click would
 * seem to do nothing.
 */
export function reportLinkFailures(target: EventTarget = window): void {
  target.addEventListener(LINK_FAILED_EVENT, (event) => {
    const detail = (event as CustomEvent<unknown>).detail
    if (typeof detail === 'string' && detail) reportProblem(detail)
  })
}

/**
 * A fixed sentence ("Failed to save vehicle. Please try again.") with the
 * back end's reason after it, for a failure told in place (a dialog, a
 * form's banner), so the reason is in view there too.
 */
export function withReason(sentence: string, err: unknown): string {
  return `${sentence} ${errorText(err)}`
}

/** Scrolls an error surface into view and moves the focus to it, so a refused submit is seen and read out. */
export async function revealError(root: Ref<HTMLElement | null>): Promise<void> {
  // Once drawn: the surface may only now be coming into the page.
  await nextTick()
  const surface = root.value
  if (!surface) return
  surface.scrollIntoView?.({ block: 'nearest' })
  surface.focus({ preventScroll: true })
}

/**
 * The behaviour every error surface shares: brought into view and focused
 * when it starts to show something, and again after each submit on the page
 * that leaves it showing. A list that shrinks as the user mends the fields
 * leaves the focus where they type.
 */
export function useErrorReveal(root: Ref<HTMLElement | null>, showing: () => boolean): void {
  watch(
    showing,
    (now, before) => {
      if (now && !before) void revealError(root)
    },
    { immediate: true },
  )
  // Heard after the form's own handler, once the page has drawn what it found.
  const onSubmit = () => {
    void nextTick(() => {
      if (showing()) void revealError(root)
    })
  }
  onMounted(() => document.addEventListener('submit', onSubmit))
  onBeforeUnmount(() => document.removeEventListener('submit', onSubmit))
}

export function dismissFailure(id: number): void {
  failures.value = failures.value.filter((f) => f.id !== id)
}

export function clearFailures(): void {
  failures.value = []
}
