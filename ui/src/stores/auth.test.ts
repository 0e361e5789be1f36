import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeBackend } from '@/test/backend'
import { useAuthStore } from './auth'

vi.mock('@/services/invoke', () => ({ invoke: vi.fn() }))

beforeEach(() => setActivePinia(createPinia()))

const locked = { is_enabled: true, is_authenticated: false, hint: 'pet' }
const unlocked = { is_enabled: true, is_authenticated: true, hint: 'pet' }

describe('auth store', () => {
  it('counts as unlocked until told otherwise, also when the status cannot be read', async () => {
    fakeBackend({})
    const auth = useAuthStore()
    expect(auth.isLocked).toBe(false)
    await auth.fetchStatus()
    expect(auth.error).toBe('Command get_auth_status not found')
    expect(auth.status).toEqual({ is_enabled: false, is_authenticated: true })
    expect(auth.isAuthenticated).toBe(true)
    expect(auth.isLocked).toBe(false)
  })

  it.each([
    [{ is_enabled: false, is_authenticated: false }, false, true],
    [{ is_enabled: true, is_authenticated: false }, true, false],
    [{ is_enabled: true, is_authenticated: true }, false, true],
  ])('status %j: locked %s, authenticated %s', async (status, isLocked, isAuthenticated) => {
    fakeBackend({ get_auth_status: status })
    const auth = useAuthStore()
    await auth.fetchStatus()
    expect(auth.isLocked).toBe(isLocked)
    expect(auth.isAuthenticated).toBe(isAuthenticated)
  })

  it('a right password reads the status again', async () => {
    const backend = fakeBackend({ get_auth_status: locked, unlock_app: true })
    const auth = useAuthStore()
    await auth.fetchStatus()
    backend.set('get_auth_status', unlocked)

    await expect(auth.unlock('secret')).resolves.toBe(true)
    expect(backend.calls('unlock_app')).toEqual([{ password: 'secret' }])
    expect(auth.isLocked).toBe(false)
    expect(auth.error).toBeNull()
  })

  it.each([
    ['a wrong password', () => false, 'Incorrect password'],
    [
      'a failing back end',
      () => {
        throw 'Database error: disk I/O error'
      },
      'Database error: disk I/O error',
    ],
  ])('%s returns false and keeps the reason', async (_case, unlock, message) => {
    fakeBackend({ get_auth_status: locked, unlock_app: unlock })
    const auth = useAuthStore()
    await auth.fetchStatus()
    await expect(auth.unlock('guess')).resolves.toBe(false)
    expect(auth.error).toBe(message)
    expect(auth.isLocked).toBe(true)
  })

  it('password changes send a blank hint as null, pass failures on; lock never throws', async () => {
    const backend = fakeBackend({
      get_auth_status: unlocked,
      enable_app_password: null,
      change_app_password: () => {
        throw 'Validation error: Password must be at least 4 characters'
      },
      lock_app: () => {
        throw 'Database error: locked'
      },
    })
    const auth = useAuthStore()
    await auth.enable('abcd', '')
    expect(backend.calls('enable_app_password')).toEqual([{ password: 'abcd', hint: null }])
    expect(backend.calls('get_auth_status')).toHaveLength(1)

    await expect(auth.changePassword('abcd', 'x', 'hint')).rejects.toBe('Validation error: Password must be at least 4 characters')
    expect(backend.calls('change_app_password')).toEqual([{ oldPassword: 'abcd', newPassword: 'x', hint: 'hint' }])
    expect(auth.error).toBe('Validation error: Password must be at least 4 characters')

    await expect(auth.lock()).resolves.toBeUndefined()
    expect(auth.error).toBe('Database error: locked')
  })
})
