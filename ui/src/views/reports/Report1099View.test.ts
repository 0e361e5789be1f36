import { flushPromises } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import type { Vendor1099Report } from '@/generated/records'
import { fakeBackend } from '@/test/backend'
import { mountWithShell } from '@/test/mountApp'
import Report1099View from './Report1099View.vue'
import { defaultThreshold } from './report1099'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

afterEach(() => {
  vi.useRealTimers()
  document.body.innerHTML = ''
})

// Answers with the threshold the back end would use: the one sent, or the year's.
function answer(args: Record<string, unknown>): Vendor1099Report {
  const year = Number(args.taxYear)
  return {
    tax_year: year,
    threshold: args.threshold === undefined ? defaultThreshold(year) : Number(args.threshold),
    total_vendors: 0,
    vendors_above_threshold: 0,
    total_reportable_payments: 0,
    vendors: [],
  }
}

async function pageIn(year: number) {
  vi.useFakeTimers({ toFake: ['Date'] })
  vi.setSystemTime(new Date(year, 5, 15, 12))
  const backend = fakeBackend({ get_1099_report: answer })
  const { wrapper } = await mountWithShell(Report1099View)
  vi.useRealTimers()
  return { wrapper, backend }
}

describe('1099 page: the threshold', () => {
  it.each([
    [2024, 600],
    [2025, 600],
    [2026, 2000],
    [2027, 2000],
  ])('a %i payment is reportable from %i', (year, threshold) => {
    expect(defaultThreshold(year)).toBe(threshold)
  })

  it("starts at the year's figure, follows the year, and keeps a figure typed", async () => {
    const { wrapper, backend } = await pageIn(2026)
    const field = wrapper.get<HTMLInputElement>('#tax-threshold')
    expect(field.element.value).toBe('2000')
    expect(backend.calls('get_1099_report')).toEqual([{ taxYear: 2026, threshold: 2000 }])
    expect(wrapper.get('[data-testid=threshold-note]').text()).toContain('$2,000.00 or more made to a contractor in 2026')
    expect(wrapper.get('[data-testid=threshold-used]').text()).toBe('Vendors with payments of $2,000.00 or more')

    await wrapper.get('#tax-year').setValue('2025')
    expect(field.element.value).toBe('600')
    expect(wrapper.get('[data-testid=threshold-note]').text()).toContain('$600.00 or more made to a contractor in 2025')
    await wrapper.get('button.btn-primary').trigger('click')
    await flushPromises()
    expect(backend.calls('get_1099_report').at(-1)).toEqual({ taxYear: 2025, threshold: 600 })
    expect(wrapper.get('[data-testid=threshold-used]').text()).toBe('Vendors with payments of $600.00 or more')

    // A figure of one's own stays whatever the year.
    await field.setValue('750')
    await wrapper.get('#tax-year').setValue('2026')
    expect(field.element.value).toBe('750')
  })
})
