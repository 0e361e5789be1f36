import { collectDialogs, expect, test, type Server } from './fixtures'

const now = new Date()
const pad = (n: number) => String(n).padStart(2, '0')
const today = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`

async function seed(server: Server) {
  const [status, body] = await server.call('create_account', {
    account: { account_number: '6788', name: 'E2E Software', account_type_id: 15 },
  })
  expect(status, body).toBe(200)
  const software = JSON.parse(body).id
  const [posted, answer] = await server.call('create_journal_entry', {
    entry: {
      entry_number: 'E2E-BUDGET1',
      entry_date: today,
      is_posted: true,
      lines: [
        { account_id: software, debit_amount: 300 },
        { account_id: 2, credit_amount: 300 },
      ],
    },
  })
  expect(posted, answer).toBe(200)
}

test('a budget with two lines: refresh, an alert, the list banner and budget vs actual', async ({ shell, server }) => {
  const { page } = shell
  const alerts = collectDialogs(page)
  await seed(server)
  await shell.open('/budgets/new')
  await expect(page.getByTestId('header-title')).toHaveText('New Budget')
  await page.getByLabel('Budget Name *').fill('E2E Operations')
  await page.getByLabel('Status').selectOption('active')
  await page.getByTestId('add-line').click()
  await page.getByTestId('add-line').click()
  const lines = page.getByTestId('budget-line')
  await lines.nth(0).getByTestId('line-account').selectOption({ label: '6788 - E2E Software' })
  await lines.nth(0).getByTestId('line-amount').fill('400')
  await lines.nth(1).getByTestId('line-amount').fill('50')
  await expect(page.getByTestId('form-total')).toHaveText('$450.00')
  await page.getByTestId('save-budget').click()

  // The line without an account was dropped: one item, totals equal to it.
  await expect(page.getByTestId('header-title')).toHaveText('Budget Details')
  await expect(page.getByTestId('budget-item')).toHaveCount(1)
  await expect(page.getByTestId('total-budgeted')).toHaveText('$400.00')
  await expect(page.getByTestId('total-spent')).toHaveText('$0.00')
  await page.getByTestId('refresh-actuals').click()
  await expect(page.getByTestId('total-spent')).toHaveText('$300.00')
  await expect(page.getByTestId('used')).toHaveText('75.0%')

  // A threshold above 100 passes the dialog and is refused by the back end.
  await page.getByTestId('add-alert').click()
  await page.getByLabel('Threshold (%)').fill('150')
  await page.getByTestId('create-alert').click()
  // Told in the dialog, which stays open: no alert.
  await expect(page.getByTestId('alert-error')).toHaveText(
    'Failed to create alert. Please try again. Validation error: Threshold percent must be between 0 and 100',
  )
  await expect(page.getByTestId('alert-error')).toBeFocused()
  expect(alerts).toEqual([])
  await page.getByLabel('Threshold (%)').fill('70')
  await page.getByTestId('create-alert').click()
  await expect(page.getByTestId('budget-alert')).toHaveCount(1)
  await expect(page.getByTestId('budget-alert')).toContainText('Entire Budget')

  await shell.open('/budgets')
  const banner = page.getByTestId('budget-alert-banner')
  await expect(banner).toContainText('1 budget alert(s) triggered')
  await expect(banner).toContainText('E2E Operations: 75.0% of budget used')
  await expect(page.getByTestId('budget-row').filter({ hasText: 'E2E Operations' })).toContainText('1 line item(s)')

  await shell.open('/reports/budget-vs-actual')
  await page.getByTestId('select-budget').selectOption({ label: `E2E Operations (${now.getFullYear()})` })
  await expect(page.getByTestId('bva-actual')).toHaveText('$300.00')
  await expect(page.getByTestId('bva-line')).toContainText('Under')
  await expect(page.getByTestId('bva-table')).toContainText('Subtotal: Expense')
})

test('income is kept apart from spending, and income below budget is no saving', async ({ shell, server }) => {
  const { page } = shell
  await seed(server)
  const call = async (cmd: string, args: object) => {
    const [status, body] = await server.call(cmd, args)
    expect(status, body).toBe(200)
    return JSON.parse(body)
  }
  const accounts: { id: number; account_number: string }[] = await call('get_accounts', {})
  const id = (n: string) => accounts.find((a) => a.account_number === n)!.id
  const sale = [
    { account_id: id('1100'), debit_amount: 600 },
    { account_id: id('4000'), credit_amount: 600 },
  ]
  await call('create_journal_entry', { entry: { entry_number: 'E2E-BUDGET2', entry_date: today, is_posted: true, lines: sale } })
  const year = now.getFullYear()
  const period = { period_start: `${year}-01-01`, period_end: `${year}-12-31`, actual_amount: 0, variance: 0 }
  const budget = await call('create_budget', {
    budget: {
      name: 'E2E Mixed',
      fiscal_year: year,
      start_date: period.period_start,
      end_date: period.period_end,
      budget_type: 'annual',
      status: 'active',
      total_budgeted: 0,
      total_spent: 0,
    },
  })
  await call('create_budget_item', { item: { budget_id: budget, account_id: id('6788'), budgeted_amount: 400, ...period } })
  await call('create_budget_item', { item: { budget_id: budget, account_id: id('4000'), budgeted_amount: 1000, ...period } })
  await call('refresh_budget_actuals', { budgetId: budget })

  await shell.open(`/reports/budget-vs-actual?budget_id=${budget}`)
  // Spending: 300 of 400; income: 600 of 1000, 400 short, never a saving.
  await expect(page.getByTestId('bva-actual')).toHaveText('$300.00')
  await expect(page.getByTestId('bva-income-actual')).toHaveText('$600.00')
  await expect(page.getByTestId('bva-line').filter({ hasText: '4000' })).toContainText('Short')
  await expect(page.getByTestId('bva-under')).not.toContainText('Sales')
  await expect(page.getByTestId('bva-short')).toContainText('$400.00 short')
  await expect(page.getByTestId('bva-income-total')).toContainText('$1,000.00')

  // The detail and the form keep the same two totals, each its own lines' sum.
  await shell.open(`/budgets/${budget}`)
  await expect(page.getByTestId('total-budgeted')).toHaveText('$400.00')
  await expect(page.getByTestId('income-budgeted')).toHaveText('$1,000.00')
  await expect(page.getByTestId('budget-spending-total')).toContainText('Total Spending$400.00$300.00$100.00')
  await expect(page.getByTestId('budget-income-total')).toContainText('Total Income$1,000.00$600.00$400.00')
  await shell.open(`/budgets/${budget}/edit`)
  await expect(page.getByTestId('budget-line')).toHaveCount(2)
  await expect(page.getByTestId('form-total')).toHaveText('$400.00')
  await expect(page.getByTestId('form-income-total')).toHaveText('$1,000.00')
})
