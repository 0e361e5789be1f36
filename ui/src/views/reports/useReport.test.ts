import { beforeEach, describe, expect, it, vi } from 'vitest'
import { errorText } from '@/services/errors'
import { clearFailures, failures } from '@/services/failures'
import { useReportLoad, type ReportFailure } from './useReport'

describe('useReportLoad', () => {
  beforeEach(clearFailures)
  const cases: { name: string; failure: ReportFailure; alerts: string[]; reported: string[] }[] = [
    {
      name: 'a page that tells',
      failure: { what: 'x', told: (err) => 'Failed: ' + errorText(err) },
      alerts: [],
      reported: ['Failed: disk gone'],
    },
    { name: 'a quiet page', failure: { what: 'Failed to load x' }, alerts: [], reported: ['Failed to load x: disk gone'] },
  ]
  it.each(cases)('$name keeps the last good report through a failed read', async ({ failure, alerts, reported }) => {
    const alert = vi.fn()
    vi.stubGlobal('alert', alert)
    vi.spyOn(console, 'error').mockImplementation(() => {})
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
    expect(failures.value.map((f) => f.text)).toEqual(reported)
  })
})
