import { flushPromises } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import App from './App.vue'
import { fakeBackend } from './test/backend'
import { mountWithShell } from './test/mountApp'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

let consoleError: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  localStorage.clear()
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
  vi.spyOn(console, 'warn').mockImplementation(() => {}) // the router's "no match" notes
})
afterEach(() => {
  document.body.innerHTML = ''
})

const logged = () => consoleError.mock.calls.map((c: unknown[]) => String(c[0]))
const pressCtrlK = () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true }))

describe('App gate', () => {
  it('shows the frame when the status and settings commands are missing', async () => {
    fakeBackend({})
    const { wrapper } = await mountWithShell(App, '/invoices')

    expect(wrapper.find('[data-testid=app-sidebar]').exists()).toBe(true)
    expect(wrapper.find('[data-testid=app-header]').exists()).toBe(true)
    expect(wrapper.find('[data-testid=login-view]').exists()).toBe(false)
    expect(wrapper.find('[data-testid=welcome-setup]').exists()).toBe(false)
    expect(logged()).toEqual(
      expect.arrayContaining(['Failed to check company settings:', 'Failed to load company settings:', 'Failed to load notifications:']),
    )
    // The same failures stand in the layout's surface, with the reason.
    const surface = wrapper.get('[data-testid=app-main] [role=alert]')
    expect(surface.text()).toContain('Failed to check company settings: Command get_company_settings not found')
    expect(surface.text()).toContain('Failed to load notifications: Command get_')
    wrapper.unmount()
  })

  it('while locked shows only the unlock screen, and Ctrl+K does nothing', async () => {
    fakeBackend({ get_auth_status: { is_enabled: true, is_authenticated: false }, get_company_settings: { company_name: 'My Company' } })
    const { wrapper } = await mountWithShell(App)

    expect(wrapper.find('[data-testid=login-view]').exists()).toBe(true)
    expect(wrapper.find('[data-testid=app-sidebar]').exists()).toBe(false)
    pressCtrlK()
    await flushPromises()
    expect(document.querySelector('[data-testid=command-palette]')).toBeNull()
    wrapper.unmount()
  })

  it.each([
    ['My Company', true],
    ['my company', false],
    ['My Company ', false],
    ['Acme LLC', false],
  ])('company name %j shows the welcome form: %s', async (name, shown) => {
    fakeBackend({ get_auth_status: { is_enabled: false, is_authenticated: true }, get_company_settings: { company_name: name } })
    const { wrapper } = await mountWithShell(App)
    expect(wrapper.find('[data-testid=welcome-setup]').exists()).toBe(shown)
    wrapper.unmount()
  })

  it('a wrong password clears the field; the right one opens the frame without the welcome form', async () => {
    const backend = fakeBackend({
      get_auth_status: { is_enabled: true, is_authenticated: false },
      get_company_settings: { company_name: 'My Company' },
      unlock_app: ({ password }) => password === 'open sesame',
    })
    const { wrapper } = await mountWithShell(App)
    const field = wrapper.get('[data-testid=login-password]')

    await field.setValue('guess')
    await wrapper.get('form').trigger('submit')
    await flushPromises()
    expect((field.element as HTMLInputElement).value).toBe('')
    expect(wrapper.get('[data-testid=login-error]').text()).toBe('Incorrect password')
    expect(document.activeElement).toBe(field.element)

    backend.set('get_auth_status', { is_enabled: true, is_authenticated: true })
    await field.setValue('open sesame')
    await wrapper.get('form').trigger('submit')
    await flushPromises()
    expect(wrapper.find('[data-testid=app-sidebar]').exists()).toBe(true)
    expect(wrapper.find('[data-testid=welcome-setup]').exists()).toBe(false)
    expect(backend.calls('get_company_settings')).toHaveLength(1) // the side bar's, not the gate's
    wrapper.unmount()
  })
})
