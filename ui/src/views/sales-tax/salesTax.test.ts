import { describe, expect, it } from 'vitest'
import { lastMonth, lastQuarter } from '@/views/reports/reportDates'
import type { SalesTaxFiling } from '@/generated/records'
import {
  capitalized,
  dateOrDash,
  emptyJurisdictionForm,
  filingFromPreview,
  jurisdictionFilter,
  jurisdictionRecord,
  orDash,
  periodDate,
  rateText,
  showsDays,
} from './salesTax'

describe('filing presets', () => {
  it('cover whole previous months and quarters of the local calendar', () => {
    expect(lastMonth(new Date(2025, 4, 20, 10))).toEqual({ start: '2025-04-01', end: '2025-04-30' })
    expect(lastMonth(new Date(2025, 0, 3))).toEqual({ start: '2024-12-01', end: '2024-12-31' })
    expect(lastMonth(new Date(2024, 2, 31, 23, 30))).toEqual({ start: '2024-02-01', end: '2024-02-29' })
    expect(lastQuarter(new Date(2025, 1, 14))).toEqual({ start: '2024-10-01', end: '2024-12-31' })
    expect(lastQuarter(new Date(2025, 7, 2))).toEqual({ start: '2025-04-01', end: '2025-06-30' })
    expect(lastQuarter(new Date(2025, 11, 31, 23))).toEqual({ start: '2025-07-01', end: '2025-09-30' })
  })
})

describe('sales-tax formats', () => {
  it('show rates, types, codes and dates as the screens do', () => {
    expect(rateText(8.25)).toBe('8.250%')
    expect(rateText(7)).toBe('7.000%')
    expect(capitalized('county')).toBe('County')
    expect(orDash(null)).toBe('-')
    expect(orDash('')).toBe('-')
    expect(dateOrDash('2025-01-15')).toBe('Jan 15, 2025')
    expect(dateOrDash('2025-01-15 23:59:59')).toBe('Jan 15, 2025')
    expect(dateOrDash(null)).toBe('-')
    expect(periodDate('2025-01-01') + ' - ' + periodDate('2025-03-31')).toBe('Jan 1, 25 - Mar 31, 25')
  })

  it('show the days of a deadline a week away or nearer, overdue ones too', () => {
    expect([3, 7, 0, -3, 8, 10].map(showsDays)).toEqual([true, true, true, true, false, false])
  })
})

describe('sales-tax records', () => {
  it('build the jurisdiction filter and record without empty keys', () => {
    expect(jurisdictionFilter('', 'active')).toEqual({ is_active: true })
    expect(jurisdictionFilter('county', 'inactive')).toEqual({ is_active: false, jurisdiction_type: 'county' })
    expect(jurisdictionFilter('', 'all')).toEqual({})
    const rec = jurisdictionRecord({ ...emptyJurisdictionForm(), name: 'Main County', tax_rate: 7 })
    expect(rec).toEqual({ name: 'Main County', jurisdiction_type: 'state', tax_rate: 7, is_active: true, filing_frequency: 'monthly' })
  })

  it('send the preview with the adjustments added to the tax due', () => {
    const preview: SalesTaxFiling = {
      id: null,
      jurisdiction_id: 0,
      period_start: '2025-01-01',
      period_end: '2025-01-31',
      gross_sales: 1200,
      taxable_sales: 1000,
      exempt_sales: 200,
      tax_collected: 100,
      tax_due: 100,
      adjustments: 0,
      status: 'draft',
      filed_at: null,
      paid_at: null,
      confirmation_number: null,
      notes: null,
      created_at: null,
      jurisdiction_name: 'Main County',
    }
    const sent = filingFromPreview(preview, 4, -5, '')
    expect(sent).toMatchObject({ jurisdiction_id: 4, adjustments: -5, tax_due: 95, status: 'draft', gross_sales: 1200 })
    expect('notes' in sent).toBe(false)
    expect(filingFromPreview(preview, 4, '', 'Q1')).toMatchObject({ adjustments: 0, tax_due: 100, notes: 'Q1' })
    expect(filingFromPreview({ ...preview, tax_collected: 0.1 }, 4, 0.2, '').tax_due).toBe(0.3)
  })
})
