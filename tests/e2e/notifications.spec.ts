import { expect, test, type Server } from './fixtures'
import { bill, ok, vendor } from './purchaseRecords'

/** "YYYY-MM-DD" of the local calendar, `days` from today. */
function localDate(days = 0): string {
  const d = new Date()
  d.setDate(d.getDate() + days)
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`
}

interface Listed {
  id: number
  due_date: string
  status: string
  balance_due: number
}
type InvoiceRow = Listed & { invoice_number: string; customer_name: string }
type BillRow = Listed & { bill_number: string; vendor_name: string }

/**
 * What the bell showed when the page worked it out from whole lists: the
 * invoice list's overdue invoices, every bill filtered by status and due
 * date, and the receipt count; five of each in the panel.
 */
async function formerBell(server: Server) {
  const invoices = await ok<InvoiceRow[]>(server, 'get_invoices', { filter: { overdue_only: true } })
  const today = localDate()
  const bills = (await ok<BillRow[]>(server, 'get_bills', { filter: { per_page: -1 } })).filter(
    (b) => b.status !== 'paid' && b.status !== 'void' && b.due_date < today,
  )
  const receipts = await ok<number>(server, 'get_pending_receipts_count', {})
  const count = invoices.length + bills.length + (receipts > 0 ? 1 : 0)
  const titles = [
    ...invoices.slice(0, 5).map((i) => `${i.invoice_number} - ${i.customer_name}`),
    ...bills.slice(0, 5).map((b) => `${b.bill_number} - ${b.vendor_name}`),
    ...(receipts > 0 ? [`${receipts} pending ${receipts === 1 ? 'receipt' : 'receipts'}`] : []),
  ]
  const viewAll = [
    ...(invoices.length > 5 ? [`View all ${invoices.length} overdue invoices`] : []),
    ...(bills.length > 5 ? [`View all ${bills.length} overdue bills`] : []),
  ]
  return { count, badge: count > 9 ? '9+' : String(count), titles, viewAll, invoices, bills }
}

test('the bell shows the counts and items it showed when it filtered whole lists', async ({ shell, server }) => {
  const { page } = shell
  const acme = await ok<{ id: number }>(server, 'create_customer', { customer: { company_name: 'Acme Traders' } })
  const invoice = (number: string, dated: number, due: number, status = 'sent') =>
    ok<{ id: number; total: number }>(server, 'create_invoice', {
      invoice: {
        invoice_number: number,
        customer_id: acme.id,
        invoice_date: localDate(dated),
        due_date: localDate(due),
        status,
        line_items: [{ description: 'Work', quantity: 1, unit_price: 100, line_order: 1 }],
      },
    })
  // Seven past due, two of them on one date; the edges beside them.
  const overdue: { id: number; total: number }[] = []
  for (let i = 0; i < 7; i++) overdue.push(await invoice(`INV-B${i}`, -60 + Math.floor(i / 2), -20 + i))
  await invoice('INV-DRAFT', -30, -10, 'draft')
  const paidInvoice = await invoice('INV-PAID', -30, -10)
  await ok(server, 'record_payment', { payment: { invoice_id: paidInvoice.id, payment_date: localDate(-5), amount: 100 } })
  await invoice('INV-LATER', -3, 10)

  const paper = await vendor(server, 'Paper Supply')
  const bills: number[] = []
  for (let i = 0; i < 7; i++) bills.push(await bill(server, paper, `BILL-B${i}`, localDate(-6 + i), 40 + i)) // due on their dates
  const paidBill = await bill(server, paper, 'BILL-PAID', localDate(-20), 15)
  await ok(server, 'record_bill_payment', { payment: { bill_id: paidBill, payment_date: localDate(-1), amount: 15 } })
  const voidBill = await bill(server, paper, 'BILL-VOID', localDate(-20), 16)
  await ok(server, 'void_bill', { id: voidBill })
  await bill(server, paper, 'BILL-TODAY', localDate(0), 17)
  await bill(server, paper, 'BILL-TOMORROW', localDate(1), 18)
  await ok(server, 'upload_receipt', { originalName: 'receipt.png', fileData: [137, 80, 78, 71, 13, 10, 26, 10], mimeType: 'image/png' })

  const before = await formerBell(server)
  expect(before.invoices).toHaveLength(7)
  expect(before.bills).toHaveLength(6) // the seventh is due today
  await shell.open('/')
  const badge = page.getByTestId('notification-badge')
  await expect(badge).toHaveText(before.badge)
  await page.getByTestId('notification-bell').click()
  const panel = page.getByTestId('notification-panel')
  await expect(panel.locator('.bell__summary')).toHaveText(`${before.count} items need attention`)
  await expect(panel.locator('.bell__item-title')).toHaveText(before.titles)
  await expect(panel.locator('.bell__view-all')).toHaveText(before.viewAll)

  // Fewer once paid and voided: opening the panel again counts again.
  for (const i of overdue.slice(0, 5))
    await ok(server, 'record_payment', { payment: { invoice_id: i.id, payment_date: localDate(), amount: i.total } })
  for (const b of bills.slice(0, 4)) await ok(server, 'void_bill', { id: b })
  const after = await formerBell(server)
  expect(after.count).toBe(2 + 2 + 1)
  await page.getByTestId('header-title').click()
  await expect(panel).toBeHidden()
  await page.getByTestId('notification-bell').click()
  await expect(panel.locator('.bell__summary')).toHaveText(`${after.count} items need attention`)
  await expect(badge).toHaveText(after.badge)
  await expect(panel.locator('.bell__item-title')).toHaveText(after.titles)
  await expect(panel.locator('.bell__view-all')).toHaveCount(0)

  await panel.locator('.bell__item').filter({ hasText: after.titles[0] }).click()
  await expect(page).toHaveURL(new RegExp(`/invoices/${after.invoices[0].id}(\\?|$)`))
})
