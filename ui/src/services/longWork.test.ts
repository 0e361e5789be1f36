import { describe, expect, it, vi } from 'vitest'
import { asWork, beginWork, stopWork, workRunning } from './longWork'

describe('long work', () => {
  it('tells the desktop window what runs until each work ends, however it ends, and stops what can stop', async () => {
    expect(window.corvantaWork?.running()).toBeNull()
    const stopImport = vi.fn()
    const endImport = beginWork('import', stopImport)
    let finishExport: () => void = () => {}
    const exporting = asWork('export', () => new Promise<void>((resolve) => (finishExport = resolve)))
    expect(workRunning()).toBe('import')
    window.corvantaWork?.stop()
    expect(stopImport).toHaveBeenCalledTimes(1)
    endImport()
    endImport()
    expect(workRunning()).toBe('export')
    finishExport()
    await exporting
    expect(workRunning()).toBeNull()
    // A refused backup ends its work as well.
    await expect(asWork('backup', () => Promise.reject('IO error: disk full'))).rejects.toBe('IO error: disk full')
    expect(workRunning()).toBeNull()
    stopWork()
  })
})
