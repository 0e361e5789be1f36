import type { CommandName } from '@/generated/commands'
import { errorText } from './errors'
import { plainCopy } from './plainCopy'

export type CommandArgs = Record<string, unknown>

/** The desktop window's script-message handler (WebKitGTK, with reply). */
export interface DesktopBridge {
  postMessage(message: { cmd: string; args: CommandArgs }): Promise<unknown>
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { corvanta?: DesktopBridge } }
  }
}

/** The desktop window's bridge, when the page runs inside it. */
export function desktopBridge(win: Window = window): DesktopBridge | undefined {
  return win.webkit?.messageHandlers?.corvanta
}

function parseAnswer(text: string): unknown {
  return JSON.parse(text)
}

async function callDesktop(bridge: DesktopBridge, cmd: string, args: CommandArgs): Promise<unknown> {
  // Plain data the bridge can serialise, in the same shape the HTTP transport sends.
  const reply = await bridge.postMessage({ cmd, args: plainCopy(args) })
  return typeof reply === 'string' ? parseAnswer(reply) : reply
}

/**
 * The run's token that corvanta-serve writes into the page it serves; a
 * call that changes data must carry it in a header (the cookie alone is
 * not enough).
 */
function serveToken(doc: Document = document): string | undefined {
  return doc.querySelector<HTMLMetaElement>('meta[name="corvanta-token"]')?.content || undefined
}

async function callHttp(cmd: string, args: CommandArgs): Promise<unknown> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' }
  const token = serveToken()
  if (token) headers['X-Corvanta-Token'] = token
  const response = await fetch('/__corvanta/invoke/' + encodeURIComponent(cmd), {
    method: 'POST',
    headers,
    body: JSON.stringify(args),
    credentials: 'same-origin',
  })
  const body = await response.text()
  if (response.status !== 200) throw body
  return parseAnswer(body)
}

/** A back-end command, or a query of the shell's own plugins. */
export type InvokeTarget = CommandName | `plugin:${string}`

/**
 * Calls a back-end command (or a "plugin:" query of the shell) and resolves
 * with its JSON answer. Only registered commands and those on the list still
 * to be built type-check. A failure rejects with the plain error text, never an
 * Error, so callers can put it straight into "Failed to …: " messages.
 */
export async function invoke<T = unknown>(cmd: InvokeTarget, args: CommandArgs = {}): Promise<T> {
  const bridge = desktopBridge()
  try {
    const answer = bridge ? await callDesktop(bridge, cmd, args ?? {}) : await callHttp(cmd, args ?? {})
    return answer as T
  } catch (err) {
    throw errorText(err)
  }
}
