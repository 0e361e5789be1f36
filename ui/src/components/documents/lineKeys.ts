/*
 * Enter in a document's line field: the lines are a table of fields, where
 * Enter goes on to the next field (the next row's first after a row's
 * last) instead of submitting the whole document. Ctrl+Enter (or
 * Cmd+Enter) submits the form from there, as its button does.
 */

const LINE_FIELDS = 'tbody input, tbody select'

export function onLineKeydown(event: KeyboardEvent) {
  if (event.key !== 'Enter' || event.isComposing || event.defaultPrevented) return
  const field = event.target
  if (!(field instanceof HTMLInputElement || field instanceof HTMLSelectElement)) return
  event.preventDefault()
  if (event.ctrlKey || event.metaKey) {
    field.form?.requestSubmit()
    return
  }
  const host = event.currentTarget as HTMLElement
  const fields = [...host.querySelectorAll<HTMLInputElement | HTMLSelectElement>(LINE_FIELDS)].filter((f) => !f.disabled)
  const at = fields.indexOf(field)
  if (at >= 0 && at + 1 < fields.length) fields[at + 1].focus()
}
