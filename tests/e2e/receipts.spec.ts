import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import type { Page } from '@playwright/test'
import { answerConfirm, collectDialogs, expect, test, type Server } from './fixtures'

/** A one-page PDF whose text layer holds these lines (Helvetica, one line each). */
function receiptPdf(lines: string[]): Buffer {
  const text = lines.map((l, i) => `BT /F1 12 Tf 20 ${300 - i * 30} Td (${l}) Tj ET`).join('\n')
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 245 336] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    `<< /Length ${text.length} >>\nstream\n${text}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ]
  let out = '%PDF-1.4\n'
  const offsets: number[] = []
  objects.forEach((o, i) => {
    offsets.push(out.length)
    out += `${i + 1} 0 obj\n${o}\nendobj\n`
  })
  const xref = out.length
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`
  for (const o of offsets) out += `${String(o).padStart(10, '0')} 00000 n \n`
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`
  return Buffer.from(out, 'latin1')
}
const TILL = ['CORNER HARDWARE', 'Date: 03/15/2024', 'Hammer 12.99', 'TOTAL: $18.89']
// A 1 x 1 PNG.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=', 'base64')

async function ok<T>(server: Server, cmd: string, args: object): Promise<T> {
  const [status, body] = await server.call(cmd, args)
  expect(status, body).toBe(200)
  return JSON.parse(body) as T
}
/** Answers the next native dialog of corvanta-serve. */
async function answerDialog(server: Server, answer: unknown) {
  const res = await fetch(`${server.origin}/__corvanta/dialog-answers`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'x-corvanta-token': server.token },
    body: JSON.stringify([answer]),
  })
  expect(res.status).toBe(200)
}
/** Drops files made in the page (`size` bytes of zeros, or the given bytes) on the drop zone. */
async function drop(page: Page, files: { name: string; type: string; size?: number; bytes?: number[] }[]) {
  const zone = page.getByTestId('drop-zone')
  const dataTransfer = await page.evaluateHandle((list) => {
    const dt = new DataTransfer()
    for (const f of list) {
      const body = f.bytes ? new Uint8Array(f.bytes) : new Uint8Array(f.size ?? 0)
      dt.items.add(new File([body], f.name, { type: f.type }))
    }
    return dt
  }, files)
  await zone.dispatchEvent('drop', { dataTransfer })
}
async function accountId(server: Server, number: string): Promise<number> {
  const accounts = await ok<{ id: number; account_number: string }[]>(server, 'get_accounts', {})
  return accounts.find((a) => a.account_number === number)!.id
}

test.describe('receipt inbox', () => {
  test('upload by drop and picker, review, scan, bill, discard, delete', async ({ shell, server }) => {
    const { page } = shell
    const dialogs = collectDialogs(page)
    await ok(server, 'create_vendor', { vendor: { company_name: 'Corner Hardware', is_active: true } })
    await shell.open('/receipts')
    await expect(page.getByTestId('header-title')).toHaveText('Receipts')
    await expect(page.getByText('No receipts found. Upload your first receipt to get started.')).toBeVisible()
    await expect(page.getByTestId('figure-pending')).toHaveText('0')
    await expect(page.getByTestId('figure-total')).toHaveText('$0.00')

    // The picker: two files, answered through the dialog queue.
    const folder = mkdtempSync(join(tmpdir(), 'corvanta-receipts-'))
    writeFileSync(join(folder, 'photo.png'), PNG)
    writeFileSync(join(folder, 'order.PDF'), receiptPdf(['ORDER DESK', 'Total 7.00']))
    await answerDialog(server, [join(folder, 'photo.png'), join(folder, 'order.PDF')])
    await page.getByRole('button', { name: 'Upload Receipt' }).click()
    const upload = page.getByTestId('upload-dialog')
    await expect(upload.getByTestId('queue-row')).toHaveText([/photo\.png/, /order\.PDF/])

    // Drops: over 10 MB and other types are refused; exactly 10 MB may join.
    await drop(page, [
      { name: 'huge.png', type: 'image/png', size: 10 * 1024 * 1024 + 1 },
      { name: 'notes.txt', type: 'text/plain', size: 3 },
      { name: 'exact.png', type: 'image/png', size: 10 * 1024 * 1024 },
      { name: 'till.pdf', type: 'application/pdf', bytes: [...receiptPdf(TILL)] },
    ])
    // Told in the dialog, over the queue: no alert.
    const refused = upload.getByTestId('upload-refusals')
    await expect(refused).toContainText('File huge.png is too large (max 10MB)')
    await expect(refused).toContainText('File notes.txt is not a supported format')
    await expect(refused).toBeFocused()
    expect(dialogs).toEqual([])
    await upload.getByTestId('queue-row').filter({ hasText: 'exact.png' }).getByRole('button', { name: 'Remove' }).click()
    await expect(upload.getByTestId('upload-button')).toHaveText('Upload 3 file(s)')
    await upload.getByTestId('upload-button').click()
    await expect(upload).toBeHidden()
    const cards = page.getByTestId('receipt-card')
    await expect(cards).toHaveCount(3)
    await expect(page.getByTestId('figure-pending')).toHaveText('3')
    await expect(cards.filter({ hasText: 'photo.png' }).locator('img')).toBeVisible()
    await expect(cards.filter({ hasText: 'order.PDF' })).toContainText('PDF')
    const stored = await ok<{ original_name: string; mime_type: string | null }[]>(server, 'get_receipts', {})
    expect(stored.map((r) => [r.original_name, r.mime_type]).sort()).toEqual([
      ['order.PDF', 'application/pdf'],
      ['photo.png', 'image/png'],
      ['till.pdf', 'application/pdf'],
    ])

    // Opening a pending receipt without vendor or amount reads it at once.
    await cards.filter({ hasText: 'till.pdf' }).click()
    const panel = page.getByTestId('review-panel')
    await expect(panel.getByLabel('Vendor Name')).toHaveValue('CORNER HARDWARE')
    await expect(panel.getByLabel('Amount')).toHaveValue('18.89')
    await expect(panel.getByTestId('ocr-box')).toContainText('Amount: $18.89')
    // A scan fills only what is empty.
    await panel.getByLabel('Vendor Name').fill('')
    await panel.getByLabel('Amount').fill('5')
    await panel.getByRole('button', { name: 'Scan Receipt' }).click()
    await expect(panel.getByLabel('Vendor Name')).toHaveValue('CORNER HARDWARE')
    await expect(panel.getByLabel('Amount')).toHaveValue('5.00')
    await panel.getByLabel('Category').fill('Tools')
    await panel.getByRole('button', { name: 'Save' }).click()
    await expect(panel).toBeHidden()
    await expect(page.getByTestId('figure-reviewed')).toHaveText('1')
    await expect(page.getByTestId('figure-total')).toHaveText('$5.00')

    // Filters: status on change, vendor after the pause in typing.
    await page.getByLabel('Status').selectOption('reviewed')
    await expect(cards).toHaveCount(1)
    await expect(page.getByTestId('figure-pending')).toHaveText('0')
    await page.getByLabel('Status').selectOption('')
    await page.getByLabel('Vendor').fill('corner')
    await expect(cards).toHaveCount(1)
    await page.getByLabel('Vendor').fill('')
    await expect(cards).toHaveCount(3)

    // Create Bill: the bill form starts from the receipt; saving it marks the receipt processed.
    await cards.filter({ hasText: 'till.pdf' }).click()
    await expect(panel.getByLabel('Category')).toHaveValue('Tools')
    await panel.getByLabel('Vendor Name').fill('Corner Hardware')
    await panel.getByRole('button', { name: 'Create Bill' }).click()
    await expect(page).toHaveURL(/\/bills\/new\?.*receipt_id=/)
    const form = page.getByTestId('bill-form')
    await expect(form.getByLabel('Line 1 description')).toHaveValue('Receipt from Corner Hardware')
    await form.getByLabel('Line 1 account').selectOption({ label: '6200 - Rent Expense' })
    await form.getByRole('button', { name: 'Create Bill' }).click()
    await expect(page).toHaveURL(/\/bills$/)
    await shell.open('/receipts')
    await expect(page.getByTestId('figure-processed')).toHaveText('1')
    await cards.filter({ hasText: 'till.pdf' }).click()
    await expect(panel.getByTestId('processed-note')).toContainText(/This receipt has been processed into\s+Bill #\d+/)
    await expect(panel.getByRole('button', { name: 'Discard' })).toHaveCount(0)
    await expect(panel.getByRole('button', { name: 'Create Bill' })).toHaveCount(0)
    await panel.getByRole('button', { name: 'Cancel' }).click()

    // Discard, then delete.
    await cards.filter({ hasText: 'order.PDF' }).click()
    await expect(panel.getByLabel('Vendor Name')).toHaveValue('ORDER DESK')
    await panel.getByRole('button', { name: 'Discard' }).click()
    await answerConfirm(page, 'Discard Receipt', dialogs)
    await expect(panel).toBeHidden()
    await expect(cards.filter({ hasText: 'order.PDF' })).toContainText('Discarded')
    await cards.filter({ hasText: 'order.PDF' }).click()
    await panel.getByRole('button', { name: 'Delete' }).click()
    await answerConfirm(page, 'Delete Receipt', dialogs)
    await expect(panel).toBeHidden()
    await expect(cards).toHaveCount(2)
    expect(dialogs).toEqual(['Are you sure you want to discard this receipt?', 'Are you sure you want to permanently delete this receipt?'])
  })
})

test.describe('attachment panel', () => {
  for (const kind of ['bill', 'purchase order'] as const) {
    test(`on a ${kind}: add two files, download one, delete one`, async ({ shell, server }) => {
      const { page } = shell
      const dialogs = collectDialogs(page)
      const vendorId = await ok<number>(server, 'create_vendor', { vendor: { company_name: `Vendor ${kind}`, is_active: true } })
      let path: string
      if (kind === 'bill') {
        const line = {
          account_id: await accountId(server, '6200'),
          description: 'Work',
          quantity: 1,
          unit_price: 10,
          line_total: 10,
          line_order: 0,
        }
        const id = await ok<number>(server, 'create_bill', {
          bill: {
            bill_number: 'BILL-0901',
            vendor_id: vendorId,
            bill_date: '2025-01-02',
            due_date: '2025-01-02',
            status: 'unpaid',
            subtotal: 10,
            tax_amount: 0,
            total: 10,
            amount_paid: 0,
            balance_due: 10,
            line_items: [line],
          },
        })
        path = `/bills/${id}`
      } else {
        const id = await ok<number>(server, 'create_purchase_order', {
          order: {
            po_number: 'PO-0901',
            vendor_id: vendorId,
            order_date: '2025-01-02',
            status: 'draft',
            subtotal: 10,
            tax_amount: 0,
            total: 10,
            line_items: [{ description: 'Bolts', quantity: 1, unit_price: 10, received_quantity: 0, line_total: 10, line_order: 0 }],
          },
        })
        path = `/purchase-orders/${id}`
      }
      await shell.open(path)
      const list = page.getByTestId('attachment-list')
      await expect(list).toContainText('No attachments yet. Click "Add Files" to upload.')
      const scan = Buffer.from([0, 1, 2, 250, 255, 37, 80, 68, 70])
      await list.getByTestId('attachment-input').setInputFiles([
        { name: 'scan.pdf', mimeType: 'application/pdf', buffer: scan },
        { name: 'README', mimeType: 'text/plain', buffer: Buffer.alloc(1536, 65) },
      ])
      const rows = list.getByTestId('attachment-row')
      await expect(rows).toHaveCount(2)
      await expect(rows.filter({ hasText: 'README' })).toContainText('1.5 KB')

      const downloaded = page.waitForEvent('download')
      await rows.filter({ hasText: 'scan.pdf' }).getByRole('button', { name: 'Download' }).click()
      const download = await downloaded
      expect(download.suggestedFilename()).toBe('scan.pdf')
      expect(readFileSync(await download.path())).toEqual(scan)

      await rows.filter({ hasText: 'README' }).getByRole('button', { name: 'Delete' }).click()
      await answerConfirm(page, 'Delete Attachment', dialogs)
      await expect(rows).toHaveCount(1)
      expect(dialogs).toEqual(['Delete "README"?'])
    })
  }
})
