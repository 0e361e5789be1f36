import { answerConfirm, collectDialogs, expect, timeouts, test, type Server } from './fixtures'
import { journalBetween, voidWithRefundOn } from './voidSteps'

async function made<T = { id: number }>(server: Server, cmd: string, args: object): Promise<T> {
  const [status, body] = await server.call(cmd, args)
  expect(status, `${cmd}: ${body}`).toBe(200)
  return JSON.parse(body) as T
}

/** A customer, a service, a tax rate and more products than the pickers' first page, the last one tracked with 2 on hand. */
async function catalog(server: Server, tag: string) {
  const customer = await made(server, 'create_customer', { customer: { company_name: `Zephyr Works ${tag}` } })
  await made(server, 'create_service', { service: { name: `Site survey ${tag}`, code: `SRV-${tag}`, default_price: 150 } })
  await made(server, 'create_tax_rate', { rate: { name: `Ohio ${tag}`, rate: 8.25, is_default: false, is_active: true } })
  for (let i = 0; i < 52; i++)
    await made(server, 'create_product', { product: { name: `Aa filler ${tag} ${String(i).padStart(2, '0')}`, unit_price: 1 } })
  const target = await made(server, 'create_product', {
    product: { name: `Zz gauge ${tag}`, sku: `GAUGE-${tag}`, unit_price: 19.99, quantity_on_hand: 2, track_inventory: true },
  })
  return { customer, target }
}

test.describe('invoices', () => {
  test('an invoice from the pickers to its void, with payments, refusals and the printout', async ({ shell, server }) => {
    // A long walk through two screens on top of a catalog of 55 records.
    test.setTimeout(timeouts.longWalk)
    const { page } = shell
    const dialogs = collectDialogs(page)
    const tag = `${Date.now() % 100000}`
    const { customer } = await catalog(server, tag)

    await shell.open('/invoices/new')
    await expect(page.getByTestId('header-title')).toHaveText('New Invoice')
    await page.getByLabel('Search customers').fill(`Zephyr Works ${tag}`)
    await expect(page.locator('#inv-customer option', { hasText: `Zephyr Works ${tag}` })).toHaveCount(1)
    await page.locator('#inv-customer').selectOption({ label: `Zephyr Works ${tag}` })

    // A service on the first line, the product past the first page on the second.
    await page.getByRole('button', { name: '+ Add Item' }).click()
    await page.getByTestId('item-button-0').click()
    await page
      .getByTestId('item-picker')
      .getByRole('button', { name: new RegExp(`Site survey ${tag}`) })
      .click()
    await expect(page.getByTestId('item-button-0')).toContainText(`SRV-${tag}`)
    await page.getByRole('button', { name: '+ Add Item' }).click()
    await page.getByTestId('item-button-1').click()
    const picker = page.getByTestId('item-picker')
    await picker.getByRole('button', { name: 'Products' }).click()
    await expect(picker.getByRole('button', { name: new RegExp(`Zz gauge ${tag}`) })).toHaveCount(0)
    await picker.getByLabel('Search items').fill(`gauge ${tag}`)
    await picker.getByRole('button', { name: new RegExp(`Zz gauge ${tag}`) }).click()
    const second = page.getByTestId('line-row').nth(1)
    await expect(page.getByTestId('item-button-1')).toContainText(`GAUGE-${tag}`)
    await second.getByLabel('Quantity').fill('3')
    await second.getByLabel('Tax rate').selectOption({ label: `Ohio ${tag} (8.25%)` })
    await expect(second.getByLabel('Tax amount')).toHaveValue('4.95')
    // The line's amount is before tax (3 × 19.99), so the lines add up to the subtotal.
    await expect(second.getByTestId('line-total')).toHaveText('$59.97')
    await expect(second.getByTestId('oversell')).toHaveText('Only 2 in stock — this will oversell')
    // 10 % off the survey: 135 + 59.97 + 4.95.
    await page.getByTestId('line-row').first().getByLabel('Discount percent').fill('10')
    await expect(page.getByTestId('form-total')).toHaveText('Total: 199.92')
    await expect(page.getByTestId('editor-subtotal')).toHaveText('$194.97')
    await expect(page.getByTestId('editor-total')).toHaveText('$199.92')
    // 5 % off the invoice while it is typed: one total in the sums and beside
    // the field. 194.97 less 9.75 leaves 185.22; the gauge's share, the rest
    // after 128.25, is 56.97, taxed 4.70: 189.92.
    await page.locator('#inv-discount').fill('5')
    await expect(page.getByTestId('editor-discount')).toHaveText('-$9.75')
    await expect(page.getByTestId('editor-tax')).toHaveText('$4.70')
    await expect(page.getByTestId('editor-total')).toHaveText('$189.92')
    await expect(page.getByTestId('form-total')).toHaveText('Total: 189.92')
    await page.locator('#inv-discount').fill('0')
    await expect(page.getByTestId('editor-total')).toHaveText('$199.92')
    await page.getByRole('button', { name: 'Create Invoice' }).click()
    await expect(page).toHaveURL(/\/invoices$/)

    const list = JSON.parse((await server.call('get_invoices', { filter: {} }))[1]) as {
      id: number
      status: string
      balance_due: number
      customer_id: number
    }[]
    const mine = list.find((r) => r.customer_id === customer.id)!
    expect(mine.status).toBe('draft')
    // Drafts are not yet owed: the outstanding figure leaves them out.
    const outstanding = list.filter((r) => !['paid', 'void', 'draft'].includes(r.status)).reduce((s, r) => s + r.balance_due, 0)
    const money = (n: number) => n.toLocaleString('en-US', { style: 'currency', currency: 'USD' })
    await expect(page.getByTestId('list-lead')).toHaveText(
      `${list.filter((r) => r.status !== 'void').length} invoices | Outstanding: ${money(outstanding)}`,
    )

    await page
      .getByTestId('invoice-table')
      .getByRole('row')
      .filter({ hasText: `Zephyr Works ${tag}` })
      .click()
    await expect(page.getByTestId('header-title')).toHaveText('Invoice Details')
    await expect(page.getByTestId('document-total')).toHaveText('$199.92')
    await expect(page.getByTestId('line-total')).toHaveText(['$135.00', '$59.97'])
    await expect(page.getByTestId('line-tax')).toHaveText(['$0.00', '$4.95'])
    await page.getByRole('button', { name: 'Mark Sent' }).click()
    await expect(page.getByTestId('invoice-status')).toHaveText('Sent')
    await expect(page.getByRole('button', { name: 'Mark Sent' })).toHaveCount(0)

    // A file attached on the page is filed under the invoice and listed there.
    const attachments = page.getByTestId('attachment-list')
    await attachments
      .getByTestId('attachment-input')
      .setInputFiles({ name: 'signed-quote.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4') })
    await expect(attachments.getByTestId('attachment-row')).toHaveCount(1)
    await expect(attachments.getByTestId('attachment-row')).toContainText('signed-quote.pdf')
    const filed = await made<{ original_name: string }[]>(server, 'get_attachments', { entityType: 'invoice', entityId: mine.id })
    expect(filed.map((a) => a.original_name)).toEqual(['signed-quote.pdf'])

    // The dialog offers the balance; a payment recorded meanwhile makes the back end refuse it.
    await page.getByRole('button', { name: 'Record Payment' }).click()
    const dialog = page.getByTestId('payment-dialog')
    await expect(dialog.getByLabel('Amount')).toHaveValue('199.92')
    await made(server, 'record_payment', { payment: { invoice_id: mine.id, payment_date: '2026-01-05', amount: 10 } })
    await dialog.getByRole('button', { name: 'Record Payment' }).click()
    await expect(dialog.getByTestId('payment-error')).toHaveText('Validation error: Payment amount 199.92 exceeds balance due 189.92')
    await expect(dialog.getByLabel('Amount')).toHaveValue('199.92')
    await dialog.getByLabel('Amount').fill('50')
    await dialog.getByRole('button', { name: 'Record Payment' }).click()
    await expect(dialog).toHaveCount(0)
    await expect(page.getByTestId('payment-history').getByRole('row')).toHaveCount(3)
    await expect(page.getByTestId('invoice-status')).toHaveText('Partial')

    // Paid: the void asks for the refund's date, today until changed.
    const asked = dialogs.length
    await page.getByRole('button', { name: 'Void' }).click()
    const voiding = page.getByTestId('void-dialog')
    await expect(voiding).toContainText(
      'This invoice has $60.00 in payments recorded. Voiding it cancels the sale and records a refund of that amount (returning the cash to the customer), so revenue, receivables, and cash all settle back to zero.',
    )
    await voiding.getByTestId('void-confirm').click()
    await expect(voiding).toHaveCount(0)
    await expect(page.getByTestId('invoice-status')).toHaveText('Void')
    expect(dialogs.length).toBe(asked)
    await expect(page.getByRole('button', { name: 'Record Payment' })).toHaveCount(0)
    await expect(page.getByRole('button', { name: 'Void' })).toHaveCount(0)
    await expect(page.getByRole('link', { name: 'Edit', exact: true })).toHaveCount(0)
    const product = JSON.parse((await server.call('get_products', { filter: { search: `gauge ${tag}` } }))[1])[0]
    expect(product.quantity_on_hand).toBe(2)

    // The printout is the template, with the void mark.
    await page.emulateMedia({ media: 'print' })
    await expect(page.getByTestId('invoice-print')).toBeVisible()
    await expect(page.getByTestId('invoice-print')).toContainText('INVOICE')
    await expect(page.getByTestId('invoice-print')).toContainText('VOID')
    await expect(page.getByRole('button', { name: 'Print' })).toBeHidden()
    await page.emulateMedia({ media: 'screen' })
    await expect(page.getByTestId('invoice-print')).toBeHidden()

    await page.getByTitle('Back to invoices').click()
    const row = page
      .getByTestId('invoice-table')
      .getByRole('row')
      .filter({ hasText: `Zephyr Works ${tag}` })
    await expect(row).toHaveCount(0)
    await page.getByLabel('Show voided').check()
    await expect(row).toContainText('Void')
  })
})

test.describe('a refund on the day the user names', () => {
  test('a paid invoice voided weeks later books its refund on the day the user names', async ({ shell, server }) => {
    const { page } = shell
    const customer = await made(server, 'create_customer', { customer: { company_name: 'Bounced Check Co' } })
    const invoice = await made<{ id: number; invoice_number: string }>(server, 'create_invoice', {
      invoice: {
        invoice_number: 'INV-AUG-1',
        customer_id: customer.id,
        invoice_date: '2025-08-01',
        due_date: '2025-08-31',
        status: 'sent',
        line_items: [{ description: 'August work', quantity: 1, unit_price: 400, line_order: 1 }],
      },
    })
    await made(server, 'record_payment', { payment: { invoice_id: invoice.id, payment_date: '2025-08-10', amount: 400 } })

    await shell.open(`/invoices/${invoice.id}`)
    await page.getByRole('button', { name: 'Void' }).click()
    const voiding = page.getByTestId('void-dialog')
    const date = voiding.getByTestId('refund-date').locator('input')
    // Before the invoice's own date: refused where the user is, nothing voided.
    await date.fill('07/31/2025')
    await date.press('Tab')
    await voiding.getByTestId('void-confirm').click()
    await expect(voiding.getByTestId('void-error')).toHaveText('Validation error: Refund date cannot be before the invoice date')
    await expect(page.getByTestId('invoice-status')).toHaveText('Paid')
    // Nor before the money it gives back came in.
    await date.fill('08/09/2025')
    await date.press('Tab')
    await voiding.getByTestId('void-confirm').click()
    await expect(voiding.getByTestId('void-error')).toHaveText(
      'Validation error: Refund date cannot be before 2025-08-10, the date of the last payment it returns',
    )
    await expect(page.getByTestId('invoice-status')).toHaveText('Paid')

    await voidWithRefundOn(page, '09/15/2025')

    // The journal holds the refund on that day.
    const refund = (await journalBetween(shell, '09/15/2025', '09/15/2025')).filter({ hasText: 'Refund for voided Invoice INV-AUG-1' })
    await expect(refund).toHaveCount(1)
    await expect(refund.locator('td').nth(1)).toHaveText('Sep 15, 2025')
    await expect(refund.locator('td').nth(4)).toHaveText('$400.00')
  })
})

test.describe('estimates', () => {
  test('create, send, accept and convert; void another; the customer keeps its history', async ({ shell, server }) => {
    test.setTimeout(timeouts.longWalk)
    const { page } = shell
    const dialogs = collectDialogs(page)
    const tag = `${Date.now() % 100000}`
    const customer = await made(server, 'create_customer', { customer: { company_name: `Quill Studio ${tag}` } })

    await shell.open('/estimates/new')
    await expect(page.getByTestId('header-title')).toHaveText('New Estimate')
    await page.getByRole('button', { name: 'Create Estimate' }).click()
    await expect(page.getByTestId('form-error')).toHaveText('Please select a customer')
    await page.getByLabel('Search customers').fill(`Quill Studio ${tag}`)
    await expect(page.locator('#est-customer option', { hasText: `Quill Studio ${tag}` })).toHaveCount(1)
    await page.locator('#est-customer').selectOption({ label: `Quill Studio ${tag}` })
    await page.getByRole('button', { name: '+ Add Item' }).click()
    const line = page.getByTestId('line-row').first()
    await line.getByLabel('Description').fill('Brand workshop')
    await line.getByLabel('Price').fill('400')
    await page.getByRole('button', { name: 'Create Estimate' }).click()
    await expect(page).toHaveURL(/\/estimates$/)

    const row = page
      .getByTestId('estimate-table')
      .getByRole('row')
      .filter({ hasText: `Quill Studio ${tag}` })
    await expect(row).toContainText('$400.00')
    await row.getByRole('link', { name: 'View' }).click()
    await expect(page.getByTestId('header-title')).toHaveText('Estimate Details')
    await page.getByRole('button', { name: 'Mark Sent' }).click()
    await expect(page.getByTestId('estimate-status')).toHaveText('Sent')
    await page.getByRole('button', { name: 'Mark Accepted' }).click()
    await expect(page.getByTestId('estimate-status')).toHaveText('Accepted')
    await page.getByRole('button', { name: 'Convert to Invoice' }).click()
    await answerConfirm(page, 'Convert to Invoice', dialogs)
    await expect(page).toHaveURL(/\/invoices$/)
    expect(dialogs.at(-1)).toContain('The new invoice is created as a draft')
    const invoiceRow = page
      .getByTestId('invoice-table')
      .getByRole('row')
      .filter({ hasText: `Quill Studio ${tag}` })
    await expect(invoiceRow).toContainText('Draft')
    await expect(invoiceRow).toContainText('$400.00')

    // A second estimate, voided from its page, leaves the list until asked for.
    const other = await made(server, 'create_estimate', {
      estimate: {
        estimate_number: '',
        customer_id: customer.id,
        estimate_date: '2026-01-10',
        line_items: [{ description: 'Follow-up', quantity: 1, unit_price: 90 }],
      },
    })
    await shell.open(`/estimates/${other.id}`)
    await page.getByRole('button', { name: 'Void' }).click()
    await answerConfirm(page, 'Void Estimate', dialogs)
    await expect(page.getByTestId('estimate-status')).toHaveText('Void')
    await expect(page.getByRole('button', { name: 'Convert to Invoice' })).toHaveCount(0)
    await shell.open('/estimates')
    await expect(
      page
        .getByTestId('estimate-table')
        .getByRole('row')
        .filter({ hasText: `Quill Studio ${tag}` }),
    ).toHaveCount(1)
    await page.getByLabel('Show voided').check()
    await expect(
      page
        .getByTestId('estimate-table')
        .getByRole('row')
        .filter({ hasText: `Quill Studio ${tag}` }),
    ).toHaveCount(2)

    // The customer's page lists its documents and payments and refuses its delete.
    const invoice = JSON.parse((await server.call('get_invoices', { filter: { customer_id: customer.id } }))[1])[0]
    await made(server, 'record_payment', {
      payment: { invoice_id: invoice.id, payment_date: '2026-01-12', amount: 150, payment_method: 'cash' },
    })
    await shell.open(`/customers/${customer.id}`)
    await expect(page.getByRole('heading', { name: 'Invoices (1)' })).toBeVisible()
    await expect(page.getByRole('heading', { name: 'Estimates (2)' })).toBeVisible()
    await expect(page.getByRole('heading', { name: 'Payments Received (1)' })).toBeVisible()
    // An invoice's row shows its balance; an estimate has none, so no such column.
    const heads = (title: string) =>
      page
        .locator('section')
        .filter({ has: page.getByRole('heading', { name: title }) })
        .locator('th')
    await expect(heads('Invoices (1)')).toHaveText(['Invoice #', 'Date', 'Due', 'Status', 'Total', 'Balance'])
    await expect(heads('Estimates (2)')).toHaveText(['Estimate #', 'Date', 'Expires', 'Status', 'Total'])
    await page.getByRole('button', { name: 'Delete' }).click()
    await answerConfirm(page, 'Delete Customer', dialogs)
    const surface = page.getByTestId('failure-surface')
    await expect(surface).toContainText(
      'Failed to delete customer: Business rule violation: Cannot delete customer with existing history. Deactivate it instead.',
    )
    await expect(surface).toBeFocused()
    expect(dialogs.at(-1)).toBe('Are you sure you want to delete this customer?')
    await expect(page.getByTestId('record-title')).toHaveText(`Quill Studio ${tag}`)
  })
})

test.describe('an invoice by keyboard', () => {
  test('the new line takes the focus, the item picker works by keys and hands over to the quantity', async ({ shell, server }) => {
    const { page } = shell
    await made(server, 'create_customer', { customer: { company_name: 'Keyboard Harbor' } })
    await made(server, 'create_service', { service: { name: 'Hull survey', code: 'SRV-HULL', default_price: 150 } })
    await made(server, 'create_service', { service: { name: 'Deck survey', code: 'SRV-DECK', default_price: 90 } })
    await shell.open('/invoices/new')
    await page.locator('#inv-customer').selectOption({ label: 'Keyboard Harbor' })

    await page.getByRole('button', { name: '+ Add Item' }).focus()
    await page.keyboard.press('Enter')
    await expect(page.getByTestId('item-button-0')).toBeFocused()

    // Opened, it takes the focus; Escape closes it and gives the focus back.
    await page.keyboard.press('Enter')
    const picker = page.getByTestId('item-picker')
    await expect(picker.getByLabel('Search items')).toBeFocused()
    await page.keyboard.press('Escape')
    await expect(picker).toHaveCount(0)
    await expect(page.getByTestId('item-button-0')).toBeFocused()

    // Down to the first item, down to the second, back up: Enter picks the one in focus.
    await page.keyboard.press('Enter')
    await expect(picker.getByRole('button', { name: /Hull survey/ })).toBeVisible()
    await page.keyboard.press('ArrowDown')
    await page.keyboard.press('ArrowDown')
    await page.keyboard.press('ArrowUp')
    const first = picker.locator('.picker__list button').first()
    await expect(first).toBeFocused()
    const firstText = (await first.textContent())!
    await page.keyboard.press('Enter')
    await expect(picker).toHaveCount(0)
    const line = page.getByTestId('line-row').first()
    await expect(line.getByLabel('Quantity')).toBeFocused()
    await expect(page.getByTestId('item-button-0')).toContainText(firstText.includes('Hull') ? 'SRV-HULL' : 'SRV-DECK')
    await page.keyboard.press('Control+A')
    await page.keyboard.type('2')
    await expect(line.getByTestId('line-total')).toHaveText(firstText.includes('Hull') ? '$300.00' : '$180.00')

    // From the search field Enter takes the first match.
    await page.getByRole('button', { name: '+ Add Item' }).focus()
    await page.keyboard.press('Enter')
    await expect(page.getByTestId('item-button-1')).toBeFocused()
    await page.keyboard.press('Enter')
    await page.keyboard.type('Deck')
    await expect(picker.getByRole('button', { name: /Hull survey/ })).toHaveCount(0)
    await page.keyboard.press('Enter')
    await expect(page.getByTestId('item-button-1')).toContainText('SRV-DECK')
    await expect(page.getByTestId('line-row').nth(1).getByLabel('Quantity')).toBeFocused()

    await page.getByRole('button', { name: 'Create Invoice' }).focus()
    await page.keyboard.press('Enter')
    await expect(page).toHaveURL(/\/invoices$/)
  })
})
