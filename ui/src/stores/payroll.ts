import { defineStore } from 'pinia'
import { invoke } from '@/services/invoke'
import type {
  Employee,
  EmployeeInput,
  EmployeeLocalTax,
  EmployeeSummary,
  LocalTaxDefinition,
  PayRun,
  PayRunListItem,
  PayrollInputInput,
  PayrollItem,
  PayrollLocalTax,
  PrevailingWageReport,
  TaxLiabilitySummary,
  TaxPayment,
  TaxPaymentInput,
  W2Report,
} from '@/generated/records'
import { createEntityStore } from './entityStore'

export type { Employee, EmployeeInput, EmployeeSummary, PayRun, PayRunListItem, PayrollItem } from '@/generated/records'

/** The employee roster: summary rows in the list, the whole record in the form. */
export const useEmployeeStore = defineStore('employee', () => {
  const base = createEntityStore<Employee, Employee, EmployeeInput, EmployeeSummary>()({
    list: 'get_employees',
    get: 'get_employee',
    create: 'create_employee',
    update: 'update_employee',
    entityArg: 'employee',
  })
  const activeLocalTaxes = () => invoke<LocalTaxDefinition[]>('get_local_tax_definitions', { filter: { is_active: true } })
  const localTaxesOf = (employeeId: number) => invoke<EmployeeLocalTax[]>('get_employee_local_taxes', { employeeId })
  const assignLocalTax = (employeeId: number, localTaxId: number, rateOverride: number | null) =>
    invoke('assign_local_tax_to_employee', {
      assignment: { employee_id: employeeId, local_tax_id: localTaxId, rate_override: rateOverride, is_active: true },
    })
  const removeLocalTax = (employeeId: number, localTaxId: number) => invoke('remove_local_tax_from_employee', { employeeId, localTaxId })
  return {
    employees: base.items,
    loading: base.loading,
    error: base.error,
    fetchEmployees: base.fetchItems,
    fetchEmployee: base.fetchItem,
    createEmployee: base.create,
    updateEmployee: base.update,
    activeLocalTaxes,
    localTaxesOf,
    assignLocalTax,
    removeLocalTax,
  }
})

/** Pay runs, their lines and states. */
export const usePayRunStore = defineStore('payRun', () => {
  const list = () => invoke<PayRunListItem[]>('get_pay_runs', { filter: {} })
  /** Every run of one pay period, whatever its status (the whole list: a negative page size is no limit). */
  const ofPeriod = async (start: string, end: string) =>
    (await invoke<PayRunListItem[]>('get_pay_runs', { filter: { per_page: -1 } })).filter(
      (r) => r.pay_period_start === start && r.pay_period_end === end,
    )
  const get = (id: number) => invoke<PayRun>('get_pay_run', { id })
  const create = (payPeriodStart: string, payPeriodEnd: string, payDate: string, payFrequency: string, employeeIds: number[]) =>
    invoke<PayRun>('create_pay_run', { payPeriodStart, payPeriodEnd, payDate, payFrequency, employeeIds })
  /** Every active employee (a negative page size is no limit), for the wizard's choice of who is paid. */
  const activeStaff = () => invoke<EmployeeSummary[]>('get_employees', { filter: { is_active: true, per_page: -1 } })
  const updateLine = (payRunId: number, employeeId: number, input: PayrollInputInput) =>
    invoke<PayrollItem>('update_payroll_item', { payRunId, employeeId, input })
  const lineLocalTaxes = (payrollItemId: number) => invoke<PayrollLocalTax[]>('get_payroll_item_local_taxes', { payrollItemId })
  const approve = (id: number) => invoke('approve_pay_run', { id })
  const process = (id: number) => invoke('process_pay_run', { id })
  const remove = (id: number) => invoke('delete_pay_run', { id })
  const projects = () => invoke<{ id: number; name: string }[]>('get_projects', { filter: {} })
  return { list, ofPeriod, get, create, activeStaff, updateLine, lineLocalTaxes, approve, process, remove, projects }
})

/** Tax payments and the payroll reports. */
export const usePayrollReportStore = defineStore('payrollReports', () => {
  const liability = (year: number) => invoke<TaxLiabilitySummary>('get_tax_liability_summary', { year })
  const payments = (year: number) => invoke<TaxPayment[]>('get_tax_payments', { filter: { year } })
  const recordPayment = (payment: TaxPaymentInput) => invoke<number>('create_tax_payment', { payment })
  const deletePayment = (id: number) => invoke('delete_tax_payment', { id })
  const w2 = (taxYear: number) => invoke<W2Report>('get_w2_report', { taxYear })
  const prevailingWage = (startDate: string, endDate: string) =>
    invoke<PrevailingWageReport>('get_prevailing_wage_report', { startDate, endDate })
  return { liability, payments, recordPayment, deletePayment, w2, prevailingWage }
})
