import { beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeBackend } from '@/test/backend'
import { clearFailures, failures } from './failures'
import { pickFile, pickFiles, printView, saveFile } from './useFileDialog'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {})
  window.alert = vi.fn()
  clearFailures()
})

function deferred<T>() {
  let resolve!: (value: T) => void
  let reject!: (reason: unknown) => void
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)))
  return { promise, resolve, reject }
}

const pdf = [{ name: 'PDF', extensions: ['pdf'] }]

describe('useFileDialog', () => {
  it('passes the arguments through, leaving out a name or a title that was not given', async () => {
    const backend = fakeBackend({ save_file_parented: '/tmp/a.pdf', pick_file_parented: null, pick_files_parented: ['/a', '/b'] })
    await expect(saveFile('INV-1001.pdf', pdf)).resolves.toBe('/tmp/a.pdf')
    await saveFile()
    await expect(pickFile()).resolves.toBeNull()
    await expect(pickFiles(pdf)).resolves.toEqual(['/a', '/b'])
    await saveFile('INV-1001.pdf', pdf, 'Save Invoice PDF')
    await pickFile([], 'Choose a Backup to Restore')
    expect(backend.calls('save_file_parented')).toEqual([
      { defaultFilename: 'INV-1001.pdf', filters: pdf },
      { filters: [] },
      { defaultFilename: 'INV-1001.pdf', filters: pdf, title: 'Save Invoice PDF' },
    ])
    expect(backend.calls('pick_file_parented')).toEqual([{ filters: [] }, { filters: [], title: 'Choose a Backup to Restore' }])
  })

  it('while a dialog is up, other calls return at once without calling; afterwards they work again, also after a failure', async () => {
    const open = deferred<string[] | null>()
    const backend = fakeBackend({ pick_files_parented: () => open.promise, save_file_parented: '/tmp/x.db', print_view: null })

    const first = pickFiles()
    await expect(saveFile('x.db')).resolves.toBeNull()
    await expect(printView()).resolves.toBeUndefined()
    expect(backend.calls('save_file_parented')).toHaveLength(0)
    expect(backend.calls('print_view')).toHaveLength(0)

    open.reject('IO error: dialog failed')
    await expect(first).rejects.toBe('IO error: dialog failed')
    await expect(saveFile('x.db')).resolves.toBe('/tmp/x.db')
  })

  it('a failed print is told once on the error surface, not in an alert, and still resolves', async () => {
    fakeBackend({
      print_view: () => {
        throw 'the calling web view is not the web view of a window of its own'
      },
    })
    await expect(printView()).resolves.toBeUndefined()
    expect(window.alert).not.toHaveBeenCalled()
    expect(failures.value.map((f) => f.text)).toEqual(['Printing failed: the calling web view is not the web view of a window of its own'])
  })
})
