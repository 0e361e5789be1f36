import { describe, expect, it } from 'vitest'
import type { SubcontractorSummary } from '@/stores/vendor'
import { addressLines, paymentTermsText, subcontractorFigures, taxYears, vendorListFilter, w9Warning } from './vendors'

describe('vendor list filter', () => {
  it.each([
    ['', 'active', { is_active: true }],
    ['  ', 'all', { search: '  ' }], // blanks are sent as typed
    ['acme', 'inactive', { search: 'acme', is_active: false }],
  ] as const)('%j with %s', (search, status, filter) => {
    expect(vendorListFilter(search, status)).toEqual(filter)
  })
})

describe('vendor page', () => {
  const base = { address_line1: '', address_line2: '', city: '', state: '', postal_code: '', country: 'US' }
  it.each([
    [{}, []],
    [{ address_line1: '1 Main St', city: 'Springfield', state: 'IL', postal_code: '62701' }, ['1 Main St', 'Springfield, IL 62701']],
    [{ city: 'Toronto', country: 'CA' }, ['Toronto', 'CA']],
    [{ state: 'TX', address_line2: 'Suite 4' }, ['Suite 4', 'TX']],
  ])('%o reads %o', (over, lines) => {
    expect(addressLines({ ...base, ...over })).toEqual(lines)
  })
  it('shows terms only when set and not zero', () => {
    expect([paymentTermsText(30), paymentTermsText(0), paymentTermsText(null)]).toEqual(['Net 30 days', null, null])
  })
})

describe('subcontractors', () => {
  const row = (over: Partial<SubcontractorSummary>): SubcontractorSummary => ({
    vendor_id: 1,
    company_name: 'A',
    contact_name: null,
    email: null,
    phone: null,
    tax_id_type: 'ein',
    has_tax_id: true,
    w9_received: true,
    ytd_payments: 0,
    total_bills: 0,
    unpaid_balance: 0,
    ...over,
  })
  it('counts the figures, 600 included', () => {
    const rows = [row({ ytd_payments: 600 }), row({ ytd_payments: 599.99, w9_received: false }), row({})]
    expect(subcontractorFigures(rows)).toEqual({ contractors: 3, ytdPayments: 1199.99, w9Received: 2, allHaveW9: false, over600: 1 })
  })
  it('warns of paid contractors without a W-9', () => {
    expect(w9Warning([row({ w9_received: false })])).toBeNull() // nothing paid yet
    expect(w9Warning([row({ company_name: 'Ann', w9_received: false, ytd_payments: 5 })])).toEqual({
      heading: 'W-9 Missing for 1 contractor',
      names: 'Ann',
    })
    expect(
      w9Warning([
        row({ company_name: 'Ann', w9_received: false, ytd_payments: 5 }),
        row({ company_name: 'Bo', w9_received: false, ytd_payments: 1 }),
      ])?.heading,
    ).toBe('W-9 Missing for 2 contractors')
  })
  it('offers this local year and the four before', () => {
    expect(taxYears(new Date(2025, 11, 31, 23, 30))).toEqual([2025, 2024, 2023, 2022, 2021])
  })
})
