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

// A dialog's title says what it is for ("Save Invoice PDF"); one without
// is titled by its kind.
function withTitle(args: Record<string, unknown>, title: string | undefined): Record<string, unknown> {
  if (title !== undefined) args.title = title
  return args
}

export function pickFile(filters: DialogFilter[] = [], title?: string): Promise<string | null> {
  return whileBusy(null, () => invoke<string | null>('pick_file_parented', withTitle({ filters }, title)))
}

export function pickFiles(filters: DialogFilter[] = [], title?: string): Promise<string[] | null> {
  return whileBusy(null, () => invoke<string[] | null>('pick_files_parented', withTitle({ filters }, title)))
}

export function saveFile(defaultFilename?: string, filters: DialogFilter[] = [], title?: string): Promise<string | null> {
  const args: Record<string, unknown> = withTitle({ filters }, title)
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
