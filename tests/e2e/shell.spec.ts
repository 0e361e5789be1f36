import { expect, test } from './fixtures'

test.describe('frame', () => {
  test('document and header titles follow the route', async ({ shell }) => {
    const { page } = shell
    await shell.open('/reports')
    await expect(page).toHaveTitle('Reports - Corvanta')
    await expect(page.getByTestId('header-title')).toHaveText('Reports')
    await expect(page.getByTestId('report-card')).toHaveCount(15)

    const sidebar = page.getByTestId('app-sidebar')
    await sidebar.locator('.nav-group__header', { hasText: 'Settings' }).click()
    await sidebar.getByRole('link', { name: 'About' }).click()
    await expect(page).toHaveURL(/\/settings\/about$/)
    await expect(page).toHaveTitle('About - Corvanta')
    await expect(page.getByTestId('header-title')).toHaveText('About')

    await page.goBack()
    await expect(page).toHaveTitle('Reports - Corvanta')
  })

  test('a reload at a deep path gets the page back and the router shows that screen', async ({ shell, server }) => {
    const { page } = shell
    await shell.open('/')
    await page.goto(`${server.origin}/settings/about`) // the session cookie carries on
    await expect(page.getByTestId('about-version')).toHaveText('Version 1.0.4')
  })

  test('print styling leaves only the main area', async ({ shell }) => {
    const { page } = shell
    await shell.open('/reports')
    await page.emulateMedia({ media: 'print' })
    await expect(page.getByTestId('app-sidebar')).toBeHidden()
    await expect(page.getByTestId('app-header')).toBeHidden()
    await expect(page.getByRole('heading', { name: 'Reports' })).toBeVisible()
    const main = await page.getByTestId('app-main').evaluate((el) => {
      const s = getComputedStyle(el)
      return { overflow: s.overflowY, padding: s.paddingTop, background: s.backgroundColor }
    })
    expect(main).toEqual({ overflow: 'visible', padding: '0px', background: 'rgb(255, 255, 255)' })

    await page.emulateMedia({ media: 'screen' })
    await expect(page.getByTestId('app-sidebar')).toBeVisible()
  })

  test('the page runs under the content security policy without a violation', async ({ shell, server }) => {
    const { page } = shell
    const response = await page.goto(server.url('/reports'))
    expect(response?.headers()['content-security-policy']).toContain("script-src 'self'")
    await expect(page.getByTestId('app-sidebar')).toBeVisible()
    await page.keyboard.press('Control+k')
    await expect(page.getByTestId('command-palette')).toBeVisible()
    expect(shell.console.filter((m) => /Content Security Policy|Refused to/i.test(m))).toEqual([])
  })
})
