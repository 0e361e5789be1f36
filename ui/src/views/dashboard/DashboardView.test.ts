import { flushPromises } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { fakeBackend } from '@/test/backend'
import { mountWithShell } from '@/test/mountApp'
import DashboardView from './DashboardView.vue'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

afterEach(() => {
  document.body.innerHTML = ''
})

const activity = (type: string, number: string, amount: number, status: string) => ({
  activity_type: type,
  description: `${number} - Acme`,
  amount,
  date: '2026-12-01',
  link: `/${type}s/${number}`,
  status,
})

describe('dashboard', () => {
  it('marks a void document in the recent activity instead of counting its money', async () => {
    fakeBackend({
      get_dashboard_data: {
        stats: null,
        cash_flow_projection: null,
        recent_activity: [
          activity('invoice', 'INV-1', 270.63, 'void'),
          activity('invoice', 'INV-2', 100, 'sent'),
          activity('bill', 'BILL-1', 40, 'void'),
          activity('bill', 'BILL-2', 50, 'unpaid'),
        ],
      },
    })
    const { wrapper } = await mountWithShell(DashboardView)
    await flushPromises()
    const amounts = wrapper.findAll('[data-testid=activity-row]').map((r) => r.findAll('span').at(-1)?.text())
    expect(amounts).toEqual(['Void $270.63', '+$100.00', 'Void $40.00', '-$50.00'])
    expect(wrapper.findAll('[data-testid=activity-void] s').map((s) => s.text())).toEqual(['$270.63', '$40.00'])
  })
})
