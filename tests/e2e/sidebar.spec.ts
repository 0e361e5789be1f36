import { expect, test } from './fixtures'

const groups = [
  'Overview',
  'Sales',
  'Expenses',
  'Catalog',
  'Time Tracking',
  'Mileage',
  'Banking',
  'Accounting',
  'Payroll',
  'Budgets',
  'Reports',
  'Settings',
]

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

  test('every entry opens a screen of its own', async ({ shell }) => {
    const { page } = shell
    await shell.open('/reports')
    const sidebar = page.getByTestId('app-sidebar')
    const title = page.getByTestId('header-title')
    // Through the side bar, as a user goes: each group opened, each entry chosen in turn.
    const opened: string[] = []
    for (const group of await sidebar.locator('.nav-group').all()) {
      if (!(await group.evaluate((g) => g.classList.contains('is-open')))) await group.locator('.nav-group__header').click()
      for (const entry of await group.getByTestId('nav-entry').all()) {
        const path = (await entry.getAttribute('href')) ?? ''
        await entry.click()
        await expect(entry, path).toHaveClass(/is-active/)
        // A screen of its own names itself; an unbuilt one would say so under the bare frame's title.
        await expect(title, path).not.toHaveText('Corvanta')
        await expect(page.getByTestId('screen-unavailable'), path).toHaveCount(0)
        opened.push(path)
      }
    }
    expect(opened).toHaveLength(44)
  })

  test('below 1000 pixels it narrows to its icons and every entry stays reachable', async ({ shell }) => {
    const { page } = shell
    await page.setViewportSize({ width: 800, height: 600 })
    await shell.open('/ledger/accounts')
    const sidebar = page.getByTestId('app-sidebar')
    expect((await sidebar.boundingBox())?.width).toBeLessThan(100)
    // Labels are out of sight but still name the icons.
    const settings = sidebar.getByRole('button', { name: 'Settings', exact: true })
    await expect(settings).toHaveAttribute('title', 'Settings')
    await expect(sidebar.getByText('Settings', { exact: true })).not.toBeInViewport()
    // All twelve groups fit the window's height.
    for (const header of await sidebar.locator('.nav-group__header').all()) await expect(header).toBeInViewport({ ratio: 1 })

    // The header and the screen are whole: nothing wider than the window.
    await expect(page.getByTestId('header-title')).toHaveText('Chart of Accounts')
    await expect(page.getByRole('button', { name: 'Add Account' })).toBeInViewport({ ratio: 1 })
    await expect(page.getByTestId('notification-bell')).toBeInViewport({ ratio: 1 })
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(800)

    // The accordion opens a group's entries beside the rail; choosing one closes them.
    await settings.click()
    await expect(settings).toHaveAttribute('aria-expanded', 'true')
    // The group's last entry, so the panel's own height is part of the check.
    const about = sidebar.getByRole('link', { name: 'About', exact: true })
    await expect(about).toBeInViewport()
    await about.click()
    await expect(page).toHaveURL(/\/settings\/about$/)
    await expect(about).toBeHidden()
    await expect(sidebar.getByTestId('nav-group-settings')).toHaveClass(/is-open/)

    // By keyboard: the open group's icon shows its entries again; Escape hides them.
    await settings.focus()
    await page.keyboard.press('Enter')
    await expect(about).toBeVisible()
    await page.keyboard.press('Tab')
    await expect(sidebar.getByRole('link', { name: 'Company', exact: true })).toBeFocused()
    await page.keyboard.press('Escape')
    await expect(about).toBeHidden()
    await expect(settings).toBeFocused()

    // Wide again: labels and the open group as they were.
    await page.setViewportSize({ width: 1280, height: 800 })
    await expect(sidebar.getByText('Settings', { exact: true })).toBeVisible()
    await expect(about).toBeVisible()
  })
})
