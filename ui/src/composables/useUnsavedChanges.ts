import { getCurrentInstance, onBeforeUnmount, onMounted, watch } from 'vue'
import { useRouter, type Router } from 'vue-router'
import { confirmAction } from './confirmAction'

/** What the page asks before a form's unsaved changes are thrown away. */
export const UNSAVED_QUESTION = 'You have unsaved changes. Leave this page and discard them?'

interface Guard {
  dirty(): boolean
  release(): void
}

// The forms on screen under each router (one, as a rule).
const registries = new WeakMap<Router, Set<Guard>>()

function unsaved(guards: Set<Guard>): boolean {
  return [...guards].some((g) => g.dirty())
}

/** Whether the page may leave: nothing unsaved, or the user agrees to discard it. */
async function mayDiscard(guards: Set<Guard>): Promise<boolean> {
  if (!unsaved(guards)) return true
  if (!(await confirmAction({ question: UNSAVED_QUESTION, action: 'Discard Changes', title: 'Unsaved Changes', danger: true })))
    return false
  for (const g of guards) g.release()
  return true
}

/**
 * The one guard of every form: a move to another screen (a side-bar click,
 * a link, the back button) asks in the app's own dialog while a form holds
 * unsaved changes; a reload or closing the window asks through
 * `beforeunload`, the browser's own question, as the page may be gone
 * before any dialog of its own could answer.
 */
export function guardUnsavedChanges(router: Router): void {
  const guards = new Set<Guard>()
  registries.set(router, guards)
  router.beforeEach((to, from) => (to.path === from.path ? true : mayDiscard(guards)))
  window.addEventListener('beforeunload', (event) => {
    if (!unsaved(guards)) return
    event.preventDefault()
    event.returnValue = ''
  })
}

const snapshot = (value: unknown) => JSON.stringify(value) ?? ''

/**
 * Marks a form as holding unsaved changes once the user has changed its
 * record (`record`) from what it was when he first touched the form: what
 * the form fills in by itself before then (a loaded record, a number from
 * the back end) is not his change. `saved()` after a successful save takes
 * the record as it stands; a click on an element marked `data-discards` (a
 * form's "Cancel") leaves without asking.
 */
export function useUnsavedChanges(record: () => unknown) {
  const instance = getCurrentInstance()
  const guards = registries.get(useRouter())
  let baseline = ''
  let touched = false
  let released = false

  const guard: Guard = {
    dirty: () => !released && touched && snapshot(record()) !== baseline,
    release: () => (released = true),
  }

  // Heard before the field's own handlers, so the record is still as it was.
  function touch(event: Event) {
    if (event.type === 'click' && (event.target as Element | null)?.closest?.('[data-discards]')) {
      released = true
      return
    }
    touched = true
  }
  const kinds = ['input', 'change', 'click'] as const
  let root: EventTarget | null = null
  let stopFollowing = () => {}
  // From the mount on: the record may be declared after the form's setup calls this.
  onMounted(() => {
    baseline = snapshot(record())
    // Until the user touches the form, its record is as the form made it.
    stopFollowing = watch(
      () => snapshot(record()),
      (now) => {
        if (!touched) baseline = now
      },
    )
    const el = instance?.proxy?.$el
    root = el instanceof Element ? el : document
    for (const kind of kinds) root.addEventListener(kind, touch, true)
    guards?.add(guard)
  })
  onBeforeUnmount(() => {
    stopFollowing()
    for (const kind of kinds) root?.removeEventListener(kind, touch, true)
    guards?.delete(guard)
  })

  /** The record as it stands is saved: nothing to ask about until it changes again. */
  function saved() {
    baseline = snapshot(record())
    touched = false
  }
  return { saved, dirty: () => guard.dirty() }
}
