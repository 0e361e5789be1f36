import { beforeEach, describe, expect, it } from 'vitest'
import { failures, LINK_FAILED_EVENT, reportLinkFailures } from './failures'

describe('links the desktop could not open', () => {
  beforeEach(() => {
    failures.value = []
  })

  it('shows the window’s text in the error surface, once however often it comes', () => {
    const page = new EventTarget()
    reportLinkFailures(page)
    const text = 'The link https://example.org/help cannot be opened: No application is registered'
    page.dispatchEvent(new CustomEvent(LINK_FAILED_EVENT, { detail: text }))
    page.dispatchEvent(new CustomEvent(LINK_FAILED_EVENT, { detail: text }))
    page.dispatchEvent(new CustomEvent(LINK_FAILED_EVENT, { detail: 42 }))
    expect(failures.value.map((f) => f.text)).toEqual([text])
  })
})
