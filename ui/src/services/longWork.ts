/**
 * The long work the page has under way (an import, an export, a backup),
 * for the desktop window: closing it while such work runs asks first, and
 * "stop" asks the work that can stop to end after the step it is on. The
 * window reads them through `window.corvantaWork`.
 */
export type WorkKind = 'import' | 'export' | 'backup' | 'restore'

interface Work {
  kind: WorkKind
  stop?: () => void
}

const running = new Set<Work>()

/** Marks work as begun; the function returned marks it ended (once is enough). */
export function beginWork(kind: WorkKind, stop?: () => void): () => void {
  const work: Work = { kind, stop }
  running.add(work)
  return () => {
    running.delete(work)
  }
}

/** The kind of the work begun first of those still running, or null. */
export function workRunning(): WorkKind | null {
  for (const work of running) return work.kind
  return null
}

/** Asks every work that can stop to stop; the rest runs to its end. */
export function stopWork(): void {
  for (const work of running) work.stop?.()
}

/** Runs `call` as work of `kind`: it counts as running until it settles. */
export async function asWork<T>(kind: WorkKind, call: () => Promise<T>): Promise<T> {
  const end = beginWork(kind)
  try {
    return await call()
  } finally {
    end()
  }
}

declare global {
  interface Window {
    corvantaWork?: { running: () => WorkKind | null; stop: () => void }
  }
}

window.corvantaWork = { running: workRunning, stop: stopWork }
