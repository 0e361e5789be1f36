import { afterEach, describe, expect, it, vi } from 'vitest'
import { reactive } from 'vue'
import { invoke } from './invoke'

function installBridge(postMessage: (message: unknown) => Promise<unknown>) {
  window.webkit = { messageHandlers: { corvanta: { postMessage: vi.fn(postMessage) } } }
  return window.webkit.messageHandlers!.corvanta!.postMessage as ReturnType<typeof vi.fn>
}

function stubFetch(impl: (url: string, init: RequestInit) => Promise<Response>) {
  const fetchMock = vi.fn(impl)
  vi.stubGlobal('fetch', fetchMock)
  return fetchMock
}

afterEach(() => {
  delete window.webkit
  document.head.querySelectorAll('meta[name="corvanta-token"]').forEach((m) => m.remove())
  vi.unstubAllGlobals()
})

describe('invoke in the desktop window', () => {
  it('posts the command and parses the JSON text it answers', async () => {
    const post = installBridge(async () => '{"id":7,"total":12.5}')
    const fetchMock = stubFetch(async () => new Response('{}'))

    await expect(invoke('get_invoice', { id: 7 })).resolves.toEqual({ id: 7, total: 12.5 })
    expect(post).toHaveBeenCalledWith({ cmd: 'get_invoice', args: { id: 7 } })
    expect(fetchMock).not.toHaveBeenCalled()
  })

  it('sends {} without arguments and reads "null" as null', async () => {
    const post = installBridge(async () => 'null')
    await expect(invoke('print_view')).resolves.toBeNull()
    expect(post).toHaveBeenCalledWith({ cmd: 'print_view', args: {} })
  })

  it('sends reactive records as plain data', async () => {
    const post = installBridge(async () => 'true')
    const settings = reactive({ company_name: 'Acme', extra: undefined as string | undefined })
    await invoke('update_company_settings', { settings })
    const sent = post.mock.calls[0][0].args.settings
    expect(sent).toEqual({ company_name: 'Acme' })
    expect(sent).not.toBe(settings)
  })

  it('rejects with the plain error text, not an Error', async () => {
    installBridge(async () => {
      throw new Error('Not found: Invoice 9 not found')
    })
    const failure = await invoke('get_invoice', { id: 9 }).catch((e: unknown) => e)
    expect(failure).toBe('Not found: Invoice 9 not found')
  })
})

describe('invoke in a browser (HTTP transport)', () => {
  it('posts JSON arguments to the named command and parses the answer', async () => {
    const fetchMock = stubFetch(async () => new Response('"1.0.4"', { status: 200 }))

    await expect(invoke('plugin:app|version')).resolves.toBe('1.0.4')
    const [url, init] = fetchMock.mock.calls[0]
    expect(url).toBe('/__corvanta/invoke/plugin%3Aapp%7Cversion')
    expect(init).toMatchObject({
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: '{}',
      credentials: 'same-origin',
    })
  })

  it('sends the token of the page corvanta-serve served in its header', async () => {
    const meta = document.createElement('meta')
    meta.name = 'corvanta-token'
    meta.content = 'c0ffee'
    document.head.append(meta)
    const fetchMock = stubFetch(async () => new Response('null', { status: 200 }))

    await invoke('create_journal_entry', { entry: {} })
    expect(fetchMock.mock.calls[0][1].headers).toEqual({ 'Content-Type': 'application/json', 'X-Corvanta-Token': 'c0ffee' })
  })

  it.each([
    [400, 'Command get_auth_status not found'],
    [403, 'Forbidden'],
    [500, 'Database error: disk I/O error'],
  ])('rejects a %i answer with its body text', async (status, text) => {
    stubFetch(async () => new Response(text, { status, headers: { 'Content-Type': 'text/plain' } }))
    await expect(invoke('get_auth_status')).rejects.toBe(text)
  })

  it('rejects a network failure with its message', async () => {
    stubFetch(async () => {
      throw new TypeError('Failed to fetch')
    })
    await expect(invoke('get_bills', { filter: {} })).rejects.toBe('Failed to fetch')
  })
})
