import { flushPromises } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { MileageEntry } from '@/generated/records'
import { fakeBackend } from '@/test/backend'
import { mountWithShell } from '@/test/mountApp'
import MileageListView from './MileageListView.vue'
import { newTrip } from './mileage'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  document.body.innerHTML = ''
})

const trip = (id: number, distance: number): MileageEntry =>
  ({ ...newTrip(), id, starting_location: 'Office', ending_location: 'Client', distance, total_amount: distance * 0.7 }) as MileageEntry

const summary = { total_entries: 2, total_miles: 13, total_amount: 9.1, pending_count: 2, approved_count: 0, reimbursed_count: 0 }

async function shown(summaryAnswer: unknown) {
  fakeBackend({
    get_mileage_entries: () => [trip(1, 10), trip(2, 3)],
    get_mileage_summary: () => (typeof summaryAnswer === 'function' ? summaryAnswer() : summaryAnswer),
    get_mileage_summary_by_vehicle: [{ group_id: 0, group_name: 'No Vehicle', total_entries: 2, total_miles: null, total_amount: null }],
    get_vehicles: [],
  })
  const { wrapper } = await mountWithShell(MileageListView, '/mileage')
  await flushPromises()
  return wrapper
}

describe('mileage screen', () => {
  it.each([
    ['a summary that fails', () => Promise.reject('Database error: disk I/O error')],
    ['a summary without figures (books too large to sum)', { ...summary, total_miles: null, total_amount: null }],
  ])('lists the trips after %s, without the cards', async (_, answer) => {
    const wrapper = await shown(answer)
    expect(wrapper.findAll('[data-testid=mileage-row]')).toHaveLength(2)
    expect(wrapper.find('[data-testid=card-miles]').exists()).toBe(false)
  })

  it('shows the cards of a summary with its figures', async () => {
    const wrapper = await shown(summary)
    expect(wrapper.find('[data-testid=card-miles]').text()).toBe('13.0')
    expect(wrapper.findAll('[data-testid=mileage-row]')).toHaveLength(2)
  })
})
