import type { RouteRecordRaw } from 'vue-router'
import { recordRoutes } from './families'

const page = (path: string, name: string, title: string, component: RouteRecordRaw['component']): RouteRecordRaw =>
  ({ path, name, component, meta: { title } }) as RouteRecordRaw

/** The payroll screens: employees (whose ":id" opens the form), pay runs and the tax reports. */
export function payrollRoutes(): RouteRecordRaw[] {
  const employeeForm = () => import('@/views/payroll/EmployeeFormView.vue')
  return [
    page('/payroll/employees', 'employees', 'Employees', () => import('@/views/payroll/EmployeeListView.vue')),
    page('/payroll/employees/new', 'employee-new', 'New Employee', employeeForm),
    { path: '/payroll/employees/:id', redirect: (to) => `/payroll/employees/${String(to.params.id)}/edit` },
    page('/payroll/employees/:id/edit', 'employee-edit', 'Edit Employee', employeeForm),
    ...recordRoutes({
      base: '/payroll/pay-runs',
      name: 'pay-runs',
      singular: 'pay-run',
      list: () => import('@/views/payroll/PayRunListView.vue'),
      form: () => import('@/views/payroll/PayRunFormView.vue'),
      detail: () => import('@/views/payroll/PayRunDetailView.vue'),
      titles: { list: 'Pay Runs', new: 'New Pay Run', edit: 'Edit Pay Run', detail: 'Pay Run Details' },
    }),
    page('/payroll/tax-liability', 'tax-liability', 'Tax Liability Report', () => import('@/views/payroll/TaxLiabilityView.vue')),
    page('/payroll/tax-forms', 'tax-forms', 'Tax Forms', () => import('@/views/payroll/TaxFormsView.vue')),
    page('/payroll/w2', 'w2-forms', 'W-2 Forms', () => import('@/views/payroll/W2View.vue')),
    page(
      '/reports/prevailing-wage',
      'prevailing-wage-report',
      'Prevailing Wage Report',
      () => import('@/views/payroll/PrevailingWageReportView.vue'),
    ),
  ]
}
