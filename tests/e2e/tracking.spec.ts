import { collectDialogs, expect, test } from './fixtures'

test('classes: a tree three deep, a cycle refused in the form, a delete refused, search and status', async ({ shell }) => {
  const { page } = shell
  await shell.open('/settings/classes')
  await expect(page.getByTestId('header-title')).toHaveText('Classes')
  await expect(page.getByText('No classes found. Create your first class to get started.')).toBeVisible()

  const form = page.getByTestId('class-form')
  async function addClass(name: string, parent?: string) {
    await page.getByRole('button', { name: 'New Class' }).click()
    await form.getByLabel('Name *').fill(name)
    if (parent) await form.getByLabel('Parent Class').selectOption({ label: parent })
    await form.getByRole('button', { name: 'Create' }).click()
    await expect(form).toBeHidden()
  }
  await addClass('Operations')
  await addClass('West', 'Operations')
  await addClass('Retail', 'Operations > West')

  const rows = page.getByTestId('class-row')
  await expect(rows).toHaveCount(3)
  const retail = rows.nth(2)
  await expect(retail.getByTestId('class-indent')).toHaveText('\u00a0'.repeat(8))
  await expect(retail.getByTestId('class-full-name')).toHaveText('Operations > West > Retail')
  await expect(retail.locator('td').nth(2)).toHaveText('West')
  await expect(rows.nth(0).getByTestId('class-full-name')).toHaveCount(0)

  // Renamed in the form, the class's own descendants are offered; the back end refuses the loop.
  await rows.nth(0).getByRole('button', { name: 'Edit' }).click()
  await expect(form.getByLabel('Parent Class').locator('option')).toHaveText(['None (Top Level)'])
  await form.getByLabel('Name *').fill('Ops')
  await form.getByLabel('Parent Class').selectOption({ label: 'Operations > West > Retail' })
  await form.getByRole('button', { name: 'Update' }).click()
  await expect(form.getByTestId('class-form-error')).toHaveText(
    'Validation error: Circular reference detected: cannot set parent to a descendant',
  )
  await form.getByRole('button', { name: 'Cancel' }).click()

  await rows.nth(0).getByRole('button', { name: 'Delete' }).click()
  const dialog = page.getByTestId('class-delete')
  await expect(dialog).toContainText('Are you sure you want to delete "Operations"? This action cannot be undone.')
  await dialog.getByRole('button', { name: 'Delete' }).click()
  await expect(dialog.getByTestId('class-delete-error')).toHaveText(
    'Business rule violation: Cannot delete class with child classes. Delete or reassign children first.',
  )
  await dialog.getByRole('button', { name: 'Cancel' }).click()

  await page.getByLabel('Search').fill('reta')
  await expect(rows).toHaveCount(1)
  await expect(rows.first()).toContainText('Retail')
  await page.getByLabel('Search').fill('')
  await expect(rows).toHaveCount(3)

  // An inactive class leaves the Active list and shows under Inactive.
  await rows.nth(2).getByRole('button', { name: 'Edit' }).click()
  await form.getByLabel('Active').uncheck()
  await form.getByRole('button', { name: 'Update' }).click()
  await expect(form).toBeHidden()
  await page.getByLabel('Status').selectOption('inactive')
  await expect(rows).toHaveCount(1)
  await expect(rows.first()).toContainText('Inactive')
  await page.getByLabel('Status').selectOption('active')
  await expect(rows).toHaveCount(2)
  // West's only child is inactive, and still counts.
  await rows.nth(1).getByRole('button', { name: 'Delete' }).click()
  await dialog.getByRole('button', { name: 'Delete' }).click()
  await expect(dialog.getByTestId('class-delete-error')).toHaveText(
    'Business rule violation: Cannot delete class with child classes. Delete or reassign children first.',
  )
})

test('locations: made, found by their address, edited and deleted', async ({ shell }) => {
  const { page } = shell
  await shell.open('/settings/locations')
  await expect(page.getByTestId('header-title')).toHaveText('Locations')
  const form = page.getByTestId('location-form')
  for (const [name, address] of [
    ['Main Office', '100 Main St, Springfield'],
    ['Warehouse', '9 Dock Rd, Shelbyville'],
  ]) {
    await page.getByRole('button', { name: 'New Location' }).click()
    await form.getByLabel('Name *').fill(name)
    await form.getByLabel('Address').fill(address)
    await form.getByRole('button', { name: 'Create' }).click()
    await expect(form).toBeHidden()
  }
  const rows = page.getByTestId('location-row')
  await expect(rows).toHaveCount(2)
  await expect(rows.nth(0).locator('td').nth(1)).toHaveText('-')
  await page.getByLabel('Search').fill('dock rd')
  await expect(rows).toHaveCount(1)
  await expect(rows.first()).toContainText('Warehouse')

  await rows.first().getByRole('button', { name: 'Edit' }).click()
  await form.getByLabel('Description').fill('Back stock')
  await form.getByRole('button', { name: 'Update' }).click()
  await expect(form).toBeHidden()
  // After a save the whole list shows again.
  await expect(rows).toHaveCount(2)
  await expect(rows.nth(1).locator('td').nth(1)).toHaveText('Back stock')
  await rows.nth(1).getByRole('button', { name: 'Delete' }).click()
  await page.getByTestId('location-delete').getByRole('button', { name: 'Delete' }).click()
  await expect(rows).toHaveCount(1)
})

test('currencies and rates; bills keep the home currency', async ({ shell, server }) => {
  const { page } = shell
  const alerts = collectDialogs(page)
  await shell.open('/settings/currencies')
  await expect(page.getByTestId('header-title')).toHaveText('Currencies')
  const currencies = page.getByTestId('currency-row')
  await expect(currencies).toHaveCount(15)
  await expect(currencies.first()).toContainText('AUD - Australian Dollar')

  const form = page.getByTestId('currency-form')
  await page.getByRole('button', { name: 'Add Currency' }).click()
  await form.getByLabel('Currency Code *').fill('kwd')
  await form.getByLabel('Symbol *').fill('KD')
  await form.getByLabel('Currency Name *').fill('Kuwaiti Dinar')
  await form.getByLabel('Decimal Places').selectOption('3')
  await form.getByRole('button', { name: 'Save Currency' }).click()
  await expect(form).toBeHidden()
  const kwd = currencies.filter({ hasText: 'KWD - Kuwaiti Dinar' })
  await expect(kwd).toContainText('3 decimal places')

  await kwd.getByRole('button', { name: 'Edit' }).click()
  await expect(form.getByLabel('Currency Code *')).toHaveJSProperty('readOnly', true)
  await form.getByLabel('Active').uncheck()
  await form.getByRole('button', { name: 'Save Currency' }).click()
  await expect(form).toBeHidden()
  await expect(kwd).toHaveCount(0)
  await page.getByLabel('Show inactive').check()
  await expect(kwd).toContainText('Inactive')

  // A vendor carries USD by default, so USD is in use.
  const [status, body] = await server.call('create_vendor', {
    vendor: { company_name: 'E2E Vendor', is_active: true },
  })
  expect(status, body).toBe(200)
  await currencies.filter({ hasText: 'USD - US Dollar' }).getByRole('button', { name: 'Delete' }).click()
  const confirm = page.getByTestId('currency-delete')
  await expect(confirm).toContainText('Are you sure you want to delete "USD - US Dollar"?')
  await confirm.getByRole('button', { name: 'Delete' }).click()
  // Told in the question, which stays: no alert.
  const refused = confirm.getByTestId('currency-delete-error')
  await expect(refused).toHaveText(
    'Failed to delete: Business rule violation: Cannot delete currency that is in use. Deactivate it instead.',
  )
  await expect(refused).toBeFocused()
  expect(alerts).toEqual([])
  await expect(confirm).toBeVisible()
  await confirm.getByRole('button', { name: 'Cancel' }).click()

  await expect(page.getByText('No exchange rates configured yet.')).toBeVisible()
  const rateForm = page.getByTestId('rate-form')
  await page.getByRole('button', { name: 'Add Rate' }).click()
  await expect(rateForm.getByTestId('rate-line')).toHaveText('1 FROM = 1 TO')
  await rateForm.getByLabel('From Currency *').selectOption('USD')
  await rateForm.getByLabel('To Currency *').selectOption('USD')
  await rateForm.getByRole('button', { name: 'Save Rate' }).click()
  await expect(rateForm.getByTestId('rate-form-error')).toHaveText('From and To currencies must be different')
  await rateForm.getByLabel('To Currency *').selectOption('EUR')
  await rateForm.getByLabel('Exchange Rate *').fill('0.92')
  await expect(rateForm.getByTestId('rate-line')).toHaveText('1 USD = 0.92 EUR')
  await rateForm.getByLabel('Effective Date *').fill('2024-03-01')
  await rateForm.getByRole('button', { name: 'Save Rate' }).click()
  await expect(rateForm).toBeHidden()
  const rates = page.getByTestId('rate-row')
  await expect(rates).toHaveCount(1)
  await expect(rates.first()).toContainText('0.920000')
  await expect(rates.first()).toContainText('Mar 1, 2024')

  await rates.first().getByRole('button', { name: 'Edit' }).click()
  await rateForm.getByLabel('Exchange Rate *').fill('0.95')
  await rateForm.getByLabel('Source').selectOption('bank')
  await rateForm.getByRole('button', { name: 'Save Rate' }).click()
  await expect(rateForm).toBeHidden()
  await expect(rates.first()).toContainText('0.950000')
  await expect(rates.first()).toContainText('bank')
  await rates.first().getByRole('button', { name: 'Delete' }).click()
  await expect(confirm).toContainText('Are you sure you want to delete the exchange rate from USD to EUR effective 2024-03-01?')
  await confirm.getByRole('button', { name: 'Delete' }).click()
  await expect(page.getByText('No exchange rates configured yet.')).toBeVisible()
  expect(alerts).toEqual([])

  // Bills are kept in the home currency: the form offers no other.
  await shell.open('/bills/new')
  await expect(page.getByTestId('header-title')).toHaveText('New Bill')
  await expect(page.getByTestId('bill-date')).toBeVisible()
  await expect(page.getByLabel('Currency')).toHaveCount(0)
})

test('the budget form picks active classes by full name and active locations', async ({ shell, server }) => {
  const { page } = shell
  const make = async (cmd: string, key: string, record: object) => {
    const [status, body] = await server.call(cmd, { [key]: record })
    expect(status, body).toBe(200)
    return Number(body)
  }
  const parent = await make('create_class', 'class', {
    name: 'Field',
    is_active: true,
  })
  await make('create_class', 'class', {
    name: 'Crew',
    parent_id: parent,
    is_active: true,
  })
  await make('create_class', 'class', { name: 'Retired', is_active: false })
  await make('create_location', 'location', { name: 'Depot', is_active: true })
  await shell.open('/budgets/new')
  await page.getByTestId('add-line').click()
  const line = page.getByTestId('budget-line').first()
  await expect(line.getByLabel('Class').locator('option', { hasText: 'Field > Crew' })).toHaveCount(1)
  await expect(line.getByLabel('Class').locator('option', { hasText: 'Retired' })).toHaveCount(0)
  await expect(line.getByLabel('Location').locator('option', { hasText: 'Depot' })).toHaveCount(1)
})
