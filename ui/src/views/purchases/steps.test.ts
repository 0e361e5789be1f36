import { beforeEach, describe, expect, it, vi } from 'vitest'
import { clearFailures, failures } from '@/services/failures'
import { useReportedStep } from './steps'

beforeEach(() => {
  clearFailures()
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

describe('useReportedStep', () => {
  it.each([
    {
      name: "a page's failed step goes to the error surface with the back end's text",
      where: 'page' as const,
      step: () => Promise.reject('Bill BILL-7 exists'),
      surface: ['Error saving bill: Bill BILL-7 exists'],
      error: null,
    },
    {
      name: "a dialog's failed step stays with the dialog",
      where: 'dialog' as const,
      step: () => Promise.reject('Bill BILL-7 exists'),
      surface: [],
      error: 'Error saving bill: Bill BILL-7 exists',
    },
    { name: 'a step that passes says nothing', where: 'dialog' as const, step: () => Promise.resolve(), surface: [], error: null },
  ])('$name, and the button is free again', async ({ where, step, surface, error }) => {
    const alert = vi.fn()
    vi.stubGlobal('alert', alert)
    const { busy, error: shown, run } = useReportedStep(where)
    const running = run('Error saving bill', step)
    expect(busy.value).toBe(true)
    await running
    expect(busy.value).toBe(false)
    expect(failures.value.map((f) => f.text)).toEqual(surface)
    expect(shown.value).toBe(error)
    expect(alert).not.toHaveBeenCalled()
  })
})
