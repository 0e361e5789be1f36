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
    await expect.poll(() => shell.console).toEqual(
      expect.arrayContaining([
        expect.stringContaining('Failed to check company settings: Command get_company_settings not found'),
        expect.stringContaining('Failed to load company settings: Command get_company_settings not found'),
      ]),
    )
  })

  test('without the notification commands the bell keeps its empty counts', async ({ shell }) => {
    const { page } = shell
    await withoutCommand(page, 'get_invoices')
    await shell.open('/')
    const failures = () => shell.console.filter((m) => m.startsWith('Failed to load notifications:'))
    await expect.poll(() => failures().length).toBe(1)
    expect(failures()[0]).toContain('Command get_invoices not found')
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
