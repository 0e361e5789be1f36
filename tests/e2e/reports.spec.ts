import { expect, test, type Server } from './fixtures'

// Dated today on this machine's calendar, as the report pages' quick ranges are.
const now = new Date()
const pad = (n: number) => String(n).padStart(2, '0')
const today = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`

async function account(server: Server, number: string, name: string, type: number): Promise<number> {
  const [status, body] = await server.call('create_account', {
    account: { account_number: number, name, account_type_id: type },
  })
  expect(status, body).toBe(200)
  return JSON.parse(body).id
}

async function post(server: Server, n: string, debit: number, credit: number, amount: number) {
  const [status, body] = await server.call('create_journal_entry', {
    entry: {
      entry_number: n, entry_date: today, description: 'E2E ' + n, is_posted: true,
      lines: [{ account_id: debit, debit_amount: amount }, { account_id: credit, credit_amount: amount }],
    },
  })
  expect(status, body).toBe(200)
}

test.describe('financial reports', () => {
  test.beforeAll(async ({ server }) => {
    // Some 500 postings one after another: on a loaded machine that outlasts a test's time.
    test.setTimeout(120_000)
    const cash = await account(server, '1777', 'E2E Till', 1)
    const sales = await account(server, '4777', 'E2E Sales', 12)
    const rent = await account(server, '6777', 'E2E Rent', 15)
    await post(server, 'E2E-SALE', cash, sales, 1000)
    await post(server, 'E2E-RENT', rent, cash, 300)
    // Enough lines on one account for a second page of the general ledger.
    for (let i = 0; i < 505; i++) await post(server, `E2E-FEE${i}`, rent, cash, 1)
  })

  test('profit and loss, balance sheet and trial balance for this period', async ({ shell }) => {
    const { page } = shell
    await shell.open('/reports')
    await page.getByTestId('report-card').filter({ hasText: 'Profit & Loss' }).click()
    await expect(page.getByTestId('header-title')).toHaveText('Profit & Loss')
    const pl = page.getByTestId('profit-loss')
    await page.getByRole('button', { name: 'This Year' }).click()
    await expect(pl.getByTestId('statement-row').filter({ hasText: '4777' })).toContainText('$1,000.00')
    await expect(pl.getByTestId('statement-row').filter({ hasText: '6777' })).toContainText('$805.00')
    await expect(page.getByLabel('Start Date')).toHaveValue(`${now.getFullYear()}-01-01`)
    await expect(page.getByLabel('End Date')).toHaveValue(today)

    await shell.open('/reports/balance-sheet')
    await page.getByRole('button', { name: 'End of Year' }).click()
    await expect(page.getByLabel('As of Date')).toHaveValue(`${now.getFullYear()}-12-31`)
    await expect(page.getByTestId('balance-sheet').getByTestId('statement-row').filter({ hasText: '1777' })).toContainText('$195.00')
    await expect(page.getByTestId('balance-check')).toHaveText(/Balance sheet is balanced/)

    await shell.open('/reports/trial-balance')
    await expect(page.getByTestId('tb-row').filter({ hasText: '6777' })).toContainText('$805.00')
    const debits = await page.getByTestId('tb-total-debits').textContent()
    await expect(page.getByTestId('tb-total-credits')).toHaveText(debits ?? '')
    await expect(page.getByTestId('balance-check')).toHaveCount(0)
  })

  test('general ledger loads more lines; cash flow ends at the cash balance', async ({ shell }) => {
    const { page } = shell
    await shell.open('/reports/general-ledger')
    await page.getByLabel('Account (Optional)').selectOption({ label: '1777 - E2E Till' })
    await page.getByRole('button', { name: 'Generate Report' }).click()
    const lines = page.getByTestId('gl-line')
    await expect(lines).toHaveCount(500)
    await expect(page.getByTestId('gl-shown')).toHaveText('500 of 507 lines')
    await page.getByTestId('gl-load-more').click()
    await expect(lines).toHaveCount(507)
    await expect(page.getByTestId('gl-load-more')).toHaveCount(0)
    // One block, its running balance carried across both pages.
    await expect(page.getByTestId('gl-account')).toHaveCount(1)
    await expect(lines.last()).toContainText('$195.00')

    await shell.open('/reports/cash-flow')
    await page.getByRole('button', { name: 'This Year' }).click()
    await expect(page.getByTestId('cash-flow')).toContainText('Net Income')
    await expect(page.getByTestId('ending-cash')).toBeVisible()
  })

  test('the dashboard shows the year and six months; aging opens from it', async ({ shell }) => {
    const { page } = shell
    await shell.open('/')
    await expect(page.getByTestId('header-title')).toHaveText('Dashboard')
    await expect(page.getByTestId('stat-revenue')).toContainText('$')
    await expect(page.getByTestId('stat-revenue')).not.toContainText('Unavailable')
    await expect(page.getByTestId('bar-chart')).toHaveCount(2)
    await expect(page.getByTestId('bar-chart').first().getByTestId('bar')).toHaveCount(6)
    await expect(page.getByTestId('projection-period')).toHaveCount(3)
    await expect(page.getByTestId('aging-chart')).toHaveCount(2)
    await page.getByRole('link', { name: 'View report' }).first().click()
    await expect(page.getByTestId('header-title')).toHaveText('A/R Aging Report')
    await expect(page.getByTestId('aging-report')).toContainText('Accounts Receivable Aging Report')
  })
})
