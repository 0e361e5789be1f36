import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeBackend } from '@/test/backend'
import { US_STATE_CODES } from '@/services/usStates'
import WelcomeSetup from './WelcomeSetup.vue'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

const stored = {
  company_name: 'My Company',
  address_line1: '1 Main St',
  address_line2: 'Suite 2',
  city: 'Dover',
  state: 'DE',
  postal_code: '19901',
  phone: '302-555-0100',
  email: 'office@example.com',
  tax_id: '12-3456789',
  website: 'example.com',
  fiscal_year_start_month: 7,
  next_invoice_number: 1042,
}

beforeEach(() => {
  setActivePinia(createPinia())
  window.alert = vi.fn()
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  document.body.innerHTML = ''
})

describe('WelcomeSetup', () => {
  it('with only a name saves the stored record with the new name, then closes', async () => {
    const backend = fakeBackend({ get_company_settings: stored, update_company_settings: ({ settings }) => settings })
    const w = mount(WelcomeSetup, { attachTo: document.body })
    const submit = w.get('button[type=submit]')
    expect(submit.attributes('disabled')).toBeDefined()

    await w.get('#welcome-name').setValue('   ')
    expect(submit.attributes('disabled')).toBeDefined()
    await w.get('#welcome-name').setValue('  Acme Roofing  ')
    await w.get('#welcome-city').setValue('Wilmington')
    await w.get('form').trigger('submit')
    await flushPromises()

    expect(backend.calls('update_company_settings')).toEqual([
      { settings: { ...stored, company_name: 'Acme Roofing', city: 'Wilmington' } },
    ])
    expect(w.emitted('close')).toHaveLength(1)
  })

  it('a failed save is told in the overlay, focused, and it stays open', async () => {
    fakeBackend({
      get_company_settings: stored,
      update_company_settings: () => {
        throw 'Validation error: Email is not a valid email address'
      },
    })
    const w = mount(WelcomeSetup, { attachTo: document.body })
    await w.get('#welcome-name').setValue('Acme')
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(window.alert).not.toHaveBeenCalled()
    const told = w.get('[data-testid=welcome-error]')
    expect(told.text()).toBe(
      'Failed to save settings. Please try again or skip for now. Validation error: Email is not a valid email address',
    )
    expect(document.activeElement).toBe(told.element)
    expect(w.emitted('close')).toBeUndefined()
    expect(w.get('button[type=submit]').text()).toBe('Get Started')
  })

  it('offers "--" and then the 51 codes ordered by state name', () => {
    fakeBackend({})
    const w = mount(WelcomeSetup)
    const codes = w.findAll('#welcome-state option').map((o) => o.text())
    expect(codes[0]).toBe('--')
    expect(codes.slice(1)).toEqual(US_STATE_CODES)
    expect(US_STATE_CODES).toHaveLength(51)
    expect(codes.slice(codes.indexOf('DE'), codes.indexOf('DE') + 3)).toEqual(['DE', 'DC', 'FL'])
  })

  it('"Skip for now" closes without saving', async () => {
    const backend = fakeBackend({})
    const w = mount(WelcomeSetup)
    await w.get('button.btn-secondary').trigger('click')
    expect(w.emitted('close')).toHaveLength(1)
    expect(backend.calls('update_company_settings')).toHaveLength(0)
  })
})
