import { answerConfirm, collectDialogs, expect, test } from './fixtures'

test.describe('customers', () => {
  test('adds a customer and shows it; the back end words the refusals', async ({ shell }) => {
    const { page } = shell
    await shell.open('/customers')
    await expect(page.getByTestId('header-title')).toHaveText('Customers')
    await page.getByRole('link', { name: 'Add Customer' }).click()
    await expect(page.getByTestId('header-title')).toHaveText('New Customer')

    // No name at all: the back end's own text in the red box.
    const create = page.getByRole('button', { name: 'Create Customer' })
    await create.click()
    const error = page.getByTestId('form-error')
    await expect(error).toHaveText('Customer must have a company name, first name, or last name')

    // An address without a dot passes the browser's check and not the back end's.
    await page.getByLabel('First Name').fill('Ada')
    await page.getByLabel('Last Name').fill('Lovelace')
    await page.getByLabel('Email').fill('ada@engine')
    await create.click()
    await expect(error).toHaveText('Validation error: Email is not a valid email address')
    await expect(page.getByLabel('First Name')).toHaveValue('Ada')

    await page.getByLabel('Email').fill('ada@engine.example')
    await page.getByLabel('City').fill('London')
    await page.getByLabel('State').selectOption({ label: 'New York' })
    await page.getByLabel('Payment Terms (days)').fill('0')
    await create.click()
    await expect(page).toHaveURL(/\/customers$/)
    const row = page.getByTestId('customer-row').filter({ hasText: 'Ada Lovelace' })
    await expect(row).toContainText('ada@engine.example')
    await expect(row).toContainText('$0.00')
    await expect(row).toContainText('Active')

    await row.click()
    await expect(page.getByTestId('header-title')).toHaveText('Customer Details')
    await expect(page.getByTestId('record-title')).toHaveText('Ada Lovelace')
    await expect(page.getByTestId('customer-contact')).toContainText('ada@engine.example')
    await expect(page.getByTestId('payment-terms')).toHaveText('Net 0 days')
    await expect(page.getByText('No invoices for this customer yet.')).toBeVisible()
    await expect(page.getByText('No estimates for this customer yet.')).toBeVisible()
  })

  test('editing keeps the fields the form does not show; a customer without history is deleted', async ({ shell, server }) => {
    const { page } = shell
    const dialogs = collectDialogs(page)
    const [status, body] = await server.call('create_customer', {
      customer: { company_name: 'Babbage & Co', customer_number: 'C-1001', mobile: '555-0199', payment_terms: 45 },
    })
    expect(status).toBe(200)
    const made = JSON.parse(body) as { id: number }
    await shell.open(`/customers/${made.id}/edit`)
    await expect(page.getByTestId('header-title')).toHaveText('Edit Customer')
    await expect(page.getByLabel('Company Name')).toHaveValue('Babbage & Co')
    await page.getByLabel('Phone').fill('555-0100')
    await page.getByRole('button', { name: 'Update Customer' }).click()
    await expect(page).toHaveURL(/\/customers$/)
    const kept = JSON.parse((await server.call('get_customer', { id: made.id }))[1])
    expect(kept).toMatchObject({ customer_number: 'C-1001', mobile: '555-0199', phone: '555-0100', payment_terms: 45 })
    await expect(page.getByTestId('customer-row').filter({ hasText: 'Babbage & Co' })).toContainText('C-1001')

    await page.getByTestId('customer-row').filter({ hasText: 'Babbage & Co' }).click()
    await expect(page.getByTestId('record-title')).toHaveText('Babbage & Co')
    await page.getByRole('button', { name: 'Delete' }).click()
    await answerConfirm(page, 'Delete Customer', dialogs)
    await expect(page).toHaveURL(/\/customers$/)
    expect(dialogs).toEqual(['Are you sure you want to delete this customer?'])
    await expect(page.getByTestId('customer-row').filter({ hasText: 'Babbage & Co' })).toHaveCount(0)
    const left = JSON.parse((await server.call('get_customers', { filter: {} }))[1]) as unknown[]
    await expect(page.getByTestId('list-lead')).toHaveText(`${left.length} customers`)
  })
})

test.describe('services', () => {
  test('adds a service without a code, shows its tip, edits and deletes it', async ({ shell }) => {
    const { page } = shell
    const dialogs = collectDialogs(page)
    await shell.open('/services')
    await expect(page.getByTestId('header-title')).toHaveText('Services')
    await page.getByRole('link', { name: 'Add Service' }).click()
    await page.getByLabel('Service Name *').fill('   ')
    await page.getByRole('button', { name: 'Create Service' }).click()
    await expect(page.getByTestId('form-error')).toHaveText('Please enter a service name')

    await page.getByLabel('Service Name *').fill('Consulting')
    await page.getByLabel('Description').fill('Hourly advice')
    await page.getByLabel('Default Price').fill('150')
    await page.getByRole('button', { name: 'Create Service' }).click()
    await expect(page).toHaveURL(/\/services$/)
    const row = page.getByTestId('service-row').filter({ hasText: 'Consulting' })
    await expect(row.locator('td')).toHaveText(['SVC-0001', 'Consulting', 'Hourly advice', '$150.00', 'Active'])

    await row.click()
    await expect(page.getByTestId('header-title')).toHaveText('Service Details')
    await expect(page.getByText('Code: SVC-0001')).toBeVisible()
    await expect(page.getByTestId('quick-entry-tip')).toContainText(
      'When adding line items to an invoice or estimate, type the service code SVC-0001 to quickly add this service.',
    )

    await page.getByRole('link', { name: 'Edit' }).click()
    await expect(page.getByTestId('header-title')).toHaveText('Edit Service')
    await expect(page.getByLabel('Service Code')).toHaveValue('SVC-0001')
    await page.getByLabel('Service Code').fill('')
    await page.getByLabel('Default Price').fill('175.5')
    await page.getByRole('button', { name: 'Update Service' }).click()
    await expect(page).toHaveURL(/\/services$/)
    await expect(row.locator('td')).toHaveText(['-', 'Consulting', 'Hourly advice', '$175.50', 'Active'])

    await row.click()
    await expect(page.getByTestId('quick-entry-tip')).toContainText('(set a code first)')
    await expect(page.getByText(/^Code:/)).toHaveCount(0)
    await page.getByRole('button', { name: 'Delete' }).click()
    await answerConfirm(page, 'Delete Service', dialogs)
    await expect(page).toHaveURL(/\/services$/)
    expect(dialogs).toEqual(['Are you sure you want to delete this service?'])
    await expect(page.getByText('No services found')).toBeVisible()
  })
})

test.describe('inventory', () => {
  test('adds a product and moves its stock in the dialog', async ({ shell }) => {
    const { page } = shell
    await shell.open('/inventory')
    await expect(page.getByTestId('header-title')).toHaveText('Inventory')
    await page.getByRole('link', { name: 'Add Product' }).first().click()
    await expect(page.getByTestId('header-title')).toHaveText('New Product')
    await page.getByLabel('Product Name').fill('Widget 10')
    await page.getByLabel('Sales Price').fill('20')
    await page.getByLabel('Cost Price').fill('12.5')
    await expect(page.getByTestId('form-margin')).toHaveText(/Profit Margin: \$7\.50\s*Margin %: 37\.5%/)
    await page.getByLabel('Quantity on Hand').fill('3')
    await page.getByLabel('Reorder Point').fill('1')
    await page.getByRole('button', { name: 'Create Product' }).click()
    await expect(page).toHaveURL(/\/inventory$/)

    const row = page.getByTestId('product-row').filter({ hasText: 'Widget 10' })
    await expect(row).toContainText('In Stock')
    await row.getByRole('link', { name: 'Widget 10' }).click()
    await expect(page.getByTestId('header-title')).toHaveText('Product Details')
    await expect(page.getByTestId('stock-status')).toHaveText('In Stock')
    await expect(page.getByText('No stock adjustments recorded yet.')).toBeVisible()

    await page.getByRole('button', { name: 'Remove Stock' }).click()
    const dialog = page.getByTestId('stock-dialog')
    await dialog.getByLabel('Quantity').fill('5')
    await dialog.getByLabel('Notes (optional)').fill('Broken in transit')
    await dialog.getByRole('button', { name: 'Remove Stock' }).click()
    await expect(dialog).toBeHidden()
    await expect(page.getByTestId('quantity-on-hand')).toHaveText('-2')
    await expect(page.getByTestId('stock-status')).toHaveText('Out of Stock')
    await expect(page.getByTestId('low-stock-alert')).toBeVisible()

    await page.getByRole('button', { name: 'Add Stock' }).click()
    await dialog.getByLabel('Quantity').fill('1.5')
    await dialog.getByRole('button', { name: 'Add Stock' }).click()
    await expect(dialog).toBeHidden()
    const history = page.getByTestId('history-row')
    await expect(history).toHaveCount(2)
    await expect(history.nth(0).locator('td')).toHaveText([/\d{4}/, 'Stock Added', '+1.5', '-0.5', '—'])
    await expect(history.nth(1).locator('td')).toHaveText([/\d{4}/, 'Stock Removed', '-5', '-2', 'Broken in transit'])
  })

  test('lists low stock on request and keeps a product with history', async ({ shell, server }) => {
    const { page } = shell
    const dialogs = collectDialogs(page)
    const make = async (product: object) => {
      const [status, body] = await server.call('create_product', { product })
      expect(status).toBe(200)
      return (JSON.parse(body) as { id: number }).id
    }
    const used = await make({ name: 'Gasket 10', quantity_on_hand: 2, reorder_point: 5 })
    await make({ name: 'Gasket 2', quantity_on_hand: 40, reorder_point: 5 })
    expect(
      (await server.call('adjust_stock', { productId: used, quantityChange: 1, adjustmentType: 'adjustment_add', notes: null }))[0],
    ).toBe(200)

    await shell.open('/inventory')
    const rows = page.getByTestId('product-row').filter({ hasText: 'Gasket' })
    // Natural order: 2 before 10.
    await expect(rows.locator('td:first-child a')).toHaveText(['Gasket 2', 'Gasket 10'])
    await page.getByLabel('Low stock only').check()
    await expect(rows.locator('td:first-child a')).toHaveText(['Gasket 10'])
    await page.getByLabel('Low stock only').uncheck()
    await expect(rows).toHaveCount(2)

    await rows.filter({ hasText: 'Gasket 10' }).getByRole('button', { name: 'Delete' }).click()
    await answerConfirm(page, 'Delete Product', dialogs)
    await expect(page.getByTestId('inventory-error')).toHaveText(
      'Business rule violation: Cannot delete product with existing history. Deactivate it instead.',
    )
    await expect(rows).toHaveCount(2)
    await rows.filter({ hasText: 'Gasket 2' }).getByRole('button', { name: 'Delete' }).click()
    await answerConfirm(page, 'Delete Product', dialogs)
    await expect(rows).toHaveCount(1)
    expect(dialogs).toEqual(['Are you sure you want to delete "Gasket 10"?', 'Are you sure you want to delete "Gasket 2"?'])
  })
})
