import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { TimeEntry } from '@/generated/records'
import { fakeBackend } from '@/test/backend'
import { mountWithShell } from '@/test/mountApp'
import TimeEntryTable from './TimeEntryTable.vue'
import TimerView from './TimerView.vue'
import {
  entryFilter,
  formatClock,
  formatDuration,
  formatHours,
  invoiceHandOver,
  invoiceLine,
  liveElapsedSeconds,
  projectStatusLabel,
  sharedCustomer,
} from './timeTracking'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

const entry = (over: Partial<TimeEntry>): TimeEntry =>
  ({
    id: 1,
    project_id: null,
    customer_id: null,
    employee_id: null,
    entry_date: '2025-03-04',
    start_time: null,
    end_time: null,
    duration_minutes: 90,
    description: null,
    is_billable: true,
    is_billed: false,
    hourly_rate: null,
    invoice_id: null,
    invoice_line_item_id: null,
    project_name: null,
    customer_name: null,
    employee_name: null,
    created_at: null,
    updated_at: null,
    ...over,
  }) as TimeEntry

describe('the displays of projects and time', () => {
  it.each([
    ['active', 'Active'],
    ['on_hold', 'On Hold'],
    ['cancelled', 'Cancelled'],
  ])('status %s reads %s', (status, label) => expect(projectStatusLabel(status)).toBe(label))

  it.each([
    [null, '0h'],
    [0, '0.0h'],
    [12.25, '12.3h'],
  ])('hours %s show %s', (hours, text) => expect(formatHours(hours)).toBe(text))

  it.each([
    [90, '1h 30m'],
    [120, '2h 0m'],
    [45, '45m'],
    [0, '0m'],
  ])('%s minutes show %s', (minutes, text) => expect(formatDuration(minutes)).toBe(text))

  it.each([
    [307, '00:05:07'],
    [125 * 3600, '125:00:00'],
  ])('%s seconds on the clock read %s', (s, text) => expect(formatClock(s)).toBe(text))
})

describe('the lines time is handed to an invoice as', () => {
  it.each([
    // minutes, rate, quantity, line total
    [50, 100, 0.83, 83.33],
    [100, 75, 1.67, 125],
    [90, 50, 1.5, 75],
    [90, null, 1.5, 0],
  ])('%s minutes at %s: quantity %s, total %s', (minutes, rate, quantity, total) => {
    const line = invoiceLine(entry({ duration_minutes: minutes, hourly_rate: rate }), 0, true)
    expect(line.quantity).toBe(quantity)
    expect(line.unit_price).toBe(rate ?? 0)
    expect(line.line_total).toBe(total)
    expect(line.discount_percent).toBe(0)
    expect(line.tax_amount).toBe(0)
  })

  it.each([
    [{ project_name: 'Design', description: 'Logo' }, true, 'Design — Logo — (1h 30m on 2025-03-04)'],
    [{ project_name: 'Design', description: 'Logo' }, false, 'Logo — (1h 30m on 2025-03-04)'],
    [{ project_name: null, description: '' }, true, '(1h 30m on 2025-03-04)'],
  ])('%o describes itself', (over, withProject, text) =>
    expect(invoiceLine(entry(over), 2, withProject)).toMatchObject({ description: text, line_order: 3, time_entry_id: 1 }),
  )

  it.each([
    [[5, 7], null],
    [[5, null, 5], 5],
    [[null], null],
  ])('customers %j give %s', (ids, customer) => expect(sharedCustomer(ids.map((customer_id) => entry({ customer_id })))).toBe(customer))

  it('hands over the entries ids beside their lines', () => {
    const data = invoiceHandOver([entry({ id: 4 }), entry({ id: 9 })], 5, true)
    expect(data.time_entry_ids).toEqual([4, 9])
    expect(data.line_items.map((l) => l.time_entry_id)).toEqual([4, 9])
    expect(data.customer_id).toBe(5)
  })

  it.each([
    ['all', {}],
    ['unbilled', { is_billed: false, is_billable: true }],
    ['billed', { is_billed: true }],
  ] as const)('the billing status %s filters with %o', (status, filter) => expect(entryFilter({ date_to: '' }, status)).toEqual(filter))
})

describe('a timer on the page clock', () => {
  const at = Date.parse('2026-03-04T12:00:00Z')
  it.each([
    ['running 3h 2m 5s with 125 s of pauses', 'running', '2026-03-04 08:57:55', 125, null, 3 * 3600],
    ['started this second', 'running', '2026-03-04 12:00:00', 0, null, 0],
    ['started in the future', 'running', '2026-03-04 12:00:05', 0, null, 0],
    ['paused', 'paused', '2026-03-04 08:00:00', 0, 600, 600],
  ] as const)('%s', (_name, status, started_at, total_paused_seconds, elapsed_seconds, seconds) =>
    expect(liveElapsedSeconds({ status, started_at, total_paused_seconds, elapsed_seconds }, at)).toBe(seconds),
  )
})

describe('the timer screen', () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] }))
  afterEach(() => vi.useRealTimers())

  it('counts a running timer up each second and keeps a paused one still', async () => {
    vi.setSystemTime(new Date('2026-03-04T12:00:00Z'))
    fakeBackend({
      get_projects: [],
      get_time_entries: [],
      get_employees: [],
      get_active_timers: [
        { id: 2, status: 'running', started_at: '2026-03-04 08:57:55', total_paused_seconds: 125, is_billable: true, elapsed_seconds: 0 },
        { id: 1, status: 'paused', started_at: '2026-03-04 08:00:00', total_paused_seconds: 0, is_billable: false, elapsed_seconds: 600 },
      ],
    })
    const { wrapper } = await mountWithShell(TimerView, '/time-tracking')
    await flushPromises()
    const clocks = () => wrapper.findAll('[data-testid=timer-clock]').map((c) => c.text())
    expect(clocks()).toEqual(['03:00:00', '00:10:00'])
    await vi.advanceTimersByTimeAsync(1000)
    expect(clocks()).toEqual(['03:00:01', '00:10:00'])
    wrapper.unmount()
  })
})

describe('the time-entry table', () => {
  const rows = [entry({ id: 1, employee_name: 'Ana' }), entry({ id: 2, is_billable: false })]
  const table = (selection?: Set<number>) =>
    mount(TimeEntryTable, { props: { entries: rows, testId: 't', rowTestId: 'r', selection }, global: { stubs: { AppIcon: true } } })

  it('picks, names the employee and deletes only on the entries page', async () => {
    const recent = table()
    expect(recent.findAll('input[type=checkbox]')).toHaveLength(0)
    expect(recent.findAll('th').map((h) => h.text())).not.toContain('Employee')
    expect(recent.find('[aria-label=Delete]').exists()).toBe(false)

    const all = table(new Set([1]))
    expect(all.findAll('th').map((h) => h.text())).toContain('Employee')
    expect(all.findAll('[data-testid=r]')[0]!.text()).toContain('Ana')
    await all.findAll('[aria-label=Delete]')[1]!.trigger('click')
    expect(all.emitted('remove')?.[0]).toEqual([rows[1]])
    // One of two picked: the box over them is neither on nor off.
    const head = all.get('[aria-label="Select all"]').element as HTMLInputElement
    expect([head.checked, head.indeterminate]).toEqual([false, true])
    await all.setProps({ selection: new Set([1, 2]) })
    expect([head.checked, head.indeterminate]).toEqual([true, false])
  })
})
