import { expect, test, type Server } from './fixtures'

async function made<T = { id: number }>(server: Server, cmd: string, args: object): Promise<T> {
  const [status, body] = await server.call(cmd, args)
  expect(status, `${cmd}: ${body}`).toBe(200)
  return JSON.parse(body) as T
}

interface StoredInvoice {
  id: number
  customer_id: number
  invoice_date: string
  due_date: string
  total: number
}

test.describe('what is typed is what is kept', () => {
  test('a date corrected after an impossible one, and an amount with a decimal comma refused, are kept as typed', async ({
    shell,
    server,
  }) => {
    const { page } = shell
    const customer = await made(server, 'create_customer', {
      customer: { company_name: 'Harbor Lofts' },
    })

    await shell.open('/invoices/new')
    await page.locator('#inv-customer').selectOption({ label: 'Harbor Lofts' })
    await page.getByRole('button', { name: '+ Add Item' }).click()
    const line = page.getByTestId('line-row').first()
    await line.getByLabel('Description').fill('Framing')
    // "12,50" is no amount (never 1,250.00); a pasted "1,234.56" is.
    const price = line.getByLabel('Price')
    await price.fill('12,50')
    await expect(line.getByTestId('money-problem')).toHaveText('Enter an amount such as 1234.56')
    await price.fill('1,234.56')
    await expect(line.getByTestId('money-problem')).toHaveCount(0)

    const date = page.getByLabel('Invoice Date')
    await date.fill('02/30/2026')
    await date.press('Tab')
    await expect(date).toHaveValue('02/30/2026')
    await expect(page.getByTestId('date-problem')).toHaveText('Invoice Date must be a real date, MM/DD/YYYY')
    // Cleared, then typed a key at a time as a person does.
    await date.fill('')
    await expect(date).toHaveValue('')
    await date.pressSequentially('09/15/2026')
    await date.press('Tab')
    await expect(date).toHaveValue('09/15/2026')
    await expect(page.getByTestId('date-problem')).toHaveCount(0)
    await page.getByLabel('Due Date').fill('10/15/2026')
    await page.getByLabel('Due Date').press('Tab')

    await page.getByRole('button', { name: 'Create Invoice' }).click()
    await expect(page).toHaveURL(/\/invoices$/)
    const list = await made<StoredInvoice[]>(server, 'get_invoices', {
      filter: {},
    })
    const mine = list.find((r) => r.customer_id === customer.id)!
    const stored = await made<StoredInvoice>(server, 'get_invoice', {
      id: mine.id,
    })
    expect([stored.invoice_date, stored.due_date, stored.total]).toEqual(['2026-09-15', '2026-10-15', 1234.56])
  })

  test("a new invoice's and bill's due date follows its date and the party's terms until set by hand", async ({ shell, server }) => {
    const { page } = shell
    const customer = await made(server, 'create_customer', { customer: { company_name: 'Quarry Road', payment_terms: 15 } })
    const accounts = await made<{ id: number; account_number: string }[]>(server, 'get_accounts', {})
    const rent = accounts.find((a) => a.account_number === '6200')!
    await made(server, 'create_vendor', {
      vendor: { company_name: 'Depot Leasing', is_active: true, payment_terms: 10, default_expense_account_id: rent.id },
    })

    await shell.open('/invoices/new')
    await page.locator('#inv-customer').selectOption({ label: 'Quarry Road' })
    const date = page.getByLabel('Invoice Date')
    const due = page.getByLabel('Due Date')
    await date.fill('07/20/2026')
    await date.press('Tab')
    await expect(due).toHaveValue('08/04/2026') // 15 days
    await due.fill('08/31/2026')
    await due.press('Tab')
    await date.fill('07/21/2026')
    await date.press('Tab')
    await expect(due).toHaveValue('08/31/2026')
    await page.getByRole('button', { name: '+ Add Item' }).click()
    await page.getByTestId('line-row').first().getByLabel('Description').fill('Survey')
    await page.getByRole('button', { name: 'Create Invoice' }).click()
    await expect(page).toHaveURL(/\/invoices$/)
    const invoices = await made<StoredInvoice[]>(server, 'get_invoices', { filter: {} })
    const mine = invoices.find((r) => r.customer_id === customer.id)!
    expect([mine.invoice_date, mine.due_date]).toEqual(['2026-07-21', '2026-08-31'])

    await shell.open('/bills/new')
    const form = page.getByTestId('bill-form')
    await form.getByLabel('Vendor *').selectOption({ label: 'Depot Leasing' })
    await expect(form.getByLabel('Line 1 account')).toHaveValue(String(rent.id))
    const billDate = page.getByTestId('bill-date').locator('input').first()
    await billDate.fill('08/01/2026')
    await billDate.press('Tab')
    await expect(page.getByTestId('due-date').locator('input').first()).toHaveValue('08/11/2026') // 10 days
    await form.getByRole('button', { name: '+ Add Line' }).click()
    await expect(form.getByLabel('Line 2 account')).toHaveValue(String(rent.id))
  })
})

test.describe('forms keep what was typed', () => {
  test('leaving a form with unsaved changes asks; saving and cancelling do not', async ({ shell }) => {
    const { page } = shell
    const asked: string[] = []
    let leave = false
    page.on('dialog', (d) => {
      asked.push(d.message())
      void (leave ? d.accept() : d.dismiss())
    })
    const question = 'You have unsaved changes. Leave this page and discard them?'
    const sidebar = page.getByTestId('app-sidebar')
    const firstName = page.getByLabel('First Name')
    const addCustomer = async () => {
      await page.getByRole('link', { name: 'Add Customer' }).click()
      await expect(page).toHaveURL(/\/customers\/new$/)
    }

    await shell.open('/customers')
    await addCustomer()
    // Nothing typed yet: the side bar leaves at once.
    await sidebar.getByRole('link', { name: 'Customers' }).click()
    await expect(page).toHaveURL(/\/customers$/)
    await addCustomer()
    await firstName.fill('Ada')

    // A side-bar click and the back button ask; "no" keeps the form as typed.
    await sidebar.getByRole('link', { name: 'Dashboard' }).click()
    await expect.poll(() => asked.length).toBe(1)
    await page.goBack()
    await expect.poll(() => asked.length).toBe(2)
    await expect(page).toHaveURL(/\/customers\/new$/)
    await expect(firstName).toHaveValue('Ada')
    // A reload or closing the window: the page holds the unload.
    const unloadHeld = () =>
      page.evaluate(() => {
        const event = new Event('beforeunload', { cancelable: true })
        window.dispatchEvent(event)
        return event.defaultPrevented
      })
    expect(await unloadHeld()).toBe(true)

    // "Cancel" discards without a question.
    await page.getByRole('button', { name: 'Cancel' }).click()
    await expect(page).toHaveURL(/\/customers$/)
    expect(await unloadHeld()).toBe(false)

    // Saving leaves without a question too.
    await addCustomer()
    await firstName.fill('Ada')
    await page.getByLabel('Last Name').fill('Lovelace')
    await page.getByRole('button', { name: 'Create Customer' }).click()
    await expect(page).toHaveURL(/\/customers$/)

    // "Yes" leaves, and what was typed is gone.
    await addCustomer()
    await firstName.fill('Grace')
    leave = true
    await sidebar.getByRole('link', { name: 'Dashboard' }).click()
    await expect(page).toHaveURL(/\/$/)
    expect(asked).toEqual([question, question, question])
  })
})
