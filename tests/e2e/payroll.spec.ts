import type { Page } from '@playwright/test'
import { answerConfirm, collectDialogs, expect, test, type Server } from './fixtures'

// Each test makes the staff and runs it needs in a company file of its own.
const year = new Date().getFullYear()
const us = (iso: string) => {
  const [y, m, d] = iso.split('-')
  return `${m}/${d}/${y}`
}
async function typeDate(page: Page, testId: string, iso: string) {
  const field = page.getByTestId(testId).locator('input.date-input__field')
  await field.fill(us(iso))
  await field.press('Tab')
}

async function made<T = { id: number }>(server: Server, cmd: string, args: object): Promise<T> {
  const [status, body] = await server.call(cmd, args)
  expect(status, `${cmd}: ${body}`).toBe(200)
  return JSON.parse(body) as T
}

/** Springfield's flat city tax of 1.5 %. */
function cityTax(server: Server) {
  return made(server, 'create_local_tax_definition', {
    definition: {
      name: 'Springfield City Tax',
      tax_type: 'flat',
      default_rate: 0.015,
      is_employer_paid: false,
      is_active: true,
      display_order: 0,
    },
  })
}

/** Ann on a salary of 52,000 (2,000 a fortnight) with Springfield's 1.5 % city tax, and Hal at 20 an hour, both biweekly. */
async function staff(server: Server) {
  const ann = await made(server, 'create_employee', {
    employee: {
      first_name: 'Ann',
      last_name: 'Lee',
      pay_rate: 52000,
      pay_type: 'salary',
      pay_frequency: 'biweekly',
      state: 'TX',
      hire_date: `${year}-01-05`,
      job_title: 'Bookkeeper',
    },
  })
  const tax = await cityTax(server)
  await made(server, 'assign_local_tax_to_employee', {
    assignment: {
      employee_id: ann.id,
      local_tax_id: tax.id,
      rate_override: null,
      is_active: true,
    },
  })
  const hal = await made(server, 'create_employee', {
    employee: {
      first_name: 'Hal',
      last_name: 'Hourly',
      pay_rate: 20,
      pay_type: 'hourly',
      pay_frequency: 'biweekly',
      state: 'TX',
    },
  })
  return { ann: ann.id, hal: hal.id }
}

/** Hal's 30 regular hours and ten prevailing-wage hours at base 40, health and welfare 5 to a plan, pension 7 as cash. */
const HAL_EDITED = {
  regular_hours: 30,
  overtime_hours: 0,
  double_time_hours: 0,
  bonus: 0,
  commission: 0,
  reimbursements: 0,
  ytd_gross_wages: 0,
  vacation_hours: 0,
  sick_hours: 0,
  work_state: 'TX',
  wage_allocations: [
    {
      project_id: null,
      description: '',
      work_state: '',
      hours: 10,
      base_rate: 40,
      health_welfare_rate: 5,
      health_welfare_as_cash: false,
      pension_rate: 7,
      pension_as_cash: true,
      training_rate: 0,
      training_as_cash: false,
      other_fringe_rate: 0,
      other_fringe_as_cash: false,
    },
  ],
}

test.describe('payroll', () => {
  test('an employee added (its messages first), edited, a local tax assigned and removed', async ({ shell, server }) => {
    const { page } = shell
    await shell.open('/payroll/employees')
    await expect(page.getByTestId('header-title')).toHaveText('Employees')
    await expect(page.getByText('No employees found.')).toBeVisible()
    await page.getByRole('link', { name: 'Add Employee' }).first().click()
    await expect(page.getByTestId('header-title')).toHaveText('New Employee')

    await page.getByRole('button', { name: 'Create Employee' }).click()
    const banner = page.getByRole('alert').filter({ hasText: 'Please fix the following errors:' })
    for (const m of [
      'First name is required',
      'Last name is required',
      'State is required (needed for tax withholding calculations)',
      'Hire date is required',
      'Pay rate must be greater than zero',
    ])
      await expect(banner).toContainText(m)
    // Each field's own problem is at the field too, which points at it.
    const first = page.getByLabel('First Name *')
    await expect(first).toHaveAttribute('aria-invalid', 'true')
    const firstProblem = page.locator(`#${await first.getAttribute('aria-describedby')}`)
    await expect(firstProblem).toHaveText('First name is required')
    await expect(page.getByTestId('hire-date')).toContainText('Hire date is required')
    await page.getByLabel('First Name *').fill('Ann')
    await expect(first).not.toHaveAttribute('aria-invalid', 'true')
    await expect(firstProblem).toHaveCount(0)
    await page.getByLabel('Last Name *').fill('Lee')
    await expect(banner).not.toContainText('First name is required')
    await page.getByLabel('State *', { exact: true }).selectOption({ label: 'Texas' })
    await typeDate(page, 'hire-date', `${year}-01-05`)
    await page.getByLabel('Annual Salary *').fill('52000')
    await expect(page.getByTestId('pay-preview')).toContainText('$2,000.00')
    await page.getByRole('button', { name: 'Create Employee' }).click()
    await expect(page.getByTestId('header-title')).toHaveText('Employees')
    const row = page.getByTestId('employee-row').filter({ hasText: 'Ann Lee' })
    await expect(row).toContainText('$52,000.00/year')

    await row.click()
    await expect(page.getByTestId('header-title')).toHaveText('Edit Employee')
    await expect(page.getByLabel('First Name *')).toHaveValue('Ann')
    await page.getByLabel('Job Title').fill('Bookkeeper')
    await page.getByRole('button', { name: 'Update Employee' }).click()
    await expect(page.getByTestId('employee-row').filter({ hasText: 'Ann Lee' })).toContainText('Bookkeeper')

    await cityTax(server)
    await page.getByTestId('employee-row').filter({ hasText: 'Ann Lee' }).click()
    const section = page.getByTestId('employee-local-taxes')
    await expect(section).toContainText('No local taxes assigned.')
    const assign = async (custom: string) => {
      await section.getByRole('button', { name: '+ Assign Tax' }).click()
      const dialog = page.getByTestId('assign-local-tax')
      await dialog.getByLabel('Select Tax').selectOption({ label: 'Springfield City Tax - 1.500%' })
      if (custom) await dialog.getByLabel('Custom Rate (Optional)').fill(custom)
      await dialog.getByRole('button', { name: 'Assign' }).click()
      await expect(dialog).toBeHidden()
    }
    await assign('2')
    const assigned = section.getByTestId('assigned-local-tax')
    await expect(assigned).toContainText('Springfield City Tax')
    await expect(assigned).toContainText('Rate: 2.000%')
    await expect(assigned).toContainText('(custom)')
    await assigned.getByRole('button', { name: 'Remove Springfield City Tax' }).click()
    await expect(section).toContainText('No local taxes assigned.')
    // Assigned again at its own rate.
    await assign('')
    await expect(assigned).toContainText('Rate: 1.500%')
    await expect(assigned).not.toContainText('(custom)')
  })

  test('the four wizard steps with an hours change, the run in list and detail, a draft deleted', async ({ shell, server }) => {
    const { page } = shell
    const dialogs = collectDialogs(page)
    await staff(server)
    await shell.open('/payroll/pay-runs')
    await expect(page.getByText('No pay runs found.')).toBeVisible()
    await page.getByRole('link', { name: 'Run Payroll' }).click()
    const step1 = page.getByTestId('wizard-step-1')
    await expect(step1).toContainText('Set Pay Period & Date')
    await typeDate(page, 'period-start', `${year}-03-01`)
    await typeDate(page, 'period-end', `${year}-03-14`)
    await typeDate(page, 'pay-date', `${year}-03-20`)
    await step1.getByRole('button', { name: 'Calculate Payroll' }).click()

    const step2 = page.getByTestId('wizard-step-2')
    const lines = step2.getByTestId('hours-line')
    await expect(lines).toHaveCount(2)
    const hal = lines.filter({ hasText: 'Hal Hourly' })
    await expect(hal.getByTestId('line-gross')).toHaveText('$1,600.00')
    await hal.getByLabel('Reg Hrs').fill('30')
    await hal.getByLabel('Reg Hrs').press('Tab')
    await expect(hal.getByTestId('line-gross')).toHaveText('$600.00')
    await expect(step2.getByTestId('total-gross')).toHaveText('$2,600.00')

    // Ten prevailing-wage hours at base 40, health and welfare 5 to a plan, pension 7 as cash.
    await hal.getByRole('button', { name: 'Add prevailing wages' }).click()
    await step2.getByRole('button', { name: 'Add Project Rate' }).click()
    await step2.getByLabel('Hours', { exact: true }).fill('10')
    await step2.getByLabel('Base Rate').fill('40')
    await step2.getByLabel('Health & Welfare').fill('5')
    await step2.getByLabel('Pension').fill('7')
    await step2.getByLabel('Pay as cash').nth(1).check()
    await expect(step2).toContainText('Package Rate: $52.00/hr')
    await step2.getByRole('button', { name: 'Recalculate' }).click()
    // The ten allocated hours at 47 (470.00) and the other twenty at Hal's own 20 (400.00).
    await expect(hal.getByTestId('line-gross')).toHaveText('$870.00')
    await step2.getByRole('button', { name: 'Continue' }).click()

    const step3 = page.getByTestId('wizard-step-3')
    await expect(step3).toContainText('Tax Summary')
    // Ann's city tax: 2,000 x 1.5 % = 30.00.
    await expect(step3.getByTestId('employee-withholdings')).toContainText('Local Taxes$30.00')
    await expect(step3.getByTestId('employer-taxes')).toContainText('Prevailing Wage Fringes (to plans)$50.00')
    const employerShown = await step3.getByTestId('employer-total').textContent()
    await step3.getByRole('button', { name: 'Continue' }).click()
    const step4 = page.getByTestId('wizard-step-4')
    await expect(step4).toContainText('Ready to Process Payroll')
    await expect(step4).toContainText(`Mar 1, ${year} to Mar 14, ${year}`)
    const costShown = await step4.getByTestId('total-cost').textContent()
    await step4.getByRole('button', { name: 'Save as Draft' }).click()

    // The wizard's employer total and cost follow the edited lines: they are what the run stores.
    const [listed, runs] = await server.call('get_pay_runs', { filter: {} })
    expect(listed, runs).toBe(200)
    const [got, stored] = await server.call('get_pay_run', {
      id: JSON.parse(runs)[0].id,
    })
    expect(got, stored).toBe(200)
    const saved = JSON.parse(stored) as {
      total_gross_pay: number
      total_employer_taxes: number
      items: { retirement_employer: number; employer_fringe_cost: number }[]
    }
    const employer = saved.total_employer_taxes + saved.items.reduce((sum, i) => sum + i.retirement_employer + i.employer_fringe_cost, 0)
    const dollars = (n: number) => `$${n.toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`
    expect(employerShown).toBe(dollars(employer))
    expect(costShown).toBe(dollars(saved.total_gross_pay + employer))

    await expect(page.getByTestId('header-title')).toHaveText('Pay Runs')
    const run = page.getByTestId('pay-run-row')
    await expect(run).toHaveCount(1)
    await expect(run).toContainText('Draft')
    await expect(run).toContainText('$2,870.00')
    await run.click()
    await expect(page.getByTestId('header-title')).toHaveText('Pay Run Details')
    await expect(page.getByTestId('pay-run-line')).toHaveCount(2)
    const halLine = page.getByTestId('pay-run-line').filter({ hasText: 'Hal Hourly' })
    await expect(halLine).toContainText('$870.00')
    await expect(halLine.getByTestId('allocated-hours')).toHaveText('10')
    await expect(halLine.getByTestId('own-rate-hours')).toHaveText('20')
    // No SUTA table saved for Texas: the lines say they used the built-in default.
    await expect(page.getByTestId('suta-rates')).toHaveText('TX 2.7% on 7000.00 (built-in default)')
    await expect(page.getByTestId('suta-default-note')).toContainText('built-in default of 2.7% on the first $7,000')
    await shell.open('/payroll/pay-runs')

    await run.getByRole('button', { name: 'Approve' }).click()
    await answerConfirm(page, 'Approve Pay Run', dialogs)
    await expect(run).toContainText('Approved')
    await run.getByRole('button', { name: 'Process' }).click()
    await answerConfirm(page, 'Process Pay Run', dialogs)
    await expect(run).toContainText('Processed')
    await expect(run.getByRole('button', { name: 'Delete' })).toHaveCount(0)
    expect(dialogs).toEqual([
      'Approve this pay run? This confirms all calculations are correct.',
      'Process this pay run? This will finalize the payroll.',
    ])

    const [c] = await server.call('create_pay_run', {
      payPeriodStart: `${year}-03-15`,
      payPeriodEnd: `${year}-03-28`,
      payDate: `${year}-04-03`,
    })
    expect(c).toBe(200)
    await shell.reload()
    await expect(run).toHaveCount(2)
    const draft = run.filter({ hasText: 'Draft' })
    await draft.getByRole('button', { name: 'Delete' }).click()
    const confirm = page.getByTestId('delete-pay-run')
    await expect(confirm).toContainText('This will permanently remove the pay run and all associated payroll data.')
    await confirm.getByRole('button', { name: 'Delete Pay Run' }).click()
    await expect(run).toHaveCount(1)
  })

  test('one run per pay period: calculating again resumes the draft, a processed period asks first', async ({ shell, server }) => {
    const { page } = shell
    const dialogs = collectDialogs(page)
    await staff(server)
    const calculate = async () => {
      await shell.open('/payroll/pay-runs')
      await page.getByRole('link', { name: 'Run Payroll' }).click()
      const step1 = page.getByTestId('wizard-step-1')
      await typeDate(page, 'period-start', `${year}-05-01`)
      await typeDate(page, 'period-end', `${year}-05-14`)
      await typeDate(page, 'pay-date', `${year}-05-20`)
      await step1.getByRole('button', { name: 'Calculate Payroll' }).click()
    }
    const runs = async () =>
      JSON.parse((await server.call('get_pay_runs', { filter: {} }))[1]) as {
        id: number
        status: string
      }[]
    await calculate()
    await expect(page.getByTestId('wizard-step-2')).toBeVisible()
    // Back to the dates and on again: the same draft.
    await page.getByTestId('wizard-step-2').getByRole('button', { name: 'Back' }).click()
    await page.getByTestId('wizard-step-1').getByRole('button', { name: 'Calculate Payroll' }).click()
    await expect(page.getByTestId('wizard-step-2')).toBeVisible()
    expect(await runs()).toHaveLength(1)
    // A reload and the wizard again: the open draft of the period is resumed.
    await shell.reload()
    await calculate()
    await expect(page.getByTestId('wizard-step-2').getByTestId('hours-line')).toHaveCount(2)
    const [draft] = await runs()
    expect(await runs()).toHaveLength(1)
    expect(dialogs).toEqual([])

    // Once it is processed, a second run of the period is made only after the question (accepted here).
    await made(server, 'approve_pay_run', { id: draft.id })
    await made(server, 'process_pay_run', { id: draft.id })
    await calculate()
    await answerConfirm(page, 'Create Another Pay Run', dialogs)
    await expect(page.getByTestId('wizard-step-2').getByTestId('hours-line')).toHaveCount(2)
    expect(dialogs).toEqual([
      `A pay run for May 1, ${year} to May 14, ${year} is already processed. Create another pay run for this period?`,
    ])
    expect((await runs()).map((r) => r.status).sort()).toEqual(['draft', 'processed'])
  })

  test('a run pays the schedule chosen, without the employee left out; each schedule keeps its own draft', async ({ shell, server }) => {
    const { page } = shell
    await staff(server)
    // Sam is paid semimonthly: 48,000 a year, 2,000 a period.
    await made(server, 'create_employee', {
      employee: {
        first_name: 'Sam',
        last_name: 'Semi',
        pay_rate: 48000,
        pay_type: 'salary',
        pay_frequency: 'semimonthly',
        state: 'TX',
      },
    })
    const start = async (schedule: string) => {
      await shell.open('/payroll/pay-runs')
      await page.getByRole('link', { name: 'Run Payroll' }).click()
      const step1 = page.getByTestId('wizard-step-1')
      await typeDate(page, 'period-start', `${year}-07-01`)
      await typeDate(page, 'period-end', `${year}-07-11`)
      await typeDate(page, 'pay-date', `${year}-07-17`)
      await step1.getByTestId('pay-schedule').selectOption(schedule)
      return step1
    }
    // Biweekly: Ann and Hal are offered, Sam is not; Hal is left out.
    let step1 = await start('biweekly')
    const offered = step1.getByTestId('run-staff')
    await expect(offered.getByRole('checkbox')).toHaveCount(2)
    await expect(offered).not.toContainText('Sam Semi')
    await offered.getByLabel('Hal Hourly').uncheck()
    await step1.getByRole('button', { name: 'Calculate Payroll' }).click()
    const step2 = page.getByTestId('wizard-step-2')
    await expect(step2.getByTestId('hours-line')).toHaveCount(1)
    await expect(step2.getByTestId('hours-line')).toContainText('Ann Lee')
    await expect(step2.getByTestId('total-gross')).toHaveText('$2,000.00')
    await expect(step2.getByTestId('draft-note')).toContainText('(Biweekly) is saved as a draft')
    await expect(step2.getByTestId('draft-note')).toContainText('Left out of this run: Hal Hourly.')

    // Semimonthly for the same dates: a run of its own, Sam's 2,000.00 alone.
    step1 = await start('semimonthly')
    await expect(step1.getByTestId('run-staff').getByRole('checkbox')).toHaveCount(1)
    await step1.getByRole('button', { name: 'Calculate Payroll' }).click()
    await expect(step2.getByTestId('hours-line')).toHaveCount(1)
    await expect(step2.getByTestId('hours-line')).toContainText('Sam Semi')

    // Biweekly again: its draft is resumed, no third run.
    step1 = await start('biweekly')
    await step1.getByRole('button', { name: 'Calculate Payroll' }).click()
    await expect(step2.getByTestId('hours-line')).toHaveCount(1)
    await expect(step2.getByTestId('hours-line')).toContainText('Ann Lee')

    await shell.open('/payroll/pay-runs')
    const rows = page.getByTestId('pay-run-row')
    await expect(rows).toHaveCount(2)
    const biweekly = rows.filter({ hasText: 'Biweekly' })
    await expect(biweekly).toContainText('Draft')
    await expect(biweekly).toContainText('$2,000.00')
    await expect(rows.filter({ hasText: 'Semimonthly' })).toContainText('Draft')
    await biweekly.click()
    await expect(page.getByTestId('header-title')).toHaveText('Pay Run Details')
    await expect(page.getByTestId('run-schedule')).toContainText('Biweekly')
    await expect(page.getByTestId('pay-run-left-out')).toHaveText('Left out of this run: Hal Hourly')
  })

  test('a tax payment recorded and deleted, the tax forms, a W-2 and the prevailing-wage report', async ({ shell, server }) => {
    const { page } = shell
    const dialogs = collectDialogs(page)
    // The run the wizard makes, processed: 2,000 for Ann and 870 for Hal.
    const { hal: halId } = await staff(server)
    const run = await made(server, 'create_pay_run', {
      payPeriodStart: `${year}-03-01`,
      payPeriodEnd: `${year}-03-14`,
      payDate: `${year}-03-20`,
    })
    await made(server, 'update_payroll_item', {
      payRunId: run.id,
      employeeId: halId,
      input: HAL_EDITED,
    })
    await made(server, 'approve_pay_run', { id: run.id })
    await made(server, 'process_pay_run', { id: run.id })
    await shell.open('/payroll/tax-liability')
    await expect(page.getByTestId('header-title')).toHaveText('Tax Liability Report')
    await expect(page.getByTestId('liability-quarters')).toContainText('$2,870.00')
    // Ann's city tax (2,000 x 1.5 % = 30.00) and Hal's health and welfare fringe to a plan (10 x 5 = 50.00).
    await expect(page.getByTestId('local-and-plans')).toContainText('Employee Local Taxes Withheld$30.00')
    await expect(page.getByTestId('local-and-plans')).toContainText('Employer Contributions to Plans$50.00')
    await expect(page.getByText(`No tax payments recorded for ${year}`)).toBeVisible()
    await page.getByRole('button', { name: 'Record Payment' }).click()
    const dialog = page.getByTestId('record-tax-payment')
    await dialog.getByRole('button', { name: 'Record Payment' }).click()
    await expect(dialog.getByTestId('tax-payment-error')).toHaveText('Please fill in all required fields')
    await expect(dialog.getByTestId('tax-payment-error')).toBeFocused()
    expect(dialogs).toEqual([])
    await dialog.getByLabel('Amount *').fill('312.40')
    await dialog.getByLabel('Period Start *').fill(`${year}-01-01`)
    await dialog.getByLabel('Period End *').fill(`${year}-03-31`)
    await dialog.getByLabel('Reference Number').fill('EFT-77')
    await dialog.getByRole('button', { name: 'Record Payment' }).click()
    await expect(dialog).toBeHidden()
    const payment = page.getByTestId('tax-payment-row')
    await expect(payment).toContainText('Federal 941')
    await expect(payment).toContainText('EFT-77')
    await payment.getByRole('button', { name: 'Delete' }).click()
    await answerConfirm(page, 'Delete Payment', dialogs)
    await expect(page.getByText(`No tax payments recorded for ${year}`)).toBeVisible()
    expect(dialogs).toEqual(['Delete this payment record?'])

    await page.getByRole('link', { name: 'Tax Forms' }).click()
    await expect(page.getByTestId('header-title')).toHaveText('Tax Forms')
    await expect(page.getByTestId('form-941')).toContainText("Form 941 - Employer's Quarterly Federal Tax Return")
    await page.getByLabel('Select Quarter').selectOption('0')
    // Two people paid; social security wages 2,000 + 870 = 2,870.00, x 0.124 = 355.88.
    await expect(page.getByTestId('form-941-line-1')).toHaveText('2')
    await expect(page.getByTestId('form-941-line-5a')).toHaveText('$2,870.00 × 0.124 = $355.88')
    await page.getByRole('tab', { name: 'Form 940 (Annual FUTA)' }).click()
    await expect(page.getByTestId('form-940')).toContainText('3. Total payments to all employees$2,870.00')
    await expect(page.getByTestId('form-940-line-5')).toHaveText('$0.00')

    await shell.open('/payroll/w2')
    await expect(page.getByText(`No employees with wages for ${year - 1}`)).toBeVisible()
    await expect(page.getByRole('button', { name: 'Print All' })).toBeDisabled()
    await page.getByLabel('Year').selectOption(String(year))
    const w2 = page.getByTestId('w2-line')
    await expect(w2).toHaveCount(2)
    const ann = w2.filter({ hasText: 'Lee, Ann' })
    await expect(ann).toContainText('Missing SSN')
    await ann.getByRole('button', { name: 'View W-2' }).click()
    const form = page.getByTestId('w2-form')
    await expect(form).toContainText('1. Wages, tips, other compensation$2,000.00')
    await expect(form).toContainText('19. Local income tax$30.00')
    await expect(form).toContainText('20. Locality nameSpringfield City Tax')
    await expect(form).toContainText('XXX-XX-XXXX')
    await form.getByRole('button', { name: 'Close', exact: true }).last().click()
    await expect(form).toBeHidden()

    await shell.open('/reports/prevailing-wage')
    await expect(page.getByTestId('header-title')).toHaveText('Prevailing Wage Report')
    await expect(page.getByText('Select a date range and click "Generate Report"')).toBeVisible()
    await page.getByRole('button', { name: 'This Year' }).click()
    await page.getByRole('button', { name: 'Generate Report' }).click()
    const report = page.getByTestId('prevailing-wage-report')
    await expect(report).toContainText(`01/01/${year} - 12/31/${year}`)
    const hal = report.getByTestId('prevailing-wage-employee')
    await expect(hal).toContainText('Hal Hourly')
    await expect(hal).toContainText('Package: $520.00')
    await expect(hal).toContainText('$50.00 plan')
    await expect(hal).toContainText('$70.00 cash')
  })
})
