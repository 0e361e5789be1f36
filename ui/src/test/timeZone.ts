import { afterEach } from 'vitest'

// Node reads TZ afresh whenever it is assigned, so a test can move the
// computer to another zone and back.
const env = (globalThis as unknown as { process: { env: Record<string, string | undefined> } }).process.env

/** Call at the top of a test file; `setTimeZone` then lasts until the end of the test. */
export function useTimeZone() {
  const original = env.TZ
  afterEach(() => {
    if (original === undefined) delete env.TZ
    else env.TZ = original
  })
  return (zone: string) => {
    env.TZ = zone
  }
}
