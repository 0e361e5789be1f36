import { spawn, type ChildProcess } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { createInterface, type Interface } from 'node:readline'
import type { Page } from '@playwright/test'
import { answerConfirm, expect, startServer, test, type Server } from './fixtures'
import { timeouts } from './timeouts'
import { makeCertificates } from './certificates'

// Relative to ui/, where the tests run.
const peerScript = resolve('../tests/fixtures/simplefin/simplefin_peer.py')
const user = 'e2e-user'
const password = 'e2e-secret'

/** The SimpleFIN peer, driven one JSON line at a time. */
class Peer {
  private answers: ((line: string) => void)[] = []
  private lines: Interface
  port = 0
  constructor(private child: ChildProcess) {
    this.lines = createInterface({ input: child.stdout! })
    this.lines.on('line', (line) => this.answers.shift()?.(line))
  }
  static async start(cert: string, key: string): Promise<Peer> {
    const child = spawn('python3', [peerScript, '--cert', cert, '--key', key], {
      stdio: ['pipe', 'pipe', 'inherit'],
    })
    const peer = new Peer(child)
    const first = await new Promise<string>((done) => peer.answers.push(done))
    peer.port = (JSON.parse(first) as { port: number }).port
    return peer
  }
  send(command: object): Promise<unknown> {
    return new Promise((done) => {
      this.answers.push((line) => done(JSON.parse(line)))
      this.child.stdin!.write(JSON.stringify(command) + '\n')
    })
  }
  setupToken(name: string): string {
    return Buffer.from(`https://127.0.0.1:${this.port}/claim/${name}`).toString('base64')
  }
  stop() {
    this.child.stdin!.end()
    this.child.kill('SIGTERM')
  }
}

const feedReply = JSON.stringify({
  accounts: [
    {
      org: { name: 'First Bank' },
      id: 'ACT-1',
      name: 'Business Checking',
      currency: 'USD',
      balance: '1520.40',
      'balance-date': 1767225600,
      transactions: [
        {
          id: 'T1',
          posted: 1767225600,
          amount: '-12.50',
          description: 'Coffee',
        },
        {
          id: 'T2',
          posted: 1767312000,
          amount: '1500.00',
          description: 'Deposit',
        },
      ],
    },
    {
      id: 'ACT-2',
      name: 'Euro Savings',
      currency: 'EUR',
      balance: '-80.00',
      'balance-date': 1767225600,
      transactions: [],
    },
  ],
})

let dir = ''
let peer: Peer
let server: Server
let stopServer: () => Promise<void>

test.beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'corvanta-e2e-sfin-'))
  const certs = makeCertificates(dir)
  peer = await Peer.start(certs.cert, certs.key)
  await peer.send({ op: 'credentials', user, password })
  await peer.send({ op: 'accounts', body: feedReply })
  const started = await startServer(['--test-ca-file', certs.ca])
  server = started.server
  stopServer = started.stop
})

test.afterAll(async () => {
  peer?.stop()
  await stopServer?.()
  rmSync(dir, { recursive: true, force: true })
})

async function open(page: Page, path: string) {
  await page.goto(server.url(path))
  await expect(page.getByTestId('app-sidebar')).toBeVisible({
    timeout: timeouts.firstFrame,
  })
  const welcome = page.getByTestId('welcome-setup')
  if (await welcome.isVisible()) await welcome.getByRole('button', { name: 'Skip for now' }).click()
}

async function addBankAccount(name: string): Promise<number> {
  const [, body] = await server.call('get_accounts')
  const ledger = (JSON.parse(body) as { id: number; account_number: string }[]).find((a) => a.account_number === '1010')
  const [status, id] = await server.call('create_bank_account', {
    account: {
      name,
      institution_name: 'First Bank',
      account_type: 'checking',
      ledger_account_id: ledger?.id,
      current_balance: 0,
    },
  })
  expect(status, id).toBe(200)
  return Number(JSON.parse(id).id ?? id)
}

test('connects the feed, maps its accounts, syncs and disconnects', async ({ page }) => {
  const confirms: string[] = []
  page.on('dialog', (d) => {
    confirms.push(d.message())
    void d.accept()
  })
  await addBankAccount('Operating')
  await addBankAccount('Reserve')

  // Not connected: the bank list offers no sync, only the way to the setup.
  await open(page, '/banking/accounts')
  await expect(page.getByTestId('bank-account-card').first()).toBeVisible()
  await expect(page.getByRole('button', { name: 'Sync All' })).toHaveCount(0)
  await page.getByRole('link', { name: 'SimpleFIN', exact: true }).click()
  await expect(page.getByTestId('header-title')).toHaveText('SimpleFIN Setup')
  const connection = page.getByTestId('simplefin-connection')
  await expect(connection).toContainText('Not Connected')

  // A blank token asks for one and sends nothing.
  const field = page.getByLabel('SimpleFIN Setup Token')
  await field.fill('   ')
  await page.getByRole('button', { name: 'Connect to SimpleFIN' }).click()
  await expect(page.getByTestId('simplefin-error')).toHaveText('Please enter a SimpleFIN setup token')
  expect((await peer.send({ op: 'requests' })) as { requests: unknown[] }).toEqual({ requests: [] })

  // A token the service refuses: its text, the field as typed.
  const refused = peer.setupToken('never-issued')
  await field.fill(refused)
  await page.getByRole('button', { name: 'Connect to SimpleFIN' }).click()
  await expect(page.getByTestId('simplefin-error')).toContainText('Token has already been claimed or is invalid.')
  await expect(field).toHaveValue(refused)

  // The real token.
  await peer.send({
    op: 'token',
    token: 'e2e-token',
    access_url: `https://${user}:${password}@127.0.0.1:${peer.port}/simplefin`,
  })
  await field.fill(peer.setupToken('e2e-token'))
  await page.getByRole('button', { name: 'Connect to SimpleFIN' }).click()
  await expect(page.getByTestId('simplefin-success')).toHaveText('SimpleFIN connected successfully! You can now fetch your accounts.')
  await expect(connection).toContainText('Connected')
  await expect(connection).toContainText('Last synced: Never')
  const accounts = page.getByTestId('simplefin-accounts')
  await expect(accounts).toContainText('Click "Fetch Accounts" to see your SimpleFIN accounts.')

  // Fetch: balances in dollars whatever the currency.
  await accounts.getByRole('button', { name: 'Fetch Accounts' }).click()
  const rows = page.getByTestId('simplefin-feed-account')
  await expect(rows).toHaveCount(2)
  await expect(rows.nth(0)).toContainText('First Bank · USD')
  await expect(rows.nth(0)).toContainText('$1,520.40')
  await expect(rows.nth(1)).toContainText('Unknown institution · EUR')
  await expect(rows.nth(1)).toContainText('-$80.00')

  // Map to Account, then Change Mapping.
  await rows.nth(0).getByRole('button', { name: 'Map to Account' }).click()
  const dialog = page.getByTestId('simplefin-mapping-dialog')
  await expect(dialog).toBeVisible()
  await expect(dialog.getByRole('button', { name: 'Save Mapping' })).toBeDisabled()
  await dialog.getByLabel('Link to Bank Account').selectOption({ label: 'Operating (First Bank)' })
  await dialog.getByRole('button', { name: 'Save Mapping' }).click()
  await expect(dialog).toHaveCount(0)
  await expect(page.getByTestId('simplefin-success')).toHaveText('Account mapping saved.')
  await expect(rows.nth(0)).toContainText('Mapped')
  await expect(rows.nth(0)).toContainText('Linked to: Operating')
  await expect(page.getByTestId('simplefin-mapping')).toHaveCount(1)

  await rows.nth(0).getByRole('button', { name: 'Change Mapping' }).click()
  await expect(dialog.getByLabel('Link to Bank Account')).toHaveValue(/\d+/)
  await dialog.getByLabel('Link to Bank Account').selectOption({ label: 'Reserve (First Bank)' })
  await dialog.getByRole('button', { name: 'Save Mapping' }).click()
  await expect(rows.nth(0)).toContainText('Linked to: Reserve')
  await expect(page.getByTestId('simplefin-mapping')).toHaveCount(1)
  await expect(page.getByTestId('simplefin-mapping')).toContainText('Reserve')

  // Sync Now and its result.
  await page.getByRole('button', { name: 'Sync Now' }).click()
  await expect(page.getByTestId('simplefin-success')).toHaveText('Sync complete: 2 transactions imported, 0 skipped.')
  const last = page.getByTestId('simplefin-last-sync')
  await expect(last).toContainText('Accounts Synced')
  await expect(last.locator('.stat__value')).toHaveText(['1', '2', '0'])
  await expect(connection).not.toContainText('Last synced: Never')

  // A sync the service reports trouble with is not called complete.
  await peer.send({
    op: 'script',
    replies: [
      {
        status: 200,
        body: JSON.stringify({
          errors: ['Connection to First Bank may need attention'],
          accounts: [],
        }),
      },
    ],
  })
  await page.getByRole('button', { name: 'Sync Now' }).click()
  await expect(page.getByTestId('simplefin-error')).toHaveText('Sync finished with errors: 0 transactions imported, 0 skipped.')
  await expect(last).toContainText('Errors:')
  await expect(last).toContainText('SimpleFIN: Connection to First Bank may need attention')
  await expect(page.getByTestId('simplefin-success')).toHaveCount(0)

  // A refused request shows the service's text.
  await peer.send({ op: 'script', replies: [{ status: 402, body: '' }] })
  await page.getByRole('button', { name: 'Sync Now' }).click()
  await expect(page.getByTestId('simplefin-error')).toHaveText(
    'SimpleFIN subscription payment required. Please check your SimpleFIN Bridge account.',
  )
  await expect(last).toHaveCount(0)

  // Connected: the bank list offers its sync buttons.
  await open(page, '/banking/accounts')
  await expect(page.getByRole('button', { name: 'Sync All' })).toBeVisible()
  const reserve = page.getByTestId('bank-account-card').filter({ hasText: 'Reserve' })
  await reserve.getByRole('button', { name: 'Account menu' }).click()
  await expect(reserve.getByRole('menuitem', { name: 'Sync via SimpleFIN' })).toBeVisible()
  await reserve.getByRole('menuitem', { name: 'Sync via SimpleFIN' }).click()
  await expect(page.getByRole('status')).toContainText('Synced: 0 new transactions imported.')

  // Remove the mapping, then disconnect.
  await open(page, '/banking/simplefin')
  await page.getByRole('button', { name: 'Remove mapping' }).click()
  await answerConfirm(page, 'Remove Mapping', confirms)
  await expect(page.getByTestId('simplefin-success')).toHaveText('Mapping removed.')
  await expect(page.getByTestId('simplefin-mappings')).toHaveCount(0)
  await page.getByRole('button', { name: 'Disconnect' }).click()
  await answerConfirm(page, 'Disconnect', confirms)
  await expect(page.getByTestId('simplefin-success')).toHaveText('SimpleFIN disconnected.')
  await expect(connection).toContainText('Not Connected')
  await expect(page.getByLabel('SimpleFIN Setup Token')).toBeVisible()
  await expect(page.getByTestId('simplefin-accounts')).toHaveCount(0)
  expect(confirms).toEqual([
    'Remove this account mapping?',
    'Are you sure you want to disconnect SimpleFIN? All account mappings will be removed.',
  ])

  await open(page, '/banking/accounts')
  await expect(page.getByTestId('bank-account-card').first()).toBeVisible()
  await expect(page.getByRole('button', { name: 'Sync All' })).toHaveCount(0)

  // No request ever carried the credentials in its address.
  const { requests } = (await peer.send({ op: 'requests' })) as {
    requests: { path: string }[]
  }
  for (const r of requests) expect(r.path).not.toContain(password)
})
