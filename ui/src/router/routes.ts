import type { RouteRecordRaw } from 'vue-router'
import { recordRoutes } from './families'
import { payrollRoutes } from './payroll'

/*
 * The route table. Each screen's issue adds its routes here when the screen
 * exists; until then its path matches nothing and the frame shows an empty
 * main area under the default title. There is deliberately no catch-all
 * route. Record kinds with list, new, detail and edit screens use
 * `recordRoutes` from ./families.
 */
export const routes: RouteRecordRaw[] = [
  ...recordRoutes({
    base: '/customers', name: 'customers', singular: 'customer',
    list: () => import('@/views/customers/CustomerListView.vue'),
    form: () => import('@/views/customers/CustomerFormView.vue'),
    detail: () => import('@/views/customers/CustomerDetailView.vue'),
    titles: { list: 'Customers', new: 'New Customer', edit: 'Edit Customer', detail: 'Customer Details' },
  }),
  ...recordRoutes({
    base: '/invoices', name: 'invoices', singular: 'invoice',
    list: () => import('@/views/invoices/InvoiceListView.vue'),
    form: () => import('@/views/invoices/InvoiceFormView.vue'),
    detail: () => import('@/views/invoices/InvoiceDetailView.vue'),
    titles: { list: 'Invoices', new: 'New Invoice', edit: 'Edit Invoice', detail: 'Invoice Details' },
  }),
  ...recordRoutes({
    base: '/estimates', name: 'estimates', singular: 'estimate',
    list: () => import('@/views/estimates/EstimateListView.vue'),
    form: () => import('@/views/estimates/EstimateFormView.vue'),
    detail: () => import('@/views/estimates/EstimateDetailView.vue'),
    titles: { list: 'Estimates', new: 'New Estimate', edit: 'Edit Estimate', detail: 'Estimate Details' },
  }),
  ...recordRoutes({
    base: '/services', name: 'services', singular: 'service',
    list: () => import('@/views/catalog/ServiceListView.vue'),
    form: () => import('@/views/catalog/ServiceFormView.vue'),
    detail: () => import('@/views/catalog/ServiceDetailView.vue'),
    titles: { list: 'Services', new: 'New Service', edit: 'Edit Service', detail: 'Service Details' },
  }),
  ...recordRoutes({
    base: '/inventory', name: 'inventory', singular: 'product',
    list: () => import('@/views/catalog/ProductListView.vue'),
    form: () => import('@/views/catalog/ProductFormView.vue'),
    detail: () => import('@/views/catalog/ProductDetailView.vue'),
    titles: { list: 'Inventory', new: 'New Product', edit: 'Edit Product', detail: 'Product Details' },
  }),
  {
    path: '/ledger/accounts',
    name: 'chart-of-accounts',
    component: () => import('@/views/ledger/ChartOfAccountsView.vue'),
    meta: { title: 'Chart of Accounts' },
  },
  {
    path: '/ledger/journal-entries',
    name: 'journal-entries',
    component: () => import('@/views/ledger/JournalEntryListView.vue'),
    meta: { title: 'Journal Entries' },
  },
  {
    path: '/ledger/journal-entries/new',
    name: 'journal-entry-new',
    component: () => import('@/views/ledger/JournalEntryFormView.vue'),
    meta: { title: 'New Journal Entry' },
  },
  {
    path: '/vendors/subcontractors',
    name: 'subcontractors',
    component: () => import('@/views/purchases/SubcontractorView.vue'),
    meta: { title: 'Subcontractors' },
  },
  ...recordRoutes({
    base: '/vendors', name: 'vendors', singular: 'vendor',
    list: () => import('@/views/purchases/VendorListView.vue'),
    form: () => import('@/views/purchases/VendorFormView.vue'),
    detail: () => import('@/views/purchases/VendorDetailView.vue'),
    titles: { list: 'Vendors', new: 'New Vendor', edit: 'Edit Vendor', detail: 'Vendor Details' },
  }),
  {
    path: '/receipts',
    name: 'receipts',
    component: () => import('@/views/receipts/ReceiptListView.vue'),
    meta: { title: 'Receipts' },
  },
  ...recordRoutes({
    base: '/bills', name: 'bills', singular: 'bill',
    list: () => import('@/views/purchases/BillListView.vue'),
    form: () => import('@/views/purchases/BillFormView.vue'),
    detail: () => import('@/views/purchases/BillDetailView.vue'),
    titles: { list: 'Bills & Expenses', new: 'New Bill', edit: 'Edit Bill', detail: 'Bill Details' },
  }),
  ...recordRoutes({
    base: '/purchase-orders', name: 'purchase-orders', singular: 'purchase-order',
    list: () => import('@/views/purchases/PurchaseOrderListView.vue'),
    form: () => import('@/views/purchases/PurchaseOrderFormView.vue'),
    detail: () => import('@/views/purchases/PurchaseOrderDetailView.vue'),
    titles: {
      list: 'Purchase Orders', new: 'New Purchase Order', edit: 'Edit Purchase Order',
      detail: 'Purchase Order Details',
    },
  }),
  {
    path: '/banking/accounts',
    name: 'bank-accounts',
    component: () => import('@/views/banking/BankAccountListView.vue'),
    meta: { title: 'Bank Accounts' },
  },
  {
    path: '/banking/accounts/new',
    name: 'bank-account-new',
    component: () => import('@/views/banking/BankAccountFormView.vue'),
    meta: { title: 'Add Bank Account' },
  },
  {
    path: '/banking/accounts/:id/edit',
    name: 'bank-account-edit',
    component: () => import('@/views/banking/BankAccountFormView.vue'),
    meta: { title: 'Edit Bank Account' },
  },
  {
    path: '/banking/accounts/:id/transactions',
    name: 'bank-transactions',
    component: () => import('@/views/banking/BankAccountTransactionsView.vue'),
    meta: { title: 'Account Transactions' },
  },
  {
    path: '/banking/accounts/:id/import',
    name: 'bank-import',
    component: () => import('@/views/banking/ImportTransactionsView.vue'),
    meta: { title: 'Import Transactions' },
  },
  {
    path: '/banking/accounts/:id/reconcile',
    name: 'bank-reconcile',
    component: () => import('@/views/banking/ReconciliationView.vue'),
    meta: { title: 'Reconcile Account' },
  },
  {
    path: '/settings',
    name: 'settings',
    component: () => import('@/views/settings/SettingsView.vue'),
    meta: { title: 'Settings' },
  },
  {
    path: '/reports',
    name: 'reports',
    component: () => import('@/views/reports/ReportsIndexView.vue'),
    meta: { title: 'Reports' },
  },
  {
    path: '/',
    name: 'dashboard',
    component: () => import('@/views/dashboard/DashboardView.vue'),
    meta: { title: 'Dashboard' },
  },
  {
    path: '/reports/ar-aging',
    name: 'ar-aging',
    component: () => import('@/views/reports/ARAgingView.vue'),
    meta: { title: 'A/R Aging Report' },
  },
  {
    path: '/reports/ap-aging',
    name: 'ap-aging',
    component: () => import('@/views/reports/APAgingView.vue'),
    meta: { title: 'A/P Aging Report' },
  },
  {
    path: '/reports/income-by-customer',
    name: 'income-by-customer',
    component: () => import('@/views/reports/IncomeByCustomerView.vue'),
    meta: { title: 'Income by Customer' },
  },
  {
    path: '/reports/expense-by-vendor',
    name: 'expense-by-vendor',
    component: () => import('@/views/reports/ExpenseByVendorView.vue'),
    meta: { title: 'Expense by Vendor' },
  },
  {
    path: '/reports/profit-margin',
    name: 'profit-margin',
    component: () => import('@/views/reports/ProfitMarginView.vue'),
    meta: { title: 'Profit Margin Analysis' },
  },
  {
    path: '/reports/1099',
    name: '1099-report',
    component: () => import('@/views/reports/Report1099View.vue'),
    meta: { title: '1099-NEC Report' },
  },
  {
    path: '/reports/budget-vs-actual',
    name: 'budget-vs-actual',
    component: () => import('@/views/budgets/BudgetVsActualView.vue'),
    meta: { title: 'Budget vs Actual' },
  },
  ...recordRoutes({
    base: '/budgets', name: 'budgets', singular: 'budget',
    list: () => import('@/views/budgets/BudgetListView.vue'),
    form: () => import('@/views/budgets/BudgetFormView.vue'),
    detail: () => import('@/views/budgets/BudgetDetailView.vue'),
    titles: { list: 'Budgets', new: 'New Budget', edit: 'Edit Budget', detail: 'Budget Details' },
  }),
  {
    path: '/reports/profit-loss',
    name: 'profit-loss',
    component: () => import('@/views/reports/ProfitLossView.vue'),
    meta: { title: 'Profit & Loss' },
  },
  {
    path: '/reports/balance-sheet',
    name: 'balance-sheet',
    component: () => import('@/views/reports/BalanceSheetView.vue'),
    meta: { title: 'Balance Sheet' },
  },
  {
    path: '/reports/trial-balance',
    name: 'trial-balance',
    component: () => import('@/views/reports/TrialBalanceView.vue'),
    meta: { title: 'Trial Balance' },
  },
  {
    path: '/reports/general-ledger',
    name: 'general-ledger',
    component: () => import('@/views/reports/GeneralLedgerView.vue'),
    meta: { title: 'General Ledger' },
  },
  {
    path: '/reports/cash-flow',
    name: 'cash-flow',
    component: () => import('@/views/reports/CashFlowView.vue'),
    meta: { title: 'Cash Flow Statement' },
  },
  {
    path: '/settings/state-tax-tables',
    name: 'state-tax-tables',
    component: () => import('@/views/payroll-tax/StateTaxTablesView.vue'),
    meta: { title: 'State Tax Tables' },
  },
  {
    path: '/settings/local-taxes',
    name: 'local-taxes',
    component: () => import('@/views/payroll-tax/LocalTaxesView.vue'),
    meta: { title: 'Local Taxes' },
  },
  ...payrollRoutes(),
  {
    path: '/settings/about',
    name: 'about',
    component: () => import('@/views/settings/AboutView.vue'),
    meta: { title: 'About' },
  },
]
