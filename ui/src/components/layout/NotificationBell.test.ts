import { flushPromises } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeBackend } from '@/test/backend'
import { mountWithShell } from '@/test/mountApp'
import NotificationBell from './NotificationBell.vue'

// The screens behind the paths are not what these tests look at.
vi.mock('@/views/invoices/InvoiceDetailView.vue', () => ({ default: { render: () => null } }))
vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {})
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  vi.useRealTimers()
  document.body.innerHTML = ''
})

const invoices = (n: number) =>
  Array.from({ length: n }, (_, i) => ({
    id: i + 1,
    invoice_number: `INV-${1001 + i}`,
    customer_name: 'Acme',
    due_date: '2025-01-01',
    balance_due: 100 + i,
  }))

async function openPanel(wrapper: Awaited<ReturnType<typeof mountWithShell>>['wrapper']) {
  await wrapper.get('[data-testid=notification-bell]').trigger('click')
  await flushPromises()
  return wrapper.get('[data-testid=notification-panel]')
}

describe('notification bell', () => {
  it('12 overdue invoices and 2 pending receipts: 9+, 13 items, 5 listed', async () => {
    const backend = fakeBackend({ get_invoices: invoices(12), get_bills: [], get_pending_receipts_count: 2 })
    const { wrapper, router } = await mountWithShell(NotificationBell)
    expect(backend.calls('get_invoices')).toEqual([{ filter: { overdue_only: true } }])
    expect(backend.calls('get_bills')).toEqual([{ filter: {} }])
    expect(wrapper.get('[data-testid=notification-badge]').text()).toBe('9+')

    const panel = await openPanel(wrapper)
    expect(panel.text()).toContain('13 items need attention')
    expect(panel.findAll('.bell__item')).toHaveLength(6)
    expect(panel.text()).toContain('INV-1001 - Acme')
    expect(panel.text()).toContain('$100.00 · ')
    expect(panel.text()).toContain('View all 12 overdue invoices')
    expect(panel.text()).toContain('2 pending receipts')
    expect(panel.text()).toContain('Waiting for review')
    expect(panel.text()).not.toContain('Overdue Bills')

    await panel.findAll('.bell__item')[1].trigger('click')
    await flushPromises()
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/invoices/2'))
    expect(wrapper.find('[data-testid=notification-panel]').exists()).toBe(false)
  })

  it('lists only bills still owed and past due, and one pending receipt in the singular', async () => {
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(new Date(2025, 2, 10, 9))
    fakeBackend({
      get_invoices: [],
      get_bills: [
        { id: 4, bill_number: 'BILL-0004', vendor_name: 'Paper Co', status: 'unpaid', due_date: '2025-03-07', balance_due: 42 },
        { id: 5, bill_number: 'BILL-0005', vendor_name: 'Paper Co', status: 'paid', due_date: '2025-01-07', balance_due: 0 },
        { id: 6, bill_number: 'BILL-0006', vendor_name: 'Paper Co', status: 'unpaid', due_date: '2025-03-10', balance_due: 9 },
      ],
      get_pending_receipts_count: 1,
    })
    const { wrapper } = await mountWithShell(NotificationBell)
    const panel = await openPanel(wrapper)
    expect(panel.text()).toContain('BILL-0004 - Paper Co')
    expect(panel.text()).toContain('$42.00 · 3 days overdue')
    expect(panel.text()).not.toContain('BILL-0005')
    expect(panel.text()).not.toContain('BILL-0006')
    expect(panel.text()).toContain('1 pending receipt')
    expect(panel.text()).not.toContain('1 pending receipts')
  })

  it('a failed refresh keeps the counts it had and only writes to the console', async () => {
    const backend = fakeBackend({ get_invoices: invoices(3), get_bills: [], get_pending_receipts_count: 0 })
    const { wrapper } = await mountWithShell(NotificationBell)
    expect(wrapper.get('[data-testid=notification-badge]').text()).toBe('3')

    backend.set('get_bills', () => {
      throw 'Database error: database is locked'
    })
    const panel = await openPanel(wrapper) // opening refreshes
    expect(backend.calls('get_bills')).toHaveLength(2)
    expect(console.error).toHaveBeenCalledWith('Failed to load notifications:', 'Database error: database is locked')
    expect(wrapper.get('[data-testid=notification-badge]').text()).toBe('3')
    expect(panel.text()).toContain('3 items need attention')
  })

  it('with the commands missing shows no badge and "All caught up!"', async () => {
    fakeBackend({})
    const { wrapper } = await mountWithShell(NotificationBell)
    expect(wrapper.find('[data-testid=notification-badge]').exists()).toBe(false)
    const panel = await openPanel(wrapper)
    expect(panel.text()).toContain('All caught up!')
    expect(console.error).toHaveBeenCalledWith('Failed to load notifications:', 'Command get_invoices not found')
  })

  it('refreshes every five minutes and stops when it goes away', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] })
    const backend = fakeBackend({ get_invoices: [], get_bills: [], get_pending_receipts_count: 0 })
    const { wrapper } = await mountWithShell(NotificationBell)
    vi.advanceTimersByTime(300_000)
    await flushPromises()
    expect(backend.calls('get_invoices')).toHaveLength(2)
    wrapper.unmount()
    vi.advanceTimersByTime(900_000)
    expect(backend.calls('get_invoices')).toHaveLength(2)
  })
})
