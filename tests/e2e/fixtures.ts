import { spawn, type ChildProcess } from 'node:child_process'
import { chmodSync, copyFileSync, existsSync, mkdtempSync, rmSync } from 'node:fs'
import { request } from 'node:http'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { createInterface } from 'node:readline'
import { test as base, expect, type Page } from '@playwright/test'
import { timeouts } from './timeouts'

/** A corvanta-serve on a fresh data folder: a company file no other test sees. */
export interface Server {
  origin: string
  token: string
  /** The address of a path that also carries this run's token. */
  url(path?: string): string
  /** Calls a command straight through the HTTP bridge: [status, body]. */
  call(cmd: string, args?: object): Promise<[number, string]>
  /** The server's data folder, which holds its company file (accounting.db). */
  dataDir: string
}

// Relative to ui/, where `npm run test:e2e` runs.
const serveBinary = resolve(process.env.CORVANTA_SERVE ?? '../build/tools/corvanta-serve')

function firstLine(child: ChildProcess, timeoutMs: number): Promise<string> {
  return new Promise((resolveLine, reject) => {
    const lines = createInterface({ input: child.stdout! })
    const timer = setTimeout(() => reject(new Error(`${serveBinary} printed no address in ${timeoutMs} ms`)), timeoutMs)
    lines.once('line', (line) => {
      clearTimeout(timer)
      lines.close()
      resolveLine(line.trim())
    })
    child.once('exit', (code) => reject(new Error(`${serveBinary} exited with ${code} before printing its address`)))
    child.once('error', reject)
  })
}

/**
 * One POST on a connection of its own. A kept-alive connection the server
 * closes as idle just when the next call goes out fails that call ("other
 * side closed") on a loaded machine; a fresh connection per call never races.
 */
function post(url: URL, token: string, body: string): Promise<[number, string]> {
  return new Promise((done, fail) => {
    const req = request(
      url,
      {
        method: 'POST',
        agent: false,
        headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body), 'x-corvanta-token': token },
      },
      (res) => {
        const chunks: Buffer[] = []
        res.on('data', (c: Buffer) => chunks.push(c))
        res.on('end', () => done([res.statusCode ?? 0, Buffer.concat(chunks).toString('utf8')]))
        res.on('error', fail)
      },
    )
    req.on('error', fail)
    req.end(body)
  })
}

function stopChild(child: ChildProcess): Promise<unknown> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve()
  const exited = new Promise((done) => child.once('exit', done))
  child.kill('SIGTERM')
  return exited
}

const companyFileNames = ['accounting.db', 'accounting.db-wal']
let companyTemplate: Promise<string> | null = null

/**
 * A new data folder's company file as this run's corvanta-serve makes it at
 * start-up (every migration, the derived tables, the built-in tax tables),
 * made once by each worker and copied into each new data folder: the server
 * then starts on it as on any file of its own, finding it up to date.
 */
function templateFolder(): Promise<string> {
  companyTemplate ??= (async () => {
    const dir = mkdtempSync(join(tmpdir(), 'corvanta-e2e-template-'))
    process.once('exit', () => rmSync(dir, { recursive: true, force: true }))
    const child = spawn(serveBinary, ['--port', '0', '--data-dir', dir], { stdio: ['ignore', 'pipe', 'inherit'] })
    // Its address is printed once start-up has made the file; stopped, it closes the file.
    await firstLine(child, timeouts.serverStart)
    await stopChild(child)
    return dir
  })()
  return companyTemplate
}

/**
 * A corvanta-serve of its own, for a test that needs a fresh company file
 * (`extraArgs` such as --test-ca-file), on the time zone `zone` when given.
 */
export async function startServer(extraArgs: string[] = [], zone?: string): Promise<{ server: Server; stop: () => Promise<void> }> {
  const template = await templateFolder()
  const dataDir = mkdtempSync(join(tmpdir(), 'corvanta-e2e-'))
  for (const name of companyFileNames) {
    if (!existsSync(join(template, name))) continue
    copyFileSync(join(template, name), join(dataDir, name))
    chmodSync(join(dataDir, name), 0o600)
  }
  const child = spawn(serveBinary, ['--port', '0', '--data-dir', dataDir, ...extraArgs], {
    stdio: ['ignore', 'pipe', 'inherit'],
    env: zone ? { ...process.env, TZ: zone } : process.env,
  })
  const address = new URL(await firstLine(child, timeouts.serverStart))
  const token = address.searchParams.get('token') ?? ''
  const server: Server = {
    origin: address.origin,
    token,
    url: (path = '/') => `${address.origin}${path}${path.includes('?') ? '&' : '?'}token=${token}`,
    call: (cmd, args = {}) => post(new URL(`/__corvanta/invoke/${encodeURIComponent(cmd)}`, address), token, JSON.stringify(args)),
    dataDir,
  }
  const stop = async () => {
    await stopChild(child)
    rmSync(dataDir, { recursive: true, force: true })
  }
  return { server, stop }
}

export interface Shell {
  page: Page
  /** Everything the page wrote to its console, in order. */
  console: string[]
  /** Opens a path with the session token and waits for the frame. */
  open(path?: string): Promise<void>
  /** Reloads the page and waits for the frame again. */
  reload(): Promise<void>
}

/**
 * The company files one worker shares by file: a file that seeds a book once
 * in a `beforeAll` for tests that only read it (`test.use({ companyFile:
 * 'file' })`) gets a corvanta-serve and data folder of its own, started at
 * its first test (or hook) and stopped when the worker moves on, so no file
 * sees another's records.
 */
export class CompanyFiles {
  private current: { file: string; server: Server; stop: () => Promise<void> } | null = null

  /** The server of the test file `file` (a test's or hook's `testInfo.file`). */
  async forFile(file: string): Promise<Server> {
    if (this.current?.file === file) return this.current.server
    await this.close()
    const started = await startServer()
    this.current = { file, ...started }
    return started.server
  }

  async close(): Promise<void> {
    const last = this.current
    this.current = null
    await last?.stop()
  }
}

/**
 * Whose company file a test works on: its own, made for it and removed after
 * it (the default: nothing another test made is there to see or to lean
 * on), or its test file's, seeded once for tests that only read it.
 */
export type CompanyFileScope = 'test' | 'file'

export const test = base.extend<
  { shell: Shell; server: Server; companyFile: CompanyFileScope; serverZone: string | undefined },
  { companyFiles: CompanyFiles }
>({
  companyFile: ['test', { option: true }],
  // The back end's time zone (TZ) for a test's own server; the machine's when not set.
  serverZone: [undefined, { option: true }],
  companyFiles: [
    // Playwright reads a fixture's dependencies off this pattern: it must stay an object pattern.
    // eslint-disable-next-line no-empty-pattern
    async ({}, use) => {
      const files = new CompanyFiles()
      await use(files)
      await files.close()
    },
    { scope: 'worker' },
  ],
  server: async ({ companyFile, companyFiles, serverZone }, use, testInfo) => {
    if (companyFile === 'file') {
      await use(await companyFiles.forFile(testInfo.file))
      return
    }
    // A fresh file (a copy of the template) starts in well under a second: cheap enough for every test.
    const own = await startServer([], serverZone)
    try {
      await use(own.server)
    } finally {
      await own.stop()
    }
  },
  shell: async ({ page, server }, use) => {
    const messages: string[] = []
    page.on('console', (m) => messages.push(m.text()))
    page.on('pageerror', (e) => messages.push(`pageerror: ${e.message}`))
    // A fresh data folder asks for the company at every start (once the
    // back end has company settings); these tests are about the frame.
    const frameShown = async () => {
      // A file's first page waits for its new company file to be made and
      // seeded, which on a loaded machine takes longer than a usual wait.
      await expect(page.getByTestId('app-sidebar')).toBeVisible({ timeout: timeouts.firstFrame })
      const welcome = page.getByTestId('welcome-setup')
      if (await welcome.isVisible()) await welcome.getByRole('button', { name: 'Skip for now' }).click()
    }
    const shell: Shell = {
      page,
      console: messages,
      async open(path = '/') {
        await page.goto(server.url(path))
        await frameShown()
      },
      async reload() {
        await page.reload()
        await frameShown()
      },
    }
    await use(shell)
  },
})

/** Accepts every native alert of the page (the app asks its questions in its own dialog, see answerConfirm), keeping their texts in order. */
export function collectDialogs(page: Page): string[] {
  const texts: string[] = []
  page.on('dialog', (d) => {
    texts.push(d.message())
    void d.accept()
  })
  return texts
}

/**
 * Answers the app's own confirm dialog: waits for it, keeps its question in
 * `asked` when given, and clicks the button named `button` (the action it
 * names, "Delete Vendor", or "Cancel"). Gives back the question.
 */
export async function answerConfirm(page: Page, button: string, asked?: string[]): Promise<string> {
  const dialog = page.getByTestId('confirm-dialog')
  await expect(dialog).toBeVisible()
  const question = (await dialog.getByTestId('confirm-question').textContent()) ?? ''
  asked?.push(question)
  await dialog.getByRole('button', { name: button, exact: true }).click()
  await expect(dialog).toHaveCount(0)
  return question
}

/** The answer of a command that must succeed, read as JSON: what a walk sets up without the screens. */
export async function made<T = { id: number }>(server: Server, cmd: string, args: object): Promise<T> {
  const [status, body] = await server.call(cmd, args)
  expect(status, `${cmd}: ${body}`).toBe(200)
  return JSON.parse(body) as T
}

export { expect }
export { scaled, timeouts } from './timeouts'
