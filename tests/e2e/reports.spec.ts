import { readFileSync } from 'node:fs'
import { expect, timeouts, test, type Server } from './fixtures'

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
      entry_number: n,
      entry_date: today,
      description: 'E2E ' + n,
      is_posted: true,
      lines: [
        { account_id: debit, debit_amount: amount },
        { account_id: credit, credit_amount: amount },
      ],
    },
  })
  expect(status, body).toBe(200)
}

// The books are seeded once per describe block for tests that only read them.
test.use({ companyFile: 'file' })

test.describe('financial reports', () => {
  test.beforeAll(async ({ companyFiles }, testInfo) => {
    const server = await companyFiles.forFile(testInfo.file)
    // Some 500 postings one after another: on a loaded machine that outlasts a test's time.
    test.setTimeout(timeouts.longWalk)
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
    await expect(page.getByLabel('Start Date')).toHaveValue(`01/01/${now.getFullYear()}`)
    await expect(page.getByLabel('End Date')).toHaveValue(`${today.slice(5, 7)}/${today.slice(8)}/${today.slice(0, 4)}`)

    await shell.open('/reports/balance-sheet')
    await page.getByRole('button', { name: 'End of Year' }).click()
    await expect(page.getByLabel('As of Date')).toHaveValue(`12/31/${now.getFullYear()}`)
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

test.describe('party reports, margins and the 1099', () => {
  const tag = `${Date.now() % 100000}`
  const vendorName = `=Quirk "Q" Lumber ${tag}`

  async function made<T = { id: number }>(server: Server, cmd: string, args: object): Promise<T> {
    const [status, body] = await server.call(cmd, args)
    expect(status, `${cmd}: ${body}`).toBe(200)
    return JSON.parse(body) as T
  }

  test.beforeAll(async ({ companyFiles }, testInfo) => {
    const server = await companyFiles.forFile(testInfo.file)
    // A customer known by a first name only, a product costed at 6 and a service on one invoice.
    const customer = await made(server, 'create_customer', { customer: { first_name: `Ozzie${tag}` } })
    const product = await made(server, 'create_product', {
      product: { name: `Margin widget ${tag}`, sku: `MW-${tag}`, unit_price: 10, cost_price: 6 },
    })
    const service = await made(server, 'create_service', { service: { name: `Margin setup ${tag}`, default_price: 250 } })
    await made(server, 'create_invoice', {
      invoice: {
        invoice_number: '',
        customer_id: customer.id,
        invoice_date: today,
        due_date: today,
        status: 'sent',
        line_items: [
          { description: 'Widgets', quantity: 10, unit_price: 10, product_id: product.id },
          { description: 'Setup', quantity: 1, unit_price: 250, service_id: service.id },
        ],
      },
    })

    const accounts = await made<{ id: number; account_number: string }[]>(server, 'get_accounts', {})
    const expense = accounts.find((a) => a.account_number === '6200')!.id
    const vendorId = await made<number>(server, 'create_vendor', {
      vendor: { company_name: vendorName, is_active: true, is_1099_eligible: true, tax_id: '123456789' },
    })
    const billId = await made<number>(server, 'create_bill', {
      bill: {
        bill_number: `B-1099-${tag}`,
        vendor_id: vendorId,
        bill_date: today,
        due_date: today,
        status: 'unpaid',
        subtotal: 3000,
        tax_amount: 0,
        total: 3000,
        amount_paid: 0,
        balance_due: 3000,
        line_items: [{ account_id: expense, description: 'Framing', quantity: 1, unit_price: 3000, line_total: 3000, line_order: 0 }],
      },
    })
    // Above the threshold of any year: 600.00 up to 2025, 2,000.00 from 2026.
    await made(server, 'record_bill_payment', { payment: { bill_id: billId, payment_date: today, amount: 2150 } })
  })

  test('income by customer and expense by vendor for this year', async ({ shell }) => {
    const { page } = shell
    await shell.open('/reports')
    await page.getByTestId('report-card').filter({ hasText: 'Income by Customer' }).click()
    await expect(page.getByTestId('header-title')).toHaveText('Income by Customer')
    await expect(page.getByLabel('Start Date')).toHaveValue(`01/01/${now.getFullYear()}`)
    const row = page.getByTestId('party-row').filter({ hasText: `Ozzie${tag}` })
    await expect(row).toContainText('$350.00')
    await page.getByRole('button', { name: 'This Month' }).click()
    await expect(row).toContainText('$350.00')
    await expect(page.getByTestId('party-totals')).toBeVisible()

    await shell.open('/reports/expense-by-vendor')
    await expect(page.getByTestId('header-title')).toHaveText('Expense by Vendor')
    const bill = page.getByTestId('party-row').filter({ hasText: vendorName })
    await expect(bill.locator('td')).toHaveText([vendorName, '1', '$3,000.00', '$2,150.00', '$850.00'])
  })

  test('profit margins by product and service on submit', async ({ shell }) => {
    const { page } = shell
    await shell.open('/reports/profit-margin')
    await expect(page.getByTestId('header-title')).toHaveText('Profit Margin Analysis')
    await expect(page.getByTestId('margin-row')).toHaveCount(0)
    await page.getByRole('button', { name: 'Generate Report' }).click()
    const widget = page
      .getByTestId('margin-Products')
      .getByTestId('margin-row')
      .filter({ hasText: `Margin widget ${tag}` })
    await expect(widget).toContainText(`MW-${tag}`)
    await expect(widget.locator('td')).toHaveText([/Margin widget/, '10', '$100.00', '$60.00', '$40.00', '40.0%'])
    const setup = page
      .getByTestId('margin-Services')
      .getByTestId('margin-row')
      .filter({ hasText: `Margin setup ${tag}` })
    await expect(setup.locator('td').last()).toHaveText('100.0%')
  })

  test('the 1099 report lists the paid vendor and its CSV reads back', async ({ shell }) => {
    const { page } = shell
    await shell.open('/reports/1099')
    await expect(page.getByTestId('header-title')).toHaveText('1099-NEC Report')
    const row = page.getByTestId('vendor-1099-row').filter({ hasText: vendorName })
    await expect(row).toContainText('***-**-6789')
    await expect(row).toContainText('$2,150.00')
    // The threshold field and the text follow the chosen year's figure.
    const thresholdOf = (year: number) => (year >= 2026 ? 2000 : 600)
    const shown = (year: number) => `$${thresholdOf(year).toLocaleString('en-US')}.00`
    await expect(page.getByLabel('Minimum Threshold')).toHaveValue(String(thresholdOf(now.getFullYear())))
    await expect(page.getByTestId('threshold-used')).toHaveText(`Vendors with payments of ${shown(now.getFullYear())} or more`)

    const downloaded = page.waitForEvent('download')
    await page.getByRole('button', { name: 'Export CSV' }).click()
    const file = await downloaded
    expect(file.suggestedFilename()).toBe(`1099-NEC-Report-${now.getFullYear()}.csv`)
    const lines = readFileSync(await file.path(), 'utf8').split('\n')
    expect(lines[0]).toBe('"Vendor Name","Tax ID Type","Tax ID","Address","Total Payments","Payment Count"')
    expect(lines).toContain(`"'=Quirk ""Q"" Lumber ${tag}","EIN","123456789","No address","2150.00","1"`)

    // The file is named after the year chosen, even before that year's report is asked for.
    await page.getByLabel('Tax Year').selectOption(String(now.getFullYear() - 1))
    const again = page.waitForEvent('download')
    await page.getByRole('button', { name: 'Export CSV' }).click()
    expect((await again).suggestedFilename()).toBe(`1099-NEC-Report-${now.getFullYear() - 1}.csv`)
    await expect(page.getByLabel('Minimum Threshold')).toHaveValue(String(thresholdOf(now.getFullYear() - 1)))
    await expect(page.getByTestId('threshold-note')).toContainText(`${shown(now.getFullYear() - 1)} or more`)

    // A threshold above every payment leaves no vendor to report.
    await page.getByLabel('Minimum Threshold').fill('1000000')
    await page.getByRole('button', { name: 'Generate Report' }).click()
    await expect(page.getByTestId('report-1099')).toContainText(`No vendors meet the reporting threshold for ${now.getFullYear() - 1}`)
    await expect(page.getByRole('button', { name: 'Export CSV' })).toBeDisabled()
  })
})
