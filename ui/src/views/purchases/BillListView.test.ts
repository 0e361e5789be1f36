import { flushPromises } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { BillListItem, BillListTotals } from '@/stores/bill'
import { fakeBackend } from '@/test/backend'
import { mountWithShell } from '@/test/mountApp'
import BillListView from './BillListView.vue'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  document.body.innerHTML = ''
})

const TOTAL = 450

// Bill n is numbered B-n; the newest first, as the back end lists them.
function page(args: { filter: { page: number; per_page: number; status?: string } }): BillListItem[] {
  const { page: at, per_page: size } = args.filter
  const rows: BillListItem[] = []
  for (let n = (at - 1) * size + 1; n <= Math.min(TOTAL, at * size); n++)
    rows.push({
      id: n,
      bill_number: `B-${n}`,
      vendor_id: 1,
      vendor_name: 'Paper Co',
      bill_date: '2025-03-01',
      due_date: '2099-01-01',
      status: (args.filter.status ?? 'unpaid') as BillListItem['status'],
      total: 10,
      balance_due: 10,
    })
  return rows
}

const totals = (filter: { status?: string }): BillListTotals => ({
  bill_count: filter.status ? 3 : TOTAL,
  total_unpaid: 4500,
  due_this_week: 120.5,
  overdue: 30,
  paid_this_month: 99.99,
})

async function listed() {
  const backend = fakeBackend({
    get_vendors: [],
    get_bills: (args) => page(args as Parameters<typeof page>[0]),
    get_bill_totals: (args) => totals(args.filter),
  })
  const { wrapper } = await mountWithShell(BillListView, '/bills')
  await flushPromises()
  return { backend, wrapper }
}

const firstNumber = (wrapper: Awaited<ReturnType<typeof listed>>['wrapper']) =>
  wrapper.findAll('[data-testid=bill-row]')[0].find('td').text()

describe('bill list', () => {
  it('shows a page of 200 and the figures of every bill the filter matches', async () => {
    const { backend, wrapper } = await listed()
    expect(backend.calls('get_bills')).toEqual([{ filter: { page: 1, per_page: 200 } }])
    expect(backend.calls('get_bill_totals')).toEqual([{ filter: {} }])
    expect(wrapper.findAll('[data-testid=bill-row]')).toHaveLength(200)
    expect(wrapper.get('[data-testid=card-unpaid]').text()).toContain('$4,500.00')
    expect(wrapper.get('[data-testid=card-week]').text()).toContain('$120.50')
    expect(wrapper.get('[data-testid=card-overdue]').text()).toContain('$30.00')
    expect(wrapper.get('[data-testid=card-paid]').text()).toContain('$99.99')
    expect(wrapper.get('[data-testid=pager-text]').text()).toBe('Showing 1–200 of 450 bills')
    expect(wrapper.get('[data-testid=pager-page]').text()).toBe('Page 1 of 3')
  })

  it('pages forward, to the end and back, keeping its filter; a new filter starts at page 1', async () => {
    const { backend, wrapper } = await listed()
    const button = (name: string) => wrapper.findAll('[data-testid=list-pager] button').find((b) => b.text() === name)!
    expect(button('Previous').attributes('disabled')).toBeDefined()

    await button('Next').trigger('click')
    await flushPromises()
    expect(firstNumber(wrapper)).toBe('B-201')
    expect(wrapper.get('[data-testid=pager-text]').text()).toBe('Showing 201–400 of 450 bills')

    await button('Last').trigger('click')
    await flushPromises()
    expect(wrapper.findAll('[data-testid=bill-row]')).toHaveLength(50)
    expect(wrapper.get('[data-testid=pager-page]').text()).toBe('Page 3 of 3')
    expect(button('Next').attributes('disabled')).toBeDefined()

    await button('Previous').trigger('click')
    await flushPromises()
    expect(firstNumber(wrapper)).toBe('B-201')

    await wrapper.get('#bill-status').setValue('paid')
    await flushPromises()
    expect(backend.calls('get_bills').at(-1)).toEqual({ filter: { status: 'paid', page: 1, per_page: 200 } })
    expect(backend.calls('get_bill_totals').at(-1)).toEqual({ filter: { status: 'paid' } })
    expect(wrapper.get('[data-testid=pager-text]').text()).toBe('Showing 1–3 of 3 bills')
  })

  it('keeps the page asked for last when an earlier answer comes late', async () => {
    const { backend, wrapper } = await listed()
    let answerSlow: () => void = () => {}
    backend.set('get_bills', (args) => {
      const rows = page(args as Parameters<typeof page>[0])
      if (args.filter.page !== 2) return rows
      return new Promise((done) => (answerSlow = () => done(rows)))
    })
    const button = (name: string) => wrapper.findAll('[data-testid=list-pager] button').find((b) => b.text() === name)!
    await button('Next').trigger('click') // page 2, answered late
    await button('Last').trigger('click')
    await flushPromises()
    answerSlow()
    await flushPromises()
    expect(wrapper.get('[data-testid=pager-page]').text()).toBe('Page 3 of 3')
    expect(firstNumber(wrapper)).toBe('B-401')
  })
})
