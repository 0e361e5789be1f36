import { describe, expect, it } from 'vitest'
import type { PayrollItem } from '@/generated/records'
import {
  employeeErrors,
  payPeriodBlocker,
  employerCost,
  emptyEmployee,
  formProduct,
  initials,
  maskSsn,
  payPeriodPresets,
  payPreview,
  ratePercent,
  secondRunQuestion,
} from './payroll'

describe('payroll page arithmetic', () => {
  it.each([
    ['', 'XXX-XX-XXXX'],
    [null, 'XXX-XX-XXXX'],
    ['1234', 'XXX-XX-1234'],
    ['123456789', 'XXX-XX-6789'],
    ['12', '12'],
  ])('masks %s as %s', (ssn, shown) => expect(maskSsn(ssn)).toBe(shown))

  it('lists the form messages until the fields are filled', () => {
    const e = emptyEmployee()
    expect(employeeErrors(e).map((p) => [p.field, p.text])).toEqual([
      ['first_name', 'First name is required'],
      ['last_name', 'Last name is required'],
      ['state', 'State is required (needed for tax withholding calculations)'],
      ['hire_date', 'Hire date is required'],
      ['pay_rate', 'Pay rate must be greater than zero'],
    ])
    Object.assign(e, { first_name: ' Ann ', last_name: 'Lee', state: 'TX', hire_date: '2026-01-05', pay_rate: 1 })
    expect(employeeErrors(e)).toEqual([])
  })

  it('previews pay and shows rates and initials', () => {
    expect(payPreview('salary', 52000, 'biweekly')).toEqual({ perPeriod: 2000, monthly: 52000 / 12, annual: 52000 })
    expect(payPreview('hourly', 20, 'weekly').perPeriod).toBe(800)
    expect(ratePercent(0.033)).toBe('3.300%')
    expect(initials('Mary Ann Lee')).toBe('MA')
    // 45,485.49 x 0.124 = 5,640.20076; 203,720 x 0.029 = 5,907.88.
    expect(formProduct(45485.49, 0.124)).toBe(5640.2)
    expect(formProduct(203720, 0.029)).toBe(5907.88)
    expect(secondRunQuestion('processed', '2026-03-01', '2026-03-14')).toBe(
      'A pay run for Mar 1, 2026 to Mar 14, 2026 is already processed. Create another pay run for this period?',
    )
  })

  it('computes the pay period presets from a Wednesday', () => {
    // Wednesday 2026-03-18: the week starts Monday the 16th.
    const p = Object.fromEntries(payPeriodPresets({ year: 2026, month: 3, day: 18 }).map((x) => [x.label, x]))
    expect(p['This Week']).toEqual({ label: 'This Week', start: '2026-03-16', end: '2026-03-22', payDate: '2026-03-27' })
    expect(p['Last Week'].start).toBe('2026-03-09')
    // 16 % 14 = 2 < 7: moved back to the 9th.
    expect(p['Current Biweekly']).toMatchObject({ start: '2026-03-09', end: '2026-03-22' })
    expect(p['16th-End']).toMatchObject({ start: '2026-03-16', end: '2026-03-31', payDate: '2026-04-05' })
  })
})

describe('employerCost', () => {
  const line = (over: Partial<PayrollItem> & { local_tax_employer_total?: number }) =>
    ({
      employer_social_security: 0,
      employer_medicare: 0,
      employer_futa: 0,
      employer_suta: 0,
      retirement_employer: 0,
      employer_fringe_cost: 0,
      ...over,
    }) as PayrollItem & { local_tax_employer_total?: number }

  it("adds every line's employer taxes, local ones, the match and the fringes, to the cent", () => {
    const lines = [
      line({ employer_social_security: 124, employer_medicare: 29, employer_futa: 12, employer_suta: 54, local_tax_employer_total: 0.1 }),
      line({ employer_social_security: 31.0, employer_medicare: 7.25, retirement_employer: 60, employer_fringe_cost: 0.2 }),
    ]
    expect(employerCost(lines)).toBe(317.55)
    expect(employerCost([])).toBe(0)
  })
})

describe('payPeriodBlocker', () => {
  it.each([
    [{ start: '', end: '2026-03-14', payDate: '2026-03-20' }, 'Enter the start of the pay period'],
    [{ start: '2026-03-01', end: '', payDate: '2026-03-20' }, 'Enter the end of the pay period'],
    [{ start: '2026-03-01', end: '2026-03-14', payDate: '' }, 'Enter the pay date'],
    [{ start: '2026-03-15', end: '2026-03-14', payDate: '2026-03-20' }, 'The period must end on or after its start'],
    [{ start: '2026-03-14', end: '2026-03-14', payDate: '2026-03-20' }, null],
  ])('%o: %s', (dates, reason) => {
    expect(payPeriodBlocker(dates)).toBe(reason)
  })
})
