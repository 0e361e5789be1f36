import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import VoidRefundDialog from './VoidRefundDialog.vue'

afterEach(() => {
  vi.useRealTimers()
  document.body.innerHTML = ''
})

function mountDialog(voidWith: (refundDate: string) => Promise<unknown>) {
  return mount(VoidRefundDialog, {
    props: { kind: 'Invoice', message: 'This invoice has $80.00 in payments recorded.', documentDate: '2025-08-01', voidWith },
    attachTo: document.body,
  })
}

describe('VoidRefundDialog', () => {
  it('voids with the refund date the user typed, today until then', async () => {
    vi.useFakeTimers({ now: new Date(2025, 11, 19, 10, 0), toFake: ['Date'] })
    const voidWith = vi.fn().mockResolvedValue(null)
    const w = mountDialog(voidWith)
    const field = w.get('[data-testid=refund-date] input')
    expect((field.element as HTMLInputElement).value).toBe('12/19/2025')
    await field.setValue('09/15/2025')
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(voidWith).toHaveBeenCalledWith('2025-09-15')
    expect(w.emitted('voided')).toHaveLength(1)
  })

  it('keeps a refusal in the dialog, in the back end’s words, and stays open', async () => {
    const voidWith = vi.fn().mockRejectedValue('Validation error: Refund date cannot be before the invoice date')
    const w = mountDialog(voidWith)
    await w.get('[data-testid=refund-date] input').setValue('07/31/2025')
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(voidWith).toHaveBeenCalledWith('2025-07-31')
    expect(w.get('[data-testid=void-error]').text()).toBe('Validation error: Refund date cannot be before the invoice date')
    expect(w.emitted('voided')).toBeUndefined()
    expect(w.text()).toContain('on or after the invoice date (Aug 1, 2025)')
  })
})
