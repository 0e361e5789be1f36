import { spawn, spawnSync, type ChildProcess } from 'node:child_process'
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { createInterface } from 'node:readline'
import type { Page } from '@playwright/test'
import { collectDialogs, expect, startServer, test, type Server } from './fixtures'
import { timeouts } from './timeouts'
import { makeCertificates } from './certificates'

/*
 * Invoice delivery against a real SMTP server (Debian's aiosmtpd under
 * /usr/bin/python3, STARTTLS required) whose certificate only the tests'
 * own authority signs; corvanta-serve trusts that authority alone.
 */

const peerScript = resolve('../tests/unit/email/smtp_peer.py')

interface Peer {
  port: number
  child: ChildProcess
  records: string
}
interface Message {
  headers: Record<string, string>
  parts: { type: string; filename?: string; head?: string; text?: string }[]
}

async function startPeer(dir: string, cert: string, key: string): Promise<Peer> {
  const records = join(dir, 'smtp.jsonl')
  const child = spawn('/usr/bin/python3', [peerScript, records, 'starttls-required', 'plain-login', cert, key], {
    stdio: ['pipe', 'pipe', 'inherit'],
  })
  const line = await new Promise<string>((done, fail) => {
    const lines = createInterface({ input: child.stdout! })
    lines.once('line', (l) => {
      lines.close()
      done(l)
    })
    child.once('exit', (code) => fail(new Error(`the SMTP peer exited with ${code} (python3-aiosmtpd)`)))
  })
  return { port: Number(line.replace('PORT ', '')), child, records }
}
function messages(peer: Peer): Message[] {
  if (!existsSync(peer.records)) return []
  return readFileSync(peer.records, 'utf8')
    .split('\n')
    .filter((l) => l.includes('"event": "message"'))
    .map((l) => JSON.parse(l) as Message)
}
async function made<T = { id: number }>(server: Server, cmd: string, args: object): Promise<T> {
  const [status, body] = await server.call(cmd, args)
  expect(status, `${cmd}: ${body}`).toBe(200)
  return JSON.parse(body) as T
}

/** Opens a path and waits for the frame, passing over the company-details prompt. */
async function open(page: Page, server: Server, path: string) {
  await page.goto(server.url(path))
  await expect(page.getByTestId('app-sidebar')).toBeVisible({ timeout: timeouts.firstFrame })
  const welcome = page.getByTestId('welcome-setup')
  if (await welcome.isVisible()) await welcome.getByRole('button', { name: 'Skip for now' }).click()
}

/** The account the Email tab saves, given straight to a test that only sends. */
async function mailAccount(server: Server, port: number) {
  const settings = await made<Record<string, unknown>>(server, 'get_email_settings', {})
  await made(server, 'update_email_settings', {
    settings: {
      ...settings,
      smtp_host: '127.0.0.1',
      smtp_port: port,
      smtp_username: 'mailer',
      smtp_password: 's3cret',
      from_email: 'billing@harbor.test',
      from_name: 'Harbor Billing',
    },
  })
}

test.describe('invoice delivery', () => {
  // The mail peer and its certificates serve the whole file; every test has a company file of its own.
  let dir = ''
  let peer: Peer
  let ca = ''
  let server: Server
  let stopServer: () => Promise<void>
  let invoiceId = 0
  let invoiceNumber = ''
  let estimateId = 0

  test.beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'corvanta-delivery-'))
    const certs = makeCertificates(dir)
    ca = certs.ca
    peer = await startPeer(dir, certs.cert, certs.key)
  })

  test.beforeEach(async () => {
    const started = await startServer(['--test-ca-file', ca])
    server = started.server
    stopServer = started.stop
    const customer = await made(server, 'create_customer', {
      customer: { company_name: 'Harbor Supply' },
    })
    const invoice = await made<{ id: number; invoice_number: string }>(server, 'create_invoice', {
      invoice: {
        invoice_number: '',
        customer_id: customer.id,
        invoice_date: '2026-01-05',
        due_date: '2099-02-05',
        status: 'draft',
        line_items: [{ description: 'Harbor survey', quantity: 2, unit_price: 125 }],
      },
    })
    invoiceId = invoice.id
    invoiceNumber = invoice.invoice_number
    const estimate = await made(server, 'create_estimate', {
      estimate: {
        estimate_number: '',
        customer_id: customer.id,
        estimate_date: '2026-01-05',
        line_items: [{ description: 'Dock repair', quantity: 1, unit_price: 900 }],
      },
    })
    estimateId = estimate.id
  })

  test.afterEach(async () => stopServer?.())

  test.afterAll(async () => {
    peer?.child.stdin?.end()
    rmSync(dir, { recursive: true, force: true })
  })

  test('the Email tab saves the account, sends a test and edits a template', async ({ page }) => {
    const dialogs = collectDialogs(page)
    await open(page, server, '/settings')
    await page.getByRole('tab', { name: 'Email' }).click()
    const form = page.getByTestId('email-form')
    await expect(form).toContainText('Not Configured')
    await expect(page.locator('#smtp-port')).toHaveValue('587')
    await expect(form.getByRole('button', { name: 'Send Test' })).toBeDisabled()

    await page.locator('#smtp-host').fill('127.0.0.1')
    await page.locator('#smtp-port').fill(String(peer.port))
    await page.locator('#smtp-username').fill('mailer')
    await page.locator('#smtp-password').fill('s3cret')
    await page.locator('#from-email').fill('billing@harbor.test')
    await page.locator('#from-name').fill('Harbor Billing')
    await form.getByRole('button', { name: 'Save Settings' }).click()
    await expect.poll(() => dialogs).toContain('Email settings saved successfully!')
    await expect(form.locator('.badge')).toHaveText('Configured')
    // The secret stays in the back end.
    await expect(page.locator('#smtp-password')).toHaveValue('configured')

    await page.getByLabel('Test email address').fill('owner@harbor.test')
    await form.getByRole('button', { name: 'Send Test' }).click()
    await expect.poll(() => dialogs).toContain('Test email sent successfully to owner@harbor.test')
    expect(messages(peer).at(-1)?.headers.Subject).toMatch(/^Test Email from /)

    // A template edited and saved; another opened and cancelled.
    const invoiceTile = page.getByTestId('email-template').filter({ hasText: 'Subject: Invoice {{invoice_number}} from' })
    await invoiceTile.getByRole('button', { name: 'Edit' }).click()
    const editor = page.getByTestId('template-form')
    await editor.locator('#template-subject').fill('Your invoice {{invoice_number}} from {{company_name}}')
    await editor.getByRole('button', { name: 'Save Template' }).click()
    await expect.poll(() => dialogs).toContain('Template saved successfully!')
    await expect(page.getByTestId('email-template').filter({ hasText: 'Subject: Your invoice {{invoice_number}}' })).toHaveCount(1)
    const estimateTile = page.getByTestId('email-template').filter({ hasText: 'Subject: Estimate {{estimate_number}}' })
    await estimateTile.getByRole('button', { name: 'Edit' }).click()
    await editor.locator('#template-subject').fill('Never saved')
    await editor.getByRole('button', { name: 'Cancel' }).click()
    await expect(editor).toHaveCount(0)
    await expect(page.getByTestId('email-template').filter({ hasText: 'Never saved' })).toHaveCount(0)
  })

  test('an invoice is e-mailed with its PDF; a refused address keeps the dialog open', async ({ page }) => {
    const dialogs = collectDialogs(page)
    await mailAccount(server, peer.port)
    const template = await made<Record<string, unknown>>(server, 'get_email_template', { templateType: 'invoice' })
    await made(server, 'update_email_template', {
      template: { ...template, subject: 'Your invoice {{invoice_number}} from {{company_name}}' },
    })
    await open(page, server, `/invoices/${invoiceId}`)
    await expect(page.getByTestId('invoice-status')).toHaveText('Draft')
    await page.getByRole('button', { name: 'Send Email' }).click()
    const dialog = page.getByTestId('send-email-dialog')
    await expect(dialog).toContainText('Send Invoice via Email')
    await expect(dialog.locator('#send-email-name')).toHaveValue('Harbor Supply')
    await expect(dialog.getByLabel('Attach PDF invoice')).toBeChecked()

    await dialog.locator('#send-email-to').fill('refused@example.com')
    await dialog.getByRole('button', { name: 'Send Email' }).click()
    // The refusal in the dialog, which stays open: no alert.
    await expect(dialog.getByTestId('send-email-error')).toHaveText(/^Failed to send email: Validation error: Failed to send email: /)
    await expect(dialog.getByTestId('send-email-error')).toBeFocused()
    expect(dialogs).toEqual([])
    await expect(dialog).toBeVisible()

    await dialog.locator('#send-email-to').fill('ann@harbor.test')
    await dialog.getByRole('button', { name: 'Send Email' }).click()
    await expect.poll(() => dialogs.at(-1)).toBe('Email sent successfully to ann@harbor.test')
    await expect(dialog).toHaveCount(0)

    const mail = messages(peer).at(-1)!
    expect(mail.headers.Subject).toBe(`Your invoice ${invoiceNumber} from My Company`)
    expect(mail.headers.To).toBe('Harbor Supply <ann@harbor.test>')
    const pdf = mail.parts.find((p) => p.type === 'application/pdf')
    expect(pdf?.filename).toBe(`invoice_${invoiceNumber}.pdf`)
    expect(pdf?.head).toBe('%PDF-')
    // Issued by the send.
    const [, body] = await server.call('get_invoice', { id: invoiceId })
    expect(JSON.parse(body).status).toBe('sent')
  })

  test('an estimate is e-mailed without attachment', async ({ page }) => {
    const dialogs = collectDialogs(page)
    await mailAccount(server, peer.port)
    await open(page, server, `/estimates/${estimateId}`)
    await page.getByRole('button', { name: 'Send Email' }).click()
    const dialog = page.getByTestId('send-email-dialog')
    await expect(dialog).toContainText('Send Estimate via Email')
    await expect(dialog.getByLabel('Attach PDF invoice')).toHaveCount(0)
    await dialog.locator('#send-email-name').fill('Ann')
    await dialog.locator('#send-email-to').fill('ann@harbor.test')
    await dialog.getByRole('button', { name: 'Send Email' }).click()
    await expect.poll(() => dialogs.at(-1)).toBe('Email sent successfully to ann@harbor.test')
    const mail = messages(peer).at(-1)!
    expect(mail.headers.Subject).toMatch(/^Estimate \S+ from My Company$/)
    expect(mail.parts.map((p) => p.type)).toEqual(['multipart/alternative', 'text/plain', 'text/html'])
  })

  test('Download PDF saves the invoice where the save dialog answers', async ({ page }) => {
    const target = join(dir, 'saved invoice.pdf')
    const res = await fetch(`${server.origin}/__corvanta/dialog-answers`, {
      method: 'POST',
      headers: {
        'Content-Type': 'application/json',
        'x-corvanta-token': server.token,
      },
      body: JSON.stringify([target]),
    })
    expect(res.status).toBe(200)
    await open(page, server, `/invoices/${invoiceId}`)
    await page.getByRole('button', { name: 'Download PDF' }).click()
    await expect.poll(() => existsSync(target)).toBe(true)
    await expect(page.getByRole('button', { name: 'Download PDF' })).toBeEnabled()
    const text = spawnSync('pdftotext', [target, '-'], { encoding: 'utf8' })
    expect(text.status).toBe(0)
    expect(text.stdout).toContain('INVOICE')
    expect(text.stdout).toContain(invoiceNumber)
    expect(text.stdout).toContain('Harbor survey')
  })
})
