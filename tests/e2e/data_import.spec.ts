import type { Page } from '@playwright/test'
import { expect, test, type Shell } from './fixtures'
import { timeouts } from './timeouts'

interface CsvFile {
  name: string
  mimeType: string
  buffer: Buffer
}
const csv = (name: string, text: string | Buffer): CsvFile => ({
  name,
  mimeType: 'text/csv',
  buffer: typeof text === 'string' ? Buffer.from(text, 'utf8') : text,
})

/** Drops a file on the drop zone as the desktop does. */
async function dropFile(page: Page, file: CsvFile) {
  const transfer = await page.evaluateHandle(
    ({ name, bytes }) => {
      const dt = new DataTransfer()
      dt.items.add(new File([new Uint8Array(bytes)], name, { type: 'text/csv' }))
      return dt
    },
    { name: file.name, bytes: [...file.buffer] },
  )
  await page.getByTestId('drop-area').dispatchEvent('drop', { dataTransfer: transfer })
}

async function openImport(shell: Shell) {
  await shell.open('/settings/import')
  await expect(shell.page.getByTestId('header-title')).toHaveText('Import Data')
  await expect(shell.page.getByRole('group', { name: 'What are you importing?' }).getByRole('button')).toHaveCount(7)
}

const pressed = (page: Page, group: string, name: string) =>
  expect(page.getByRole('group', { name: group }).getByRole('button', { name, exact: true })).toHaveAttribute('aria-pressed', 'true')

/** From the map step through the preview to the result. */
async function importFromMapping(page: Page, rows: number, timeout = timeouts.expect) {
  await page.getByRole('button', { name: 'Next: Preview' }).click()
  await expect(page.getByRole('heading', { name: 'Preview Import' })).toBeVisible()
  await page.getByRole('button', { name: `Import ${rows} Rows` }).click()
  await expect(page.getByRole('heading', { name: 'Import Complete' })).toBeVisible({ timeout })
}

test.describe('data import', () => {
  test('imports a QuickBooks customers export with one duplicate, then starts again', async ({ shell }) => {
    const { page } = shell
    await openImport(shell)
    await pressed(page, 'Source', 'Other / Generic')
    await dropFile(
      page,
      csv(
        'customers.csv',
        'Customer,First Name,Last Name,Email,Phone,Notes\r\n' +
          'Acme Corp,Ann,Lee,ann@acme.test,555-0100,"Net 30, by check"\r\n' +
          'Beta LLC,Bo,Ray,bo@beta.test,,\r\n' +
          '\r\n' +
          'ACME CORP,,,,,\r\n',
      ),
    )
    await expect(page.getByTestId('file-line')).toHaveText('customers.csv (4 rows)')
    await pressed(page, 'Source', 'QuickBooks')
    await pressed(page, 'What are you importing?', 'Customers')

    await page.getByRole('button', { name: 'Next: Map Columns' }).click()
    await expect(page.getByRole('heading', { name: 'Map Columns' })).toBeVisible()
    await expect(page.getByTestId('detected')).toHaveText('Auto-detected: QuickBooks')
    await expect(page.getByTestId('map-row')).toHaveCount(6)
    await expect(page.getByTestId('map-row').first()).toContainText('Acme Corp | Beta LLC | ACME CORP')
    const company = page.getByLabel('Maps to for Customer')
    await expect(company).toHaveValue('company_name')
    await expect(page.getByLabel('Maps to for Notes')).toHaveValue('notes')

    // Without the company column the required field is named and the way on is shut.
    await company.selectOption({ label: '— Skip —' })
    await expect(page.getByTestId('missing')).toHaveText('Required fields not mapped: Company Name')
    await expect(page.getByRole('button', { name: 'Next: Preview' })).toBeDisabled()
    await company.selectOption({ label: 'Company Name *' })
    await expect(page.getByTestId('missing')).toHaveCount(0)

    await page.getByRole('button', { name: 'Next: Preview' }).click()
    await expect(page.getByText('Review the first rows before importing. 4 total rows will be imported.')).toBeVisible()
    await expect(page.getByTestId('preview-row')).toHaveCount(3)
    await expect(page.getByRole('columnheader', { name: 'Company Name' })).toBeVisible()
    await expect(page.getByTestId('preview-row').first()).toContainText('Net 30, by check')
    await page.getByRole('button', { name: 'Import 4 Rows' }).click()

    await expect(page.getByRole('heading', { name: 'Import Complete' })).toBeVisible()
    await expect(page.getByTestId('total-rows')).toHaveText('4')
    await expect(page.getByTestId('imported')).toHaveText('2')
    await expect(page.getByTestId('skipped')).toHaveText('2')
    await expect(page.getByText('Errors (1)')).toBeVisible()
    await expect(page.getByTestId('import-error')).toHaveText("Row 5: Validation error: Duplicate: customer 'ACME CORP' already exists")

    await page.getByRole('button', { name: 'Import More Data' }).click()
    await expect(page.getByRole('heading', { name: 'Upload CSV File' })).toBeVisible()
    await expect(page.getByTestId('file-line')).toHaveCount(0)
    await expect(page.getByRole('button', { name: 'Next: Map Columns' })).toBeDisabled()
    await pressed(page, 'Source', 'QuickBooks')

    // The customers are there, named as the list names them.
    await shell.open('/customers')
    await expect(page.getByText('Acme Corp')).toBeVisible()
    await expect(page.getByText('Beta LLC')).toBeVisible()
  })

  test('a plain customers file with written terms and old line endings: each value read as its field, what could not be said', async ({
    shell,
  }) => {
    const { page } = shell
    await openImport(shell)
    await dropFile(
      page,
      csv(
        'terms.csv',
        '\ufeffCompany Name,Email,Phone,Terms\r' +
          'Hollow Oak Ltd,ap@hollow.test,555-0101,Net 30\r' +
          'Quiet Pine Co,not-an-email,,Net 15\r' +
          'Red Fern Inc,,,2 weeks\r' +
          'Tall Birch LLC,tb@birch.test,,Due on receipt\r',
      ),
    )
    await expect(page.getByTestId('file-line')).toHaveText('terms.csv (4 rows)')
    await pressed(page, 'What are you importing?', 'Customers')
    await page.getByRole('button', { name: 'Next: Map Columns' }).click()
    await expect(page.getByLabel('Maps to for Company Name')).toHaveValue('company_name')
    await expect(page.getByLabel('Maps to for Terms')).toHaveValue('payment_terms')
    await importFromMapping(page, 4)

    await expect(page.getByTestId('imported')).toHaveText('3')
    await expect(page.getByTestId('skipped')).toHaveText('1')
    await expect(page.getByTestId('import-error')).toHaveText('Row 3: Validation error: Email is not a valid email address')
    await expect(page.getByText('Imported with warnings (1)')).toBeVisible()
    await expect(page.getByTestId('import-warning')).toHaveText(
      "Row 4: Column 'Terms': '2 weeks' could not be read as Payment Terms (days); imported without it",
    )
  })

  test('a long file goes in parts and ends with the count of the whole, a duplicate across parts caught', async ({ shell }) => {
    const { page } = shell
    await openImport(shell)
    // 450 customers on lines 2-451; line 431 repeats line 2's name, which
    // the first part of 200 rows saved.
    const names = Array.from({ length: 450 }, (_, i) => (i === 429 ? 'LONG FILE CO 1' : `Long File Co ${i + 1}`))
    await dropFile(page, csv('long.csv', `Company Name\n${names.join('\n')}\n`))
    await expect(page.getByTestId('file-line')).toHaveText('long.csv (450 rows)')
    await pressed(page, 'What are you importing?', 'Customers')
    await page.getByRole('button', { name: 'Next: Map Columns' }).click()
    await importFromMapping(page, 450)
    await expect(page.getByTestId('total-rows')).toHaveText('450')
    await expect(page.getByTestId('imported')).toHaveText('449')
    await expect(page.getByTestId('skipped')).toHaveText('1')
    await expect(page.getByTestId('import-error')).toHaveText(
      "Row 431: Validation error: Duplicate: customer 'LONG FILE CO 1' already exists",
    )
  })

  test('Cancel stops a long import after its part, says what went in, and a second import skips those rows', async ({ shell }) => {
    // Thousands of rows, so that Cancel comes while parts are still to send.
    test.setTimeout(timeouts.longWalk)
    const { page } = shell
    await openImport(shell)
    const rows = 5000
    const names = Array.from({ length: rows }, (_, i) => `Stopped Co ${i + 1}`)
    const file = csv('stopped.csv', `Company Name\n${names.join('\n')}\n`)
    await dropFile(page, file)
    await expect(page.getByTestId('file-line')).toHaveText(`stopped.csv (${rows} rows)`)
    await page.getByRole('button', { name: 'Next: Map Columns' }).click()
    await page.getByRole('button', { name: 'Next: Preview' }).click()
    await page.getByRole('button', { name: `Import ${rows} Rows` }).click()
    await expect(page.getByTestId('import-progress')).toHaveText(/Importing… [1-9]\d* of 5000 rows/)
    await page.getByRole('button', { name: 'Cancel' }).click()
    await expect(page.getByRole('heading', { name: 'Import Stopped' })).toBeVisible()
    const said = (await page.getByTestId('import-stopped').textContent()) ?? ''
    const [, done, imported] =
      /^Import stopped after (\d+) of 5000 rows: (\d+) imported\. Importing the same file again skips the rows already imported\.$/.exec(
        said,
      ) ?? []
    expect(Number(done)).toBeLessThan(rows)
    expect(imported).toBe(done)
    await expect(page.getByTestId('imported')).toHaveText(done!)

    await page.getByRole('button', { name: 'Import More Data' }).click()
    await dropFile(page, file)
    await page.getByRole('button', { name: 'Next: Map Columns' }).click()
    await importFromMapping(page, rows, timeouts.longWalk)
    await expect(page.getByTestId('imported')).toHaveText(String(rows - Number(done)))
    await expect(page.getByTestId('skipped')).toHaveText(done!)
    await expect(page.getByTestId('import-error').first()).toHaveText(
      "Row 2: Validation error: Duplicate: customer 'Stopped Co 1' already exists",
    )
  })

  test('an empty file shows its refusal and keeps the way on shut', async ({ shell }) => {
    const { page } = shell
    await openImport(shell)
    await page.getByTestId('file-input').setInputFiles(csv('empty.csv', ''))
    await expect(page.getByRole('alert')).toHaveText('Validation error: File is empty')
    await expect(page.getByRole('button', { name: 'Next: Map Columns' })).toBeDisabled()
  })

  test('a chart of accounts leaves its balance column unmapped', async ({ shell }) => {
    const { page } = shell
    await openImport(shell)
    await page
      .getByTestId('file-input')
      .setInputFiles(csv('accounts.csv', 'Account,Type,Number,Balance\nPetty Cash,Bank,1090,250.00\nShop Rent,Expense,6290,0\n'))
    await pressed(page, 'What are you importing?', 'Chart of Accounts')
    await page.getByRole('button', { name: 'Next: Map Columns' }).click()
    const balance = page.getByLabel('Maps to for Balance')
    await expect(balance).toHaveValue('')
    await expect(balance.getByRole('option')).toHaveText([
      '— Skip —',
      'Account Number *',
      'Account Name *',
      'Account Type *',
      'Description',
    ])
    await expect(page.getByLabel('Maps to for Number')).toHaveValue('account_number')
    await importFromMapping(page, 2)
    await expect(page.getByTestId('imported')).toHaveText('2')
    await expect(page.getByTestId('import-error')).toHaveCount(0)
  })

  test('imports invoices after their customers', async ({ shell, server }) => {
    const { page } = shell
    await openImport(shell)
    await page.getByTestId('file-input').setInputFiles(csv('clients.csv', 'Company,Email\nGamma Works,g@gamma.test\n'))
    await pressed(page, 'What are you importing?', 'Customers')
    await page.getByRole('button', { name: 'Next: Map Columns' }).click()
    await importFromMapping(page, 1)
    await expect(page.getByTestId('imported')).toHaveText('1')
    await page.getByRole('button', { name: 'Import More Data' }).click()

    await page
      .getByTestId('file-input')
      .setInputFiles(
        csv(
          'invoices.csv',
          'Invoice Number,Customer Name,Invoice Date,Item Description,Quantity,Unit Price,Status\n' +
            'INV-E1,Gamma Works,2099-03-01,Design,2,150.00,Sent\n' +
            'INV-E1,Gamma Works,2099-03-01,Build,1,200.00,Sent\n' +
            'INV-E2,Gamma Works,3/15/2024,Support,3,40,Paid\n' +
            'INV-E3,Nobody,2024-03-20,Support,1,40,Sent\n',
        ),
      )
    await page.getByRole('group', { name: 'What are you importing?' }).getByRole('button', { name: 'Invoices' }).click()
    await page.getByRole('button', { name: 'Next: Map Columns' }).click()
    const choices: [string, string][] = [
      ['Invoice Number', 'Invoice Number'],
      ['Customer Name', 'Customer Name *'],
      ['Invoice Date', 'Invoice Date *'],
      ['Item Description', 'Item Description'],
      ['Quantity', 'Quantity'],
      ['Unit Price', 'Unit Price'],
      ['Status', 'Status'],
    ]
    for (const [column, label] of choices) await page.getByLabel(`Maps to for ${column}`).selectOption({ label })
    await expect(page.getByTestId('missing')).toHaveCount(0)
    await importFromMapping(page, 4)
    await expect(page.getByTestId('total-rows')).toHaveText('3')
    await expect(page.getByTestId('imported')).toHaveText('2')
    await expect(page.getByTestId('import-error')).toHaveText(
      // The row is the line of the file its invoice starts on.
      "Row 5: Invoice 'INV-E3': customer 'Nobody' not found (import customers first)",
    )

    const [status, body] = await server.call('get_invoices', { filter: {} })
    expect(status, body).toBe(200)
    const invoices = JSON.parse(body) as {
      invoice_number: string
      status: string
      total: number
      balance_due: number
    }[]
    const byNumber = Object.fromEntries(invoices.map((i) => [i.invoice_number, i]))
    expect(byNumber['INV-E1']).toMatchObject({
      status: 'sent',
      total: 500,
      balance_due: 500,
    })
    expect(byNumber['INV-E2']).toMatchObject({
      status: 'paid',
      total: 120,
      balance_due: 0,
    })
  })

  test('reads a Windows-1252 file without losing its accents', async ({ shell, server }) => {
    const { page } = shell
    await openImport(shell)
    const bytes = Buffer.concat([
      Buffer.from('Company,City\nCaf'),
      Buffer.from([0xe9]),
      Buffer.from(' Lumi'),
      Buffer.from([0xe8]),
      Buffer.from('re,Montr'),
      Buffer.from([0xe9]),
      Buffer.from('al\n'),
    ])
    await dropFile(page, csv('legacy.csv', bytes))
    await expect(page.getByTestId('file-line')).toHaveText('legacy.csv (1 rows)')
    await page.getByRole('button', { name: 'Next: Map Columns' }).click()
    await expect(page.getByTestId('map-row').first()).toContainText('Café Lumière')
    await importFromMapping(page, 1)
    await expect(page.getByTestId('imported')).toHaveText('1')
    const [, body] = await server.call('get_customers', {
      filter: { search: 'Lumi' },
    })
    expect(body).toContain('Café Lumière')
  })
})
