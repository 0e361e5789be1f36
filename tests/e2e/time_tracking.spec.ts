import { answerConfirm, collectDialogs, expect, startServer, test, timeouts, type Server } from './fixtures'

async function made<T = { id: number }>(server: Server, cmd: string, args: object): Promise<T> {
  const [status, body] = await server.call(cmd, args)
  expect(status, `${cmd}: ${body}`).toBe(200)
  return JSON.parse(body) as T
}

// The back end dates timer entries on the clock of New York, as the page does.
test.use({ timezoneId: 'America/New_York' })

test.describe('projects and time tracking', () => {
  let own: Awaited<ReturnType<typeof startServer>>
  test.beforeAll(async () => {
    const tz = process.env.TZ
    process.env.TZ = 'America/New_York'
    try {
      own = await startServer()
    } finally {
      if (tz === undefined) delete process.env.TZ
      else process.env.TZ = tz
    }
  })
  test.afterAll(async () => own?.stop())

  test('a project from its form to its timers, its invoice and the time-entry list', async ({ page }) => {
    test.setTimeout(timeouts.longWalk)
    const server = own.server
    const dialogs = collectDialogs(page)
    const customer = await made(server, 'create_customer', {
      customer: { company_name: 'Acme Design' },
    })
    await made(server, 'create_employee', {
      employee: {
        first_name: 'Dana',
        last_name: 'Timer',
        pay_rate: 20,
        pay_type: 'hourly',
        pay_frequency: 'weekly',
        state: 'TX',
      },
    })
    const open = async (path: string) => {
      await page.goto(server.url(path))
      await expect(page.getByTestId('app-sidebar')).toBeVisible({
        timeout: timeouts.firstFrame,
      })
      const welcome = page.getByTestId('welcome-setup')
      if (await welcome.isVisible()) await welcome.getByRole('button', { name: 'Skip for now' }).click()
    }

    // The form: a customer and a rate.
    await open('/projects/new')
    await expect(page.getByTestId('header-title')).toHaveText('New Project')
    await page.getByRole('button', { name: 'Create Project' }).click()
    await expect(page.getByTestId('form-error')).toContainText('Project name is required')
    await page.getByLabel('Project Name *').fill('Design')
    await page.getByLabel('Search customers').fill('Acme')
    await expect(page.locator('#p-customer option', { hasText: 'Acme Design' })).toHaveCount(1)
    await page.locator('#p-customer').selectOption({ label: 'Acme Design' })
    await page.getByLabel('Hourly Rate').fill('100')
    await page.getByRole('button', { name: 'Create Project' }).click()
    await expect(page).toHaveURL(/\/projects$/)
    const row = page.getByTestId('project-row').filter({ hasText: 'Design' })
    await expect(row).toContainText('Acme Design')
    await expect(row).toContainText('$100.00/hr')
    await page.getByPlaceholder('Search projects...').fill('acme')
    await expect(page.getByTestId('project-row')).toHaveCount(1)

    // The detail: assign and remove an employee.
    await row.click()
    await expect(page.getByTestId('header-title')).toHaveText('Project Details')
    await page.getByRole('button', { name: 'Add Employee' }).click()
    const dialog = page.getByTestId('assign-dialog')
    await dialog.getByLabel('Employee').selectOption({ label: 'Dana Timer' })
    await dialog.getByLabel('Hourly Rate (optional)').fill('120')
    await dialog.getByRole('button', { name: 'Assign' }).click()
    await expect(page.getByTestId('team-row')).toContainText('$120.00/hr')
    await page.getByTestId('team-row').getByRole('button', { name: 'Remove' }).click()
    await answerConfirm(page, 'Remove Employee', dialogs)
    await expect(page.getByText('No employees assigned to this project yet.')).toBeVisible()
    expect(dialogs).toContain('Remove this employee from the project?')

    // Start Timer opens the timer screen with the project chosen.
    await page.getByRole('link', { name: 'Start Timer' }).click()
    await expect(page.getByTestId('header-title')).toHaveText('Time Tracking')
    await expect(page.locator('#timer-project')).toHaveValue(/\d+/)
    await page.getByLabel('Description').fill('Logo')
    await page.getByRole('button', { name: 'Start Timer' }).click()
    const timer = page.getByTestId('timer-row')
    await expect(timer).toContainText('Design')
    await expect(page.getByLabel('Description')).toHaveValue('')
    await timer.getByRole('button', { name: 'Pause' }).click()
    await expect(timer.getByRole('button', { name: 'Resume' })).toBeVisible()
    await timer.getByRole('button', { name: 'Resume' }).click()
    await expect(timer.getByRole('button', { name: 'Pause' })).toBeVisible()
    await timer.getByRole('button', { name: 'Stop & Save' }).click()
    await expect(page.getByText('No active timers. Start one above!')).toBeVisible()
    const recent = page.getByTestId('recent-entry')
    await expect(recent).toHaveCount(1)
    await expect(recent).toContainText('1m')
    await expect(recent).toContainText('Unbilled')

    // Fix the entry: an hour and a half.
    await recent.getByRole('button', { name: 'Edit' }).click()
    const edit = page.getByTestId('entry-dialog')
    await edit.getByLabel('Duration (minutes)').fill('90')
    await edit.getByRole('button', { name: 'Save Changes' }).click()
    await expect(edit).toHaveCount(0)
    await expect(recent).toContainText('1h 30m')
    await expect(recent).toContainText('$150.00')

    // A second timer, discarded: no entry.
    await page.getByRole('button', { name: 'Start Timer' }).click()
    await timer.getByRole('button', { name: 'Discard' }).click()
    await answerConfirm(page, 'Discard Timer', dialogs)
    await expect(page.getByText('No active timers. Start one above!')).toBeVisible()
    expect(dialogs).toContain('Discard this timer? This cannot be undone.')
    await expect(recent).toHaveCount(1)

    // Invoice Unbilled Time: the prefilled invoice, saved, bills the entry.
    const [project] = await made<{ id: number }[]>(server, 'get_projects', {
      filter: {},
    })
    await open(`/projects/${project.id}`)
    await page.getByRole('button', { name: 'Invoice Unbilled Time (1)' }).click()
    await expect(page.getByTestId('header-title')).toHaveText('New Invoice')
    await expect(page.locator('#inv-customer')).toHaveValue(String(customer.id))
    await expect(page.getByTestId('line-row')).toHaveCount(1)
    await expect(page.getByTestId('line-row').getByLabel('Description')).toHaveValue(/^Logo — \(1h 30m on \d{4}-\d\d-\d\d\)$/)
    await page.getByRole('button', { name: 'Create Invoice' }).click()
    await expect(page).toHaveURL(/\/invoices$/)
    await open('/time-tracking/entries')
    await expect(page.getByTestId('entry-row')).toHaveCount(1)
    await expect(page.getByTestId('entry-row')).toContainText('Billed')
    await expect(page.getByTestId('entry-row').getByRole('button', { name: 'Create Invoice' })).toHaveCount(0)

    // The list's filters, and two rows to one invoice.
    for (const [date, minutes] of [
      ['2026-03-02', 60],
      ['2026-03-03', 30],
    ] as const)
      await made(server, 'create_time_entry', {
        entry: {
          project_id: project.id,
          customer_id: customer.id,
          entry_date: date,
          duration_minutes: minutes,
          hourly_rate: 100,
        },
      })
    await page.getByRole('button', { name: 'Apply Filters' }).click()
    await expect(page.getByTestId('entry-row')).toHaveCount(3)
    await page.getByLabel('Billing Status').selectOption('unbilled')
    await page.getByRole('button', { name: 'Apply Filters' }).click()
    await expect(page.getByTestId('entry-row')).toHaveCount(2)
    await expect(page.getByTestId('entry-totals')).toContainText('2 entries')
    await expect(page.getByTestId('entry-totals')).toContainText('1h 30m')
    await expect(page.getByTestId('entry-totals')).toContainText('$150.00')
    await page.getByLabel('Select all').check()
    await page.getByRole('button', { name: 'Create Invoice (2)' }).click()
    await expect(page.getByTestId('header-title')).toHaveText('New Invoice')
    await expect(page.getByTestId('line-row')).toHaveCount(2)
    await expect(page.locator('#inv-customer')).toHaveValue(String(customer.id))

    // A project with history is not deleted.
    await open(`/projects/${project.id}/edit`)
    await expect(page.getByLabel('Project Name *')).toHaveValue('Design')
    await page.getByRole('button', { name: 'Delete Project' }).click()
    await answerConfirm(page, 'Delete Project', dialogs)
    await expect(page.getByTestId('form-error')).toContainText(
      'Business rule violation: Cannot delete project with existing time, mileage, payroll, or bill history. Deactivate it instead.',
    )
    await expect(page).toHaveURL(/\/edit\?/)
  })
})
