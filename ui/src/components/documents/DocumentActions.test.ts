import { mount, RouterLinkStub } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { failures } from '@/services/failures'
import DocumentActions from './DocumentActions.vue'

afterEach(() => {
  failures.value = []
})

function actions(emailConfigured: boolean | null) {
  return mount(DocumentActions, {
    props: { kind: 'estimate', status: 'draft', emailConfigured, editTo: null },
    global: { stubs: { RouterLink: RouterLinkStub } },
  })
}
const sendButton = (w: ReturnType<typeof actions>) => w.findAll('button').find((b) => b.text() === 'Send Email')!

describe('document actions', () => {
  it('Send Email waits while the e-mail settings are read, then sends or says they are missing', async () => {
    const reading = actions(null)
    expect(sendButton(reading).attributes('disabled')).toBeDefined()
    expect(sendButton(reading).attributes('title')).toBe('Checking the e-mail settings…')

    const unset = actions(false)
    await sendButton(unset).trigger('click')
    expect(unset.emitted('email')).toBeUndefined()
    expect(failures.value.map((f) => f.text)).toEqual([
      'Email is not configured. Please configure SMTP settings in Settings > Email first.',
    ])

    const set = actions(true)
    await sendButton(set).trigger('click')
    expect(set.emitted('email')).toHaveLength(1)
  })
})
