import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { answerConfirm, expect, test, type Server } from './fixtures'
import { journalBetween, voidWithRefundOn } from './voidSteps'

// Relative to ui/, where the tests run.
const sgmlStatement = resolve('../tests/fixtures/bank/checking_sgml.ofx')

/** The SGML statement with one transaction in place of its own. */
function statementOf(posted: string, amount: string, name: string): Buffer {
  const whole = readFileSync(sgmlStatement, 'utf8')
  const row = `<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>${posted}\n<TRNAMT>${amount}\n<FITID>${posted}01\n<NAME>${name}\n</STMTTRN>\n`
  return Buffer.from(whole.replace(/<STMTTRN>[\s\S]*<\/STMTTRN>\n/, row))
}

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
    await answerConfirm(page, 'Cancel', asked)
    await page.goBack()
    await answerConfirm(page, 'Cancel', asked)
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
    await sidebar.getByRole('link', { name: 'Dashboard' }).click()
    await answerConfirm(page, 'Discard Changes', asked)
    await expect(page).toHaveURL(/\/$/)
    expect(asked).toEqual([question, question, question])
  })
})

test.describe('a quarter caught up later', () => {
  test('a back-dated invoice typed, paid and voided with a refund date lands on its days in the journal, the aging and the bank match', async ({
    shell,
    server,
  }) => {
    const { page } = shell
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.origin })
    const customer = await made(server, 'create_customer', { customer: { company_name: 'Late Quarter Builders' } })
    const accounts = await made<{ id: number; account_number: string }[]>(server, 'get_accounts', {})
    const bank = await made(server, 'create_bank_account', {
      account: {
        name: 'Catch-up Checking',
        account_type: 'checking',
        ledger_account_id: accounts.find((a) => a.account_number === '1010')!.id,
        current_balance: 0,
      },
    })

    // Entered in December for August: the date first typed impossible, then mended; the price pasted.
    await shell.open('/invoices/new')
    await page.locator('#inv-customer').selectOption({ label: 'Late Quarter Builders' })
    const date = page.getByLabel('Invoice Date')
    await date.fill('02/30/2026')
    await date.press('Tab')
    await expect(page.getByTestId('date-problem')).toHaveText('Invoice Date must be a real date, MM/DD/YYYY')
    await date.fill('')
    await date.pressSequentially('08/03/2026')
    await date.press('Tab')
    await expect(date).toHaveValue('08/03/2026')
    await expect(page.getByTestId('date-problem')).toHaveCount(0)
    await page.getByLabel('Due Date').fill('09/02/2026')
    await page.getByLabel('Due Date').press('Tab')
    await page.getByRole('button', { name: '+ Add Item' }).click()
    const line = page.getByTestId('line-row').first()
    await line.getByLabel('Description').fill('August framing')
    await page.evaluate((t) => navigator.clipboard.writeText(t), '1,234.56')
    // Over the 0.00 a new line starts with, as a person pastes: all of it picked first.
    await line.getByLabel('Price').focus()
    await page.keyboard.press('ControlOrMeta+A')
    await page.keyboard.press('ControlOrMeta+V')
    await expect(line.getByLabel('Price')).toHaveValue('1,234.56')
    await expect(line.getByTestId('money-problem')).toHaveCount(0)
    // No tax rate on file: the total is the line.
    await expect(page.getByTestId('editor-total')).toHaveText('$1,234.56')
    await page.getByRole('button', { name: 'Create Invoice' }).click()
    await expect(page).toHaveURL(/\/invoices$/)
    const mine = (await made<StoredInvoice[]>(server, 'get_invoices', { filter: {} })).find((r) => r.customer_id === customer.id)!
    const { invoice_number: number } = await made<{ invoice_number: string }>(server, 'get_invoice', { id: mine.id })

    // Paid in full on Aug 20, the date typed in the dialog.
    await shell.open(`/invoices/${mine.id}`)
    await page.getByRole('button', { name: 'Mark Sent' }).click()
    // Due Sep 2 and unpaid in December.
    await expect(page.getByTestId('invoice-status')).toHaveText('Overdue')
    await page.getByRole('button', { name: 'Record Payment' }).click()
    const paying = page.getByTestId('payment-dialog')
    await expect(paying.getByLabel('Amount')).toHaveValue('1234.56')
    const paid = paying.locator('.date-input__field')
    await paid.fill('08/20/2026')
    await paid.press('Tab')
    await paying.getByRole('button', { name: 'Record Payment' }).click()
    await expect(paying).toHaveCount(0)
    await expect(page.getByTestId('invoice-status')).toHaveText('Paid')

    // The aging on Aug 10: the whole invoice open, current (due Sep 2).
    const aging = async (asOf: string) => {
      await shell.open('/reports/ar-aging')
      await page.locator('#aging-date').fill(asOf)
      await page.getByRole('button', { name: 'Generate Report' }).click()
      await expect(page.getByTestId('aging-report')).toContainText('As of')
      return page.getByTestId('aging-row').filter({ hasText: 'Late Quarter Builders' })
    }
    const before = await aging('2026-08-10')
    await expect(before.locator('td')).toHaveText(['Late Quarter Builders', '$1,234.56', '-', '-', '-', '-', '$1,234.56'])

    // The check bounced in September: voided today, the refund dated Sep 15.
    await shell.open(`/invoices/${mine.id}`)
    await page.getByRole('button', { name: 'Void' }).click()
    await expect(page.getByTestId('void-dialog')).toContainText('This invoice has $1,234.56 in payments recorded.')
    await voidWithRefundOn(page, '09/15/2026')

    // The journal: the sale and its reversal on Aug 3, the payment on Aug 20, the refund on Sep 15.
    const rows = await journalBetween(shell, '08/01/2026', '09/30/2026')
    await expect(rows).toHaveCount(4)
    const shown = await rows.evaluateAll((trs) =>
      trs.map((tr) => [1, 2, 4, 5].map((i) => tr.querySelectorAll('td')[i].textContent?.trim()).join(' | ')).sort(),
    )
    expect(shown).toEqual(
      [
        `Aug 3, 2026 | Invoice ${number} - Sales | $1,234.56 | $1,234.56`,
        `Aug 3, 2026 | Void Invoice ${number} | $1,234.56 | $1,234.56`,
        `Aug 20, 2026 | Payment for Invoice ${number} | $1,234.56 | $1,234.56`,
        `Sep 15, 2026 | Refund for voided Invoice ${number} | $1,234.56 | $1,234.56`,
      ].sort(),
    )

    // The aging now: the sale gone from its own day on; between the payment
    // and the refund the customer is in credit by what was paid; from the
    // refund on, nothing.
    await expect(await aging('2026-08-10')).toHaveCount(0)
    const held = await aging('2026-08-31')
    await expect(held.locator('td').last()).toHaveText('-$1,234.56')
    await expect(await aging('2026-09-15')).toHaveCount(0)
    await expect(await aging('2026-12-31')).toHaveCount(0)

    // The bank's returned item on Sep 15 finds the refund.
    await shell.open(`/banking/accounts/${bank.id}/import`)
    await page.getByTestId('file-input').setInputFiles({
      name: 'september.ofx',
      mimeType: 'application/x-ofx',
      buffer: statementOf('20260915', '-1234.56', 'RETURNED ITEM'),
    })
    await page.getByRole('button', { name: 'Import 1 Transactions' }).click()
    await expect(page.getByTestId('imported-count')).toHaveText('1')
    await shell.open(`/banking/accounts/${bank.id}/reconcile`)
    const returned = page.getByTestId('reconcile-row').filter({ hasText: 'RETURNED ITEM' })
    await expect(returned).toContainText('-$1,234.56')
    await returned.getByRole('button', { name: 'Find Match' }).click()
    const proposal = page
      .getByTestId('match-dialog')
      .getByTestId('match-proposal')
      .filter({ hasText: `Refund for voided Invoice ${number}` })
    await expect(proposal).toContainText('Exact amount match • Same date')
  })
})
