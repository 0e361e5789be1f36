import { flushPromises } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeBackend } from '@/test/backend'
import { mountWithShell } from '@/test/mountApp'
import SettingsView from './SettingsView.vue'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  document.body.innerHTML = ''
})

const stored = {
  id: 1,
  smtp_host: 'mail.harbor.test',
  smtp_port: 2525,
  smtp_username: 'mailer',
  smtp_password: 'configured',
  smtp_encryption: 'tls',
  from_email: 'billing@harbor.test',
  from_name: 'Harbor',
  reply_to_email: null,
  is_configured: true,
}

describe('settings', () => {
  it("keeps a tab's fields closed until its stored values have come, so a late answer never overwrites typing", async () => {
    let answer: () => void = () => {}
    fakeBackend({
      get_company_settings: { id: 1, company_name: 'Harbor' },
      get_tax_rates: [],
      get_tax_jurisdictions: [],
      get_email_settings: () => new Promise((done) => (answer = () => done(stored))),
      get_email_templates: [],
      get_payment_settings: { id: 1 },
    })
    const { wrapper } = await mountWithShell(SettingsView, '/settings')
    await flushPromises()
    await wrapper
      .findAll('[role=tab]')
      .find((t) => t.text() === 'Email')!
      .trigger('click')
    const tab = wrapper.get('fieldset.settings__tab')
    expect(tab.attributes('disabled')).toBeDefined()
    expect(tab.attributes('aria-busy')).toBe('true')

    answer()
    await flushPromises()
    expect(tab.attributes('disabled')).toBeUndefined()
    expect((wrapper.get('#smtp-host').element as HTMLInputElement).value).toBe('mail.harbor.test')
    expect(wrapper.get('[data-testid=email-form] .badge').text()).toBe('Configured')

    // The company tabs had their answer at once.
    await wrapper
      .findAll('[role=tab]')
      .find((t) => t.text() === 'Company')!
      .trigger('click')
    expect(wrapper.get('fieldset.settings__tab').attributes('disabled')).toBeUndefined()
  })
})
