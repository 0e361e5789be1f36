import { execFileSync } from 'node:child_process'
import { join } from 'node:path'
import { expect, test } from './fixtures'
import { vendor } from './purchaseRecords'

const BILLS = 100_000

/**
 * Bill i is BULK-i, dated 2015-01-01 plus i / 40 days and due 30 days on:
 * the newest is BULK-100000. Every third is paid; the rest owe $10, long
 * overdue. Written straight into the company file (its triggers keep the
 * derived sums as the services' writes do): through the commands this many
 * bills take minutes.
 */
function insertBills(dataDir: string, vendorId: number) {
  const sql = `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${BILLS})
    INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, status, subtotal, total, amount_paid, balance_due)
    SELECT printf('BULK-%06d', i), ${vendorId}, date('2015-01-01', '+' || (i / 40) || ' days'),
      date('2015-01-01', '+' || (i / 40 + 30) || ' days'), CASE WHEN i % 3 = 0 THEN 'paid' ELSE 'unpaid' END,
      10, 10, CASE WHEN i % 3 = 0 THEN 10 ELSE 0 END, CASE WHEN i % 3 = 0 THEN 0 ELSE 10 END FROM n;`
  execFileSync('sqlite3', ['-cmd', '.timeout 10000', join(dataDir, 'accounting.db'), sql])
}

// The bills are written once, into the company file the test then opens.
test.use({ companyFile: 'file' })

test.beforeAll(async ({ companyFiles }, testInfo) => {
  const server = await companyFiles.forFile(testInfo.file)
  insertBills(server.dataDir, await vendor(server, 'Bulk Paper'))
})

test('the bill list pages through 100,000 bills, its cards counting all of them', async ({ shell }) => {
  const { page } = shell
  await shell.open('/bills')
  const rows = page.getByTestId('bill-row')
  const text = page.getByTestId('pager-text')
  const pager = page.getByTestId('list-pager')
  const button = (name: string) => pager.getByRole('button', { name, exact: true })
  const number = (row: number) => rows.nth(row).locator('td').first()

  await expect(text).toHaveText('Showing 1–200 of 100,000 bills')
  await expect(page.getByTestId('pager-page')).toHaveText('Page 1 of 500')
  await expect(rows).toHaveCount(200)
  await expect(number(0)).toHaveText('BULK-100000')
  await expect(number(199)).toHaveText('BULK-099801')
  await expect(button('Previous')).toBeDisabled()
  await expect(page.getByTestId('card-unpaid')).toContainText('$666,670.00')
  await expect(page.getByTestId('card-overdue')).toContainText('$666,670.00')
  await expect(page.getByTestId('card-week')).toContainText('$0.00')

  await button('Next').click()
  await expect(text).toHaveText('Showing 201–400 of 100,000 bills')
  await expect(number(0)).toHaveText('BULK-099800')

  await button('Last').click()
  await expect(text).toHaveText('Showing 99,801–100,000 of 100,000 bills')
  await expect(page.getByTestId('pager-page')).toHaveText('Page 500 of 500')
  await expect(number(199)).toHaveText('BULK-000001')
  await expect(button('Next')).toBeDisabled()

  await button('Previous').click()
  await expect(text).toHaveText('Showing 99,601–99,800 of 100,000 bills')
  await expect(number(0)).toHaveText('BULK-000400')

  await button('First').click()
  await expect(text).toHaveText('Showing 1–200 of 100,000 bills')
  await expect(number(0)).toHaveText('BULK-100000')

  // A filter starts again at its first page, and its figures are its own.
  await page.locator('#bill-status').selectOption('paid')
  await expect(text).toHaveText('Showing 1–200 of 33,333 bills')
  await expect(number(0)).toHaveText('BULK-099999')
  await expect(page.getByTestId('card-unpaid')).toContainText('$0.00')
  await button('Last').click()
  await expect(text).toHaveText('Showing 33,201–33,333 of 33,333 bills')
  await expect(rows).toHaveCount(133)
  await expect(number(132)).toHaveText('BULK-000003')

  // The bell counts every overdue one and lists five.
  await page.getByTestId('notification-bell').click()
  const panel = page.getByTestId('notification-panel')
  await expect(panel.locator('.bell__view-all')).toHaveText('View all 66667 overdue bills')
  await expect(panel.locator('.bell__item-title').first()).toHaveText('BULK-100000 - Bulk Paper')
})
