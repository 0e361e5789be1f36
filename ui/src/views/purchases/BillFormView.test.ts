import { flushPromises } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { useTimeZone } from '@/test/timeZone'
import { fakeBackend } from '@/test/backend'
import { mountWithShell } from '@/test/mountApp'
import BillFormView from './BillFormView.vue'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

const setTimeZone = useTimeZone()
afterEach(() => {
  vi.useRealTimers()
  document.body.innerHTML = ''
})

describe('bill form', () => {
  it('offers no currency: a bill is kept in the home currency, so it sends none', async () => {
    const backend = fakeBackend({
      get_vendors: [{ id: 7, company_name: 'Paper Co', is_active: true }],
      get_vendor: { id: 7, company_name: 'Paper Co', is_active: true },
      get_company_settings: { default_payment_terms: 30 },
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

  const field = (w: Awaited<ReturnType<typeof mountWithShell>>['wrapper'], id: string) =>
    w.get<HTMLInputElement>(`[data-testid=${id}] input`)
  async function typeDate(input: ReturnType<typeof field>, text: string) {
    input.element.value = text
    await input.trigger('input')
    await input.trigger('change')
    await flushPromises()
  }

  it("follows the bill date and the vendor's terms, or the company's, until the due date is set by hand", async () => {
    setTimeZone('America/Chicago')
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(new Date('2026-12-19T15:00:00Z'))
    const vendors: Record<number, object> = {
      7: { id: 7, company_name: 'Paper Co', is_active: true, payment_terms: 15, default_expense_account_id: 62 },
      8: { id: 8, company_name: 'Ink Co', is_active: true, payment_terms: null, default_expense_account_id: null },
    }
    const backend = fakeBackend({
      get_vendors: [
        { id: 7, company_name: 'Paper Co', is_active: true },
        { id: 8, company_name: 'Ink Co', is_active: true },
      ],
      get_vendor: ({ id }) => vendors[id],
      get_company_settings: { default_payment_terms: 45 },
      get_accounts: [
        { id: 61, account_number: '6100', name: 'Supplies', category: 'expense', is_active: true },
        { id: 62, account_number: '6200', name: 'Rent Expense', category: 'expense', is_active: true },
      ],
      get_next_bill_number: 'BILL-0002',
      create_bill: 2,
      get_bills: [],
    })
    const { wrapper } = await mountWithShell(BillFormView, '/bills/new')
    const due = () => field(wrapper, 'due-date').element.value
    // No vendor yet: the company's 45 days from today (2026-12-19).
    expect(due()).toBe('02/02/2027')

    await wrapper.get('#bill-vendor').setValue('7')
    await flushPromises()
    expect(due()).toBe('01/03/2027') // 15 days
    // The vendor's account on the first line and on a line added after.
    expect((wrapper.get('select[aria-label="Line 1 account"]').element as HTMLSelectElement).value).toBe('62')
    const add = wrapper.findAll('button').find((b) => b.text() === '+ Add Line')!
    await add.trigger('click')
    const lines = wrapper.findAll('select[aria-label$=" account"]').map((s) => (s.element as HTMLSelectElement).value)
    expect(lines.every((v) => v === '62')).toBe(true)

    // A back-dated bill is due 15 days after its own date.
    await typeDate(field(wrapper, 'bill-date'), '08/01/2026')
    expect(due()).toBe('08/16/2026')
    // A vendor without terms takes the company's.
    await wrapper.get('#bill-vendor').setValue('8')
    await flushPromises()
    expect(due()).toBe('09/15/2026')

    // Set by hand, the due date stays through later changes.
    await typeDate(field(wrapper, 'due-date'), '10/01/2026')
    await typeDate(field(wrapper, 'bill-date'), '08/05/2026')
    await wrapper.get('#bill-vendor').setValue('7')
    await flushPromises()
    expect(due()).toBe('10/01/2026')
    expect(backend.calls('get_vendor').map((a) => a.id)).toEqual([7, 8, 7])
  })
})
