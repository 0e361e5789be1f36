import { describe, expect, it, vi } from 'vitest'
import { useAlertedStep } from './steps'

describe('useAlertedStep', () => {
  it.each([
    {
      name: "a failed step is alerted with the back end's text",
      step: () => Promise.reject('Bill BILL-7 exists'),
      alerts: ['Error saving bill: Bill BILL-7 exists'],
    },
    { name: 'a step that passes says nothing', step: () => Promise.resolve(), alerts: [] },
  ])('$name, and the button is free again', async ({ step, alerts }) => {
    const alert = vi.fn()
    vi.stubGlobal('alert', alert)
    const { busy, run } = useAlertedStep()
    const running = run('Error saving bill', step)
    expect(busy.value).toBe(true)
    await running
    expect(busy.value).toBe(false)
    expect(alert.mock.calls.map((c) => c[0])).toEqual(alerts)
  })
})
