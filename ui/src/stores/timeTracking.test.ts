import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeBackend } from '@/test/backend'
import { formatElapsedTime, useTimeTrackingStore } from './timeTracking'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

beforeEach(() => setActivePinia(createPinia()))

describe('the time-tracking store', () => {
  it('starts a timer with only what the back end takes, then reloads every timer', async () => {
    const backend = fakeBackend({ start_timer: 7, get_active_timers: [] })
    const store = useTimeTrackingStore()
    expect(await store.startTimer({ is_billable: false })).toBe(7)
    await store.startTimer({ project_id: 3, description: 'Logo' })
    const [first, second] = backend.calls('start_timer').map((a) => a.timer)
    expect(first).toMatchObject({ description: '', status: 'running', total_paused_seconds: 0, is_billable: false })
    expect(first.project_id).toBeUndefined()
    expect(first.started_at).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/)
    expect(second).toMatchObject({ project_id: 3, description: 'Logo', is_billable: true })
    expect(backend.calls('get_active_timers')).toEqual([{ employeeId: undefined }, { employeeId: undefined }])
  })

  it('reloads the timers before the entries after a stop, and a failed stop changes neither', async () => {
    const order: string[] = []
    const backend = fakeBackend({
      stop_timer: { id: 5 },
      get_active_timers: () => (order.push('timers'), []),
      get_time_entries: () => (order.push('entries'), [{ id: 5 }]),
    })
    const store = useTimeTrackingStore()
    store.activeTimers = [{ id: 1 } as never]
    await store.stopTimer(1)
    expect(order).toEqual(['timers', 'entries'])
    expect(store.timeEntries).toEqual([{ id: 5 }])
    store.activeTimers = [{ id: 2 } as never]
    backend.set('stop_timer', () => {
      throw 'Not found: Timer not found'
    })
    await expect(store.stopTimer(2)).rejects.toBe('Not found: Timer not found')
    expect(store.error).toBe('Not found: Timer not found')
    expect(store.activeTimers).toEqual([{ id: 2 }])
    expect(store.timeEntries).toEqual([{ id: 5 }])
  })

  it('keeps a list whose reload fails and splits timers and projects by status', async () => {
    fakeBackend({
      get_active_timers: [
        { id: 1, status: 'running' },
        { id: 2, status: 'paused' },
      ],
      get_projects: [
        { id: 1, status: 'active' },
        { id: 2, status: 'on_hold' },
      ],
    })
    const store = useTimeTrackingStore()
    await store.fetchActiveTimers()
    await store.fetchProjects()
    expect(store.runningTimers.map((t) => t.id)).toEqual([1])
    expect(store.pausedTimers.map((t) => t.id)).toEqual([2])
    expect(store.activeProjects.map((p) => p.id)).toEqual([1])
    fakeBackend({
      get_projects: () => {
        throw 'Database error: locked'
      },
    })
    await store.fetchProjects()
    expect(store.projects).toHaveLength(2)
    expect(store.error).toBe('Database error: locked')
  })

  it.each([
    [0, '0:00'],
    [5, '0:05'],
    [59, '0:59'],
    [65, '1:05'],
    [3600, '1:00:00'],
    [3725, '1:02:05'],
  ])('formatElapsedTime(%s) is %s', (s, text) => expect(formatElapsedTime(s)).toBe(text))
})
