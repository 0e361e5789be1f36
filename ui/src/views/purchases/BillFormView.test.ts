import { flushPromises } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { fakeBackend } from '@/test/backend'
import { mountWithShell } from '@/test/mountApp'
import BillFormView from './BillFormView.vue'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

afterEach(() => {
  document.body.innerHTML = ''
})

describe('bill form', () => {
  it('offers no currency: a bill is kept in the home currency, so it sends none', async () => {
    const backend = fakeBackend({
      get_vendors: [{ id: 7, company_name: 'Paper Co', is_active: true }],
      get_accounts: [{ id: 50, account_number: '5000', name: 'Cost of Goods Sold', category: 'expense', is_active: true }],
      get_next_bill_number: 'BILL-0001',
      get_currencies: [
        { code: 'USD', name: 'US Dollar' },
        { code: 'MXN', name: 'Mexican Peso' },
      ],
      create_bill: 1,
      get_bills: [],
      get_bill_totals: { bill_count: 0, total_unpaid: 0, due_this_week: 0, overdue: 0, paid_this_month: 0 },
    })
    const { wrapper } = await mountWithShell(BillFormView, '/bills/new?vendor=7')
    await flushPromises()
    expect(wrapper.find('#bill-currency').exists()).toBe(false)
    expect(wrapper.findAll('label').map((l) => l.text())).not.toContain('Currency')
    expect(backend.calls('get_currencies')).toEqual([])

    await wrapper.get('select[aria-label="Line 1 account"]').setValue('50')
    await wrapper.get('input[aria-label="Line 1 description"]').setValue('Paper')
    await wrapper.get('form').trigger('submit')
    await flushPromises()
    const [sent] = backend.calls('create_bill')
    expect(sent.bill).toMatchObject({ vendor_id: 7, bill_number: 'BILL-0001' })
    expect(sent.bill).not.toHaveProperty('currency_code')
  })
})
