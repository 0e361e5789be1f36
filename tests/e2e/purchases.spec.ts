import { answerConfirm, collectDialogs, expect, test } from './fixtures'
import { accountId, bill, ok, vendor } from './purchaseRecords'

/** "YYYY-MM-DD" of the local calendar, `days` from today. */
function localDate(days = 0): string {
  const d = new Date()
  d.setDate(d.getDate() + days)
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`
}
/** How a date field shows "YYYY-MM-DD": MM/DD/YYYY. */
function field(date: string): string {
  const [y, m, d] = date.split('-')
  return `${m}/${d}/${y}`
}

test.describe('vendors', () => {
  test('made, edited, searched; its delete refused while it has a bill', async ({ shell, server }) => {
    const { page } = shell
    const dialogs = collectDialogs(page)
    await shell.open('/vendors')
    await expect(page.getByTestId('header-title')).toHaveText('Vendors')
    await page.getByRole('link', { name: 'New Vendor' }).click()
    await expect(page.getByTestId('header-title')).toHaveText('New Vendor')
    const form = page.getByTestId('vendor-form')
    await form.getByLabel('Company Name *').fill('Quarry Stone Co')
    await form.getByLabel('Contact Name').fill('Dana')
    await form.getByLabel('Email').fill('dana@quarry.test')
    // A bare domain is taken, as https.
    await form.getByLabel('Website').fill('ridgelinebikes.com')
    await form.getByLabel('Website').press('Tab')
    await expect(form.getByLabel('Website')).toHaveValue('https://ridgelinebikes.com')
    await form.getByLabel('State').selectOption({ label: 'Vermont' })
    await form.getByLabel('Payment Terms (days)').fill('15')
    await form.getByLabel('Default Expense Account').selectOption({ label: '6200 - Rent Expense' })
    await form.getByRole('button', { name: 'Create Vendor' }).click()
    await expect(page).toHaveURL(/\/vendors$/)

    const row = page.getByTestId('vendor-row').filter({ hasText: 'Quarry Stone Co' })
    await expect(row).toContainText(/V-\d{4}/)
    await expect(row).toContainText('Dana')
    await expect(row).toContainText('Active')
    await row.getByRole('link', { name: 'Edit' }).click()
    await expect(page.getByTestId('header-title')).toHaveText('Edit Vendor')
    await expect(form.getByLabel('State')).toHaveValue('VT')
    await form.getByLabel('Contact Name').fill('')
    await form.getByRole('button', { name: 'Update Vendor' }).click()
    await expect(page).toHaveURL(/\/vendors$/)
    await expect(row.locator('td').nth(1)).toHaveText('—')

    await vendor(server, 'Other Lumber')
    await shell.reload()
    await page.getByLabel('Search').fill('quarry')
    await expect(page.getByTestId('vendor-row')).toHaveCount(1)
    await page.getByLabel('Search').fill('no such vendor')
    await expect(page.getByText('No vendors found. Create your first vendor to get started.')).toBeVisible()

    const id = (await ok<{ id: number; company_name: string }[]>(server, 'get_vendors', { filter: { search: 'Quarry' } }))[0].id
    await bill(server, id, 'QS-1', localDate(), 120)
    await shell.open(`/vendors/${id}`)
    await expect(page.getByTestId('header-title')).toHaveText('Vendor Details')
    await expect(page.getByTestId('vendor-summary')).toContainText('Net 15 days')
    await expect(page.getByRole('link', { name: 'https://ridgelinebikes.com' })).toHaveAttribute('href', 'https://ridgelinebikes.com')
    await expect(page.getByTestId('vendor-summary')).toContainText('$120.00')
    await expect(page.getByTestId('vendor-bills')).toContainText('QS-1')
    await page.getByRole('button', { name: 'Delete' }).click()
    await answerConfirm(page, 'Delete Vendor', dialogs)
    const surface = page.getByTestId('failure-surface')
    await expect(surface).toHaveText(
      /Error deleting vendor: Business rule violation: Cannot delete vendor with existing bills or purchase orders\. Deactivate instead\./,
    )
    await expect(surface).toBeFocused()
    expect(dialogs).toEqual(['Are you sure you want to delete this vendor?'])
    await expect(page).toHaveURL(new RegExp(`/vendors/${id}(\\?|$)`))
    await expect(page.getByRole('heading', { name: 'Quarry Stone Co' })).toBeVisible()
  })

  test('subcontractor figures and the W-9 warning', async ({ shell, server }) => {
    const { page } = shell
    const year = new Date().getFullYear()
    const paid = await vendor(server, 'Sub Paid', { is_1099_eligible: true, tax_id: '12-3456789', w9_received: true })
    const missing = await vendor(server, 'Sub Missing', { is_1099_eligible: true })
    await vendor(server, 'Sub Idle', { is_1099_eligible: true, w9_received: true })
    for (const [v, n, amount] of [
      [paid, 'SUB-1', 600],
      [missing, 'SUB-2', 250],
    ] as const) {
      const id = await bill(server, v, n, `${year}-01-15`, amount)
      await ok(server, 'record_bill_payment', { payment: { bill_id: id, payment_date: `${year}-01-20`, amount } })
    }
    await shell.open('/vendors/subcontractors')
    await expect(page.getByTestId('header-title')).toHaveText('Subcontractors')
    await expect(page.getByLabel('Tax Year:')).toHaveValue(String(year))
    await expect(page.getByTestId('figure-contractors')).toHaveText('3')
    await expect(page.getByTestId('figure-ytd')).toHaveText('$850.00')
    await expect(page.getByTestId('figure-w9')).toHaveText('2/3')
    await expect(page.getByTestId('figure-over600')).toHaveText('1')
    const rows = page.getByTestId('subcontractor-row')
    await expect(rows.first()).toContainText('Sub Paid')
    await expect(rows.first()).toContainText('EIN')
    await expect(rows.first()).toContainText('Required')
    await expect(rows.filter({ hasText: 'Sub Missing' })).toContainText('Missing')
    await expect(rows.filter({ hasText: 'Sub Missing' })).toContainText('Needed')
    const warning = page.getByTestId('w9-warning')
    await expect(warning).toContainText('W-9 Missing for 1 contractor')
    await expect(warning).toContainText('Sub Missing')
    await page.getByLabel('Tax Year:').selectOption(String(year - 1))
    await expect(page.getByTestId('figure-ytd')).toHaveText('$0.00')
    await expect(warning).toBeHidden()
  })
})

test.describe('bills', () => {
  test('computed totals and vendor terms; paid from the list and the page; voided after the question', async ({ shell, server }) => {
    const { page } = shell
    const dialogs = collectDialogs(page)
    const id = await vendor(server, 'Terms Fifteen Inc', { payment_terms: 15 })
    await shell.open(`/bills/new?vendor=${id}`)
    await expect(page.getByTestId('header-title')).toHaveText('New Bill')
    const form = page.getByTestId('bill-form')
    await expect(form.getByLabel('Vendor *')).toHaveValue(String(id))
    await expect(form.getByLabel('Bill Number *')).toHaveValue(/^BILL-\d{4,}$/)
    await expect(page.getByTestId('due-date').locator('input').first()).toHaveValue(field(localDate(15)))
    // Bills are kept in the home currency: the form offers no other.
    await expect(form.getByLabel('Currency')).toHaveCount(0)

    // A line without an account stops at the browser's own check.
    await form.getByLabel('Line 1 description').fill('Storage')
    await form.getByRole('button', { name: 'Create Bill' }).click()
    await expect(page).toHaveURL(/\/bills\/new/)
    await form.getByLabel('Line 1 account').selectOption({ label: '6200 - Rent Expense' })
    await form.getByLabel('Line 1 quantity').fill('2')
    await form.getByLabel('Line 1 price').fill('12.50')
    await form.getByRole('button', { name: '+ Add Line' }).click()
    await form.getByLabel('Line 2 account').selectOption({ label: '6300 - Utilities Expense' })
    await form.getByLabel('Line 2 description').fill('Power')
    await form.getByLabel('Line 2 price').fill('30')
    await form.getByLabel('Tax:').fill('4.40')
    await expect(page.getByTestId('bill-subtotal')).toHaveText('$55.00')
    await expect(page.getByTestId('bill-total')).toHaveText('$59.40')
    const number = await form.getByLabel('Bill Number *').inputValue()
    await form.getByRole('button', { name: 'Create Bill' }).click()
    await expect(page).toHaveURL(/\/bills$/)
    expect(dialogs).toEqual([])

    const row = page.getByTestId('bill-row').filter({ hasText: number })
    await expect(row).toContainText('Terms Fifteen Inc')
    await expect(row).toContainText('Unpaid')
    await expect(row.locator('td').nth(6)).toHaveText('$59.40')
    await row.getByRole('button', { name: 'Pay' }).click()
    const pay = page.getByTestId('payment-dialog')
    await expect(pay).toContainText(`${number} - Terms Fifteen Inc`)
    await expect(pay.getByLabel('Amount')).toHaveValue('59.40')
    await expect(pay).toContainText('Balance due: $59.40')
    await pay.getByLabel('Amount').fill('60')
    await pay.getByRole('button', { name: 'Record Payment' }).click()
    await expect(pay).toBeVisible() // the browser refuses more than is due
    await expect(pay.getByLabel('Amount')).toHaveJSProperty('validationMessage', 'Value must be less than or equal to 59.4.')
    await expect(page.getByText('Unexpected failure')).toHaveCount(0)
    await pay.getByLabel('Amount').fill('20')
    await pay.getByRole('button', { name: 'Record Payment' }).click()
    await expect(pay).toBeHidden()
    await expect(row).toContainText('Partial')
    await expect(row.locator('td').nth(6)).toHaveText('$39.40')

    await row.getByRole('link', { name: number }).click()
    await expect(page.getByTestId('header-title')).toHaveText('Bill Details')
    await expect(page.getByRole('button', { name: 'Delete' })).toHaveCount(0) // posted
    await page.getByRole('button', { name: 'Record Payment' }).click()
    await pay.getByLabel('Amount').fill('10')
    await pay.getByLabel('Payment Method').selectOption({ label: 'Bank Transfer' })
    await pay.getByRole('button', { name: 'Record Payment' }).click()
    await expect(pay).toBeHidden()
    const history = page.getByTestId('payment-history')
    await expect(history.locator('tbody tr')).toHaveCount(2)
    await expect(history).toContainText('Bank Transfer')
    await expect(page.getByTestId('bill-summary')).toContainText('$29.40')

    // Paid: the void asks for the refund's date, today until changed.
    await page.getByRole('button', { name: 'Void' }).click()
    const voiding = page.getByTestId('void-dialog')
    await expect(voiding).toContainText(/This bill has \$30\.00 in payments recorded\. Voiding it cancels the expense/)
    await voiding.getByTestId('void-confirm').click()
    await expect(voiding).toHaveCount(0)
    expect(dialogs).toEqual([])
    await expect(page.getByTestId('bill-status').first()).toHaveText('Void')
    await expect(page.getByRole('button', { name: 'Void' })).toHaveCount(0)
    await expect(page.getByRole('button', { name: 'Record Payment' })).toHaveCount(0)
    await expect(page.getByRole('button', { name: 'Delete' })).toHaveCount(0)
  })
})

test.describe('purchase orders', () => {
  test('made, sent, received twice, converted, landing on the bill being edited', async ({ shell, server }) => {
    const { page } = shell
    const dialogs = collectDialogs(page)
    await vendor(server, 'Bolt Supply')
    const { id: bolt } = await ok<{ id: number }>(server, 'create_product', {
      product: { name: 'Hex Bolt', sku: 'HB-1', cost_price: 2.5, unit_price: 4, quantity_on_hand: 1 },
    })
    await ok(server, 'create_product', { product: { name: 'Anchor', sku: 'AN-1', unit_price: 3 } })

    await shell.open('/purchase-orders')
    await expect(page.getByTestId('header-title')).toHaveText('Purchase Orders')
    await page.getByRole('link', { name: 'New Purchase Order' }).click()
    await expect(page.getByTestId('header-title')).toHaveText('New Purchase Order')
    const form = page.getByTestId('po-form')
    await expect(form.getByLabel('PO Number *')).toHaveValue(/^PO-\d{4,}$/)
    await expect(page.getByTestId('expected-date').locator('input').first()).toHaveValue(field(localDate(14)))
    await form.getByLabel('Vendor *').selectOption({ label: 'Bolt Supply' })
    // The picker offers what the search finds.
    const product = form.getByLabel('Line 1 product')
    await expect(product.locator('option')).toHaveCount(3)
    await form.getByLabel('Search products').fill('hex')
    await expect(product.locator('option')).toHaveCount(2)
    await product.selectOption({ label: 'HB-1 - Hex Bolt' })
    await expect(form.getByLabel('Line 1 description')).toHaveValue('Hex Bolt')
    await form.getByLabel('Line 1 quantity').fill('10')
    await form.getByRole('button', { name: '+ Add Line' }).click()
    await form.getByLabel('Line 2 description').fill('Freight')
    await form.getByLabel('Line 2 unit price').fill('5')
    await form.getByLabel('Tax:').fill('3')
    await expect(page.getByTestId('po-subtotal')).toHaveText('$30.00')
    await expect(page.getByTestId('po-total')).toHaveText('$33.00')
    const number = await form.getByLabel('PO Number *').inputValue()
    await form.getByRole('button', { name: 'Create Order' }).click()
    await expect(page).toHaveURL(/\/purchase-orders$/)

    const row = page.getByTestId('po-row').filter({ hasText: number })
    await expect(row).toContainText('Draft')
    await expect(row.getByRole('link', { name: 'Receive' })).toHaveCount(0)
    await row.getByRole('link', { name: number }).click()
    await expect(page.getByTestId('header-title')).toHaveText('Purchase Order Details')
    await expect(page.getByRole('button', { name: 'Convert to Bill' })).toHaveCount(0)
    await page.getByRole('button', { name: 'Mark as Sent' }).click()
    await expect(page.getByTestId('order-status')).toHaveText('Sent')

    // First delivery: part of the bolts, no freight yet.
    await page.getByRole('button', { name: 'Receive Items' }).click()
    const receive = page.getByTestId('receive-dialog')
    await expect(receive.getByLabel('Receive now, line 1')).toHaveValue('10')
    await expect(receive.getByLabel('Receive now, line 2')).toHaveValue('1')
    await receive.getByLabel('Received By').fill('Sam')
    await receive.getByLabel('Receive now, line 1').fill('4')
    await receive.getByLabel('Receive now, line 2').fill('0')
    await receive.getByRole('button', { name: 'Receive Items' }).click()
    await expect(receive).toBeHidden()
    await expect(page.getByTestId('order-status')).toHaveText('Partial')
    await expect(page.getByTestId('items-received')).toHaveText('36%')
    await expect(page.getByTestId('receipt')).toHaveCount(1)
    await expect(page.getByTestId('receipt')).toContainText('By: Sam')
    await expect(page.getByTestId('receipt')).toContainText('Hex Bolt: 4')

    // Second delivery from the list's Receive, the rest as prefilled.
    await page.getByRole('button', { name: 'Back to purchase orders' }).click()
    await expect(row).toContainText('4 / 11')
    await row.getByRole('link', { name: 'Receive' }).click()
    await expect(receive.getByLabel('Receive now, line 1')).toHaveValue('6')
    await receive.getByRole('button', { name: 'Receive Items' }).click()
    await expect(receive).toBeHidden()
    await expect(page.getByTestId('order-status')).toHaveText('Received')
    await expect(page.getByTestId('items-received')).toHaveText('100%')
    await expect(page.getByTestId('receipt')).toHaveCount(2)
    await expect(page.getByRole('button', { name: 'Receive Items' })).toHaveCount(0)
    const stocked = await ok<{ quantity_on_hand: number }>(server, 'get_product', { id: bolt })
    expect(stocked.quantity_on_hand).toBe(11)

    await page.getByRole('button', { name: 'Convert to Bill' }).click()
    const convert = page.getByTestId('convert-dialog')
    await expect(convert.getByLabel('Reference Number')).toHaveValue(`PO ${number}`)
    await expect(page.getByTestId('convert-due-date').locator('input').first()).toHaveValue(field(localDate(30)))
    await convert.getByRole('button', { name: 'Create Bill' }).click()
    await expect(page).toHaveURL(/\/bills\/\d+\/edit$/)
    await expect(page.getByTestId('header-title')).toHaveText('Edit Bill')
    const bill = page.getByTestId('bill-form')
    await expect(bill.getByLabel('Line 1 description')).toHaveValue('Hex Bolt')
    await expect(bill.getByLabel('Line 1 quantity')).toHaveValue('10')
    await expect(bill.getByLabel('Line 2 description')).toHaveValue('Freight')
    await expect(page.getByTestId('bill-total')).toHaveText('$33.00')
    await expect(bill.getByLabel('Line 1 account')).toHaveValue(String(await accountId(server, '5000')))

    // Both receipts now show the bill, and no second conversion is offered.
    await page.goBack()
    await expect(page.getByTestId('header-title')).toHaveText('Purchase Order Details')
    await expect(page.getByRole('link', { name: 'View Bill' })).toHaveCount(2)
    await expect(page.getByRole('button', { name: 'Convert to Bill' })).toHaveCount(0)
    expect(dialogs).toEqual([])
  })

  test('billed in parts: what arrives after a bill is billed by the next', async ({ shell, server }) => {
    const { page } = shell
    const dialogs = collectDialogs(page)
    const supplier = await vendor(server, 'Part Supply')
    const widgets = { description: 'Widget', quantity: 10, unit_price: 3, received_quantity: 0, line_total: 30, line_order: 0 }
    const order = await ok<number>(server, 'create_purchase_order', {
      order: {
        po_number: 'PO-7001',
        vendor_id: supplier,
        order_date: localDate(),
        status: 'sent',
        subtotal: 30,
        tax_amount: 0,
        total: 30,
        line_items: [widgets],
      },
    })
    const line = (await ok<{ line_items: { id: number }[] }>(server, 'get_purchase_order', { id: order })).line_items[0].id
    const items = [{ line_item_id: line, quantity_received: 4 }]
    await ok(server, 'receive_purchase_order_items', { request: { purchase_order_id: order, receipt_date: localDate(), items } })
    // Converts what the order has unbilled; the bill opens for editing.
    const billed = async (quantity: string, total: string) => {
      await page.getByRole('button', { name: 'Convert to Bill' }).click()
      await page.getByTestId('convert-dialog').getByRole('button', { name: 'Create Bill' }).click()
      await expect(page.getByTestId('header-title')).toHaveText('Edit Bill')
      await expect(page.getByTestId('bill-form').getByLabel('Line 1 quantity')).toHaveValue(quantity)
      await expect(page.getByTestId('bill-total')).toHaveText(total)
      await page.goBack()
      await expect(page.getByRole('button', { name: 'Convert to Bill' })).toHaveCount(0)
    }

    // 4 of 10 in: billed, 4 x 3.00, and the order still awaits the rest.
    await shell.open(`/purchase-orders/${order}`)
    await expect(page.getByTestId('order-status')).toHaveText('Partial')
    await billed('4', '$12.00')
    await expect(page.getByTestId('order-status')).toHaveText('Partial')

    // The other 6 arrive and are billed alone: 6 x 3.00.
    await page.getByRole('button', { name: 'Receive Items' }).click()
    const receive = page.getByTestId('receive-dialog')
    await expect(receive.getByLabel('Receive now, line 1')).toHaveValue('6')
    await receive.getByRole('button', { name: 'Receive Items' }).click()
    await expect(receive).toBeHidden()
    await expect(page.getByTestId('order-status')).toHaveText('Received')
    await billed('6', '$18.00')
    await expect(page.getByRole('link', { name: 'View Bill' })).toHaveCount(2)
    expect(dialogs).toEqual([])
  })
})
