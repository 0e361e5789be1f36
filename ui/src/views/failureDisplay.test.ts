import { flushPromises, type VueWrapper } from '@vue/test-utils'
import type { Component } from 'vue'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { confirmAction } from '@/composables/confirmAction'
import { clearFailures, failures } from '@/services/failures'
import { fakeBackend } from '@/test/backend'
import { mountWithShell } from '@/test/mountApp'
import RecurringInvoiceDetailView from './collections/RecurringInvoiceDetailView.vue'
import RecurringInvoiceListView from './collections/RecurringInvoiceListView.vue'
import MileageListView from './mileage/MileageListView.vue'
import MileageRatesView from './mileage/MileageRatesView.vue'
import VehicleListView from './mileage/VehicleListView.vue'
import SalesTaxFilingsView from './sales-tax/SalesTaxFilingsView.vue'
import TimeEntryListView from './time-tracking/TimeEntryListView.vue'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))
vi.mock('@/composables/confirmAction', () => ({ confirmAction: vi.fn() }))

const DISK = 'Database error: disk I/O error'
const fails = () => {
  throw DISK
}

beforeEach(() => {
  clearFailures()
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  document.body.innerHTML = ''
})

async function shown(component: Component, path: string, handlers: Parameters<typeof fakeBackend>[0]) {
  fakeBackend(handlers)
  const { wrapper } = await mountWithShell(component, path)
  await flushPromises()
  return wrapper
}

const mileageLists = { get_mileage_summary: null, get_mileage_summary_by_vehicle: [], get_vehicles: [] }

describe('a screen whose own read fails says so in its place', () => {
  it.each([
    [
      'the recurring invoice list',
      RecurringInvoiceListView,
      '/recurring-invoices',
      { get_recurring_invoices: fails, get_customers: [], get_due_recurring_invoices: [], get_company_settings: {} },
      'list-error',
      'Error loading recurring invoices: ' + DISK,
      'No recurring invoices found',
    ],
    [
      'a recurring invoice',
      RecurringInvoiceDetailView,
      '/recurring-invoices/7',
      { get_recurring_invoice: fails, preview_recurring_invoice: fails },
      'load-error',
      'Error loading recurring invoice: ' + DISK,
      'Loading recurring invoice...',
    ],
    [
      'the trips',
      MileageListView,
      '/mileage',
      { ...mileageLists, get_mileage_entries: fails },
      'list-error',
      'Error loading mileage entries: ' + DISK,
      'No mileage entries found',
    ],
    [
      'the vehicles',
      VehicleListView,
      '/mileage/vehicles',
      { get_vehicles: fails },
      'list-error',
      'Error loading vehicles: ' + DISK,
      'No vehicles found',
    ],
    [
      'the mileage rates',
      MileageRatesView,
      '/settings/mileage-rates',
      { get_mileage_rates: fails },
      'list-error',
      'Error loading mileage rates: ' + DISK,
      'No mileage rates configured',
    ],
    [
      'the time entries',
      TimeEntryListView,
      '/time-tracking/entries',
      { get_time_entries: fails, get_projects: [], get_employees: [] },
      'list-error',
      'Error loading time entries: ' + DISK,
      'No time entries found',
    ],
  ])('%s', async (_, component, path, handlers, testId, text, notShown) => {
    const wrapper = await shown(component, path, handlers)
    expect(wrapper.get(`[data-testid=${testId}]`).text()).toBe(text)
    expect(wrapper.text()).not.toContain(notShown)
  })
})

describe('a read behind the screen that fails is told on the error surface', () => {
  it.each([
    [
      'the company settings of the recurring list',
      RecurringInvoiceListView,
      '/recurring-invoices',
      { get_recurring_invoices: [], get_customers: [], get_due_recurring_invoices: [], get_company_settings: fails },
      'Failed to load company settings: ' + DISK,
    ],
    [
      'the projects of the time entries',
      TimeEntryListView,
      '/time-tracking/entries',
      { get_time_entries: [], get_projects: fails, get_employees: [] },
      'Failed to load projects: ' + DISK,
    ],
    [
      'the mileage summary',
      MileageListView,
      '/mileage',
      { ...mileageLists, get_mileage_entries: [], get_mileage_summary: fails },
      'Failed to load mileage summary: ' + DISK,
    ],
  ])('%s', async (_, component, path, handlers, text) => {
    await shown(component, path, handlers)
    expect(failures.value.map((f) => f.text)).toEqual([text])
  })
})

// The dialogs are drawn outside the screen's own element.
const inPage = (selector: string) => document.body.querySelector<HTMLElement>(selector)

async function typeInto(wrapper: VueWrapper, selector: string, value: string) {
  const field = inPage(selector) as HTMLInputElement | HTMLSelectElement
  field.value = value
  // Typed, then left: a date field takes its day when the user moves on.
  if (!(field instanceof HTMLSelectElement)) field.dispatchEvent(new Event('input'))
  field.dispatchEvent(new Event('change'))
  await flushPromises()
  return wrapper
}

describe('a failed save or preview keeps the back end’s reason in view', () => {
  it('the vehicle dialog stays open with the fixed sentence and the reason', async () => {
    const wrapper = await shown(VehicleListView, '/mileage/vehicles', {
      get_vehicles: [],
      create_vehicle: () => {
        throw 'Validation error: Vehicle name is too long'
      },
    })
    await wrapper.get('button.btn-primary').trigger('click')
    await typeInto(wrapper, '#vehicle-name', 'Van')
    inPage('[data-testid=vehicle-dialog] form')!.dispatchEvent(new Event('submit'))
    await flushPromises()
    expect(inPage('[data-testid=dialog-error]')?.textContent).toContain(
      'Failed to save vehicle. Please try again. Validation error: Vehicle name is too long',
    )
    expect((inPage('#vehicle-name') as HTMLInputElement).value).toBe('Van')
  })

  it('a vehicle that cannot be deleted is told with the reason on the error surface', async () => {
    // Only what the row shows.
    const van = { id: 3, name: 'Van', odometer_start: 0, is_active: true }
    vi.mocked(confirmAction).mockResolvedValue(true)
    const wrapper = await shown(VehicleListView, '/mileage/vehicles', {
      get_vehicles: [van],
      delete_vehicle: () => {
        throw 'Business rule violation: Vehicle has mileage entries'
      },
    })
    await wrapper.get('[data-testid=vehicle-row] button:last-child').trigger('click')
    await flushPromises()
    expect(failures.value.map((f) => f.text)).toEqual([
      'Failed to delete vehicle. It may be in use by mileage entries. Business rule violation: Vehicle has mileage entries',
    ])
  })

  it('the filing preview says why there is none, and the filing cannot be created', async () => {
    const wrapper = await shown(SalesTaxFilingsView, '/reports/sales-tax-filings', {
      get_tax_jurisdictions: [{ id: 1, name: 'Texas', is_active: true }],
      get_sales_tax_filings: [],
      get_upcoming_sales_tax_filings: [],
      generate_sales_tax_filing_report: fails,
    })
    await wrapper.get('button.btn-primary').trigger('click')
    await typeInto(wrapper, '#stf-jurisdiction', '1')
    await typeInto(wrapper, '#stf-start', '2026-01-01')
    await typeInto(wrapper, '#stf-end', '2026-03-31')
    expect(inPage('[data-testid=preview-error]')?.textContent).toBe('Failed to generate preview: ' + DISK)
    expect(inPage('[data-testid=filing-preview]')).toBeNull()
    expect((inPage('[data-testid=filing-form] button[type=submit]') as HTMLButtonElement).disabled).toBe(true)
  })
})
