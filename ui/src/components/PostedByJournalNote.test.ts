import { flushPromises } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { fakeBackend } from '@/test/backend'
import { mountWithShell } from '@/test/mountApp'
import MileageListView from '@/views/mileage/MileageListView.vue'
import TaxLiabilityView from '@/views/payroll/TaxLiabilityView.vue'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

afterEach(() => {
  document.body.innerHTML = ''
})

// The journal-entry form's address a link opens, read back as its parts.
function posting(href: string | undefined) {
  const url = new URL(href ?? '', 'http://app')
  return { path: url.pathname, ...Object.fromEntries(url.searchParams) }
}

describe('payments that post no journal entry', () => {
  it('a tax payment: the screen says so and links to the entry from Payroll Liabilities to Checking', async () => {
    fakeBackend({
      get_tax_liability_summary: null,
      get_tax_payments: [
        {
          id: 4,
          tax_type: 'federal_941',
          payment_date: '2026-12-15',
          amount: 933.47,
          period_start: '2026-10-01',
          period_end: '2026-12-31',
          reference_number: null,
          notes: null,
        },
      ],
    })
    const { wrapper } = await mountWithShell(TaxLiabilityView, '/payroll/tax-liability')
    await flushPromises()
    expect(wrapper.get('[data-testid=posted-note]').text()).toContain('posted with a journal entry')
    expect(posting(wrapper.get('[data-testid=post-tax-payment]').attributes('href'))).toEqual({
      path: '/ledger/journal-entries/new',
      date: '2026-12-15',
      description: 'Federal 941 tax payment',
      amount: '933.47',
      debit_account: '2300',
      credit_account: '1010',
    })
  })

  it('a reimbursed trip: the screen says so and links to the entry from Employee Reimbursements to Checking', async () => {
    const trip = { id: 2, entry_date: '2026-11-03', purpose: 'Site visit', total_amount: 41.2, status: 'reimbursed', distance: 60 }
    fakeBackend({
      get_mileage_entries: [trip, { ...trip, id: 3, status: 'approved' }],
      get_mileage_summary: { total_entries: 2, total_miles: 120, total_amount: 82.4, pending_count: 0 },
      get_vehicles: [],
      get_mileage_summary_by_vehicle: [],
    })
    const { wrapper } = await mountWithShell(MileageListView, '/mileage')
    await flushPromises()
    expect(wrapper.get('[data-testid=posted-note]').text()).toContain('posted with a journal entry')
    const links = wrapper.findAll('[data-testid=post-reimbursement]')
    expect(links).toHaveLength(1)
    expect(posting(links[0].attributes('href'))).toMatchObject({ amount: '41.2', debit_account: '6900', credit_account: '1010' })
  })
})
