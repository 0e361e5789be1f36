import { describe, expect, it } from 'vitest'
import { activeEntry, activeGroupId, navEntries, navGroups } from './navigation'

describe('side-bar table', () => {
  it('has 12 groups and 44 entries, with unique paths', () => {
    expect(navGroups.map((g) => g.id)).toEqual([
      'overview',
      'sales',
      'expenses',
      'catalog',
      'time',
      'mileage',
      'banking',
      'accounting',
      'payroll',
      'budgets',
      'reports',
      'settings',
    ])
    expect(navEntries).toHaveLength(44)
    expect(new Set(navEntries.map((e) => e.path)).size).toBe(44)
  })
})

describe('active entry: the longest path that prefixes the current one', () => {
  it.each([
    ['/', 'Dashboard', 'overview'],
    ['/customers/5', 'Customers', 'overview'],
    ['/vendors/subcontractors', 'Subcontractors', 'expenses'],
    ['/vendors/3/edit', 'Vendors', 'expenses'],
    ['/reports/sales-tax-filings', 'Sales Tax Filings', 'reports'],
    ['/reports/sales-tax', 'Sales Tax Report', 'reports'],
    ['/reports/profit-loss', 'All Reports', 'reports'],
    ['/invoices/12/edit', 'Invoices', 'sales'],
    ['/settings/mileage-rates', 'Rates', 'mileage'],
    ['/settings/about', 'About', 'settings'],
    ['/settings', 'Company', 'settings'],
    ['/reports/prevailing-wage', 'Prevailing Wage', 'payroll'],
    ['/time-tracking/entries/4', 'Time Entries', 'time'],
  ])('%s marks %s in %s', (path, label, group) => {
    expect(activeEntry(path)?.label).toBe(label)
    expect(activeGroupId(path)).toBe(group)
  })

  it.each(['/payroll/tax-forms', '/nowhere', '/payroll'])('%s marks nothing', (path) => {
    expect(activeEntry(path)).toBeNull()
    expect(activeGroupId(path)).toBeNull()
  })
})
