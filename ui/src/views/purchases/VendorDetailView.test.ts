import { flushPromises } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { fakeBackend } from '@/test/backend'
import { mountWithShell } from '@/test/mountApp'
import VendorDetailView from './VendorDetailView.vue'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

afterEach(() => {
  document.body.innerHTML = ''
})

describe('vendor page', () => {
  it("lists the vendor's five newest bills and the balance of all of them, both from the back end", async () => {
    const backend = fakeBackend({
      get_vendor: { id: 7, company_name: 'Paper Co', is_active: true, payment_terms: 30 },
      get_bills: (args) =>
        Array.from({ length: args.filter.per_page }, (_, i) => ({
          id: 100 - i,
          bill_number: `B-${100 - i}`,
          vendor_id: 7,
          vendor_name: 'Paper Co',
          bill_date: '2025-03-01',
          due_date: '2025-03-31',
          status: 'unpaid',
          total: 10,
          balance_due: 10,
        })),
      get_bill_totals: { bill_count: 134, total_unpaid: 1234.5, due_this_week: 0, overdue: 0, paid_this_month: 0 },
    })
    const { wrapper } = await mountWithShell(VendorDetailView, '/vendors/7')
    await flushPromises()
    expect(backend.calls('get_bills')).toEqual([{ filter: { vendor_id: 7, per_page: 5 } }])
    expect(backend.calls('get_bill_totals')).toEqual([{ filter: { vendor_id: 7 } }])
    expect(wrapper.findAll('[data-testid=vendor-bills] tbody tr')).toHaveLength(5)
    expect(wrapper.get('[data-testid=vendor-bills]').text()).toContain('B-100')
    expect(wrapper.get('[data-testid=vendor-summary]').text()).toContain('$1,234.50')
    expect(wrapper.get('[data-testid=vendor-summary]').text()).toContain('Net 30 days')
  })
})
