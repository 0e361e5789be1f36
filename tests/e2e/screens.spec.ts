import type { Page } from '@playwright/test'
import { expect, test, type Server } from './fixtures'
import { bill, vendor } from './purchaseRecords'

async function made<T = { id: number }>(server: Server, cmd: string, args: object): Promise<T> {
  const [status, body] = await server.call(cmd, args)
  expect(status, `${cmd}: ${body}`).toBe(200)
  return JSON.parse(body) as T
}

function hourly(server: Server, first: string) {
  return made(server, 'create_employee', {
    employee: { first_name: first, last_name: 'Hourly', pay_rate: 20, pay_type: 'hourly', pay_frequency: 'weekly', state: 'TX' },
  })
}

/** Whether the element lies wholly inside the window. */
async function inView(page: Page, testIdOrRole: ReturnType<Page['getByRole']>): Promise<boolean> {
  const box = await testIdOrRole.boundingBox()
  const size = page.viewportSize()!
  return !!box && box.y >= 0 && box.y + box.height <= size.height
}

/** How far the page's own scrolling area reaches past its width: 0 when nothing pushes it sideways. */
function sidewaysOverflow(page: Page): Promise<number> {
  return page.evaluate(() => {
    const main = document.querySelector('[data-testid=app-main]')!
    const doc = document.documentElement
    return Math.max(main.scrollWidth - main.clientWidth, doc.scrollWidth - doc.clientWidth)
  })
}

/** Whether a table is no wider than the scrolling box it sits in. */
function fitsItsCard(table: ReturnType<Page['getByTestId']>): Promise<boolean> {
  return table.evaluate((t) => {
    const box = t.closest('.table-scroll') ?? t.parentElement!
    return t.scrollWidth <= box.clientWidth
  })
}

async function typeDate(page: Page, testId: string, text: string) {
  const field = page.getByTestId(testId).locator('input.date-input__field')
  await field.fill(text)
  await field.press('Tab')
}

test.describe('errors in view', () => {
  test.use({ viewport: { width: 800, height: 600 } })

  test('a long form refused at its foot brings the list into view with the focus', async ({ shell }) => {
    const { page } = shell
    await shell.open('/payroll/employees/new')
    const submit = page.getByRole('button', { name: 'Create Employee' })
    await submit.scrollIntoViewIfNeeded()
    await submit.click()
    const banner = page.getByRole('alert').filter({ hasText: 'Please fix the following errors:' })
    await expect(banner).toBeFocused()
    expect(await inView(page, banner)).toBe(true)

    // Once more from the foot, with the list still showing: back in view.
    await submit.scrollIntoViewIfNeeded()
    expect(await inView(page, banner)).toBe(false)
    await submit.click()
    await expect(banner).toBeFocused()
    await expect.poll(() => inView(page, banner)).toBe(true)
  })

  test("an invoice saved without its customer shows the page's words in view", async ({ shell }) => {
    const { page } = shell
    await shell.open('/invoices/new')
    const submit = page.getByRole('button', { name: 'Create Invoice' })
    await submit.scrollIntoViewIfNeeded()
    await submit.click()
    const error = page.getByTestId('form-error')
    await expect(error).toHaveText('Please select a customer')
    await expect(error).toBeFocused()
    expect(await inView(page, error)).toBe(true)
  })

  test('a bill the back end refuses is shown on the page with the focus, not in an alert', async ({ shell, server }) => {
    const { page } = shell
    const alerts: string[] = []
    page.on('dialog', (d) => {
      alerts.push(d.message())
      void d.dismiss()
    })
    await bill(server, await vendor(server, 'Twice Supply'), 'TW-1', '2026-03-01', 10)
    await shell.open('/bills/new')
    const form = page.getByTestId('bill-form')
    await form.getByLabel('Vendor *').selectOption({ label: 'Twice Supply' })
    await form.getByLabel('Bill Number *').fill('TW-1')
    await form.getByLabel('Line 1 account').selectOption({ label: '6200 - Rent Expense' })
    await form.getByLabel('Line 1 description').fill('Rent again')
    await form.getByLabel('Line 1 price').fill('10')
    const submit = form.getByRole('button', { name: 'Create Bill' })
    await submit.scrollIntoViewIfNeeded()
    await submit.click()
    const surface = page.getByTestId('failure-surface')
    await expect(surface).toContainText('Error saving bill:')
    await expect(surface).toBeFocused()
    expect(await inView(page, surface)).toBe(true)
    expect(alerts).toEqual([])
  })
})

test.describe('fields refuse what they cannot take, in place', () => {
  test('an amount with letters and a day the calendar lacks are marked at their fields', async ({ shell }) => {
    const { page } = shell
    await shell.open('/bills/new')
    const form = page.getByTestId('bill-form')
    const price = form.getByLabel('Line 1 price')
    await price.fill('12a.5b')
    await expect(price).toHaveAttribute('aria-invalid', 'true')
    const problem = form.getByText('Enter an amount such as 1234.56')
    await expect(problem).toBeVisible()
    await expect(price).toHaveAttribute('aria-describedby', (await problem.getAttribute('id'))!)
    await price.fill('12.50')
    await expect(problem).toHaveCount(0)

    const billDate = page.getByTestId('bill-date').locator('input.date-input__field')
    const before = await billDate.inputValue()
    await billDate.fill('02/30/2026')
    await expect(billDate).toHaveAttribute('aria-invalid', 'true')
    await expect(page.getByTestId('bill-date')).toContainText('Bill Date must be a real date, MM/DD/YYYY')
    await billDate.press('Tab')
    await expect(billDate).toHaveValue('02/30/2026')
    await typeDate(page, 'bill-date', before)
    await expect(billDate).not.toHaveAttribute('aria-invalid', 'true')

    // An invoice line's price and an employee's salary refuse letters the same way, and their forms do not save.
    await shell.open('/invoices/new')
    await page.getByRole('button', { name: '+ Add Item' }).click()
    const linePrice = page.getByTestId('line-row').first().getByLabel('Price')
    await linePrice.fill('64x.00')
    await expect(linePrice).toHaveAttribute('aria-invalid', 'true')
    await expect(page.getByTestId('line-row').first()).toContainText('Enter an amount such as 1234.56')
    await shell.open('/payroll/employees/new')
    const salary = page.getByLabel('Annual Salary *')
    await salary.fill('52x000')
    await page.getByRole('button', { name: 'Create Employee' }).click()
    await expect(salary).toBeFocused()
    await expect(salary).toHaveAttribute('aria-invalid', 'true')
    await expect(page).toHaveURL(/\/payroll\/employees\/new(\?|$)/)
  })

  test('an order quantity below 0.01 and negative pay-run hours are refused at the field', async ({ shell, server }) => {
    const { page } = shell
    await made(server, 'create_vendor', { vendor: { company_name: 'Fraction Supply', is_active: true } })
    await shell.open('/purchase-orders/new')
    const form = page.getByTestId('po-form')
    await form.getByLabel('Vendor *').selectOption({ label: 'Fraction Supply' })
    await form.getByLabel('Line 1 description').fill('Washers')
    await form.getByLabel('Line 1 quantity').fill('0.001')
    await form.getByRole('button', { name: 'Create Order' }).click()
    await expect(page).toHaveURL(/\/purchase-orders\/new(\?|$)/)
    await expect(form.getByLabel('Line 1 quantity')).toHaveJSProperty('validationMessage', 'Value must be greater than or equal to 0.01.')
    const [, orders] = await server.call('get_purchase_orders', { filter: {} })
    expect(JSON.parse(orders)).toEqual([])

    await hourly(server, 'Neg')
    await shell.open('/payroll/pay-runs/new')
    await typeDate(page, 'period-start', '03/01/2026')
    await typeDate(page, 'period-end', '03/07/2026')
    await typeDate(page, 'pay-date', '03/10/2026')
    await page.getByRole('button', { name: 'Calculate Payroll' }).click()
    const line = page.getByTestId('hours-line').filter({ hasText: 'Neg Hourly' })
    await expect(line.getByTestId('line-gross')).toHaveText('$800.00')
    await line.getByLabel('Reg Hrs').fill('-5')
    await line.getByLabel('Reg Hrs').press('Tab')
    await expect(line.getByLabel('Reg Hrs')).toHaveAttribute('aria-invalid', 'true')
    await expect(line).toContainText('Hours cannot be negative')
    await expect(line.getByTestId('line-gross')).toHaveText('$800.00')
  })
})

test.describe('disabled buttons say why', () => {
  test('a journal line without its account, and a pay period that ends before it starts', async ({ shell }) => {
    const { page } = shell
    await shell.open('/ledger/journal-entries/new')
    const save = page.getByRole('button', { name: 'Save & Post Entry' })
    await page.getByLabel('Line 1 debit').fill('100')
    await page.getByLabel('Line 2 credit').fill('100')
    await expect(save).toBeDisabled()
    await expect(save).toHaveAttribute('title', 'Choose an account for every line')
    await expect(page.getByTestId('save-hint')).toHaveText('Choose an account for every line')

    await shell.open('/payroll/pay-runs/new')
    await typeDate(page, 'period-start', '03/14/2026')
    await typeDate(page, 'period-end', '03/01/2026')
    await typeDate(page, 'pay-date', '03/20/2026')
    const calculate = page.getByRole('button', { name: 'Calculate Payroll' })
    await expect(calculate).toBeDisabled()
    await expect(calculate).toHaveAttribute('title', 'The period must end on or after its start')
    await expect(page.getByTestId('period-hint')).toHaveText('The period must end on or after its start')
    await typeDate(page, 'period-end', '03/14/2026')
    await expect(calculate).toBeEnabled()
    await expect(page.getByTestId('period-hint')).toHaveCount(0)
  })
})

test.describe('new invoice lines', () => {
  test('a taxable product starts with the default tax rate', async ({ shell, server }) => {
    const { page } = shell
    const id = await made<number>(server, 'create_tax_rate', { rate: { name: 'Standard', rate: 5, is_default: true, is_active: true } })
    await made(server, 'create_product', { product: { name: 'Taxed widget', sku: 'TW-1', unit_price: 40, is_taxable: true } })
    await shell.open('/invoices/new')
    await page.getByRole('button', { name: '+ Add Item' }).click()
    await page.getByTestId('item-button-0').click()
    const picker = page.getByTestId('item-picker')
    await picker.getByRole('button', { name: 'Products' }).click()
    await picker.getByRole('button', { name: /Taxed widget/ }).click()
    const line = page.getByTestId('line-row').first()
    await expect(line.getByLabel('Tax rate')).toHaveValue(String(id))
    await expect(line.getByLabel('Tax amount')).toHaveValue('2.00')
  })
})

test.describe('payroll screens take the shared styles', () => {
  test('row actions apart, amounts lined up on the right, tables inside their cards', async ({ shell, server }) => {
    const { page } = shell
    await hourly(server, 'Styled')
    // A period of its own: the other tests' pay runs and employees may stand beside it.
    const run = await made<{ pay_run_number: string; total_gross_pay: number }>(server, 'create_pay_run', {
      payPeriodStart: '2025-06-01',
      payPeriodEnd: '2025-06-07',
      payDate: '2025-06-10',
    })
    const gross = `$${run.total_gross_pay.toLocaleString('en-US', { minimumFractionDigits: 2 })}`
    await shell.open('/payroll/pay-runs')
    const row = page.getByTestId('pay-run-row').filter({ hasText: run.pay_run_number })
    const actions = row.locator('.row-actions > *')
    await expect(actions).toHaveText(['Edit', 'Approve', 'View', 'Delete'])
    const boxes = await Promise.all((await actions.all()).map((a) => a.boundingBox()))
    for (let k = 1; k < boxes.length; k++) expect(boxes[k]!.x - (boxes[k - 1]!.x + boxes[k - 1]!.width)).toBeGreaterThanOrEqual(8)
    const grossCell = row.locator('td').nth(5)
    await expect(grossCell).toHaveText(gross)
    await expect(grossCell).toHaveCSS('text-align', 'right')
    expect(await fitsItsCard(page.getByTestId('pay-runs-table'))).toBe(true)

    await row.click()
    // The badge and the period read as on every other screen.
    await expect(page.locator('.page-head .pill')).toHaveText('Draft')
    await expect(page.locator('.page-head__lead')).toHaveText('Jun 1, 2025 to Jun 7, 2025')
    const line = page.getByTestId('pay-run-line').filter({ hasText: 'Styled Hourly' })
    await expect(line).toContainText('$800.00')
    for (const cell of await line.locator('td.num').all()) await expect(cell).toHaveCSS('text-align', 'right')
    // The figure cards hold their text off their edges.
    const card = page.locator('.figure').first()
    const [outer, inner] = await Promise.all([card.boundingBox(), card.locator('.figure__label').boundingBox()])
    expect(inner!.x - outer!.x).toBeGreaterThanOrEqual(12)
    // The employer's figures share one right edge.
    const amounts = await Promise.all((await page.locator('.fig-list dd').all()).map((d) => d.boundingBox()))
    expect(new Set(amounts.map((b) => Math.round(b!.x + b!.width))).size).toBe(1)
  })
})

test.describe('the invoice lines at 1280 pixels', () => {
  test('every column shows, the last one inside the card, with room for the description', async ({ shell }) => {
    const { page } = shell
    await shell.open('/invoices/new')
    await page.getByRole('button', { name: '+ Add Item' }).click()
    const line = page.getByTestId('line-row').first()
    const table = page.locator('.line-items table')
    expect(await fitsItsCard(table)).toBe(true)
    const [card, remove, description] = await Promise.all([
      page.locator('.card', { has: table }).boundingBox(),
      line.getByRole('button', { name: 'Remove item' }).boundingBox(),
      line.getByLabel('Description').boundingBox(),
    ])
    expect(remove!.x + remove!.width).toBeLessThanOrEqual(card!.x + card!.width)
    expect(description!.width).toBeGreaterThanOrEqual(180)
  })
})

test.describe('at 800 × 600', () => {
  test.use({ viewport: { width: 800, height: 600 } })

  test('the invoice lines and the pay-run hours scroll inside their cards, not the page', async ({ shell, server }) => {
    const { page } = shell
    await shell.open('/invoices/new')
    await page.getByRole('button', { name: '+ Add Item' }).click()
    await expect(page.getByTestId('line-row')).toHaveCount(1)
    expect(await sidewaysOverflow(page)).toBe(0)

    await hourly(server, 'Wide')
    await shell.open('/payroll/pay-runs/new')
    await typeDate(page, 'period-start', '03/01/2026')
    await typeDate(page, 'period-end', '03/07/2026')
    await typeDate(page, 'pay-date', '03/10/2026')
    await page.getByRole('button', { name: 'Calculate Payroll' }).click()
    await expect(page.getByTestId('hours-line').filter({ hasText: 'Wide Hourly' })).toBeVisible()
    expect(await sidewaysOverflow(page)).toBe(0)
    // A month's hours show whole in their box.
    const regular = page.getByTestId('hours-line').filter({ hasText: 'Wide Hourly' }).getByLabel('Reg Hrs')
    await regular.fill('86.67')
    expect(await regular.evaluate((e) => e.scrollWidth <= e.clientWidth)).toBe(true)
  })
})

test.describe('a date field in a dialog at 800 × 560', () => {
  test.use({ viewport: { width: 800, height: 560 } })

  test('the calendar shows whole over the dialog, Tab goes on to the next field and Escape closes only the calendar', async ({
    shell,
    server,
  }) => {
    const { page } = shell
    const supplier = await vendor(server, 'Calendar Supply')
    const widgets = { description: 'Widget', quantity: 10, unit_price: 3, received_quantity: 0, line_total: 30, line_order: 0 }
    const order = await made<number>(server, 'create_purchase_order', {
      order: {
        po_number: 'PO-CAL',
        vendor_id: supplier,
        order_date: '2026-03-02',
        status: 'sent',
        subtotal: 30,
        tax_amount: 0,
        total: 30,
        line_items: [widgets],
      },
    })
    const line = (await made<{ line_items: { id: number }[] }>(server, 'get_purchase_order', { id: order })).line_items[0].id
    const items = [{ line_item_id: line, quantity_received: 4 }]
    await made(server, 'receive_purchase_order_items', { request: { purchase_order_id: order, receipt_date: '2026-03-03', items } })

    await shell.open(`/purchase-orders/${order}`)
    await page.getByRole('button', { name: 'Convert to Bill' }).click()
    const dialog = page.getByTestId('convert-dialog')
    const billDate = dialog.getByTestId('convert-bill-date').locator('input')
    await billDate.click()
    const calendar = dialog.getByRole('dialog', { name: 'Calendar' })
    await expect(calendar).toBeVisible()
    expect(await inView(page, calendar)).toBe(true)
    // Its last row is drawn, not cut off by the dialog's edge: the topmost element there is the calendar's.
    const shown = await calendar.evaluate((c) => {
      const r = c.getBoundingClientRect()
      const at = document.elementFromPoint(r.left + r.width / 2, r.bottom - 12)
      return !!at && c.contains(at)
    })
    expect(shown).toBe(true)

    await page.keyboard.press('Escape')
    await expect(calendar).toBeHidden()
    await expect(dialog).toBeVisible()
    await expect(billDate).toBeFocused()

    await billDate.click()
    await billDate.fill('03/20/2026')
    await billDate.press('Tab')
    await expect(dialog.getByTestId('convert-due-date').locator('input')).toBeFocused()
    await expect(calendar).toBeHidden()
    await expect(billDate).toHaveValue('03/20/2026')
  })
})

test.describe('dates under a German locale', () => {
  test.use({ locale: 'de-DE', timezoneId: 'Europe/Berlin' })

  test('every date field reads MM/DD/YYYY and every list the short form', async ({ shell, server }) => {
    const { page } = shell
    const customer = await made(server, 'create_customer', { customer: { company_name: 'Berliner Rad GmbH' } })
    await made(server, 'create_invoice', {
      invoice: {
        invoice_number: 'INV-DE-1',
        customer_id: customer.id,
        invoice_date: '2026-12-16',
        due_date: '2026-12-28',
        status: 'sent',
        line_items: [{ description: 'Rahmen', quantity: 1, unit_price: 10, line_order: 1 }],
      },
    })
    const field = /^\d{2}\/\d{2}\/\d{4}$/
    await shell.open('/reports/profit-loss')
    await page.getByRole('button', { name: 'This Year' }).click()
    await expect(page.getByLabel('Start Date')).toHaveValue(field)
    await expect(page.getByLabel('End Date')).toHaveValue(field)
    await shell.open('/invoices/new')
    await expect(page.getByLabel('Invoice Date')).toHaveValue(field)
    await shell.open('/invoices')
    const row = page.getByRole('row').filter({ hasText: 'INV-DE-1' })
    await expect(row).toContainText('Dec 16, 2026')
    await expect(row).toContainText('Dec 28, 2026')
  })
})

test.describe('at 1920 pixels', () => {
  test.use({ viewport: { width: 1920, height: 1080 } })

  test('the export and backup page takes the width the lists take', async ({ shell }) => {
    const { page } = shell
    await shell.open('/settings/export')
    const [main, content] = await Promise.all([page.getByTestId('app-main').boundingBox(), page.getByTestId('export-backup').boundingBox()])
    expect(content!.width).toBeGreaterThan(main!.width * 0.9)
  })
})
