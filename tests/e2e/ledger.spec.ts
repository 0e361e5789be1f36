import { collectDialogs as collectAlerts, expect, test } from './fixtures'

test.describe('chart of accounts', () => {
  test('adds and edits an account; a taken number keeps the form open', async ({ shell }) => {
    const { page } = shell
    const alerts = collectAlerts(page)
    await shell.open('/ledger/accounts')
    await expect(page.getByTestId('header-title')).toHaveText('Chart of Accounts')
    const rows = page.getByTestId('account-row')
    await expect(rows).toHaveCount(30)
    const checking = rows.filter({ hasText: 'Checking Account' })
    await expect(checking).toContainText('(System)')
    await expect(checking.getByRole('button', { name: 'Edit' })).toHaveCount(0)

    await page.getByRole('button', { name: 'Add Account' }).click()
    const form = page.getByTestId('account-form')
    await expect(form).toContainText('Add Account')
    await form.getByLabel('Account Number *').fill('6250')
    await form.getByLabel('Account Name *').fill('Storage Rent')
    await form.getByLabel('Account Type *').selectOption({ label: 'Operating Expenses (expense)' })
    await form.getByRole('button', { name: 'Save' }).click()
    await expect(form).toBeHidden()
    const storage = rows.filter({ hasText: '6250' })
    await expect(storage).toContainText('Storage Rent')
    await expect(storage).toContainText('Operating Expenses')
    await expect(rows).toHaveCount(31)

    // The same number again: the back end refuses, the form keeps what was typed.
    await page.getByRole('button', { name: 'Add Account' }).click()
    await form.getByLabel('Account Number *').fill('6250')
    await form.getByLabel('Account Name *').fill('Duplicate')
    await form.getByLabel('Account Type *').selectOption({ label: 'Operating Expenses (expense)' })
    await form.getByRole('button', { name: 'Save' }).click()
    await expect(form.getByTestId('account-error')).toHaveText(
      'Failed to save account. Please check the form and try again. Database error: UNIQUE constraint failed: accounts.account_number',
    )
    await expect(form.getByTestId('account-error')).toBeFocused()
    expect(alerts).toEqual([])
    await expect(form.getByLabel('Account Name *')).toHaveValue('Duplicate')
    await form.getByRole('button', { name: 'Cancel' }).click()
    await expect(form).toBeHidden()

    await storage.getByRole('button', { name: 'Edit' }).click()
    await expect(form).toContainText('Edit Account')
    await expect(form.getByLabel('Account Number *')).toHaveValue('6250')
    // The account being edited is not offered as its own parent.
    await expect(form.getByLabel('Parent Account').locator('option', { hasText: '6250 - Storage Rent' })).toHaveCount(0)
    await form.getByLabel('Account Name *').fill('Storage')
    await form.getByLabel('Parent Account').selectOption({ label: '6200 - Rent Expense' })
    await form.getByRole('button', { name: 'Save' }).click()
    await expect(form).toBeHidden()
    await expect(storage).toContainText('Storage')
    await expect(storage).not.toContainText('Storage Rent')

    await page.getByRole('button', { name: 'Liabilities' }).click()
    await expect(rows.locator('td:first-child')).toHaveText(['2000', '2100', '2200', '2300', '2500'])
    await expect(page.getByTestId('category-summary')).toHaveCount(5)
  })
})

test.describe('journal entries', () => {
  test('posts a balanced entry, shows it in the list and its detail', async ({ shell, server }) => {
    const { page } = shell
    const alerts = collectAlerts(page)
    await shell.open('/ledger/journal-entries')
    await expect(page.getByTestId('header-title')).toHaveText('Journal Entries')
    await page.getByRole('link', { name: 'New Entry' }).click()
    await expect(page).toHaveURL(/\/ledger\/journal-entries\/new/)
    await expect(page.getByTestId('header-title')).toHaveText('New Journal Entry')

    await page.getByLabel('Description', { exact: true }).fill('Office rent for March')
    await page.getByLabel('Line 1 account').selectOption({ label: '6200 - Rent Expense' })
    await page.getByLabel('Line 1 debit').fill('100')
    await page.getByLabel('Line 2 account').selectOption({ label: '1010 - Checking Account' })
    await page.getByLabel('Line 2 credit').fill('99.99')
    const save = page.getByRole('button', { name: 'Save & Post Entry' })
    await expect(page.getByTestId('out-of-balance')).toHaveText('Entry is out of balance by $0.01')
    await expect(save).toBeDisabled()

    // Typing a debit on a line clears its credit, and the other way round.
    await page.getByLabel('Line 2 debit').fill('5')
    await expect(page.getByLabel('Line 2 credit')).toHaveValue('0.00')
    await page.getByLabel('Line 2 credit').fill('100')
    await expect(page.getByLabel('Line 2 debit')).toHaveValue('0.00')
    await expect(page.getByTestId('out-of-balance')).toBeHidden()
    await page.getByRole('button', { name: '+ Add Line' }).click()
    await expect(page.getByTestId('entry-line')).toHaveCount(3)
    await expect(page.getByRole('button', { name: 'Remove line 1' })).toBeVisible()
    await page.getByRole('button', { name: 'Remove line 3' }).click()
    await expect(page.getByTestId('entry-line')).toHaveCount(2)
    await expect(page.getByRole('button', { name: /Remove line/ })).toHaveCount(0)

    await expect(save).toBeEnabled()
    await save.click()
    await expect(page).toHaveURL(/\/ledger\/journal-entries$/)
    expect(alerts).toEqual([])

    const row = page.getByTestId('journal-row').filter({ hasText: 'Office rent for March' })
    await expect(row).toContainText('Manual')
    await expect(row).toContainText('Posted')
    await expect(row.locator('td').nth(4)).toHaveText('$100.00')
    await expect(row.locator('td').nth(5)).toHaveText('$100.00')
    const number = (await row.locator('td').first().textContent())?.trim() ?? ''
    expect(number).toMatch(/^JE-[0-9A-Z]{8}$/)

    await row.click()
    const detail = page.getByTestId('journal-detail')
    await expect(detail).toContainText(`Journal Entry ${number}`)
    await expect(detail).toContainText('6200 Rent Expense')
    await expect(detail).toContainText('1010 Checking Account')
    await expect(detail.locator('tfoot')).toContainText('Totals:$100.00$100.00')
    await expect(detail).toContainText('Status: Posted')
    await detail.getByText('Close', { exact: true }).click()
    await expect(detail).toBeHidden()

    // The back end refuses an entry out of balance by more than a cent.
    const [status, body] = await server.call('create_journal_entry', {
      entry: {
        entry_number: 'JE-API1',
        entry_date: '2025-03-01',
        lines: [
          { account_id: 23, debit_amount: 100 },
          { account_id: 2, credit_amount: 99.98 },
        ],
      },
    })
    expect(status).not.toBe(200)
    expect(body).toBe('Validation error: Journal entry does not balance: Debits (100.00) != Credits (99.98)')

    // The balances moved: a debit on rent, a credit on checking.
    await shell.open('/ledger/accounts')
    await expect(page.getByTestId('account-row').filter({ hasText: 'Rent Expense' }).locator('td').nth(4)).toHaveText('$100.00')
    await expect(page.getByTestId('account-row').filter({ hasText: 'Checking Account' }).locator('td').nth(4)).toHaveText('$100.00 (Cr)')
  })

  test('the list filters by status only when asked', async ({ shell, server }) => {
    const { page } = shell
    const entries = [
      ['JE-DRAFT1', false, null],
      ['JE-POST1', true, null],
      ['JE-REV1', true, 'reversal'],
    ] as const
    for (const [n, posted, source] of entries) {
      const [status] = await server.call('create_journal_entry', {
        entry: {
          entry_number: n,
          entry_date: '2025-02-01',
          is_posted: posted,
          source_type: source,
          lines: [
            { account_id: 24, debit_amount: 5 },
            { account_id: 2, credit_amount: 5 },
          ],
        },
      })
      expect(status).toBe(200)
    }
    await shell.open('/ledger/journal-entries')
    const rows = page.getByTestId('journal-row')
    await expect(rows.filter({ hasText: 'JE-DRAFT1' })).toContainText('Draft')
    // A source without a label of its own reads as stored, as the user sees it.
    await expect(rows.filter({ hasText: 'JE-REV1' }).locator('.badge').first()).toHaveText('reversal', { useInnerText: true })
    await page.getByLabel('Status').selectOption({ label: 'Draft' })
    await expect(rows.filter({ hasText: 'JE-POST1' })).toHaveCount(1) // not applied yet
    await page.getByRole('button', { name: 'Apply Filters' }).click()
    await expect(rows.filter({ hasText: 'JE-POST1' })).toHaveCount(0)
    await expect(rows.filter({ hasText: 'JE-DRAFT1' })).toHaveCount(1)
  })
})

test.describe('journal entries from the keyboard', () => {
  test('an amount typed key by key in a small window is shown whole and posted whole', async ({ shell }) => {
    const { page } = shell
    await page.setViewportSize({ width: 800, height: 600 })
    const alerts = collectAlerts(page)
    await shell.open('/ledger/journal-entries/new')
    await page.getByLabel('Description', { exact: true }).fill('Equipment purchase')
    await page.getByLabel('Line 1 account').selectOption({ label: '1500 - Equipment' })
    await page.getByLabel('Line 2 account').selectOption({ label: '1010 - Checking Account' })
    for (const field of ['Line 1 debit', 'Line 2 credit']) {
      const input = page.getByLabel(field)
      await input.click()
      await input.pressSequentially('4999.99')
      await expect(input).toHaveValue('4999.99')
      // Nothing of it is scrolled out of the field's box.
      expect(await input.evaluate((el: HTMLInputElement) => el.scrollWidth <= el.clientWidth)).toBe(true)
    }
    await expect(page.getByTestId('entry-totals')).toContainText('$4,999.99$4,999.99')
    await page.getByRole('button', { name: 'Save & Post Entry' }).click()
    await expect(page).toHaveURL(/\/ledger\/journal-entries$/)
    expect(alerts).toEqual([])
    const row = page.getByTestId('journal-row').filter({ hasText: 'Equipment purchase' })
    await expect(row.locator('td').nth(4)).toHaveText('$4,999.99')
    await expect(row.locator('td').nth(5)).toHaveText('$4,999.99')
  })

  test('rows are Tab stops that open with Enter and Space; the detail holds focus until Escape gives it back', async ({
    shell,
    server,
  }) => {
    const { page } = shell
    for (const n of ['JE-KEY1', 'JE-KEY2']) {
      const [status] = await server.call('create_journal_entry', {
        entry: {
          entry_number: n,
          entry_date: '2025-04-01',
          description: `Keyboard ${n}`,
          is_posted: true,
          lines: [
            { account_id: 24, debit_amount: 7 },
            { account_id: 2, credit_amount: 7 },
          ],
        },
      })
      expect(status).toBe(200)
    }
    await shell.open('/ledger/journal-entries')
    const rows = page.getByTestId('journal-row')
    const detail = page.getByTestId('journal-detail')
    const first = rows.filter({ hasText: 'JE-KEY1' })
    const second = rows.filter({ hasText: 'JE-KEY2' })

    // From the last filter control, Tab walks into the list row by row.
    await page.getByRole('button', { name: 'Apply Filters' }).focus()
    await page.keyboard.press('Tab')
    await expect(rows.first()).toBeFocused()
    await second.focus()
    await page.keyboard.press('Enter')
    await expect(detail).toContainText('Journal Entry JE-KEY2')
    await expect(detail).toBeFocused()

    // Tab and Shift+Tab go round the dialog's two controls (the cross in its
    // head, the Close button at its foot) and never leave it.
    const stop = () =>
      page.evaluate(() => {
        const el = document.activeElement
        if (!el?.closest('[data-testid=journal-detail]')) return 'outside'
        return el.closest('.dialog__head') ? 'cross' : (el.textContent ?? '').trim()
      })
    const walk = async (key: string, times: number) => {
      const seen: string[] = []
      for (let i = 0; i < times; i++) {
        await page.keyboard.press(key)
        seen.push(await stop())
      }
      return seen
    }
    expect(await walk('Tab', 4)).toEqual(['cross', 'Close', 'cross', 'Close'])
    expect(await walk('Shift+Tab', 3)).toEqual(['cross', 'Close', 'cross'])

    await page.keyboard.press('Escape')
    await expect(detail).toBeHidden()
    await expect(second).toBeFocused()

    await first.focus()
    await page.keyboard.press(' ')
    await expect(detail).toContainText('Journal Entry JE-KEY1')
    await detail.getByRole('button', { name: 'Close', exact: true }).last().click()
    await expect(detail).toBeHidden()
    await expect(first).toBeFocused()
  })
})

test.describe('settings', () => {
  test('saves the company details, the numbering and tax rates', async ({ shell }) => {
    const { page } = shell
    const alerts = collectAlerts(page)
    await shell.open('/settings')
    await expect(page.getByTestId('header-title')).toHaveText('Settings')
    await expect(page.getByRole('tab')).toHaveText([
      'Company',
      'Invoicing',
      'Late Fees & Reminders',
      'Tax Rates',
      'Email',
      'Payments',
      'Data',
    ])

    const company = page.getByTestId('company-form')
    await company.getByLabel('Company Name *').fill('Acme Books LLC')
    await company.getByLabel('Entity Type').selectOption({ label: 'LLC' })
    await company.getByLabel('City').fill('Austin')
    await company.getByLabel('State').selectOption({ label: 'Texas' })
    await company.getByRole('button', { name: 'Save Changes' }).click()
    await expect.poll(() => alerts).toEqual(['Settings saved successfully!'])

    await page.getByRole('tab', { name: 'Invoicing' }).click()
    const invoicing = page.getByTestId('invoicing-form')
    await invoicing.getByLabel('Invoice Number Prefix').fill('AB-')
    await invoicing.getByLabel('Next Invoice Number').fill('1500')
    await expect(page.getByTestId('invoice-preview')).toContainText('Your next invoice will be AB-1500.')
    await invoicing.getByRole('button', { name: 'Save Changes' }).click()
    await expect.poll(() => alerts.length).toBe(2)
    // A lower counter is accepted and ignored: the field keeps it until the
    // screen is opened again.
    await invoicing.getByLabel('Next Invoice Number').fill('5')
    await invoicing.getByRole('button', { name: 'Save Changes' }).click()
    await expect
      .poll(() => alerts)
      .toEqual(['Settings saved successfully!', 'Settings saved successfully!', 'Settings saved successfully!'])
    await expect(invoicing.getByLabel('Next Invoice Number')).toHaveValue('5')

    await shell.reload()
    await expect(page.getByTestId('company-form').getByLabel('Company Name *')).toHaveValue('Acme Books LLC')
    await expect(page.getByTestId('company-form').getByLabel('State')).toHaveValue('TX')
    await page.getByRole('tab', { name: 'Invoicing' }).click()
    await expect(page.getByTestId('invoicing-form').getByLabel('Next Invoice Number')).toHaveValue('1500')

    await page.getByRole('tab', { name: 'Tax Rates' }).click()
    await page.getByRole('button', { name: 'Add Tax Rate' }).click()
    const rateForm = page.getByTestId('tax-rate-form')
    await rateForm.getByLabel('Name *').fill('Sales Tax')
    await rateForm.getByLabel('Rate (%) *').fill('8.25')
    await rateForm.getByLabel('Set as default tax rate').check()
    await rateForm.getByRole('button', { name: 'Save' }).click()
    await expect(rateForm).toBeHidden()
    const rate = page.getByTestId('tax-rate-row').filter({ hasText: 'Sales Tax' })
    await expect(rate.locator('td')).toHaveText(['Sales Tax', '8.25%', '-', '-', '', 'Edit'])
    await expect(rate.locator('td').nth(4).locator('svg')).toHaveCount(1)

    await rate.getByRole('button', { name: 'Edit' }).click()
    await expect(rateForm).toContainText('Edit Tax Rate')
    await expect(rateForm.getByLabel('Rate (%) *')).toHaveValue('8.25')
    await rateForm.getByLabel('Rate (%) *').fill('8.5')
    await rateForm.getByLabel('Description').fill('State and city')
    await rateForm.getByRole('button', { name: 'Save' }).click()
    await expect(rateForm).toBeHidden()
    await expect(rate.locator('td')).toHaveText(['Sales Tax', '8.5%', '-', 'State and city', '', 'Edit'])
    expect(alerts).toHaveLength(3)

    await page.getByRole('tab', { name: 'Data' }).click()
    await expect(page.getByTestId('app-main').getByRole('link', { name: /Export & Backup/ })).toHaveAttribute('href', '/settings/export')
    await expect(page.locator('.data-link')).toHaveCount(5)
  })

  test('keeps late-fee and reminder settings in the company record', async ({ shell }) => {
    const { page } = shell
    const alerts = collectAlerts(page)
    await shell.open('/settings')
    await page.getByRole('tab', { name: 'Late Fees & Reminders' }).click()
    const lateFees = page.getByTestId('late-fee-form')
    const apply = page.getByRole('button', { name: 'Apply Late Fees Now' })
    await expect(apply).toBeDisabled()
    await expect(lateFees.getByLabel('Late Fee Type')).toHaveCount(0)

    // Ticking is enough to enable the action; the back end judges the stored setting.
    await lateFees.getByLabel('Enable Late Fees').check()
    await expect(apply).toBeEnabled()
    await expect(lateFees.getByLabel('Percentage (%)')).toBeVisible()
    await lateFees.getByLabel('Late Fee Type').selectOption({ label: 'Flat Amount' })
    await lateFees.getByLabel('Amount ($)').fill('25')
    await lateFees.getByLabel('Grace Period (days)').fill('5')
    await lateFees.getByRole('button', { name: 'Save Late Fee Settings' }).click()
    await expect.poll(() => alerts).toEqual(['Settings saved successfully!'])

    const reminders = page.getByTestId('reminder-form')
    await expect(page.getByRole('button', { name: 'Send Reminders Now' })).toBeDisabled()
    await reminders.getByLabel('Enable Payment Reminders').check()
    await reminders.getByLabel('Days After Due Date (comma-separated)').fill(' 1, ,7')
    await expect(page.getByTestId('reminder-schedule').locator('li')).toHaveText([
      '3 day(s) before the due date',
      '1 day(s) after the due date',
      '7 day(s) after the due date',
    ])

    await apply.click()
    const result = page.getByTestId('process-result')
    await expect(result).toContainText('Last Process Result:')
    await expect(result).toContainText('No invoices required late fees at this time.')

    await shell.reload()
    await page.getByRole('tab', { name: 'Late Fees & Reminders' }).click()
    await expect(lateFees.getByLabel('Enable Late Fees')).toBeChecked()
    await expect(lateFees.getByLabel('Late Fee Type')).toHaveValue('flat')
    await expect(lateFees.getByLabel('Amount ($)')).toHaveValue('25.00')
    await expect(lateFees.getByLabel('Grace Period (days)')).toHaveValue('5')
    // The reminder edits were never saved.
    await expect(reminders.getByLabel('Enable Payment Reminders')).not.toBeChecked()
  })

  test('the e-mail test and the payment keys wait for what they need', async ({ shell }) => {
    const { page } = shell
    const alerts = collectAlerts(page)
    await shell.open('/settings')
    await page.getByRole('tab', { name: 'Email' }).click()
    const form = page.getByTestId('email-form')
    await expect(form).toContainText('Not Configured')
    const sendTest = form.getByRole('button', { name: 'Send Test' })
    await expect(sendTest).toBeDisabled()
    await form.getByLabel('SMTP Host *').fill('smtp.example.com')
    await sendTest.click()
    // The missing address is marked at its field: no alert.
    const address = form.getByLabel('Test email address')
    await expect(address).toHaveAttribute('aria-invalid', 'true')
    await expect(form.locator(`#${await address.getAttribute('aria-describedby')}`)).toHaveText(
      'Please enter an email address to send a test email to.',
    )
    expect(alerts).toEqual([])

    await page.getByRole('tab', { name: 'Payments' }).click()
    const payments = page.getByTestId('payments-form')
    await expect(payments.getByLabel('Stripe Secret Key')).toHaveCount(0)
    await expect(payments.getByLabel('Payment Instructions')).toBeVisible()
    await payments.getByLabel('Enable Stripe Payments').check()
    await expect(payments.getByLabel('Stripe Secret Key')).toHaveAttribute('type', 'password')
  })
})
