import { expect, test } from './fixtures'

const groups = ['Overview', 'Sales', 'Expenses', 'Catalog', 'Time Tracking', 'Mileage', 'Banking', 'Accounting', 'Payroll', 'Budgets', 'Reports', 'Settings']

test.describe('side bar', () => {
  test('lists 12 groups with 44 entries as an accordion that remembers the open group', async ({ shell }) => {
    const { page } = shell
    await shell.open('/')
    const sidebar = page.getByTestId('app-sidebar')
    const headers = sidebar.locator('.nav-group__header')
    await expect(headers).toHaveText(groups)
    await expect(sidebar.getByTestId('nav-entry')).toHaveCount(44)

    // at "/" the Overview group is open
    await expect(sidebar.locator('.nav-group.is-open')).toHaveCount(1)
    await expect(sidebar.getByTestId('nav-group-overview')).toHaveClass(/is-open/)
    await expect(sidebar.getByRole('link', { name: 'Dashboard' })).toBeVisible()

    await headers.filter({ hasText: 'Payroll' }).click()
    await expect(sidebar.locator('.nav-group.is-open')).toHaveCount(1)
    await expect(sidebar.getByRole('link', { name: 'Pay Runs' })).toBeVisible()
    await expect(sidebar.getByRole('link', { name: 'Dashboard' })).toBeHidden()
    expect(await page.evaluate(() => localStorage.getItem('corvAn.nav.expanded'))).toBe('payroll')

    await shell.reload()
    await expect(sidebar.getByTestId('nav-group-payroll')).toHaveClass(/is-open/)

    await headers.filter({ hasText: 'Payroll' }).click()
    await expect(sidebar.locator('.nav-group.is-open')).toHaveCount(0)
    expect(await page.evaluate(() => localStorage.getItem('corvAn.nav.expanded'))).toBe('null')
    await shell.reload()
    await expect(sidebar.getByTestId('nav-group-overview')).not.toHaveClass(/is-open/)
    await expect(sidebar.locator('.nav-group.is-open')).toHaveCount(0)
  })

  test('"null" stored keeps every group closed at start; going to Bills opens Expenses', async ({ shell }) => {
    const { page } = shell
    await shell.open('/')
    await page.evaluate(() => localStorage.setItem('corvAn.nav.expanded', 'null'))
    await shell.open('/invoices')
    const sidebar = page.getByTestId('app-sidebar')
    await expect(sidebar.locator('.nav-group.is-open')).toHaveCount(0)
    await expect(sidebar.getByTestId('nav-group-sales').getByTestId('nav-group-dot')).toBeVisible()

    await page.getByTestId('sidebar-search').click()
    await page.getByTestId('palette-input').fill('bills')
    await page.keyboard.press('Enter')
    await expect(page).toHaveURL(/\/bills$/)
    await expect(sidebar.getByTestId('nav-group-expenses')).toHaveClass(/is-open/)
  })

  test.describe('active entry: the longest matching path', () => {
    for (const [path, entry, group] of [
      ['/vendors/subcontractors', 'Subcontractors', 'expenses'],
      ['/reports/sales-tax-filings', 'Sales Tax Filings', 'reports'],
      ['/invoices/12/edit', 'Invoices', 'sales'],
      ['/settings/mileage-rates', 'Rates', 'mileage'],
    ]) {
      test(`${path} marks ${entry}`, async ({ shell }) => {
        await shell.open(path)
        const sidebar = shell.page.getByTestId('app-sidebar')
        await expect(sidebar.locator('.nav-entry.is-active')).toHaveText([entry])
        await expect(sidebar.getByTestId(`nav-group-${group}`)).toHaveClass(/is-open/)
      })
    }

    test('/payroll/tax-forms marks nothing and leaves the open group', async ({ shell }) => {
      const { page } = shell
      await shell.open('/banking/accounts')
      await page.getByTestId('app-sidebar').locator('.nav-group__header', { hasText: 'Budgets' }).click()
      await page.evaluate(() => {
        history.pushState({}, '', '/payroll/tax-forms')
        dispatchEvent(new PopStateEvent('popstate'))
      })
      await expect(page).toHaveURL(/\/payroll\/tax-forms$/)
      const sidebar = page.getByTestId('app-sidebar')
      await expect(sidebar.locator('.nav-entry.is-active')).toHaveCount(0)
      await expect(sidebar.getByTestId('nav-group-budgets')).toHaveClass(/is-open/)
    })
  })

  test('an entry whose screen is not built yet shows the empty frame with the default titles', async ({ shell }) => {
    const { page } = shell
    await shell.open('/reports')
    const sidebar = page.getByTestId('app-sidebar')
    await sidebar.locator('.nav-group__header', { hasText: 'Sales' }).click()
    await sidebar.getByRole('link', { name: 'Invoices' }).click()
    await expect(page).toHaveURL(/\/invoices$/)
    await expect(page.getByTestId('header-title')).toHaveText('Corvanta')
    await expect(page).toHaveTitle('Corvanta - Corvanta')
    await expect(page.getByTestId('app-main')).toBeEmpty()
  })
})
