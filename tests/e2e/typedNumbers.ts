import { launchOptions } from './browser'
import { expect, test } from './fixtures'
import { ok, vendor } from './purchaseRecords'

/*
 * Quantities and percentages typed on the line editors, read by the one
 * number rule whatever the machine's locale: a point is the decimal mark,
 * and "2,5" or "1.234,50" is refused in the money fields' words, never read
 * as 25 or 5. Each locale's test file starts the browser under it
 * (typed_numbers_c.spec.ts, typed_numbers_de.spec.ts).
 */

interface StoredLine {
  quantity: number
  discount_percent?: number
  line_total: number
}
interface StoredDocument {
  id: number
  subtotal: number
  line_items: StoredLine[]
}

const NO_NUMBER = 'Enter an amount such as 1234.56'

/** Starts the browser of a test file's tests under `locale` (a BCP 47 tag) and the C library locale `lang`. */
export function underLocale(locale: string, lang: string) {
  test.use({
    locale,
    launchOptions: {
      ...launchOptions,
      args: [...launchOptions.args, `--lang=${locale}`],
      env: { ...process.env, LANG: lang, LC_ALL: lang, LANGUAGE: locale.replace('-', '_') },
    },
  })
}

/** The walks, named for the locale they run under. */
export function typedNumberWalks(name: string) {
  test.describe(`numbers typed under the ${name} locale`, () => {
    test('invoice quantities and discounts read with a point, decimal commas refused', async ({ shell, server }) => {
      const { page } = shell
      const customer = await ok<{ id: number }>(server, 'create_customer', { customer: { company_name: 'Point Decimal Ltd' } })
      await shell.open('/invoices/new')
      await page.locator('#inv-customer').selectOption({ label: 'Point Decimal Ltd' })
      const rows = page.getByTestId('line-row')
      const prices = ['1,234.50', '200.00', '4.00']
      for (const [i, price] of prices.entries()) {
        await page.getByRole('button', { name: '+ Add Item' }).click()
        await rows
          .nth(i)
          .getByLabel('Description')
          .fill(`Line ${i + 1}`)
        await rows.nth(i).getByLabel('Price').fill(price)
      }

      const first = rows.nth(0)
      for (const refused of ['2,5', '1.234,50', '0,500']) {
        await first.getByLabel('Quantity').fill(refused)
        await expect(first.getByTestId('money-problem')).toHaveText(NO_NUMBER)
      }
      // Nothing is read from the refused text: no line of 6,172.50.
      await expect(first.getByTestId('line-total')).toHaveText('$0.00')
      await first.getByLabel('Quantity').fill('2.5')
      await expect(first.getByTestId('money-problem')).toHaveCount(0)
      // 1,234.50 x 2.5 = 3,086.25
      await expect(first.getByTestId('line-total')).toHaveText('$3,086.25')

      const second = rows.nth(1)
      await second.getByLabel('Quantity').fill('0.5')
      await second.getByLabel('Discount percent').fill('0,5')
      await expect(second.getByTestId('money-problem')).toHaveText(NO_NUMBER)
      await second.getByLabel('Discount percent').fill('0.5')
      // 200.00 x 0.5 = 100.00, less 0.5 % = 99.50
      await expect(second.getByTestId('line-total')).toHaveText('$99.50')

      await rows.nth(2).getByLabel('Quantity').fill('12.25')
      // 4.00 x 12.25 = 49.00
      await expect(rows.nth(2).getByTestId('line-total')).toHaveText('$49.00')
      // 3,086.25 + 99.50 + 49.00
      await expect(page.getByTestId('editor-subtotal')).toHaveText('$3,234.75')

      await page.getByLabel('Discount %:').fill('2,5')
      await expect(page.locator('.discount').getByTestId('money-problem')).toHaveText(NO_NUMBER)
      await page.getByLabel('Discount %:').fill('')

      await page.getByRole('button', { name: 'Create Invoice' }).click()
      await expect(page).toHaveURL(/\/invoices$/)
      const list = await ok<{ id: number; customer_id: number }[]>(server, 'get_invoices', { filter: {} })
      const mine = list.find((r) => r.customer_id === customer.id)!
      const stored = await ok<StoredDocument>(server, 'get_invoice', { id: mine.id })
      expect(stored.subtotal).toBe(3234.75)
      expect(stored.line_items.map((l) => [l.quantity, l.discount_percent])).toEqual([
        [2.5, 0],
        [0.5, 0.5],
        [12.25, 0],
      ])
    })

    test('bill quantities read with a point, decimal commas refused', async ({ shell, server }) => {
      const { page } = shell
      const id = await vendor(server, 'Comma Supply Co')
      await shell.open(`/bills/new?vendor=${id}`)
      const form = page.getByTestId('bill-form')
      await form.getByLabel('Line 1 account').selectOption({ label: '6200 - Rent Expense' })
      await form.getByLabel('Line 1 description').fill('Shelving')
      await form.getByLabel('Line 1 price').fill('1,234.50')
      await form.getByLabel('Line 1 quantity').fill('2,5')
      await expect(form.getByTestId('money-problem')).toHaveText(NO_NUMBER)
      // A refused quantity keeps the bill from being saved.
      await form.getByRole('button', { name: 'Create Bill' }).click()
      await expect(page).toHaveURL(/\/bills\/new/)
      await form.getByLabel('Line 1 quantity').fill('2.5')
      await expect(form.getByTestId('money-problem')).toHaveCount(0)
      await expect(page.getByTestId('bill-subtotal')).toHaveText('$3,086.25')
      const number = await form.getByLabel('Bill Number *').inputValue()
      await form.getByRole('button', { name: 'Create Bill' }).click()
      await expect(page).toHaveURL(/\/bills$/)
      const bills = await ok<{ id: number; bill_number: string }[]>(server, 'get_bills', { filter: {} })
      const mine = bills.find((b) => b.bill_number === number)!
      const stored = await ok<StoredDocument>(server, 'get_bill', { id: mine.id })
      expect(stored.subtotal).toBe(3086.25)
      expect(stored.line_items.map((l) => l.quantity)).toEqual([2.5])
    })
  })
}
