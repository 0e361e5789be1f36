/** What a row that opens something carries: a Tab stop, the click and the keys. */
export interface RowActivationBindings {
  tabindex: 0
  class: 'is-clickable'
  onClick: (event: MouseEvent) => void
  onKeydown: (event: KeyboardEvent) => void
}

/**
 * Rows of a list that open a detail: a click, Enter or Space on the row opens
 * it, and Tab reaches every row. Bind per row: `v-bind="activation(item)"`.
 * Clicks and keys on a control inside the row (an Edit button, a link) are
 * that control's own; a held key does not open the row again and again.
 */
const CONTROLS = 'a, button, input, select, textarea, label, [contenteditable]'

function onControlInside(event: Event): boolean {
  const target = event.target instanceof Element ? event.target : null
  const control = target?.closest(CONTROLS)
  return !!control && control !== event.currentTarget && (event.currentTarget as Element).contains(control)
}

export function useRowActivation<T>(open: (item: T) => void) {
  return (item: T): RowActivationBindings => ({
    tabindex: 0,
    class: 'is-clickable',
    onClick: (event) => {
      if (!onControlInside(event)) open(item)
    },
    onKeydown: (event) => {
      if (event.target !== event.currentTarget || event.repeat) return
      if (event.key !== 'Enter' && event.key !== ' ') return
      // Space would scroll the page as well.
      event.preventDefault()
      open(item)
    },
  })
}
