import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { fakeBackend } from '@/test/backend'
import SendEmailDialog from './SendEmailDialog.vue'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

afterEach(() => {
  document.body.innerHTML = ''
  vi.unstubAllGlobals()
})

function dialog(kind: 'invoice' | 'estimate', customerName?: string) {
  return mount(SendEmailDialog, { props: { kind, entityId: 7, customerName }, attachTo: document.body })
}

describe('the send dialog of a document', () => {
  it('sends the prepared request of an invoice and closes once the mail went out', async () => {
    const backend = fakeBackend({ send_entity_email: { success: true, message: 'Email sent successfully to ann@x.co', log_id: 1 } })
    const alert = vi.fn()
    vi.stubGlobal('alert', alert)
    const w = dialog('invoice', 'Harbor Supply')
    expect((w.find('#send-email-name').element as HTMLInputElement).value).toBe('Harbor Supply')
    await w.find('#send-email-to').setValue('ann@x.co')
    await w.find('form').trigger('submit')
    await flushPromises()
    expect(backend.calls('send_entity_email')).toEqual([
      { request: { entity_type: 'invoice', entity_id: 7, recipient_email: 'ann@x.co', recipient_name: 'Harbor Supply', attach_pdf: true } },
    ])
    expect(alert).toHaveBeenCalledWith('Email sent successfully to ann@x.co')
    expect(w.emitted('close')).toHaveLength(1)
  })

  it('stays open on a refusal and on a failed call, and asks for an address first', async () => {
    const backend = fakeBackend({ send_entity_email: { success: false, message: 'Failed to send email: no', log_id: 2 } })
    const alert = vi.fn()
    vi.stubGlobal('alert', alert)
    const w = dialog('estimate')
    expect(w.text()).not.toContain('Attach PDF invoice')
    await w.find('form').trigger('submit')
    // The missing address is marked at its field, in the dialog: no alert, nothing sent.
    const to = w.get('#send-email-to')
    expect(to.attributes('aria-invalid')).toBe('true')
    expect(w.get(`#${to.attributes('aria-describedby')}`).text()).toBe('Please enter a recipient email address')
    expect(backend.calls('send_entity_email')).toHaveLength(0)

    await to.setValue('ann@x.co')
    expect(to.attributes('aria-invalid')).toBeUndefined()
    await w.find('form').trigger('submit')
    await flushPromises()
    expect(w.find('[data-testid=send-email-error]').text()).toBe('Failed to send email: no')
    expect(backend.calls('send_entity_email')[0].request.attach_pdf).toBe(false)
    expect(w.emitted('close')).toBeUndefined()
    expect(alert).not.toHaveBeenCalled()

    backend.set('send_entity_email', () => {
      throw 'Not found: Estimate 7 not found'
    })
    await w.find('form').trigger('submit')
    await flushPromises()
    expect(w.find('[data-testid=send-email-error]').text()).toBe('Failed to send email: Not found: Estimate 7 not found')
    expect(w.emitted('close')).toBeUndefined()
  })
})
