import { expect, test } from './fixtures'
import { bill, ok, vendor } from './purchaseRecords'

// The back end and the browser both far east of Greenwich: from 10:00 UTC
// on, the user's day is already the day after the UTC one.
const zone = 'Pacific/Kiritimati'
test.use({ serverZone: zone, timezoneId: zone })

/** "YYYY-MM-DD" of the user's calendar in `zone`, `days` from today. */
function userDate(days = 0): string {
  const [year, month, day] = new Intl.DateTimeFormat('en-CA', { timeZone: zone }).format(new Date()).split('-').map(Number)
  return new Date(Date.UTC(year, month - 1, day + days)).toISOString().slice(0, 10)
}

test('the dashboard cards, the aging chart and the bell agree on the user’s day', async ({ shell, server }) => {
  const { page } = shell
  const acme = await ok<{ id: number }>(server, 'create_customer', { customer: { company_name: 'Acme Traders' } })
  const invoice = (number: string, due: number, amount: number) =>
    ok(server, 'create_invoice', {
      invoice: {
        invoice_number: number,
        customer_id: acme.id,
        invoice_date: userDate(-40),
        due_date: userDate(due),
        status: 'sent',
        line_items: [{ description: 'Work', quantity: 1, unit_price: amount, line_order: 1 }],
      },
    })
  await invoice('INV-YESTERDAY', -1, 100) // one day late on the user's calendar
  await invoice('INV-TODAY', 0, 40) // due today: not yet late
  const paper = await vendor(server, 'Paper Supply')
  await bill(server, paper, 'BILL-YESTERDAY', userDate(-1), 50)
  await bill(server, paper, 'BILL-TODAY', userDate(0), 20)

  await shell.open('/')
  const receivables = page.getByTestId('receivables-summary')
  await expect(receivables.locator('.line').filter({ hasText: 'Overdue' })).toContainText('$100.00')
  await expect(receivables.locator('.line').filter({ hasText: 'Outstanding' })).toContainText('$140.00')
  const legend = (title: string, bucket: string) =>
    page.getByTestId('aging-chart').filter({ hasText: title }).locator('.aging-chart__legend > div').filter({ hasText: bucket })
  await expect(legend('Accounts Receivable', '1-30')).toContainText('$100')
  await expect(legend('Accounts Receivable', 'Current')).toContainText('$40')
  await expect(legend('Accounts Payable', '1-30')).toContainText('$50')
  await expect(legend('Accounts Payable', 'Current')).toContainText('$20')

  // The bell: the invoice and the bill due yesterday, nothing due today.
  await expect(page.getByTestId('notification-badge')).toHaveText('2')
  await page.getByTestId('notification-bell').click()
  const panel = page.getByTestId('notification-panel')
  await expect(panel.locator('.bell__item-title')).toHaveText(['INV-YESTERDAY - Acme Traders', 'BILL-YESTERDAY - Paper Supply'])
})
