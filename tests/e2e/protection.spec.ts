import { mkdtempSync, readFileSync, writeFileSync, existsSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import type { Page } from '@playwright/test'
import { answerConfirm, collectDialogs, expect, test, type Server } from './fixtures'

const files = mkdtempSync(join(tmpdir(), 'corvanta-protection-'))

/** Queues the answers of the next native dialogs of corvanta-serve (null cancels). */
async function answerDialogs(server: Server, ...answers: (string | null)[]) {
  const res = await fetch(`${server.origin}/__corvanta/dialog-answers`, {
    method: 'POST',
    headers: {
      'Content-Type': 'application/json',
      'x-corvanta-token': server.token,
    },
    body: JSON.stringify(answers),
  })
  expect(res.status).toBe(200)
}

/** The commands the page sends, in order. */
function sentCommands(page: Page): string[] {
  const sent: string[] = []
  page.on('request', (r) => {
    const m = /\/__corvanta\/invoke\/([^?]+)/.exec(r.url())
    if (m) sent.push(decodeURIComponent(m[1]!))
  })
  return sent
}

test('the app password is set, locks the app, unlocks it, changes and goes', async ({ shell }) => {
  const { page } = shell
  await shell.open('/settings/password')
  const view = page.getByTestId('password-settings')
  await expect(view.getByTestId('password-state')).toContainText('Disabled')
  await view.getByRole('button', { name: 'Enable Password' }).click()
  await view.getByLabel('New Password *').fill('abc')
  await view.getByLabel('Confirm Password *').fill('abd')
  await view.getByRole('button', { name: 'Enable Password' }).last().click()
  await expect(view.getByRole('alert')).toHaveText('Password must be at least 4 characters')
  await view.getByLabel('New Password *').fill('abcd')
  await view.getByLabel('Confirm Password *').fill('abcd')
  await view.getByLabel('Hint (optional)').fill('four letters')
  await view.getByRole('button', { name: 'Enable Password' }).last().click()
  await expect(view.getByTestId('password-state')).toContainText('Enabled')

  await view.getByRole('button', { name: 'Lock Now' }).click()
  const login = page.getByTestId('login-view')
  await expect(login).toBeVisible()
  await login.getByTestId('login-password').fill('wrong')
  await login.getByRole('button', { name: 'Unlock' }).click()
  await expect(login.getByTestId('login-error')).toHaveText('Incorrect password')
  await login.getByRole('button', { name: 'Show hint' }).click()
  await expect(login).toContainText('Hint: four letters')
  await login.getByTestId('login-password').fill('abcd')
  await login.getByRole('button', { name: 'Unlock' }).click()
  await expect(view.getByTestId('password-state')).toContainText('Enabled')

  await view.getByRole('button', { name: 'Change Password' }).click()
  await view.getByLabel('Current Password *').fill('nope')
  await view.getByLabel('New Password *', { exact: true }).fill('efgh')
  await view.getByLabel('Confirm New Password *').fill('efgh')
  await view.getByRole('button', { name: 'Change Password' }).last().click()
  await expect(view.getByRole('alert')).toHaveText('Validation error: Incorrect password')
  await view.getByLabel('Current Password *').fill('abcd')
  await view.getByRole('button', { name: 'Change Password' }).last().click()
  await expect(view.getByLabel('Current Password *')).toBeHidden()

  await view.getByRole('button', { name: 'Disable' }).click()
  await view.getByLabel('Current Password *').fill('efgh')
  await view.getByRole('button', { name: 'Disable Password' }).click()
  await expect(view.getByTestId('password-state')).toContainText('Disabled')
})

test('field encryption is switched on, unlocked, given a new password and switched off', async ({ shell }) => {
  const { page } = shell
  const dialogs = collectDialogs(page)
  await shell.open('/settings/encryption')
  const view = page.getByTestId('encryption-settings')
  await expect(view.getByTestId('encryption-state')).toContainText('Encryption Disabled')
  await view.getByLabel('Set Encryption Password').fill('12345678')
  await view.getByLabel('Confirm Password').fill('12345679')
  await view.getByRole('button', { name: 'Enable Encryption' }).click()
  await expect(view.getByRole('alert')).toHaveText('Passwords do not match')
  await view.getByLabel('Set Encryption Password').fill('12345678')
  await view.getByLabel('Confirm Password').fill('12345678')
  await view.getByRole('button', { name: 'Enable Encryption' }).click()
  await expect(view.getByTestId('encryption-state')).toContainText('Encryption Enabled')

  const unlock = view.getByTestId('unlock-credentials')
  await unlock.getByLabel('Encryption Password').fill('87654321')
  await unlock.getByRole('button', { name: 'Unlock Credentials' }).click()
  await expect(unlock.getByRole('alert')).toHaveText('Invalid password')
  await unlock.getByLabel('Encryption Password').fill('12345678')
  await unlock.getByRole('button', { name: 'Unlock Credentials' }).click()
  await expect(unlock).toContainText('Saved credentials are unlocked for this session.')

  await view.getByLabel('Current Password', { exact: true }).fill('12345678')
  await view.getByLabel('New Password', { exact: true }).fill('abcdefgh')
  await view.getByLabel('Confirm New Password').fill('abcdefgh')
  await view.getByRole('button', { name: 'Change Password' }).click()
  await expect.poll(() => dialogs).toContain('Password changed successfully!')

  await view.getByLabel('Enter Password to Disable').fill('abcdefgh')
  await view.getByRole('button', { name: 'Disable Encryption' }).click()
  await answerConfirm(page, 'Disable Encryption', dialogs)
  await expect(view.getByTestId('encryption-state')).toContainText('Encryption Disabled')
  expect(dialogs).toContain('Are you sure you want to disable encryption? Your saved credentials will be stored in plain text again.')
})

test('the books export as JSON and CSV, back up, and restore; bad files are refused', async ({ shell, server }) => {
  const { page } = shell
  const dialogs = collectDialogs(page)
  const sent = sentCommands(page)
  await shell.open('/settings/export')
  const view = page.getByTestId('export-backup')
  await expect(view.getByTestId('export-summary')).toContainText('Journal Entries')

  // A cancelled save dialog sends nothing and shows nothing.
  await answerDialogs(server, null)
  await view.getByRole('button', { name: 'Export JSON' }).click()
  await expect(view.getByRole('button', { name: 'Export JSON' })).toBeEnabled()
  expect(sent).not.toContain('save_json_export')
  await expect(view.getByTestId('export-note')).toHaveCount(0)

  const json = join(files, 'books.json')
  await answerDialogs(server, json)
  await view.getByRole('button', { name: 'Export JSON' }).click()
  // Once written, the page says where the file went.
  await expect(view.getByTestId('export-note')).toHaveText(`Export saved: ${json}`)
  expect(existsSync(json)).toBe(true)
  expect(JSON.parse(readFileSync(json, 'utf8')).version).toBe('1.0')

  const csv = join(files, 'accounts.csv')
  await answerDialogs(server, csv)
  await view.getByRole('button', { name: /^Accounts \(\d+\)$/ }).click()
  await expect(view.getByTestId('export-note')).toHaveText(`Export saved: ${csv}`)
  expect(existsSync(csv)).toBe(true)
  expect(readFileSync(csv, 'utf8').split('\n')[0]).toContain('account_number')

  const backup = join(files, 'backup.db')
  await answerDialogs(server, backup)
  await view.getByRole('button', { name: 'Create Backup' }).click()
  await expect(view.getByTestId('backup-note')).toHaveText(`Backup created: ${backup}`)

  const notBooks = join(files, 'notes.db')
  writeFileSync(notBooks, 'not a database\n')
  await answerDialogs(server, notBooks)
  await view.getByRole('button', { name: 'Restore Backup' }).click()
  await answerConfirm(page, 'Restore Backup', dialogs)
  await expect(view.getByRole('alert')).toHaveText('Not a valid Corvanta backup (missing company_settings table)')
  // Only the question: no failure came as an alert.
  expect(dialogs).toEqual([
    'Restore from backup?\n\nThis will REPLACE all current data with the backup. This action cannot be undone.\n\nThe app will need to be restarted after restoring.',
  ])

  await answerDialogs(server, backup)
  await view.getByRole('button', { name: 'Restore Backup' }).click()
  await answerConfirm(page, 'Restore Backup', dialogs)
  await expect(view.getByTestId('restore-note')).toHaveText(
    'Backup restored successfully. Please restart the app for changes to take effect.',
  )
  await expect(view.getByRole('alert')).toBeHidden()
})

test('declining the restore question opens no dialog and sends nothing', async ({ shell }) => {
  const { page } = shell
  const sent = sentCommands(page)
  await shell.open('/settings/export')
  const view = page.getByTestId('export-backup')
  await expect(view.getByTestId('export-summary')).toBeVisible()
  await view.getByRole('button', { name: 'Restore Backup' }).click()
  await answerConfirm(page, 'Cancel')
  await expect(view.getByRole('button', { name: 'Restore Backup' })).toBeEnabled()
  expect(sent).not.toContain('pick_file_parented')
  expect(sent).not.toContain('restore_database_backup')
  await expect(view.getByTestId('restore-note')).toBeHidden()
})

/** The records of a CSV text (quoted cells may hold commas, quotes and line ends). */
function csvRecords(text: string): string[][] {
  const records: string[][] = []
  let record: string[] = []
  let cell = ''
  let quoted = false
  for (let i = 0; i < text.length; i++) {
    const c = text[i]!
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        cell += '"'
        i++
      } else if (c === '"') quoted = false
      else cell += c
    } else if (c === '"') quoted = true
    else if (c === ',') {
      record.push(cell)
      cell = ''
    } else if (c === '\n') {
      record.push(cell)
      records.push(record)
      record = []
      cell = ''
    } else cell += c
  }
  return records
}

test('every table the screen offers exports with the count it shows, and the JSON export reads back', async ({ shell, server }) => {
  const { page } = shell
  const dialogs = collectDialogs(page)
  await server.call('create_vendor', { vendor: { company_name: 'Paper Co', is_active: true } })
  await shell.open('/settings/export')
  const view = page.getByTestId('export-backup')
  const buttons = view.getByTestId('table-exports').getByRole('button')
  await expect(buttons.first()).toBeVisible()
  const labels = await buttons.allInnerTexts()
  expect(labels.length).toBeGreaterThan(30)
  expect(labels.join('|')).not.toContain('Purchase Orders')
  expect(labels).toContain('Vendors (1)')
  const out = mkdtempSync(join(tmpdir(), 'corvanta-tables-'))
  for (const [i, label] of labels.entries()) {
    const count = Number(/\((\d+)\)$/.exec(label)![1])
    const file = join(out, `${i}.csv`)
    await answerDialogs(server, file)
    await buttons.nth(i).click()
    await expect.poll(() => existsSync(file), { message: label }).toBe(true)
    const records = csvRecords(readFileSync(file, 'utf8'))
    expect(records.length - 1, label).toBe(count)
    expect(
      records.every((r) => r.length === records[0]!.length),
      label,
    ).toBe(true)
  }
  const json = join(out, 'books.json')
  await answerDialogs(server, json)
  await view.getByRole('button', { name: 'Export JSON' }).click()
  await expect.poll(() => existsSync(json)).toBe(true)
  const books = JSON.parse(readFileSync(json, 'utf8'))
  expect(books.vendors.map((v: { company_name: string }) => v.company_name)).toEqual(['Paper Co'])
  const summary = await page.getByTestId('export-summary').innerText()
  expect(summary).toContain(`${books.accounts.length}\nAccounts`)
  expect(dialogs).toEqual([])
})
