import { flushPromises } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeBackend } from '@/test/backend'
import { mountWithShell } from '@/test/mountApp'
import AppSidebar from './AppSidebar.vue'
import { NAV_EXPANDED_KEY } from './navStorage'

// The screens behind the paths are not what these tests look at.
vi.mock('@/views/invoices/InvoiceListView.vue', () => ({ default: { render: () => null } }))
vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

beforeEach(() => {
  localStorage.clear()
  vi.spyOn(console, 'warn').mockImplementation(() => {})
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  document.body.innerHTML = ''
})

async function sidebarAt(path: string) {
  const mounted = await mountWithShell(AppSidebar, path)
  const openGroups = () =>
    mounted.wrapper
      .findAll('[data-testid^=nav-group-]')
      .filter((g) => g.classes('is-open'))
      .map((g) => g.attributes('data-testid'))
  return { ...mounted, openGroups }
}

describe('side bar: the open group', () => {
  it.each([
    [null, '/invoices', ['nav-group-sales']],
    [null, '/payroll/tax-forms', ['nav-group-overview']],
    ['banking', '/invoices', ['nav-group-banking']],
    ['null', '/invoices', []],
    ['', '/invoices', []],
  ])('stored %j at %s opens %j', async (stored, path, expected) => {
    fakeBackend({})
    if (stored !== null) localStorage.setItem(NAV_EXPANDED_KEY, stored)
    const { openGroups } = await sidebarAt(path)
    expect(openGroups()).toEqual(expected)
  })

  it('with all closed, navigating into another group opens it; within it or off the table leaves it', async () => {
    fakeBackend({})
    localStorage.setItem(NAV_EXPANDED_KEY, 'null')
    const { router, openGroups, wrapper } = await sidebarAt('/invoices')
    expect(wrapper.find('[data-testid=nav-group-sales] [data-testid=nav-group-dot]').exists()).toBe(true)

    await router.push('/bills')
    await flushPromises()
    expect(openGroups()).toEqual(['nav-group-expenses'])
    expect(localStorage.getItem(NAV_EXPANDED_KEY)).toBe('expenses')

    await wrapper.get('[data-testid=nav-group-catalog] button').trigger('click')
    await router.push('/vendors/subcontractors')
    await router.push('/payroll/tax-forms')
    await flushPromises()
    // Subcontractors is still Expenses, the group that was already active
    expect(openGroups()).toEqual(['nav-group-catalog'])
  })

  it('is an accordion: one group or none, stored as "null" when none', async () => {
    fakeBackend({})
    const { wrapper, openGroups } = await sidebarAt('/')
    await wrapper.get('[data-testid=nav-group-payroll] button').trigger('click')
    expect(openGroups()).toEqual(['nav-group-payroll'])
    await wrapper.get('[data-testid=nav-group-payroll] button').trigger('click')
    expect(openGroups()).toEqual([])
    expect(localStorage.getItem(NAV_EXPANDED_KEY)).toBe('null')
  })

  it('marks the entry of the longest matching path', async () => {
    fakeBackend({})
    const { wrapper } = await sidebarAt('/vendors/subcontractors')
    const active = wrapper.findAll('[data-testid=nav-entry]').filter((e) => e.classes('is-active'))
    expect(active.map((e) => e.text())).toEqual(['Subcontractors'])
    expect(active[0].attributes('aria-current')).toBe('page')
  })

  it('keeps working when local storage refuses', async () => {
    fakeBackend({})
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError')
    })
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError')
    })
    const { wrapper, openGroups } = await sidebarAt('/bills')
    expect(openGroups()).toEqual(['nav-group-expenses'])
    await wrapper.get('[data-testid=nav-group-sales] button').trigger('click')
    expect(openGroups()).toEqual(['nav-group-sales'])
  })
})

describe('side bar: the company card', () => {
  it('shows the stored name, its initials and the fiscal year', async () => {
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(new Date(2025, 7, 20, 12))
    fakeBackend({ get_company_settings: { company_name: 'Acme Widgets LLC', fiscal_year_start_month: 7 } })
    const { wrapper } = await sidebarAt('/')
    vi.useRealTimers()
    expect(wrapper.get('[data-testid=company-name]').text()).toBe('Acme Widgets LLC')
    expect(wrapper.get('[data-testid=company-card]').text()).toContain('AW')
    expect(wrapper.get('[data-testid=fiscal-year]').text()).toBe('FY 2026')
  })

  it('keeps "My Company" and the calendar year when the settings cannot be read', async () => {
    fakeBackend({})
    const { wrapper } = await sidebarAt('/')
    expect(wrapper.get('[data-testid=company-name]').text()).toBe('My Company')
    expect(wrapper.get('[data-testid=fiscal-year]').text()).toBe(`FY ${new Date().getFullYear()}`)
    expect(console.error).toHaveBeenCalledWith('Failed to load company settings:', 'Command get_company_settings not found')
  })
})
