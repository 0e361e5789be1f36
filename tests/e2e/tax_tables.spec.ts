import { answerConfirm, collectDialogs, expect, test, type Server } from './fixtures'

async function stored<T>(server: Server, cmd: string, args: object = {}): Promise<T> {
  const [status, body] = await server.call(cmd, args)
  expect(status, body).toBe(200)
  return JSON.parse(body) as T
}

test.describe('state tax tables', () => {
  test('the seeded tables, their brackets, and a table added, edited and deleted', async ({ shell, server }) => {
    const { page } = shell
    const dialogs = collectDialogs(page)
    await shell.open('/settings/state-tax-tables')
    await expect(page.getByTestId('header-title')).toHaveText('State Tax Tables')
    const rows = page.getByTestId('tax-table-row')
    await expect(rows).toHaveCount(51)
    // In the order of the names shown, whatever the codes: Nebraska, Nevada, New Hampshire, New Jersey.
    const names = (await rows.locator('td:first-child > div:first-child').allTextContents()).map((n) => n.trim())
    expect(names).toEqual([...names].sort((a, b) => a.localeCompare(b)))
    expect(names.indexOf('Nevada')).toBe(names.indexOf('Nebraska') + 1)
    await expect(rows.filter({ hasText: 'Kentucky' })).toContainText('3.50%')
    await expect(rows.filter({ hasText: 'Kentucky' })).toContainText('$3,360')

    await rows.filter({ hasText: 'California' }).getByRole('button', { name: 'View Brackets' }).click()
    const viewer = page.getByTestId('tax-brackets')
    await expect(viewer).toContainText('Tax Brackets - California 2026')
    await expect(viewer.getByTestId('tax-bracket-row')).toHaveCount(30)
    await viewer.getByRole('button', { name: 'Close', exact: true }).last().click()
    await expect(viewer).toBeHidden()

    await page.getByRole('button', { name: 'Add Manually' }).click()
    const form = page.getByTestId('tax-table-form')
    await expect(form).toContainText('Add State Tax Table')
    await form.getByLabel('State *').selectOption({ label: 'California' })
    await form.getByLabel('Tax Year *').fill('2027')
    // Rates are typed and shown in percent; the table keeps the fraction.
    await form.getByLabel('Rate (%)', { exact: true }).fill('4.99')
    await form.getByLabel('Supplemental Rate (%)').fill('6.6')
    await form.getByLabel('Std Deduction (Single)').fill('1500')
    await form.getByRole('button', { name: 'Save' }).click()
    await expect(form).toBeHidden()
    await expect(rows).toHaveCount(52)
    const added = rows.filter({ hasText: '2027' })
    await expect(added).toContainText('4.99%')
    await expect(added).toContainText('$1,500')
    const tables = await stored<{ tax_year: number; flat_rate: number; supplemental_rate: number }[]>(server, 'get_state_tax_tables')
    expect(tables.find((t) => t.tax_year === 2027)).toMatchObject({
      flat_rate: 0.0499,
      supplemental_rate: 0.066,
    })

    // The same state and year again: the back end's text in the editor, which stays open.
    await page.getByRole('button', { name: 'Add Manually' }).click()
    await form.getByLabel('State *').selectOption({ label: 'California' })
    await form.getByLabel('Tax Year *').fill('2027')
    await form.getByRole('button', { name: 'Save' }).click()
    await expect(form.getByTestId('tax-table-form-error')).toContainText('Database error: UNIQUE constraint failed')
    await expect(form.getByTestId('tax-table-form-error')).toBeFocused()
    await form.getByRole('button', { name: 'Cancel' }).click()

    await added.getByRole('button', { name: 'Edit' }).click()
    await expect(form).toContainText('Edit State Tax Table')
    await expect(form.getByLabel('State *')).toBeDisabled()
    await expect(form.getByLabel('Rate (%)', { exact: true })).toHaveValue('4.99')
    await expect(form.getByLabel('Supplemental Rate (%)')).toHaveValue('6.6')
    await form.getByLabel('Active').uncheck()
    await form.getByRole('button', { name: 'Save' }).click()
    await expect(form).toBeHidden()
    await expect(added).toContainText('Inactive')

    await added.getByRole('button', { name: 'Delete' }).click()
    await answerConfirm(page, 'Delete Tax Table', dialogs)
    await expect(rows).toHaveCount(51)
    expect(dialogs).toEqual(['Delete tax table for California 2027?'])
  })

  test("a state's SUTA rate and wage base saved on the screen the run's note links to, and the next run charges them", async ({
    shell,
    server,
  }) => {
    const { page } = shell
    const year = new Date().getFullYear()
    await stored(server, 'create_employee', {
      employee: {
        first_name: 'Cora',
        last_name: 'Lin',
        pay_rate: 52000,
        pay_type: 'salary',
        pay_frequency: 'biweekly',
        state: 'CO',
      },
    })
    const run = (n: number) =>
      stored<{ id: number }>(server, 'create_pay_run', {
        payPeriodStart: `${year}-0${n}-01`,
        payPeriodEnd: `${year}-0${n}-14`,
        payDate: `${year}-0${n}-20`,
      })
    const first = await run(3)
    await shell.open(`/payroll/pay-runs/${first.id}`)
    await expect(page.getByTestId('suta-rates')).toHaveText('CO 2.7% on 7000.00 (built-in default)')
    await page.getByTestId('suta-tables-link').click()
    await expect(page.getByTestId('header-title')).toHaveText('State Tax Tables')
    const card = page.getByTestId('suta-tables')
    await expect(card).toContainText('No SUTA rates saved.')
    await card.getByRole('button', { name: 'Add SUTA Rate' }).click()
    const form = card.getByTestId('suta-form')
    await form.getByLabel('State *').selectOption({ label: 'Colorado' })
    await form.getByLabel('Year *').fill(String(year))
    await form.getByLabel('Your Rate (%) *').fill('3.05')
    await form.getByLabel('Wage Base *').fill('27200')
    await form.getByRole('button', { name: 'Save SUTA Rate' }).click()
    await expect(form).toBeHidden()
    const row = card.getByTestId('suta-row')
    await expect(row).toHaveCount(1)
    await expect(row).toContainText('Colorado')
    await expect(row).toContainText('3.05%')
    await expect(row).toContainText('$27,200')
    // The next run charges Colorado's own terms: 2,000 x 3.05 % = 61.00.
    const second = await run(4)
    await shell.open(`/payroll/pay-runs/${second.id}`)
    await expect(page.getByTestId('suta-rates')).toHaveText('CO 3.05% on 27200.00 (state table)')
    await expect(page.getByTestId('employer-suta')).toHaveText('$61.00')
  })

  test('a CSV imported, a template downloaded and the defaults imported', async ({ shell }) => {
    const { page } = shell
    const dialogs = collectDialogs(page)
    await shell.open('/settings/state-tax-tables')
    const rows = page.getByTestId('tax-table-row')
    await expect(rows).toHaveCount(51)

    await page.getByRole('button', { name: 'Import from File' }).click()
    const dialog = page.getByTestId('tax-import')
    const csv = {
      name: 'Rates.CSV',
      mimeType: 'text/csv',
      buffer: Buffer.from('Flat Rate\n4.25%\n'),
    }
    await dialog.getByLabel('Tax Table File').setInputFiles(csv)
    await expect(dialog).toContainText('Please select a state first')
    await dialog.getByLabel('State').selectOption({ label: 'Kentucky' })
    await dialog.getByLabel('Tax Year').fill('2027')
    await dialog.getByLabel('Tax Table File').setInputFiles(csv)
    await expect(dialog).toContainText('Parsed Tax Table')
    await expect(dialog).toContainText('Flat Rate')
    await expect(dialog).toContainText('4.25%')
    await dialog.getByRole('button', { name: 'Import Table' }).click()
    await expect(dialog).toContainText('Import Complete!')
    await expect(dialog).toContainText('Successfully imported tax table for Kentucky 2027.')
    await dialog.getByRole('button', { name: 'Close', exact: true }).last().click()
    await expect(rows).toHaveCount(52)

    const download = page.waitForEvent('download')
    await page.getByRole('button', { name: 'Flat Rate Template' }).click()
    expect((await download).suggestedFilename()).toBe('state_tax_template_flat_rate.csv')

    await page.getByRole('button', { name: 'Import Defaults' }).click()
    await expect
      .poll(() => dialogs)
      .toEqual(['Imported 10 state tax tables: KY 2026, AK 2026, FL 2026, NV 2026, SD 2026, TX 2026, WA 2026, WY 2026, TN 2026, NH 2026'])
    await expect(rows).toHaveCount(52)
  })
})

test.describe('local taxes', () => {
  test('a graduated tax with three brackets added, edited and deleted', async ({ shell }) => {
    const { page } = shell
    await shell.open('/settings/local-taxes')
    await expect(page.getByTestId('header-title')).toHaveText('Local Taxes')
    const rows = page.getByTestId('local-tax-row')
    await expect(rows).toHaveCount(1)
    await expect(rows).toContainText('MD County Income Tax (resident)')
    await expect(rows).toContainText('Rate: 3.300%')

    await page.getByRole('button', { name: 'Add Local Tax' }).click()
    const form = page.getByTestId('local-tax-form')
    await form.getByLabel('Tax Name *').fill('Springfield School District')
    await form.getByLabel('Jurisdiction').fill('Springfield')
    await form.getByLabel('Tax Type').selectOption({ label: 'Graduated Brackets' })
    const brackets = form.getByTestId('local-bracket-row')
    for (const [max, rate] of [
      ['1000', '1'],
      ['5000', '1.5'],
      ['', '2'],
    ]) {
      await form.getByRole('button', { name: '+ Add Bracket' }).click()
      const row = brackets.last()
      if (max) await row.getByLabel('Max Income').fill(max)
      await row.getByLabel('Rate (%)').fill(rate)
    }
    await expect(brackets.nth(2).getByLabel('Min Income')).toHaveValue('5000.00')
    await form.getByRole('button', { name: 'Save Tax' }).click()
    await expect(form).toBeHidden()
    const school = rows.filter({ hasText: 'Springfield School District' })
    await expect(school).toContainText('Graduated')
    await expect(school).toContainText('3 bracket(s)')

    await school.getByRole('button', { name: 'Edit' }).click()
    await expect(form).toContainText('Edit Local Tax')
    await expect(brackets).toHaveCount(3)
    await expect(brackets.nth(1).getByLabel('Rate (%)')).toHaveValue('1.5')
    await brackets.nth(2).getByRole('button', { name: 'Remove bracket' }).click()
    await form.getByLabel('Employer-paid tax (like SUTA)').check()
    await form.getByRole('button', { name: 'Save Tax' }).click()
    await expect(form).toBeHidden()
    await expect(school).toContainText('2 bracket(s)')
    await expect(school).toContainText('Employer Paid')

    await school.getByRole('button', { name: 'Delete Springfield School District' }).click()
    const confirm = page.getByTestId('local-tax-delete')
    await expect(confirm).toContainText('Are you sure you want to delete "Springfield School District"?')
    await confirm.getByRole('button', { name: 'Delete' }).click()
    await expect(confirm).toBeHidden()
    await expect(rows).toHaveCount(1)
  })

  test('a flat rate is typed and shown in percent and kept as a fraction', async ({ shell, server }) => {
    const { page } = shell
    await shell.open('/settings/local-taxes')
    await page.getByRole('button', { name: 'Add Local Tax' }).click()
    const form = page.getByTestId('local-tax-form')
    await form.getByLabel('Tax Name *').fill('Riverton Wage Tax')
    await form.getByLabel('Tax Rate (%)').fill('4.99')
    await form.getByRole('button', { name: 'Save Tax' }).click()
    await expect(form).toBeHidden()
    const riverton = page.getByTestId('local-tax-row').filter({ hasText: 'Riverton Wage Tax' })
    await expect(riverton).toContainText('Rate: 4.990%')
    const taxes = await stored<{ name: string; default_rate: number }[]>(server, 'get_local_tax_definitions', { filter: {} })
    expect(taxes.find((t) => t.name === 'Riverton Wage Tax')?.default_rate).toBe(0.0499)

    await riverton.getByRole('button', { name: 'Edit' }).click()
    await expect(form.getByLabel('Tax Rate (%)')).toHaveValue('4.99')
  })
})
