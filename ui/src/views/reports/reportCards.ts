import type { IconName } from '@/components/icons/icons'

export interface ReportCard {
  to: string
  title: string
  text: string
  tag?: 'Tax' | 'Payroll' | 'Budget'
  icon: IconName
}

export const reportCards: readonly ReportCard[] = [
  { to: '/reports/profit-loss', title: 'Profit & Loss', text: 'Income statement report', icon: 'chart-bar' },
  { to: '/reports/balance-sheet', title: 'Balance Sheet', text: 'Assets, liabilities, and equity', icon: 'book' },
  { to: '/reports/cash-flow', title: 'Cash Flow Statement', text: 'Operating, investing, and financing activities', icon: 'bank' },
  { to: '/reports/trial-balance', title: 'Trial Balance', text: 'Verify debits equal credits across all accounts', icon: 'check-circle' },
  { to: '/reports/general-ledger', title: 'General Ledger', text: 'Detailed transaction history by account', icon: 'book' },
  { to: '/reports/ar-aging', title: 'A/R Aging Report', text: 'Outstanding customer invoices by age', icon: 'invoice' },
  { to: '/reports/ap-aging', title: 'A/P Aging Report', text: 'Outstanding vendor bills by age', icon: 'receipt' },
  { to: '/reports/profit-margin', title: 'Profit Margin Analysis', text: 'Profit margins by product and service', icon: 'package' },
  { to: '/reports/1099', title: '1099-NEC Report', text: 'Vendor payments for tax reporting', tag: 'Tax', icon: 'file' },
  { to: '/reports/sales-tax', title: 'Sales Tax Report', text: 'Sales tax collected by jurisdiction', tag: 'Tax', icon: 'file' },
  {
    to: '/reports/sales-tax-filings',
    title: 'Sales Tax Filings',
    text: 'Manage and track tax filing status',
    tag: 'Tax',
    icon: 'calendar',
  },
  { to: '/reports/expense-by-vendor', title: 'Expense by Vendor', text: 'Total expenses broken down by vendor', icon: 'receipt' },
  { to: '/reports/income-by-customer', title: 'Income by Customer', text: 'Revenue breakdown by customer', icon: 'users' },
  {
    to: '/reports/prevailing-wage',
    title: 'Prevailing Wage & Fringe',
    text: 'Fringe benefit accruals by employee, project, and category',
    tag: 'Payroll',
    icon: 'users',
  },
  { to: '/reports/budget-vs-actual', title: 'Budget vs Actual', text: 'Compare budgeted to actual spending', tag: 'Budget', icon: 'chart' },
]
