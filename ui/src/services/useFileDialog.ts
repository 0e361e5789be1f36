import { reportFailure } from './failures'
import { invoke } from './invoke'

export interface DialogFilter {
  name: string
  extensions: string[]
}

// One flag for all four: the native dialogs are modal, and a second one
// opened over the first would leave the page waiting on both.
let busy = false

async function whileBusy<T>(idle: T, call: () => Promise<T>): Promise<T> {
  if (busy) return idle
  busy = true
  try {
    return await call()
  } finally {
    busy = false
  }
}

export function pickFile(filters: DialogFilter[] = []): Promise<string | null> {
  return whileBusy(null, () => invoke<string | null>('pick_file_parented', { filters }))
}

export function pickFiles(filters: DialogFilter[] = []): Promise<string[] | null> {
  return whileBusy(null, () => invoke<string[] | null>('pick_files_parented', { filters }))
}

export function saveFile(defaultFilename?: string, filters: DialogFilter[] = []): Promise<string | null> {
  const args: Record<string, unknown> = { filters }
  if (defaultFilename !== undefined) args.defaultFilename = defaultFilename
  return whileBusy(null, () => invoke<string | null>('save_file_parented', args))
}

export function printView(): Promise<void> {
  return whileBusy(undefined, async () => {
    try {
      await invoke('print_view')
    } catch (err) {
      reportFailure('Printing failed', err)
    }
  })
}

export function useFileDialog() {
  return { pickFile, pickFiles, saveFile, printView }
}
