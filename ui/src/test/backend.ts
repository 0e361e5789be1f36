import { vi } from 'vitest'
import { invoke } from '@/services/invoke'

// Loose on purpose: tests read back the arguments they sent.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Args = Record<string, any>
type Json = string | number | boolean | null | Json[] | { [key: string]: Json | undefined }
type Handler = (args: Args) => unknown

/**
 * Answers `invoke` like the dispatcher does: known commands run their
 * handler (a thrown string becomes the rejection) or return their fixed
 * answer; unknown ones are refused with "Command {} not found". Test files
 * mock '@/services/invoke' first.
 */
export function fakeBackend(handlers: Record<string, Handler | Json> = {}) {
  const mocked = vi.mocked(invoke)
  mocked.mockClear()
  mocked.mockImplementation(async (cmd: string, args: Args = {}) => {
    if (!(cmd in handlers)) throw `Command ${cmd} not found`
    const handler = handlers[cmd]
    return (typeof handler === 'function' ? await handler(args) : structuredClone(handler)) as never
  })
  return {
    calls: (cmd: string): Args[] => mocked.mock.calls.filter(([c]) => c === cmd).map(([, a]) => a ?? {}),
    set(cmd: string, handler: Handler | Json) {
      handlers[cmd] = handler
    },
  }
}
