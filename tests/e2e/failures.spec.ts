import type { Page } from '@playwright/test'
import { expect, test } from './fixtures'

// The page's calls of `cmd` are answered as the back end answers a command
// it does not have, whether or not it has it.
async function withoutCommand(page: Page, cmd: string) {
  await page.route(`**/__corvanta/invoke/${cmd}`, (route) =>
    route.fulfill({ status: 400, contentType: 'text/plain; charset=utf-8', body: `Command ${cmd} not found` }),
  )
}

test.describe('failure paths of the gate and the bell', () => {
  test('without get_auth_status the frame shows, not the unlock screen', async ({ shell }) => {
    const { page } = shell
    await withoutCommand(page, 'get_auth_status')
    await shell.open('/')
    await expect(page.getByTestId('login-view')).toHaveCount(0)
    await page.keyboard.press('Control+k')
    await expect(page.getByTestId('command-palette')).toBeVisible()
  })

  test('without get_company_settings nothing asks for the company and the card keeps its defaults', async ({ shell }) => {
    const { page } = shell
    await withoutCommand(page, 'get_company_settings')
    await shell.open('/')
    await expect(page.getByTestId('welcome-setup')).toHaveCount(0)
    await expect(page.getByTestId('company-name')).toHaveText('My Company')
    await expect(page.getByTestId('fiscal-year')).toHaveText(`FY ${new Date().getFullYear()}`)
    await expect
      .poll(() => shell.console)
      .toEqual(
        expect.arrayContaining([
          expect.stringContaining('Failed to check company settings: Command get_company_settings not found'),
          expect.stringContaining('Failed to load company settings: Command get_company_settings not found'),
        ]),
      )
  })

  test('without the notification command the bell keeps its empty counts', async ({ shell }) => {
    const { page } = shell
    await withoutCommand(page, 'get_notification_summary')
    await shell.open('/')
    const failures = () => shell.console.filter((m) => m.startsWith('Failed to load notifications:'))
    await expect.poll(() => failures().length).toBe(1)
    expect(failures()[0]).toContain('Command get_notification_summary not found')
    await expect(page.getByTestId('notification-badge')).toHaveCount(0)

    await page.getByTestId('notification-bell').click()
    const panel = page.getByTestId('notification-panel')
    await expect(panel).toContainText('Notifications')
    await expect(panel).toContainText('All caught up!')
    await expect.poll(() => failures().length).toBe(2) // opening refreshes

    await page.getByTestId('header-title').click()
    await expect(panel).toBeHidden()
  })
})

test.describe('a failed load shows in the error surface', () => {
  test('the dashboard says its reads failed, not that there is no data', async ({ shell }) => {
    const { page } = shell
    await withoutCommand(page, 'get_dashboard_chart_data')
    await shell.open('/')
    const surface = page.getByTestId('failure-surface')
    await expect(surface).toBeVisible()
    await expect(surface).toHaveAttribute('role', 'alert')
    await expect(surface).toContainText('Failed to load dashboard charts: Command get_dashboard_chart_data not found')
    await expect(page.getByText('No revenue data available')).toHaveCount(0)
    await expect(page.getByTestId('stat-revenue')).not.toContainText('Unavailable') // the other read still stands

    await surface.getByRole('button', { name: 'Dismiss' }).click()
    await expect(surface).toHaveCount(0)
  })

  test('a list that cannot be read reports it on its page', async ({ shell }) => {
    const { page } = shell
    await withoutCommand(page, 'get_journal_entries')
    await shell.open('/ledger/journal-entries')
    await expect(page.getByTestId('failure-surface')).toContainText('Failed to load journal entries: Command get_journal_entries not found')
    await expect(page.getByText('No journal entries found.')).toHaveCount(0)
  })

  // The newer screens read their rows themselves and tell the failure where the rows would be.
  for (const [path, cmd, text, empty] of [
    ['/recurring-invoices', 'get_recurring_invoices', 'Error loading recurring invoices: ', 'No recurring invoices found'],
    ['/mileage/vehicles', 'get_vehicles', 'Error loading vehicles: ', 'No vehicles found'],
    ['/time-tracking/entries', 'get_time_entries', 'Error loading time entries: ', 'No time entries found.'],
  ]) {
    test(`${path} that cannot read its rows says so in their place`, async ({ shell }) => {
      const { page } = shell
      await withoutCommand(page, cmd)
      await shell.open(path)
      await expect(page.getByTestId('list-error')).toHaveText(`${text}Command ${cmd} not found`)
      await expect(page.getByText(empty)).toHaveCount(0)
    })
  }
})
