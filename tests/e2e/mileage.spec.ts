import type { Locator, Page } from '@playwright/test'
import { answerConfirm, collectDialogs, expect, test, type Server } from './fixtures'

/** Types "YYYY-MM-DD" into a date field as the user writes it, MM/DD/YYYY. */
async function typeDate(field: Locator, date: string) {
  const [y, m, d] = date.split('-')
  const input = field.locator('input').first()
  await input.fill(`${m}/${d}/${y}`)
  await input.press('Tab')
}

async function made(server: Server, cmd: string, args: object): Promise<{ id: number }> {
  const [status, body] = await server.call(cmd, args)
  expect(status, body).toBe(200)
  return JSON.parse(body) as { id: number }
}

function rowOf(page: Page, testId: string, text: string) {
  return page.getByTestId(testId).filter({ hasText: text })
}

test.describe('mileage', () => {
  test('vehicles: added, edited, searched, made inactive; a vehicle in use is not deleted', async ({ shell, server }) => {
    const { page } = shell
    const dialogs = collectDialogs(page)
    await shell.open('/mileage/vehicles')
    await expect(page.getByTestId('header-title')).toHaveText('Vehicles')
    await expect(page.getByText('No vehicles found. Add a vehicle to start tracking mileage.')).toBeVisible()

    const dialog = page.getByTestId('vehicle-dialog')
    await page.getByRole('button', { name: 'Add Vehicle' }).click()
    await expect(dialog.getByRole('heading', { name: 'Add Vehicle' })).toBeVisible()
    await dialog.getByLabel('Name').fill('Work Van')
    await dialog.getByLabel('Year').fill('2020')
    await dialog.getByLabel('Make').fill('Ford')
    await dialog.getByLabel('Model').fill('Transit')
    await dialog.getByLabel('License Plate').fill('VAN-1')
    await dialog.getByLabel('Starting Odometer').fill('12345')
    await dialog.getByRole('button', { name: 'Create' }).click()
    await expect(dialog).toBeHidden()
    const van = rowOf(page, 'vehicle-row', 'Work Van')
    await expect(van).toContainText('2020 Ford Transit')
    await expect(van).toContainText('VAN-1')
    await expect(van).toContainText('12,345 mi')
    await expect(van).toContainText('Active')

    await page.getByRole('button', { name: 'Add Vehicle' }).click()
    await dialog.getByLabel('Name').fill('Sedan')
    await dialog.getByRole('button', { name: 'Create' }).click()
    const sedan = rowOf(page, 'vehicle-row', 'Sedan')
    await expect(sedan).toContainText('-')
    await expect(sedan).toContainText('0 mi')

    await page.getByPlaceholder('Search vehicles...').fill('tran')
    await expect(page.getByTestId('vehicle-row')).toHaveCount(1)
    await expect(van).toBeVisible()
    await page.getByPlaceholder('Search vehicles...').fill('')
    await expect(page.getByTestId('vehicle-row')).toHaveCount(2)

    // Edited inactive, it leaves the list until inactive ones are shown.
    await sedan.getByRole('button', { name: 'Edit' }).click()
    await expect(dialog.getByRole('heading', { name: 'Edit Vehicle' })).toBeVisible()
    await expect(dialog.getByLabel('Name')).toHaveValue('Sedan')
    await dialog.getByLabel('Description').fill('Pool car')
    await dialog.getByLabel('Active').uncheck()
    await dialog.getByRole('button', { name: 'Update' }).click()
    await expect(page.getByTestId('vehicle-row')).toHaveCount(1)
    await page.getByLabel('Show Inactive').check()
    await expect(sedan).toContainText('Inactive')
    await expect(sedan).toContainText('Pool car')

    const vanId = JSON.parse((await server.call('get_vehicles', { filter: { search: 'Work Van' } }))[1])[0].id as number
    const used = await made(server, 'create_mileage_entry', {
      entry: {
        entry_date: '2026-02-01',
        starting_location: 'A',
        ending_location: 'B',
        distance: 2,
        rate_per_mile: 0.7,
        total_amount: 1.4,
        vehicle_id: vanId,
      },
    })
    await van.getByRole('button', { name: 'Delete' }).click()
    await answerConfirm(page, 'Delete Vehicle', dialogs)
    const surface = page.getByTestId('failure-surface')
    await expect(surface).toContainText('Failed to delete vehicle. It may be in use by mileage entries.')
    await expect(surface).toBeFocused()
    expect(dialogs).toEqual(['Delete this vehicle? This cannot be undone.'])
    await expect(van).toBeVisible()

    await sedan.getByRole('button', { name: 'Delete' }).click()
    await answerConfirm(page, 'Delete Vehicle')
    await expect(sedan).toBeHidden()
    // Once its trip is gone the van goes too.
    expect((await server.call('delete_mileage_entry', { id: used.id }))[0]).toBe(200)
    await van.getByRole('button', { name: 'Delete' }).click()
    await answerConfirm(page, 'Delete Vehicle')
    await expect(page.getByText('No vehicles found. Add a vehicle to start tracking mileage.')).toBeVisible()
  })

  test('rates: the seeded two, a custom rate added and edited, an edit cancelled, a rate deleted', async ({ shell }) => {
    const { page } = shell
    const dialogs = collectDialogs(page)
    await shell.open('/settings/mileage-rates')
    await expect(page.getByTestId('header-title')).toHaveText('Mileage Rates')
    const rows = page.getByTestId('rate-row')
    await expect(rows).toHaveCount(2)
    await expect(rows.nth(0)).toContainText('Jan 1, 2026')
    await expect(rows.nth(0)).toContainText('Standard')
    await expect(rows.nth(0)).toContainText('$0.70')
    await expect(rows.nth(0)).toContainText('IRS 2026 Standard Business Mileage Rate')
    await expect(rows.nth(1)).toContainText('IRS standard mileage rate for 2026')

    const dialog = page.getByTestId('rate-dialog')
    await page.getByRole('button', { name: 'Add Rate' }).click()
    await expect(dialog.getByRole('heading', { name: 'Add Mileage Rate' })).toBeVisible()
    await expect(dialog.getByLabel('Rate per Mile')).toHaveValue('0.7')
    await typeDate(page.getByTestId('rate-date'), '2026-07-01')
    await dialog.getByLabel('Rate Type').selectOption({ label: 'Custom' })
    await dialog.getByLabel('Rate per Mile').fill('0.75')
    await dialog.getByRole('button', { name: 'Create' }).click()
    await expect(dialog).toBeHidden()
    await expect(rows).toHaveCount(3)
    const custom = rows.nth(0)
    await expect(custom).toContainText('Jul 1, 2026')
    await expect(custom).toContainText('Custom')
    await expect(custom).toContainText('$0.75')
    await expect(custom.locator('td').nth(3)).toHaveText('-')

    await custom.getByRole('button', { name: 'Edit' }).click()
    await expect(dialog.getByRole('heading', { name: 'Edit Mileage Rate' })).toBeVisible()
    await dialog.getByLabel('Rate per Mile').fill('0.8')
    await dialog.getByLabel('Notes').fill('Company rate')
    await dialog.getByRole('button', { name: 'Update' }).click()
    await expect(custom).toContainText('$0.80')
    await expect(custom).toContainText('Company rate')

    await custom.getByRole('button', { name: 'Edit' }).click()
    await dialog.getByLabel('Rate per Mile').fill('0.99')
    await dialog.getByRole('button', { name: 'Cancel' }).click()
    await expect(dialog).toBeHidden()
    await expect(custom).toContainText('$0.80')
    await page.getByRole('button', { name: 'Add Rate' }).click()
    await expect(dialog.getByLabel('Rate per Mile')).toHaveValue('0.7')
    await expect(dialog.getByLabel('Notes')).toHaveValue('')
    await dialog.getByRole('button', { name: 'Cancel' }).click()

    await custom.getByRole('button', { name: 'Delete' }).click()
    await answerConfirm(page, 'Delete Mileage Rate', dialogs)
    await expect(rows).toHaveCount(2)
    expect(dialogs).toEqual(['Delete this mileage rate? This cannot be undone.'])
  })

  test('a trip: checked, priced at the rate in force, approved, reimbursed, edited and deleted', async ({ shell, server }) => {
    const { page } = shell
    const dialogs = collectDialogs(page)
    const car = await made(server, 'create_vehicle', {
      vehicle: { name: 'Pool Car', year: 2022, make: 'Honda', model: 'Fit' },
    })
    await made(server, 'create_mileage_rate', {
      rate: {
        effective_date: '2030-01-01',
        rate_per_mile: 0.9,
        rate_type: 'custom',
      },
    })
    await made(server, 'create_vehicle', { vehicle: { name: 'Truck' } })
    // More customers than a page of 50: the last of them can still be chosen.
    for (let i = 1; i <= 51; i++)
      await made(server, 'create_customer', { customer: { company_name: `Client ${String(i).padStart(2, '0')}` } })

    await shell.open('/mileage')
    await expect(page.getByTestId('header-title')).toHaveText('Mileage Tracking')
    await expect(page.getByText('No mileage entries found.')).toBeVisible()
    await expect(page.getByTestId('card-entries')).toHaveText('0')
    await expect(page.getByText('No data for this grouping.')).toBeVisible()
    await page.getByRole('link', { name: 'New Entry' }).click()
    await expect(page.getByTestId('header-title')).toHaveText('New Mileage Entry')
    const form = page.getByTestId('mileage-form')
    await expect(form.getByLabel('Rate per Mile')).toHaveValue('0.7')

    // An empty form names its five problems and saves nothing.
    await page.getByTestId('trip-date').getByRole('button', { name: 'Choose date' }).click()
    await page.getByRole('dialog', { name: 'Calendar' }).getByRole('button', { name: 'Clear' }).click()
    await form.getByLabel('Rate per Mile').fill('')
    await form.getByRole('button', { name: 'Create Entry' }).click()
    const banner = page.getByRole('alert')
    await expect(banner).toContainText('Please fix the following errors:')
    await expect(banner.locator('li')).toHaveText([
      'Date is required',
      'Starting location is required',
      'Ending location is required',
      'Distance must be greater than zero',
      'Rate per mile must be greater than zero',
    ])

    // A date in force of the standard rate prefills 0.70: 3 miles show $2.10.
    await typeDate(page.getByTestId('trip-date'), '2026-03-05')
    await expect(form.getByLabel('Rate per Mile')).toHaveValue('0.7')
    await form.getByLabel('Starting Location').fill('Office')
    await form.getByLabel('Ending Location').fill('Client HQ')
    await form.getByLabel('Distance (miles)').fill('3')
    await expect(page.getByTestId('trip-amount')).toHaveValue('$2.10')
    await form.getByLabel('Vehicle').selectOption({ label: 'Pool Car - 2022 Honda Fit' })
    await form.getByLabel('Purpose').fill('Kick-off')
    const customer = form.getByLabel('Customer', { exact: true })
    await expect(customer).toBeDisabled()
    await form.getByLabel('Billable to Customer').check()
    await customer.selectOption({ label: 'Client 51' })
    await expect(form.getByLabel('Expense Account').locator('option')).toContainText([
      'Select expense account',
      '5000 - Cost of Goods Sold',
    ])
    await expect(form.getByLabel('Expense Account').locator('option', { hasText: 'Prepaid' })).toHaveCount(0)
    await form.getByLabel('Expense Account').selectOption({ label: '6900 - Employee Reimbursements' })
    await expect(banner).toBeHidden()
    await form.getByRole('button', { name: 'Create Entry' }).click()
    await expect(page).toHaveURL(/\/mileage$/)
    const stored = JSON.parse((await server.call('get_mileage_entries', { filter: {} }))[1])
    // The trip's amount is stored in whole cents: 3 × 0.7 is 2.10.
    expect(stored[0]).toMatchObject({
      total_amount: 2.1,
      rate_per_mile: 0.7,
      vehicle_id: car.id,
      status: 'pending',
    })
    expect(stored[0].expense_account_name).toBe('Employee Reimbursements')
    expect(stored[0]).toMatchObject({ is_billable: true, customer_name: 'Client 51' })

    const trip = page.getByTestId('mileage-row').filter({ hasText: 'Client HQ' })
    await expect(trip).toContainText('Mar 5, 2026')
    await expect(trip).toContainText('to Client HQ')
    await expect(trip).toContainText('Pool Car')
    await expect(trip).toContainText('3.0 mi')
    await expect(trip).toContainText('$2.10')
    await expect(trip.getByTestId('mileage-status')).toHaveText('pending')
    await expect(page.getByTestId('card-entries')).toHaveText('1')
    await expect(page.getByTestId('card-miles')).toHaveText('3.0')
    await expect(page.getByTestId('card-amount')).toHaveText('$2.10')
    await expect(page.getByTestId('card-pending')).toHaveText('1')

    // A trip dated after the custom rate takes it.
    await page.getByRole('link', { name: 'New Entry' }).click()
    await typeDate(page.getByTestId('trip-date'), '2030-02-01')
    await expect(form.getByLabel('Rate per Mile')).toHaveValue('0.9')
    await form.getByLabel('Starting Location').fill('Depot')
    await form.getByLabel('Ending Location').fill('Yard')
    await form.getByLabel('Distance (miles)').fill('10')
    await expect(page.getByTestId('trip-amount')).toHaveValue('$9.00')
    await form.getByLabel('Vehicle').selectOption({ label: 'Truck' })
    await form.getByRole('button', { name: 'Create Entry' }).click()
    await expect(page).toHaveURL(/\/mileage$/)
    const yard = page.getByTestId('mileage-row').filter({ hasText: 'Yard' })
    await expect(page.getByTestId('mileage-row').first()).toContainText('Yard')
    await expect(yard).toContainText('$9.00')

    // The breakdowns.
    const breakdown = page.getByTestId('breakdown-row')
    await expect(breakdown).toHaveText([/Truck\s*1\s*10\.0 mi\s*\$9\.00/, /Pool Car\s*1\s*3\.0 mi\s*\$2\.10/])
    await page.getByRole('button', { name: 'By Project' }).click()
    await expect(breakdown).toHaveText([/No Project\s*2\s*13\.0 mi\s*\$11\.10/])
    await page.getByRole('button', { name: 'By Customer' }).click()
    await expect(breakdown).toHaveText([/No Customer\s*1\s*10\.0 mi\s*\$9\.00/, /Client 51\s*1\s*3\.0 mi\s*\$2\.10/])
    await page.getByRole('button', { name: 'By Vehicle' }).click()
    await expect(breakdown).toHaveCount(2)

    // Approved, then reimbursed: each offers only the next step.
    await expect(trip.getByRole('button', { name: 'Mark Reimbursed' })).toHaveCount(0)
    await trip.getByRole('button', { name: 'Approve' }).click()
    await expect(trip.getByTestId('mileage-status')).toHaveText('approved')
    await expect(trip.getByRole('button', { name: 'Approve' })).toHaveCount(0)
    await expect(page.getByTestId('card-pending')).toHaveText('1')
    await trip.getByRole('button', { name: 'Mark Reimbursed' }).click()
    await expect(trip.getByTestId('mileage-status')).toHaveText('reimbursed')
    await expect(trip.getByRole('button', { name: 'Mark Reimbursed' })).toHaveCount(0)

    // "Pending" narrows the table, not the cards or the breakdown.
    await page.getByLabel('Status').selectOption({ label: 'Pending' })
    await page.getByRole('button', { name: 'Apply Filters' }).click()
    await expect(page.getByTestId('mileage-row')).toHaveCount(1)
    await expect(page.getByTestId('mileage-row')).toContainText('Yard')
    await expect(page.getByTestId('card-entries')).toHaveText('2')
    await expect(breakdown).toHaveCount(2)
    // A date range narrows all three; cleared again, it lists everything.
    await page.getByLabel('Status').selectOption({ label: 'All Statuses' })
    await typeDate(page.getByTestId('filter-date-to'), '2026-12-31')
    await page.getByRole('button', { name: 'Apply Filters' }).click()
    await expect(page.getByTestId('mileage-row')).toHaveCount(1)
    await expect(page.getByTestId('card-entries')).toHaveText('1')
    await expect(breakdown).toHaveCount(1)
    await page.getByTestId('filter-date-to').getByRole('button', { name: 'Choose date' }).click()
    await page.getByRole('dialog', { name: 'Calendar' }).getByRole('button', { name: 'Clear' }).click()
    await page.getByRole('button', { name: 'Apply Filters' }).click()
    await expect(page.getByTestId('mileage-row')).toHaveCount(2)
    await page.getByLabel('Vehicle').selectOption({ label: 'Truck' })
    await page.getByRole('button', { name: 'Apply Filters' }).click()
    await expect(page.getByTestId('mileage-row')).toHaveCount(1)
    await expect(page.getByTestId('card-entries')).toHaveText('1')
    await page.getByLabel('Vehicle').selectOption({ label: 'All Vehicles' })
    await page.getByRole('button', { name: 'Apply Filters' }).click()

    // Edited: the stored status shows in the form; a new date takes its rate.
    await trip.getByRole('link', { name: 'Edit' }).click()
    await expect(page.getByTestId('header-title')).toHaveText('Edit Mileage Entry')
    await expect(form.getByLabel('Status')).toHaveValue('reimbursed')
    await expect(form.getByLabel('Ending Location')).toHaveValue('Client HQ')
    await typeDate(page.getByTestId('trip-date'), '2030-03-01')
    await expect(form.getByLabel('Rate per Mile')).toHaveValue('0.9')
    await expect(page.getByTestId('trip-amount')).toHaveValue('$2.70')
    // No longer billable: the customer goes with it.
    await expect(customer).toHaveValue(String(stored[0].customer_id))
    await form.getByLabel('Billable to Customer').uncheck()
    await expect(customer).toHaveValue('')
    await expect(customer).toBeDisabled()
    await form.getByRole('button', { name: 'Update Entry' }).click()
    await expect(page).toHaveURL(/\/mileage$/)
    const edited = JSON.parse((await server.call('get_mileage_entry', { id: stored[0].id }))[1])
    expect(edited).toMatchObject({ customer_id: null, is_billable: false, rate_per_mile: 0.9, status: 'reimbursed' })
    await expect(trip).toContainText('Mar 1, 2030')
    await expect(trip).toContainText('$2.70')
    await expect(trip.getByTestId('mileage-status')).toHaveText('reimbursed')

    await trip.getByRole('button', { name: 'Delete' }).click()
    await answerConfirm(page, 'Delete Mileage Entry', dialogs)
    await expect(trip).toBeHidden()
    await expect(page.getByTestId('card-entries')).toHaveText('1')
    expect(dialogs).toEqual(['Delete this mileage entry? This cannot be undone.'])
  })
})
