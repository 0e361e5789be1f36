import { describe, expect, it } from 'vitest'
import type { Vendor1099Item, Vendor1099Report } from '@/generated/records'
import { addressText, csvFileName, maskedTaxId, report1099Csv, taxYearChoices, textCell } from './report1099'

function vendor(over: Partial<Vendor1099Item> = {}): Vendor1099Item {
  return {
    vendor_id: 1,
    vendor_number: 'V-0001',
    company_name: 'Acme',
    contact_name: null,
    address_line1: null,
    address_line2: null,
    city: null,
    state: null,
    postal_code: null,
    tax_id: null,
    tax_id_type: 'ein',
    total_payments: 0,
    payment_count: 0,
    ...over,
  }
}

function report(vendors: Vendor1099Item[]): Vendor1099Report {
  return {
    tax_year: 2025,
    threshold: 600,
    total_vendors: vendors.length,
    vendors_above_threshold: vendors.length,
    total_reportable_payments: 0,
    vendors,
  }
}

describe('1099 page', () => {
  it.each([
    [{}, 'No address'],
    [{ city: 'Austin', state: 'TX' }, 'Austin, TX'],
    [{ address_line1: '1 Main St', address_line2: '', postal_code: '78701' }, '1 Main St, 78701'],
    [
      { address_line1: '1 Main St', address_line2: 'Suite 2', city: 'Austin', state: 'TX', postal_code: '78701' },
      '1 Main St, Suite 2, Austin, TX, 78701',
    ],
  ])('writes the address of %o as %s', (parts, text) => {
    expect(addressText(vendor(parts))).toBe(text)
  })

  it.each([
    [null, 'Not provided'],
    ['', 'Not provided'],
    ['12', '12'],
    ['1234', '***-**-1234'],
    ['123456789', '***-**-6789'],
    ['12-3456789', '***-**-6789'],
  ])('masks the tax ID %s as %s', (id, shown) => {
    expect(maskedTaxId(id)).toBe(shown)
  })

  it('builds the CSV with every value quoted, quotes doubled and no formula left to run', () => {
    const csv = report1099Csv(
      report([
        vendor({
          company_name: 'Quote "Q" Co',
          tax_id: '123456789',
          total_payments: 1234.5,
          payment_count: 3,
          city: 'Austin',
          state: 'TX',
        }),
        vendor({ company_name: '=HYPERLINK("http://x")', tax_id_type: 'ssn', total_payments: 600, payment_count: 1 }),
        vendor({ company_name: '+1 Plumbing', address_line1: '-5 Road', contact_name: '@x' }),
        vendor({ company_name: '@Home' }),
      ]),
    )
    expect(csv.split('\n')).toEqual([
      '"Vendor Name","Tax ID Type","Tax ID","Address","Total Payments","Payment Count"',
      '"Quote ""Q"" Co","EIN","123456789","Austin, TX","1234.50","3"',
      '"\'=HYPERLINK(""http://x"")","SSN","","No address","600.00","1"',
      '"\'+1 Plumbing","EIN","","\'-5 Road","0.00","0"',
      '"\'@Home","EIN","","No address","0.00","0"',
    ])
    expect(csv.endsWith('\n')).toBe(false)
    expect(report1099Csv(report([]))).toBe('"Vendor Name","Tax ID Type","Tax ID","Address","Total Payments","Payment Count"')
  })

  // Every cell is quoted; a cell a spreadsheet would run (by the signs the
  // back end's table export guards) gets a quote mark in front.
  it.each([
    ['Acme', '"Acme"'],
    ['', '""'],
    ['a,b', '"a,b"'],
    ['say "hi"', '"say ""hi"""'],
    ['line\nbreak', '"line\nbreak"'],
    ['=SUM(A1)', `"'=SUM(A1)"`],
    ['+1', `"'+1"`],
    ['-5 Road', `"'-5 Road"`],
    ['@Home', `"'@Home"`],
    ['\t=cmd', `"'\t=cmd"`],
    ['\r=cmd', `"'\r=cmd"`],
    ['a=b', '"a=b"'],
    [' =1', '" =1"'],
    ['"=1"', '"""=1"""'],
  ])('writes the text cell %j as %j', (text, cell) => {
    expect(textCell(text)).toBe(cell)
  })

  it('offers this year and the four before, and names the file after the year', () => {
    expect(taxYearChoices(new Date(2026, 0, 1, 0, 30))).toEqual([2026, 2025, 2024, 2023, 2022])
    expect(csvFileName(2024)).toBe('1099-NEC-Report-2024.csv')
  })
})
