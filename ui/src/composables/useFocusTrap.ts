import { onBeforeUnmount, watch, type Ref } from 'vue'

const FOCUSABLE = [
  'a[href]',
  'area[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type=hidden])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  'iframe',
  'audio[controls]',
  'video[controls]',
  '[contenteditable]:not([contenteditable=false])',
  '[tabindex]',
].join(',')

/** The elements Tab stops at inside `root`, in document order. */
export function tabbableIn(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => el.tabIndex >= 0 && !el.closest('[inert]') && isShown(el))
}

// Hidden by v-show or display:none somewhere above: no box at all. An
// element of a layout without boxes (happy-dom) counts as shown.
function isShown(el: HTMLElement): boolean {
  for (let node: HTMLElement | null = el; node; node = node.parentElement) {
    if (node.hidden || node.style.display === 'none') return false
  }
  return typeof el.checkVisibility !== 'function' || el.checkVisibility()
}

/** Open traps, the innermost last: only it answers Tab and Escape. */
const openTraps: object[] = []

export interface FocusTrapOptions {
  /** Escape while this trap is the innermost one. */
  onEscape?: () => void
}

/**
 * Keeps the keyboard inside `root` while it is in the page: focus moves in
 * when it appears, Tab and Shift+Tab cycle through its controls, Escape
 * asks to close, and focus goes back to what had it before once it goes.
 *
 * Focus on opening goes to what asks for it (`autofocus`, `data-autofocus`),
 * else the first form field, else `root` itself (give it tabindex="-1"), so
 * a read-only dialog does not jump to the button at its end.
 */
export function useFocusTrap(root: Ref<HTMLElement | null>, options: FocusTrapOptions = {}) {
  const self = {}
  let opener: HTMLElement | null = null
  let active = false

  const innermost = () => openTraps.at(-1) === self

  function focusInitial(el: HTMLElement) {
    const asked = el.querySelector<HTMLElement>('[autofocus], [data-autofocus]')
    const field = tabbableIn(el).find((c) => c.matches('input, select, textarea'))
    const target = asked ?? field ?? el
    target.focus({ preventScroll: target === el })
  }

  // Heard on the window, after everything inside has had its say: a field
  // that uses Escape itself (a date pop-up) stops it on the way.
  function onKeydown(event: KeyboardEvent) {
    const el = root.value
    if (!el || !innermost() || event.defaultPrevented) return
    if (event.key === 'Escape') {
      if (!options.onEscape) return
      event.preventDefault()
      options.onEscape()
    } else if (event.key === 'Tab') {
      const stops = tabbableIn(el)
      const first = stops[0]
      const last = stops.at(-1)
      const current = document.activeElement
      const inside = current instanceof Node && el.contains(current)
      if (!first || !last) {
        event.preventDefault()
        return
      }
      if (event.shiftKey && (!inside || current === first || current === el)) {
        event.preventDefault()
        last.focus()
      } else if (!event.shiftKey && (!inside || current === last)) {
        event.preventDefault()
        first.focus()
      }
    }
  }

  // Focus that lands outside (a script, a click on the page behind) comes back.
  function onFocusin(event: FocusEvent) {
    const el = root.value
    if (el && innermost() && event.target instanceof Node && !el.contains(event.target)) focusInitial(el)
  }

  function open(el: HTMLElement) {
    if (active) return
    active = true
    opener = document.activeElement instanceof HTMLElement ? document.activeElement : null
    openTraps.push(self)
    window.addEventListener('keydown', onKeydown)
    document.addEventListener('focusin', onFocusin)
    if (!el.contains(document.activeElement)) focusInitial(el)
  }

  function close() {
    if (!active) return
    active = false
    const at = openTraps.indexOf(self)
    if (at >= 0) openTraps.splice(at, 1)
    window.removeEventListener('keydown', onKeydown)
    document.removeEventListener('focusin', onFocusin)
    // Once the closing dialog has left the page, and only to an element still
    // in it: a dialog closing with its parent must not hand focus to the parent.
    const back = opener
    opener = null
    queueMicrotask(() => {
      if (back?.isConnected) back.focus({ preventScroll: true })
    })
  }

  watch(root, (el) => (el ? open(el) : close()), { immediate: true, flush: 'post' })
  onBeforeUnmount(close)
}
