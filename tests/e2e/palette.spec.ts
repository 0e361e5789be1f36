import { expect, test } from './fixtures'

test.describe('command palette', () => {
  test.beforeEach(async ({ shell }) => {
    await shell.open('/')
  })

  for (const [query, expected] of [
    ['inv', ['Invoices', 'Inventory']],
    ['pay', ['Pay Runs', 'Employees', 'Tax Liability', 'W-2 Forms', 'Prevailing Wage', 'State Tax Tables', 'Local Taxes', 'Company']],
  ] as const) {
    test(`"${query}" lists ${expected.join(', ')}`, async ({ shell }) => {
      const { page } = shell
      await page.keyboard.press('Control+k')
      await page.getByTestId('palette-input').fill(query)
      await expect(page.getByTestId('palette-label')).toHaveText([...expected])
      await expect(page.getByTestId('palette-count')).toHaveText(`${expected.length} results`)
    })
  }

  test('"xyz" finds nothing', async ({ shell }) => {
    const { page } = shell
    await page.keyboard.press('Control+K')
    await page.getByTestId('palette-input').fill('xyz')
    await expect(page.getByText('No matches.')).toBeVisible()
    await expect(page.getByTestId('palette-count')).toHaveText('0 results')
  })

  test('opens empty with 20 entries, moves with the arrows (wrapping) and opens with Enter', async ({ shell }) => {
    const { page } = shell
    await page.keyboard.press('Control+k')
    const input = page.getByTestId('palette-input')
    await expect(input).toBeFocused()
    await expect(page.getByTestId('palette-row')).toHaveCount(20)

    await input.fill('inv')
    const highlighted = page.locator('[data-testid=palette-row].is-highlighted [data-testid=palette-label]')
    await expect(highlighted).toHaveText('Invoices')
    await page.keyboard.press('ArrowDown')
    await expect(highlighted).toHaveText('Inventory')
    await page.keyboard.press('ArrowDown')
    await expect(highlighted).toHaveText('Invoices')
    await page.keyboard.press('ArrowUp')
    await expect(highlighted).toHaveText('Inventory')

    await input.fill('about')
    await expect(highlighted).toHaveText('About')
    await page.keyboard.press('Enter')
    await expect(page.getByTestId('command-palette')).toBeHidden()
    await expect(page).toHaveURL(/\/settings\/about$/)
    await expect(page.getByTestId('about-version')).toHaveText('Version 1.0.4')
  })

  test('Ctrl+K toggles, Escape and the backdrop close, the side-bar button opens it afresh', async ({ shell }) => {
    const { page } = shell
    const palette = page.getByTestId('command-palette')
    await page.keyboard.press('Control+k')
    await expect(palette).toBeVisible()
    await page.keyboard.press('Control+k')
    await expect(palette).toBeHidden()

    await page.getByTestId('sidebar-search').click()
    await page.getByTestId('palette-input').fill('rep')
    await page.keyboard.press('Escape')
    await expect(palette).toBeHidden()

    await page.getByTestId('sidebar-search').click()
    await expect(page.getByTestId('palette-input')).toHaveValue('')
    await palette.click({ position: { x: 10, y: 10 } })
    await expect(palette).toBeHidden()
  })
})
