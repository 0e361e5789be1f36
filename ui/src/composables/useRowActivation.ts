/** What a row that opens something carries: a Tab stop, the click and the keys. */
export interface RowActivationBindings {
  tabindex: 0
  class: 'is-clickable'
  'aria-haspopup'?: 'dialog'
  onClick: (event: MouseEvent) => void
  onKeydown: (event: KeyboardEvent) => void
}

/**
 * Rows of a list that open a detail: a click, Enter or Space on the row opens
 * it, and Tab reaches every row. Bind per row: `v-bind="activation(item)"`.
 * Keys pressed on a control inside the row (an Edit button, a link) are that
 * control's own; a held key does not open the row again and again.
 */
export function useRowActivation<T>(open: (item: T) => void, options: { opens?: 'dialog' } = {}) {
  return (item: T): RowActivationBindings => ({
    tabindex: 0,
    class: 'is-clickable',
    ...(options.opens ? { 'aria-haspopup': options.opens } : {}),
    onClick: () => open(item),
    onKeydown: (event) => {
      if (event.target !== event.currentTarget || event.repeat) return
      if (event.key !== 'Enter' && event.key !== ' ') return
      // Space would scroll the page as well.
      event.preventDefault()
      open(item)
    },
  })
}
