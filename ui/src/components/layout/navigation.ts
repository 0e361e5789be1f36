import type { IconName } from '@/components/icons/icons'

export interface NavEntry {
  label: string
  path: string
}

export interface NavGroup {
  id: string
  label: string
  icon: IconName
  entries: NavEntry[]
}

export interface FlatNavEntry extends NavEntry {
  groupId: string
  groupLabel: string
  icon: IconName
}

const entry = (label: string, path: string): NavEntry => ({ label, path })

export const navGroups: readonly NavGroup[] = [
  { id: 'overview', label: 'Overview', icon: 'home', entries: [entry('Dashboard', '/'), entry('Customers', '/customers')] },
  {
    id: 'sales',
    label: 'Sales',
    icon: 'invoice',
    entries: [entry('Invoices', '/invoices'), entry('Recurring', '/recurring-invoices'), entry('Estimates', '/estimates')],
  },
  {
    id: 'expenses',
    label: 'Expenses',
    icon: 'receipt',
    entries: [
      entry('Receipts', '/receipts'),
      entry('Bills', '/bills'),
      entry('Purchase Orders', '/purchase-orders'),
      entry('Vendors', '/vendors'),
      entry('Subcontractors', '/vendors/subcontractors'),
    ],
  },
  { id: 'catalog', label: 'Catalog', icon: 'package', entries: [entry('Inventory', '/inventory'), entry('Services', '/services')] },
  {
    id: 'time',
    label: 'Time Tracking',
    icon: 'clock',
    entries: [entry('Projects', '/projects'), entry('Timer', '/time-tracking'), entry('Time Entries', '/time-tracking/entries')],
  },
  {
    id: 'mileage',
    label: 'Mileage',
    icon: 'car',
    entries: [entry('Mileage Log', '/mileage'), entry('Vehicles', '/mileage/vehicles'), entry('Rates', '/settings/mileage-rates')],
  },
  {
    id: 'banking',
    label: 'Banking',
    icon: 'bank',
    entries: [entry('Bank Accounts', '/banking/accounts'), entry('SimpleFIN Sync', '/banking/simplefin')],
  },
  {
    id: 'accounting',
    label: 'Accounting',
    icon: 'book',
    entries: [entry('Chart of Accounts', '/ledger/accounts'), entry('Journal Entries', '/ledger/journal-entries')],
  },
  {
    id: 'payroll',
    label: 'Payroll',
    icon: 'users',
    entries: [
      entry('Employees', '/payroll/employees'),
      entry('Pay Runs', '/payroll/pay-runs'),
      entry('Tax Liability', '/payroll/tax-liability'),
      entry('W-2 Forms', '/payroll/w2'),
      entry('Prevailing Wage', '/reports/prevailing-wage'),
      entry('State Tax Tables', '/settings/state-tax-tables'),
      entry('Local Taxes', '/settings/local-taxes'),
    ],
  },
  {
    id: 'budgets',
    label: 'Budgets',
    icon: 'chart',
    entries: [entry('All Budgets', '/budgets'), entry('Budget vs Actual', '/reports/budget-vs-actual')],
  },
  {
    id: 'reports',
    label: 'Reports',
    icon: 'chart-bar',
    entries: [
      entry('All Reports', '/reports'),
      entry('Sales Tax Report', '/reports/sales-tax'),
      entry('Sales Tax Filings', '/reports/sales-tax-filings'),
    ],
  },
  {
    id: 'settings',
    label: 'Settings',
    icon: 'gear',
    entries: [
      entry('Company', '/settings'),
      entry('Tax Jurisdictions', '/settings/tax-jurisdictions'),
      entry('Classes', '/settings/classes'),
      entry('Locations', '/settings/locations'),
      entry('Currencies', '/settings/currencies'),
      entry('Import Data', '/settings/import'),
      entry('Export & Backup', '/settings/export'),
      entry('Encryption', '/settings/encryption'),
      entry('App Password', '/settings/password'),
      entry('About', '/settings/about'),
    ],
  },
]

/** The entries in side-bar order with their group: also the command palette's items. */
export const navEntries: readonly FlatNavEntry[] = navGroups.flatMap((group) =>
  group.entries.map((e) => ({ ...e, groupId: group.id, groupLabel: group.label, icon: group.icon })),
)

function matches(entryPath: string, path: string): boolean {
  return entryPath === '/' ? path === '/' : path.startsWith(entryPath)
}

/**
 * The entry a path belongs to: the one whose path is the longest plain-text
 * prefix of it ("/" only for "/" itself). So "/vendors/subcontractors" is
 * Subcontractors, not Vendors, and "/invoices/12/edit" is Invoices.
 */
export function activeEntry(path: string): FlatNavEntry | null {
  let best: FlatNavEntry | null = null
  for (const e of navEntries) {
    if (matches(e.path, path) && (!best || e.path.length > best.path.length)) best = e
  }
  return best
}

export function activeGroupId(path: string): string | null {
  return activeEntry(path)?.groupId ?? null
}
