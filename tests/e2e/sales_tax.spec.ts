import { answerConfirm, collectDialogs, expect, timeouts, test, type Server } from './fixtures'

/** A date as its field shows it: 2026-03-01 as 03/01/2026. */
const fieldText = (iso: string) => `${iso.slice(5, 7)}/${iso.slice(8)}/${iso.slice(0, 4)}`

async function made<T = { id: number }>(server: Server, cmd: string, args: object): Promise<T> {
  const [status, body] = await server.call(cmd, args)
  expect(status, `${cmd}: ${body}`).toBe(200)
  return JSON.parse(body) as T
}

// The previous month on the local calendar, as "Last Month" reads it.
const now = new Date()
const pad = (n: number) => String(n).padStart(2, '0')
const year = now.getMonth() === 0 ? now.getFullYear() - 1 : now.getFullYear()
const month = now.getMonth() === 0 ? 12 : now.getMonth()
const monthStart = `${year}-${pad(month)}-01`
const monthEnd = `${year}-${pad(month)}-${pad(new Date(year, month, 0).getDate())}`
const invoiceDate = `${year}-${pad(month)}-15`
const longMonth = new Intl.DateTimeFormat('en-US', {
  month: 'long',
  timeZone: 'UTC',
}).format(new Date(Date.UTC(year, month - 1, 1)))

test('jurisdictions, a taxed invoice, the period report and a filing from draft to paid', async ({ shell, server }) => {
  test.setTimeout(timeouts.longWalk)
  const { page } = shell
  const dialogs = collectDialogs(page)

  // A jurisdiction kept by a filing, whose delete is refused.
  const kept = await made<number>(server, 'create_tax_jurisdiction', {
    jurisdiction: {
      name: 'Kept State',
      jurisdiction_type: 'state',
      tax_rate: 5,
      is_active: true,
      filing_frequency: 'monthly',
    },
  })
  await made(server, 'create_sales_tax_filing', {
    filing: {
      jurisdiction_id: kept,
      period_start: '2024-01-01',
      period_end: '2024-01-31',
      gross_sales: 0,
      taxable_sales: 0,
      exempt_sales: 0,
      tax_collected: 0,
      tax_due: 0,
      adjustments: 0,
      status: 'paid',
    },
  })

  await shell.open('/settings/tax-jurisdictions')
  await expect(page.getByTestId('header-title')).toHaveText('Tax Jurisdictions')
  await page.getByRole('button', { name: 'Add Jurisdiction' }).click()
  const form = page.getByTestId('jurisdiction-form')
  await form.getByLabel('Name *').fill('Main County')
  await form.getByLabel('Type *').selectOption('county')
  await form.getByLabel('Tax Rate (%) *').fill('7')
  await form.getByLabel('Next Filing Date').fill('2025-01-15')
  await form.getByRole('button', { name: 'Save' }).click()
  await expect(form).toBeHidden()
  const row = page.getByTestId('jurisdiction-row').filter({ hasText: 'Main County' })
  await expect(row.locator('td').nth(1)).toHaveText('County')
  await expect(row.locator('td').nth(2)).toHaveText('-')
  await expect(row.locator('td').nth(3)).toHaveText('7.000%')
  await expect(row.locator('td').nth(6)).toHaveText('Jan 15, 2025')
  await expect(row.locator('td').nth(7)).toHaveText('Active')

  // An edit: the next filing date moves to one within the deadline window.
  const soon = new Date(Date.now() + 3 * 86_400_000)
  const soonText = `${soon.getUTCFullYear()}-${pad(soon.getUTCMonth() + 1)}-${pad(soon.getUTCDate())}`
  await row.getByRole('button', { name: 'Edit' }).click()
  await expect(form).toContainText('Edit Jurisdiction')
  await form.getByLabel('State Code').fill('OH')
  await form.getByLabel('Next Filing Date').fill(soonText)
  await form.getByRole('button', { name: 'Save' }).click()
  await expect(form).toBeHidden()
  await expect(row.locator('td').nth(2)).toHaveText('OH')

  // Filters: counties only; then the refused delete of the kept one.
  await page.getByLabel('Type', { exact: true }).selectOption('county')
  await expect(page.getByTestId('jurisdiction-row')).toHaveCount(1)
  await page.getByLabel('Type', { exact: true }).selectOption('')
  await expect(page.getByTestId('jurisdiction-row')).toHaveCount(2)
  await page.getByTestId('jurisdiction-row').filter({ hasText: 'Kept State' }).getByRole('button', { name: 'Delete' }).click()
  await answerConfirm(page, 'Delete Jurisdiction', dialogs)
  await expect(page.getByTestId('failure-surface')).toContainText(
    'Failed to delete jurisdiction: Business rule violation: Cannot delete jurisdiction with existing filings. Deactivate it instead.',
  )
  expect(dialogs).toEqual(['Are you sure you want to delete "Kept State"? This action cannot be undone.'])
  await expect(page.getByTestId('jurisdiction-row').filter({ hasText: 'Kept State' })).toHaveCount(1)

  // Settings → Tax Rates offers the new jurisdiction and shows its name.
  await shell.open('/settings')
  await page.getByRole('tab', { name: 'Tax Rates' }).click()
  await page.getByRole('button', { name: 'Add Tax Rate' }).click()
  const rateForm = page.getByTestId('tax-rate-form')
  await rateForm.getByLabel('Name *').fill('County 7')
  await rateForm.getByLabel('Rate (%) *').fill('7')
  await rateForm.getByLabel('Jurisdiction').selectOption({ label: 'Main County' })
  await rateForm.getByRole('button', { name: 'Save' }).click()
  await expect(rateForm).toBeHidden()
  await expect(page.getByTestId('tax-rate-row').filter({ hasText: 'County 7' }).locator('td').nth(2)).toHaveText('Main County')

  // An invoice of last month taxed at that rate: 1,428.57 net, 100.00 tax.
  const rates = await made<{ id: number; name: string }[]>(server, 'get_tax_rates', {})
  const rate = rates.find((r) => r.name === 'County 7')!.id
  const customer = await made(server, 'create_customer', {
    customer: { company_name: 'Taxed Buyer' },
  })
  await made(server, 'create_invoice', {
    invoice: {
      invoice_number: '',
      customer_id: customer.id,
      invoice_date: invoiceDate,
      due_date: invoiceDate,
      status: 'sent',
      line_items: [
        {
          description: 'Goods',
          quantity: 1,
          unit_price: 1428.57,
          tax_rate_id: rate,
          tax_amount: 100,
        },
      ],
    },
  })

  // The report of that month.
  await shell.open('/reports/sales-tax')
  await expect(page.getByTestId('header-title')).toHaveText('Sales Tax Report')
  await page.getByLabel('Start Date').fill(monthStart)
  await page.getByLabel('End Date').fill(monthEnd)
  await page.getByTestId('generate-report').click()
  const report = page.getByTestId('sales-tax-report')
  await expect(report).toContainText(`${longMonth} 1, ${year} - ${longMonth} ${Number(monthEnd.slice(8))}, ${year}`)
  await expect(page.getByTestId('gross-sales')).toHaveText('$1,428.57')
  await expect(page.getByTestId('taxable-sales')).toHaveText('$1,428.57')
  await expect(page.getByTestId('exempt-sales')).toHaveText('$0.00')
  await expect(page.getByTestId('tax-collected')).toHaveText('$100.00')
  await expect(page.getByTestId('sales-tax-line').filter({ hasText: 'Main County' }).locator('td')).toHaveText([
    'Main County',
    'County',
    'OH',
    '7.000%',
    '$1,428.57',
    '$100.00',
    '1',
  ])
  // Print asks the shell; a shell that cannot print says so on the error surface.
  const printed = page.waitForResponse((r) => r.url().includes('/print_view'))
  await page.getByTestId('print-report').click()
  if ((await printed).status() !== 200) await expect(page.getByTestId('failure-surface')).toContainText('Printing failed: ')

  // A filing for last month, with a credit of 5.
  await page.getByRole('button', { name: 'Manage Filings' }).click()
  await expect(page.getByTestId('header-title')).toHaveText('Sales Tax Filings')
  const deadlines = page.getByTestId('upcoming-filings')
  await expect(deadlines).toContainText('Upcoming Filing Deadlines')
  await expect(deadlines).toContainText('Main County (monthly)')
  await expect(deadlines).toContainText(' days)')

  await page.getByRole('button', { name: 'Create Filing' }).click()
  const filingForm = page.getByTestId('filing-form')
  const create = filingForm.getByRole('button', { name: 'Create Filing' })
  await expect(create).toBeDisabled()
  await filingForm.getByLabel('Jurisdiction *').selectOption({ label: 'Main County' })
  await filingForm.getByRole('button', { name: 'Last Month' }).click()
  await expect(filingForm.getByLabel('Period Start *')).toHaveValue(fieldText(monthStart))
  await expect(filingForm.getByLabel('Period End *')).toHaveValue(fieldText(monthEnd))
  const preview = page.getByTestId('filing-preview')
  await expect(preview).toContainText('Taxable Sales:$1,428.57')
  await expect(preview).toContainText('Tax Collected:$100.00')
  await filingForm.getByLabel('Adjustments').fill('-5')
  const sent = page.waitForRequest((r) => r.url().includes('/create_sales_tax_filing'))
  await create.click()
  const body = JSON.parse((await sent).postData() ?? '{}')
  expect(body.filing).toMatchObject({
    tax_due: 95,
    adjustments: -5,
    tax_collected: 100,
    status: 'draft',
  })
  await expect(filingForm).toBeHidden()

  const filingRow = page.getByTestId('filing-row').filter({ hasText: 'Main County' })
  await expect(filingRow).toContainText('DRAFT')
  await expect(filingRow.locator('td').nth(5)).toHaveText('$95.00')

  // Filed with a confirmation, then paid.
  await filingRow.getByRole('button', { name: 'Mark Filed' }).click()
  const filed = page.getByTestId('filed-form')
  await filed.getByPlaceholder('Confirmation number').fill('CONF-77')
  await filed.getByRole('button', { name: 'Mark as Filed' }).click()
  await expect(filed).toBeHidden()
  await expect(filingRow).toContainText('FILED')
  await expect(filingRow.getByRole('button', { name: 'Delete' })).toHaveCount(0)
  await filingRow.getByRole('button', { name: 'Mark Paid' }).click()
  await answerConfirm(page, 'Mark as Paid', dialogs)
  await expect(filingRow).toContainText('PAID')
  await expect(filingRow.getByRole('button')).toHaveCount(0)
  expect(dialogs).toContain('Mark filing for Main County as paid?')

  // The status filter lists the paid ones only: this one and the kept one.
  await page.getByLabel('Status').selectOption('paid')
  await expect(page.getByTestId('filing-row')).toHaveCount(2)
  await page.getByLabel('Status').selectOption('draft')
  await expect(page.getByText('No filings found. Create one to get started.')).toBeVisible()

  // Paid here, posted by hand: the page says so and opens the entry filled in.
  await expect(page.getByTestId('posted-note')).toContainText('posted with a journal entry')
  await page.getByLabel('Status').selectOption('paid')
  await filingRow.getByRole('link', { name: 'Journal Entry' }).click()
  await expect(page.getByTestId('header-title')).toHaveText('New Journal Entry')
  const accounts = await made<{ id: number; account_number: string }[]>(server, 'get_accounts', {})
  const idOf = (number: string) => String(accounts.find((a) => a.account_number === number)?.id)
  await expect(page.getByLabel('Line 1 account')).toHaveValue(idOf('2200'))
  await expect(page.getByLabel('Line 2 account')).toHaveValue(idOf('1010'))
  await expect(page.getByLabel('Line 1 debit')).toHaveValue('95.00')
  await expect(page.getByLabel('Line 2 credit')).toHaveValue('95.00')
})
