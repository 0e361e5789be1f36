import { describe, expect, it, vi } from 'vitest'
import { errorText } from '@/services/errors'
import { useReportLoad, type ReportFailure } from './useReport'

describe('useReportLoad', () => {
  const cases: { name: string; failure: ReportFailure; alerts: string[] }[] = [
    { name: 'a page that tells', failure: { logged: 'x:', told: (err) => 'Failed: ' + errorText(err) }, alerts: ['Failed: disk gone'] },
    { name: 'a quiet page', failure: { logged: 'x:' }, alerts: [] },
  ]
  it.each(cases)('$name keeps the last good report through a failed read', async ({ failure, alerts }) => {
    const alert = vi.fn()
    vi.stubGlobal('alert', alert)
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    const { loading, result, load } = useReportLoad<{ total: number }>(failure)

    let finish: (r: { total: number }) => void = () => {}
    const first = load(() => new Promise((resolve) => (finish = resolve)))
    expect(loading.value).toBe(true)
    finish({ total: 5 })
    expect(await first).toBe(true)
    expect([loading.value, result.value]).toEqual([false, { total: 5 }])

    expect(await load(() => Promise.reject(new Error('disk gone')))).toBe(false)
    expect([loading.value, result.value]).toEqual([false, { total: 5 }])
    expect(alert.mock.calls.map((c) => c[0])).toEqual(alerts)
    expect(logged).toHaveBeenCalledOnce()
  })
})
