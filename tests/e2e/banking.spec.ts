import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import type { Page } from '@playwright/test'
import { answerConfirm, collectDialogs, expect, test, type Server, type Shell } from './fixtures'

// Relative to ui/, where the tests run.
const sgmlStatement = resolve('../tests/fixtures/bank/checking_sgml.ofx')

/** Adds a checking account through the form, without an institution; gives its id. */
async function addAccount(shell: Shell, name: string, currentBalance?: string): Promise<number> {
  const { page } = shell
  await shell.open('/banking/accounts')
  await expect(page.getByTestId('header-title')).toHaveText('Bank Accounts')
  await page.getByRole('link', { name: 'Add Bank Account' }).first().click()
  await expect(page.getByTestId('header-title')).toHaveText('Add Bank Account')
  await page.getByLabel('Account Name *').fill(name)
  await page.getByLabel('Linked Ledger Account *').selectOption({ label: '1010 - Checking Account' })
  if (currentBalance !== undefined) await page.getByLabel('Current Balance').fill(currentBalance)
  await page.getByRole('button', { name: 'Add Account' }).click()
  await expect(page).toHaveURL(/\/banking\/accounts$/)
  const card = page.getByTestId('bank-account-card').filter({ hasText: name })
  await expect(card).toBeVisible()
  const href = (await card.getByRole('link', { name: 'Transactions' }).getAttribute('href')) ?? ''
  return Number(/accounts\/(\d+)\//.exec(href)?.[1])
}

/** Imports the SGML statement through the three steps, all rows picked. */
async function importStatement(shell: Shell, accountId: number) {
  const { page } = shell
  await shell.open(`/banking/accounts/${accountId}/import`)
  await page.getByTestId('file-input').setInputFiles(sgmlStatement)
  await page.getByRole('button', { name: 'Import 5 Transactions' }).click()
  await expect(page.getByTestId('import-complete')).toBeVisible()
}

async function postEntry(server: Server, date: string, amount: number, description: string) {
  const expense = await accountId(server, '6000')
  const checking = await accountId(server, '1010')
  const [status, body] = await server.call('create_journal_entry', {
    entry: {
      entry_number: `JE-E2E-${description.replace(/\W/g, '')}`,
      entry_date: date,
      description,
      is_posted: true,
      lines: [
        {
          account_id: expense,
          debit_amount: amount,
          credit_amount: 0,
          line_order: 0,
        },
        {
          account_id: checking,
          debit_amount: 0,
          credit_amount: amount,
          line_order: 1,
        },
      ],
    },
  })
  expect(status, body).toBe(200)
  return Number(body)
}

async function accountId(server: Server, number: string): Promise<number> {
  const [, body] = await server.call('get_accounts')
  const accounts = JSON.parse(body) as { id: number; account_number: string }[]
  return accounts.find((a) => a.account_number === number)?.id ?? 0
}

test.describe('bank accounts', () => {
  test('adds an account without an institution and lists it with its type', async ({ shell }) => {
    const { page } = shell
    await addAccount(shell, 'E2E Operating')
    const card = page.getByTestId('bank-account-card').filter({ hasText: 'E2E Operating' })
    await expect(card).toContainText('Checking')
    await expect(card).toContainText('Last synced: Never')
    await expect(card).toContainText('Unreconciled: 0')
    // No bank feed yet: no sync buttons.
    await expect(page.getByRole('button', { name: 'Sync All' })).toHaveCount(0)
  })

  test('refuses a form without a ledger account', async ({ shell }) => {
    const { page } = shell
    await shell.open('/banking/accounts/new')
    await page.getByLabel('Account Name *').fill('No ledger')
    await page.getByRole('button', { name: 'Add Account' }).click()
    await expect(page.getByRole('alert')).toHaveText('Please select a ledger account')
    await expect(page).toHaveURL(/\/banking\/accounts\/new/)
  })
})

test.describe('statement import', () => {
  test('imports the picked rows, then counts a second import as duplicates', async ({ shell }) => {
    const { page } = shell
    const id = await addAccount(shell, 'E2E Import', '25000.00')
    await page.getByTestId('bank-account-card').filter({ hasText: 'E2E Import' }).getByRole('link', { name: 'Import', exact: true }).click()
    await expect(page.getByTestId('header-title')).toHaveText('Import Transactions')

    await page.getByTestId('file-input').setInputFiles({
      name: 'notes.txt',
      mimeType: 'text/plain',
      buffer: Buffer.from('x'),
    })
    await expect(page.getByRole('alert')).toHaveText('Please upload an OFX, QFX, or CSV file')

    await page.getByTestId('file-input').setInputFiles(sgmlStatement)
    await expect(page.getByText('Found 5 transactions')).toBeVisible()
    await expect(page.getByText('Mar 1, 2024 - Mar 15, 2024')).toBeVisible()
    await expect(page.getByTestId('picked-count')).toHaveText('Selected: 5')
    // Leave the fee out.
    await page.getByTestId('review-row').filter({ hasText: 'MONTHLY SERVICE FEE' }).click()
    await expect(page.getByTestId('picked-count')).toHaveText('Selected: 4')
    await expect(page.getByTestId('picked-net')).toHaveText('$1,155.51')
    await page.getByRole('button', { name: 'Deselect All' }).click()
    await expect(page.getByRole('button', { name: 'Import 0 Transactions' })).toBeDisabled()
    await page.getByRole('button', { name: 'Select All', exact: true }).click()
    await page.getByTestId('review-row').filter({ hasText: 'MONTHLY SERVICE FEE' }).getByRole('checkbox').click()
    await page.getByRole('button', { name: 'Import 4 Transactions' }).click()
    await expect(page.getByTestId('imported-count')).toHaveText('4')
    await expect(page.getByTestId('duplicate-count')).toHaveCount(0)
    await expect(page.getByTestId('balance-unchanged')).toContainText("The account's Current Balance is left as it was")

    // A statement cut short is said to be so before anything is imported.
    await page.getByRole('button', { name: 'Import More' }).click()
    const whole = readFileSync(sgmlStatement, 'utf8')
    const cut = whole.slice(0, whole.lastIndexOf('</STMTTRN>'))
    await page.getByTestId('file-input').setInputFiles({
      name: 'cut.ofx',
      mimeType: 'application/x-ofx',
      buffer: Buffer.from(cut),
    })
    await expect(page.getByTestId('parse-warning')).toHaveText('The file ends inside a statement: 4 transactions read')
    await page.getByRole('button', { name: 'Upload Different File' }).click()

    // The same file again, every row: only the fee is new.
    await page.getByTestId('file-input').setInputFiles(sgmlStatement)
    await page.getByRole('button', { name: 'Import 5 Transactions' }).click()
    await expect(page.getByTestId('imported-count')).toHaveText('1')
    await expect(page.getByTestId('duplicate-count')).toHaveText('4')

    await page.getByRole('link', { name: 'Start Reconciling' }).click()
    await expect(page).toHaveURL(new RegExp(`/banking/accounts/${id}/reconcile`))
    await expect(page.getByTestId('summary-total')).toHaveText('5')
    await expect(page.getByTestId('reconcile-row')).toHaveCount(5)

    // The statement closes at 1,143.51; the card keeps the balance typed at set-up.
    await shell.open('/banking/accounts')
    const card = page.getByTestId('bank-account-card').filter({ hasText: 'E2E Import' })
    await expect(card).toContainText('$25,000.00')
    await expect(card).not.toContainText('1,143.51')
  })
})

test.describe('reconciliation', () => {
  test('matches a proposal, confirms it, excludes and undoes', async ({ shell, server }) => {
    const { page } = shell
    const confirms = collectDialogs(page)
    const id = await addAccount(shell, 'E2E Reconcile')
    await importStatement(shell, id)
    await postEntry(server, '2024-03-12', 89.99, 'Northwind Utilities March')

    await shell.open(`/banking/accounts/${id}/reconcile`)
    const row = (text: string) => page.getByTestId('reconcile-row').filter({ hasText: text })
    await row('NORTHWIND UTILITIES').getByRole('button', { name: 'Find Match' }).click()
    const dialog = page.getByTestId('match-dialog')
    const proposal = dialog.getByTestId('match-proposal').filter({ hasText: 'Northwind Utilities March' })
    await expect(proposal).toContainText('Exact amount match • Same date • Description match')
    await expect(proposal).toContainText('100% match')
    await proposal.click()
    await expect(dialog).toBeHidden()
    // Matched rows leave the unreconciled list; the notice offers them.
    await expect(row('NORTHWIND UTILITIES')).toHaveCount(0)
    await expect(page.getByText('1 transaction matched but not yet confirmed')).toBeVisible()
    await page.getByRole('button', { name: 'Review matched' }).click()
    await expect(row('NORTHWIND UTILITIES')).toContainText('Matched: JE-E2E-NorthwindUtilitiesMarch')
    await row('NORTHWIND UTILITIES').getByRole('button', { name: 'Confirm' }).click()
    await expect(row('NORTHWIND UTILITIES')).toHaveCount(0)
    await expect(page.getByTestId('summary-reconciled')).toHaveText('1')

    await page.getByLabel('Status').selectOption({ label: 'Unreconciled' })
    await row('BLUE CUP COFFEE').getByRole('button', { name: 'Exclude' }).click()
    await answerConfirm(page, 'Exclude Transaction', confirms)
    // Gone once the question was answered.
    await expect(row('BLUE CUP COFFEE')).toHaveCount(0)
    expect(confirms).toEqual(['Are you sure you want to exclude this transaction from reconciliation?'])
    await expect(page.getByTestId('summary-excluded')).toHaveText('1')
    await page.getByLabel('Status').selectOption({ label: 'Excluded' })
    await row('BLUE CUP COFFEE').getByRole('button', { name: 'Undo' }).click()
    await expect(row('BLUE CUP COFFEE')).toHaveCount(0)
    await expect(page.getByTestId('summary-excluded')).toHaveText('0')
    await expect(page.getByTestId('summary-unreconciled')).toHaveText('4')
  })

  test('creates the journal entry on the spot and links it', async ({ shell }) => {
    const { page } = shell
    const alerts = collectDialogs(page)
    const id = await addAccount(shell, 'E2E Create Entry')
    await importStatement(shell, id)
    await shell.open(`/banking/accounts/${id}/reconcile`)

    const deposit = page.getByTestId('reconcile-row').filter({ hasText: 'ACME PAYROLL DEPOSIT' })
    await deposit.getByRole('button', { name: 'Create Journal Entry' }).click()
    const dialog = page.getByTestId('create-dialog')
    await expect(dialog).toContainText('$1,500.00')
    await dialog.getByRole('button', { name: 'Continue to Entry Form' }).click()

    await expect(page.getByTestId('header-title')).toHaveText('New Journal Entry')
    await expect(page.getByLabel('Description', { exact: true })).toHaveValue('ACME PAYROLL DEPOSIT')
    // Money in: the bank's ledger account is debited.
    await expect(page.getByLabel('Line 1 account')).toHaveValue(String(await accountIdOnPage(page, '1010')))
    await expect(page.getByLabel('Line 1 debit')).toHaveValue('1500.00')
    await expect(page.getByLabel('Line 2 credit')).toHaveValue('1500.00')
    await page.getByLabel('Line 2 account').selectOption({ label: '4000 - Sales Revenue' })
    await page.getByRole('button', { name: 'Save & Post Entry' }).click()
    await expect(page).toHaveURL(/\/ledger\/journal-entries$/)
    expect(alerts).toEqual([])

    await shell.open(`/banking/accounts/${id}/reconcile`)
    await page.getByLabel('Status').selectOption({ label: 'Matched' })
    await expect(page.getByTestId('reconcile-row').filter({ hasText: 'ACME PAYROLL DEPOSIT' })).toContainText('Matched: JE-')
  })
})

test.describe('account transactions', () => {
  test('filters by state and search only when applied', async ({ shell, server }) => {
    const { page } = shell
    const id = await addAccount(shell, 'E2E Filters')
    await importStatement(shell, id)
    const [, listBody] = await server.call('get_bank_transactions', {
      filter: { bank_account_id: id, search: 'COFFEE' },
    })
    const coffee = (JSON.parse(listBody) as { id: number }[])[0].id
    expect((await server.call('exclude_bank_transaction', { transactionId: coffee }))[0]).toBe(200)

    await shell.open(`/banking/accounts/${id}/transactions`)
    await expect(page.getByTestId('header-title')).toHaveText('Account Transactions')
    const rows = page.getByTestId('transaction-row')
    await expect(rows).toHaveCount(5)
    await expect(page.getByTestId('transaction-count')).toHaveText('5')
    await expect(rows.filter({ hasText: 'NORTHWIND UTILITIES' })).toContainText('-$89.99')
    await expect(rows.filter({ hasText: 'ACME PAYROLL DEPOSIT' })).toContainText('+$1,500.00')

    await page.getByLabel('Status').selectOption({ label: 'Excluded' })
    await expect(rows).toHaveCount(5) // nothing until applied
    await page.getByRole('button', { name: 'Apply Filters' }).click()
    await expect(rows).toHaveCount(1)
    await expect(rows.first()).toContainText('BLUE CUP COFFEE')
    await expect(rows.first()).toContainText('POS PURCHASE 0302')

    await page.getByLabel('Status').selectOption({ label: 'All' })
    await page.getByLabel('Search').fill('check')
    await page.getByRole('button', { name: 'Apply Filters' }).click()
    await expect(rows).toHaveCount(1)
    await expect(rows.first()).toContainText('CHECK 1042')
    await page.getByLabel('Search').fill('no such text')
    await page.getByRole('button', { name: 'Apply Filters' }).click()
    await expect(page.getByText('No transactions found.')).toBeVisible()
  })
})

async function accountIdOnPage(page: Page, number: string): Promise<number> {
  const option = page.getByLabel('Line 1 account').locator('option', { hasText: `${number} - ` })
  return Number(await option.getAttribute('value'))
}
