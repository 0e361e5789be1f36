import type { Page } from '@playwright/test'
import { expect, test, type Server } from './fixtures'

test('a fresh company file asks for the company once per start and keeps what was saved', async ({ page, server }) => {
  await welcomeOnce(page, server)
})

async function welcomeOnce(page: Page, server: Server) {
  await page.goto(server.url('/'))
  const welcome = page.getByTestId('welcome-setup')
  await expect(welcome).toBeVisible()
  await expect(page.getByLabel('Company Name *')).toBeFocused()
  const getStarted = welcome.getByRole('button', { name: 'Get Started' })
  await expect(getStarted).toBeDisabled()
  // The keyboard stays in the step: Tab from its last control comes round
  // to its first, Shift+Tab from its first goes to its last.
  await page.keyboard.press('Shift+Tab')
  await expect(welcome.getByRole('button', { name: 'Skip for now' })).toBeFocused()
  await page.keyboard.press('Tab')
  await expect(page.getByLabel('Company Name *')).toBeFocused()

  await page.getByLabel('Company Name *').fill('  Acme Widgets LLC ')
  await page.getByLabel('City').fill('Dover')
  await page.getByLabel('State').selectOption('DE')
  await getStarted.click()
  await expect(welcome).toBeHidden()
  // The side bar shows the new name at once, not only at the next start.
  await expect(page.getByTestId('company-name')).toHaveText('Acme Widgets LLC')

  const [, saved] = await server.call('get_company_settings')
  expect(JSON.parse(saved)).toMatchObject({
    company_name: 'Acme Widgets LLC',
    city: 'Dover',
    state: 'DE',
    country: 'US',
  })

  // the card reads the settings when the side bar is created, so at the next start
  await page.reload()
  await expect(page.getByTestId('app-sidebar')).toBeVisible()
  await expect(welcome).toHaveCount(0)
  await expect(page.getByTestId('company-name')).toHaveText('Acme Widgets LLC')
  await expect(page.getByTestId('company-card')).toContainText('AW')
}
