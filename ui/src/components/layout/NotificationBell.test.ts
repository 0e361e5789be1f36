import { flushPromises } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { BillListItem, InvoiceListItem, NotificationSummary } from '@/generated/records'
import { fakeBackend } from '@/test/backend'
import { mountWithShell } from '@/test/mountApp'
import NotificationBell from './NotificationBell.vue'

// The screens behind the paths are not what these tests look at.
vi.mock('@/views/invoices/InvoiceDetailView.vue', () => ({ default: { render: () => null } }))
vi.mock('@/views/purchases/BillListView.vue', () => ({ default: { render: () => null } }))
vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {})
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  vi.useRealTimers()
  document.body.innerHTML = ''
})

const invoices = (n: number): InvoiceListItem[] =>
  Array.from({ length: n }, (_, i) => ({
    id: i + 1,
    invoice_number: `INV-${1001 + i}`,
    customer_id: 1,
    customer_name: 'Acme',
    invoice_date: '2024-12-01',
    due_date: '2025-01-01',
    status: 'overdue',
    total: 100 + i,
    balance_due: 100 + i,
  }))

const bill = (id: number, due_date: string, balance_due: number): BillListItem => ({
  id,
  bill_number: `BILL-000${id}`,
  vendor_id: 3,
  vendor_name: 'Paper Co',
  bill_date: '2025-01-01',
  due_date,
  status: 'unpaid',
  total: balance_due,
  balance_due,
})

/** The back end's answer: counts, and the first few of each list. */
function summary(
  invoiceCount: number,
  invoiceItems: InvoiceListItem[],
  billCount: number,
  billItems: BillListItem[],
  pending: number,
): NotificationSummary {
  return {
    overdue_invoices: { count: invoiceCount, items: invoiceItems },
    overdue_bills: { count: billCount, items: billItems },
    pending_receipts: pending,
  }
}

async function openPanel(wrapper: Awaited<ReturnType<typeof mountWithShell>>['wrapper']) {
  await wrapper.get('[data-testid=notification-bell]').trigger('click')
  await flushPromises()
  return wrapper.get('[data-testid=notification-panel]')
}

describe('notification bell', () => {
  it('12 overdue invoices and 2 pending receipts: 9+, 13 items, the 5 it was sent listed', async () => {
    const backend = fakeBackend({ get_notification_summary: () => summary(12, invoices(5), 0, [], 2) })
    const { wrapper, router } = await mountWithShell(NotificationBell)
    // One small call, its lists cut to what the panel shows.
    expect(backend.calls('get_notification_summary')).toEqual([{ limit: 5 }])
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

  it('lists the overdue bills it is sent with their age, and one pending receipt in the singular', async () => {
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(new Date(2025, 2, 10, 9))
    fakeBackend({ get_notification_summary: () => summary(0, [], 2, [bill(4, '2025-03-07', 42), bill(6, '2025-03-10', 9)], 1) })
    const { wrapper } = await mountWithShell(NotificationBell)
    expect(wrapper.get('[data-testid=notification-badge]').text()).toBe('3')
    const panel = await openPanel(wrapper)
    expect(panel.text()).toContain('Overdue Bills')
    expect(panel.text()).toContain('BILL-0004 - Paper Co')
    expect(panel.text()).toContain('$42.00 · 3 days overdue')
    expect(panel.text()).toContain('$9.00 · Due today')
    expect(panel.text()).not.toContain('View all') // all of them are listed
    expect(panel.text()).toContain('1 pending receipt')
    expect(panel.text()).not.toContain('1 pending receipts')
  })

  it('"View all" counts every overdue bill, not the five listed, and opens the bill list', async () => {
    const bills = [1, 2, 3, 4, 5].map((id) => bill(id, '2025-01-01', 10))
    fakeBackend({ get_notification_summary: () => summary(0, [], 100000, bills, 0) })
    const { wrapper, router } = await mountWithShell(NotificationBell)
    const panel = await openPanel(wrapper)
    expect(panel.findAll('.bell__item')).toHaveLength(5)
    expect(panel.get('.bell__view-all').text()).toBe('View all 100000 overdue bills')
    await panel.get('.bell__view-all').trigger('click')
    await flushPromises()
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/bills'))
  })

  it('a failed refresh keeps the counts it had and only writes to the console', async () => {
    const backend = fakeBackend({ get_notification_summary: () => summary(3, invoices(3), 0, [], 0) })
    const { wrapper } = await mountWithShell(NotificationBell)
    expect(wrapper.get('[data-testid=notification-badge]').text()).toBe('3')

    backend.set('get_notification_summary', () => {
      throw 'Database error: database is locked'
    })
    const panel = await openPanel(wrapper) // opening refreshes
    expect(backend.calls('get_notification_summary')).toHaveLength(2)
    expect(console.error).toHaveBeenCalledWith('Failed to load notifications:', 'Database error: database is locked')
    expect(wrapper.get('[data-testid=notification-badge]').text()).toBe('3')
    expect(panel.text()).toContain('3 items need attention')
  })

  it('with the command missing shows no badge and "All caught up!"', async () => {
    fakeBackend({})
    const { wrapper } = await mountWithShell(NotificationBell)
    expect(wrapper.find('[data-testid=notification-badge]').exists()).toBe(false)
    const panel = await openPanel(wrapper)
    expect(panel.text()).toContain('All caught up!')
    expect(console.error).toHaveBeenCalledWith('Failed to load notifications:', 'Command get_notification_summary not found')
  })

  it('refreshes every five minutes and stops when it goes away', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] })
    const backend = fakeBackend({ get_notification_summary: () => summary(0, [], 0, [], 0) })
    const { wrapper } = await mountWithShell(NotificationBell)
    vi.advanceTimersByTime(300_000)
    await flushPromises()
    expect(backend.calls('get_notification_summary')).toHaveLength(2)
    wrapper.unmount()
    vi.advanceTimersByTime(900_000)
    expect(backend.calls('get_notification_summary')).toHaveLength(2)
  })

  it('closes with Escape, giving the focus back to the bell, and when the route changes', async () => {
    fakeBackend({ get_notification_summary: () => summary(1, invoices(1), 0, [], 0) })
    const { wrapper, router } = await mountWithShell(NotificationBell)
    await openPanel(wrapper)
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
    await flushPromises()
    expect(wrapper.find('[data-testid=notification-panel]').exists()).toBe(false)
    expect(document.activeElement).toBe(wrapper.get('[data-testid=notification-bell]').element)

    await openPanel(wrapper)
    await router.push('/customers')
    await flushPromises()
    expect(wrapper.find('[data-testid=notification-panel]').exists()).toBe(false)
    wrapper.unmount()
  })
})
