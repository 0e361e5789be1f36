import { flushPromises } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { clearFailures, failures } from '@/services/failures'
import { fakeBackend } from '@/test/backend'
import { mountWithShell } from '@/test/mountApp'
import MileageFormView from './MileageFormView.vue'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

afterEach(() => {
  document.body.innerHTML = ''
})

/** A backend whose rate answers wait until the test releases them, by date. */
function heldRates() {
  const waiting = new Map<string, () => void>()
  fakeBackend({
    get_vehicles: [],
    get_customers: [],
    get_projects: [],
    get_accounts: [],
    get_current_mileage_rate: ({ date }) =>
      new Promise((resolve) => {
        const rate = date < '2030-01-01' ? 0.7 : 0.9
        waiting.set(date, () => resolve({ id: 1, effective_date: date, rate_per_mile: rate, rate_type: 'custom' }))
      }),
  })
  return async (date: string) => {
    waiting.get(date)?.()
    await flushPromises()
  }
}

const rateBox = (wrapper: Awaited<ReturnType<typeof mountWithShell>>['wrapper']) => wrapper.find<HTMLInputElement>('#trip-rate')

describe('the rate of a new trip', () => {
  it('keeps a rate typed while the rate in force was still being looked up', async () => {
    const release = heldRates()
    const { wrapper } = await mountWithShell(MileageFormView, '/mileage/new')
    await rateBox(wrapper).setValue('0.55')
    const today = new Date().toLocaleDateString('en-CA')
    await release(today)
    expect(rateBox(wrapper).element.value).toBe('0.55')
  })

  it('takes the answer for the latest date, not a slower one for an earlier date', async () => {
    const release = heldRates()
    const { wrapper } = await mountWithShell(MileageFormView, '/mileage/new')
    const dates = wrapper.findComponent({ name: 'DateInput' })
    dates.vm.$emit('update:modelValue', '2031-05-01')
    dates.vm.$emit('update:modelValue', '2026-03-05')
    await release('2026-03-05')
    expect(rateBox(wrapper).element.value).toBe('0.7')
    await release('2031-05-01')
    expect(rateBox(wrapper).element.value).toBe('0.7')
  })

  it.each([
    ['a day no rate covers leaves the box to the user, saying nothing', 'Not found: No mileage rate found for the given date', []],
    [
      'a rate that cannot be read is told on the error surface',
      'Database error: disk I/O error',
      ['Failed to load mileage rate: Database error: disk I/O error'],
    ],
  ])('%s', async (_, refusal, told) => {
    clearFailures()
    vi.spyOn(console, 'error').mockImplementation(() => {})
    fakeBackend({
      get_vehicles: [],
      get_customers: [],
      get_projects: [],
      get_accounts: [],
      get_current_mileage_rate: () => {
        throw refusal
      },
    })
    await mountWithShell(MileageFormView, '/mileage/new')
    await flushPromises()
    expect(failures.value.map((f) => f.text)).toEqual(told)
  })
})
