import { answerConfirm, collectDialogs, expect, test, type Server } from './fixtures'

async function made<T = { id: number }>(server: Server, cmd: string, args: object): Promise<T> {
  const [status, body] = await server.call(cmd, args)
  expect(status, `${cmd}: ${body}`).toBe(200)
  return JSON.parse(body) as T
}

test('late fees and reminders: settings saved, a run applies the fee, reminders recorded; payment secrets never come back', async ({
  shell,
  server,
}) => {
  const { page } = shell
  const alerts = collectDialogs(page)
  const customer = await made(server, 'create_customer', {
    customer: { company_name: 'Overdue Traders' },
  })
  const invoice = await made(server, 'create_invoice', {
    invoice: {
      invoice_number: '',
      customer_id: customer.id,
      invoice_date: '2025-01-01',
      due_date: '2025-01-31',
      status: 'sent',
      line_items: [{ description: 'Audit', quantity: 1, unit_price: 1000, line_order: 1 }],
    },
  })

  await shell.open('/settings')
  await page.getByRole('tab', { name: 'Late Fees & Reminders' }).click()
  await page.getByLabel('Enable Late Fees').check()
  await page.getByLabel('Late Fee Type').selectOption('percent')
  await page.getByLabel('Percentage (%)').fill('1.5')
  await page.getByRole('button', { name: 'Save Late Fee Settings' }).click()
  await expect.poll(() => alerts.at(-1)).toBe('Settings saved successfully!')
  await page.getByRole('button', { name: /Apply Late Fees Now/ }).click()
  await expect(page.getByText('Applied late fees to 1 invoice(s). Total fees: $15.00')).toBeVisible()
  await shell.open(`/invoices/${invoice.id}`)
  await expect(page.getByTestId('late-fee')).toHaveText('$15.00')
  await shell.open('/settings')
  await page.getByRole('tab', { name: 'Late Fees & Reminders' }).click()

  await page.getByLabel('Enable Payment Reminders').check()
  await page.getByRole('button', { name: 'Save Reminder Settings' }).click()
  await expect.poll(() => alerts.length).toBe(2)
  await page.getByRole('button', { name: /Send Reminders Now/ }).click()
  await expect(page.getByText('Processed 1 reminder(s) successfully.')).toBeVisible()

  await page.getByRole('tab', { name: 'Payments' }).click()
  await page.getByLabel('Enable Stripe Payments').check()
  await page.getByLabel('Stripe Secret Key').fill('sk_test_typed_secret')
  await page.getByRole('button', { name: 'Save Settings' }).click()
  await expect.poll(() => alerts.at(-1)).toBe('Payment settings saved successfully!')
  const [, settings] = await server.call('get_payment_settings')
  expect(settings).not.toContain('sk_test_typed_secret')
  expect(JSON.parse(settings).stripe_secret_key).toBe('configured')
})

test('a recurring template: refused without lines, due, previewed at 194.86, generated, edited and deleted', async ({ shell, server }) => {
  const { page } = shell
  const alerts = collectDialogs(page)
  await made(server, 'create_customer', {
    customer: { company_name: 'Monthly Hosting Co' },
  })
  await made(server, 'create_tax_rate', {
    rate: { name: 'State', rate: 8.25, is_default: false, is_active: true },
  })

  await shell.open('/recurring-invoices')
  await expect(page.getByTestId('header-title')).toHaveText('Recurring Invoices')
  await expect(page.getByTestId('drafts-notice')).toContainText('Generated invoices are saved as drafts.')
  await expect(page.getByText('No recurring invoices found. Create one to automate your invoicing.')).toBeVisible()

  await page.getByRole('link', { name: 'New Recurring Invoice' }).click()
  await expect(page.getByTestId('header-title')).toHaveText('New Recurring Invoice')
  await page.getByLabel('Customer *').selectOption({ label: 'Monthly Hosting Co' })
  await page.getByRole('button', { name: 'Create' }).click()
  // Refused over the form, in view and focused: no alert.
  await expect(page.getByTestId('form-error')).toHaveText('Please add at least one line item')
  await expect(page.getByTestId('form-error')).toBeFocused()
  expect(alerts).toEqual([])

  const lines = page.getByTestId('template-line')
  await lines.nth(0).getByLabel('Description').fill('Hosting')
  await lines.nth(0).getByLabel('Qty').fill('2')
  await lines.nth(0).getByLabel('Price').fill('50')
  await page.getByRole('button', { name: '+ Add Line' }).click()
  await lines.nth(1).getByLabel('Description').fill('Support')
  await lines.nth(1).getByLabel('Price').fill('100')
  await page.getByLabel('Discount %').fill('10')
  await page.getByLabel('Tax Rate').selectOption({ label: 'State (8.25%)' })
  // Each line's 90.00 share at 8.25 % is 7.425, 7.43: 180.00 + 14.86.
  await expect(page.getByTestId('template-totals')).toContainText('Total: $194.86')
  await page.getByRole('button', { name: 'Create' }).click()

  await expect(page.getByTestId('header-title')).toHaveText('Recurring Invoices')
  const rows = page.getByTestId('recurring-row')
  await expect(rows).toHaveCount(1)
  await expect(rows.first()).toContainText('Monthly')
  await expect(rows.first()).toContainText('Due')
  await expect(page.getByTestId('due-banner')).toContainText('1 recurring invoice(s) due')

  await rows.first().getByRole('link', { name: 'Monthly Hosting Co' }).click()
  await expect(page.getByTestId('amount')).toContainText('$194.86')
  await expect(page.getByTestId('preview')).toContainText('Tax $14.86')
  await page.getByRole('link', { name: 'Edit' }).click()
  await expect(page.getByTestId('header-title')).toHaveText('Edit Recurring Invoice')
  await expect(page.getByTestId('template-line').nth(1).getByLabel('Description')).toHaveValue('Support')
  await page.getByLabel('Interval').fill('3')
  await page.getByRole('button', { name: 'Update' }).click()
  await expect(page.getByTestId('header-title')).toHaveText('Recurring Invoices')
  await expect(rows.first()).toContainText('Every 3 months')

  await page.getByRole('button', { name: 'Generate All Due' }).click()
  await answerConfirm(page, 'Generate Invoices', alerts)
  const results = page.getByTestId('run-results')
  await expect(results).toContainText('Generated 1 invoice(s):')
  await expect(results.getByRole('link', { name: /^INV-\d+$/ })).toBeVisible()
  await expect(page.getByTestId('due-banner')).toBeHidden()
  await results.getByRole('link', { name: /^INV-\d+$/ }).click()
  await expect(page.getByTestId('header-title')).toHaveText('Invoice Details')

  await shell.open('/recurring-invoices')
  await expect(rows).toHaveCount(1)
  await rows.first().getByRole('button', { name: 'Delete' }).click()
  await answerConfirm(page, 'Delete Recurring Invoice', alerts)
  await expect.poll(() => alerts.at(-1)).toBe('Delete this recurring invoice? This cannot be undone.')
  await expect(page.getByText('No recurring invoices found. Create one to automate your invoicing.')).toBeVisible()
})
