import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import type { CommandName } from '@/generated/commands'
import { invoke } from '@/services/invoke'
import type { AuthStatus } from '@/types/auth'
import { createCallState } from './callState'

export const useAuthStore = defineStore('auth', () => {
  const { loading, error, action, read } = createCallState()
  // Until the back end answers, the page counts as unlocked: a missing or
  // failing status command must not lock the user out of the frame.
  const status = ref<AuthStatus>({ is_enabled: false, is_authenticated: true })

  const isEnabled = computed(() => status.value.is_enabled)
  const isAuthenticated = computed(() => !status.value.is_enabled || status.value.is_authenticated)
  const isLocked = computed(() => status.value.is_enabled && !status.value.is_authenticated)
  const hint = computed(() => status.value.hint ?? null)

  async function fetchStatus(): Promise<void> {
    await read(async () => {
      status.value = await invoke<AuthStatus>('get_auth_status')
    })
  }

  async function unlock(password: string): Promise<boolean> {
    const ok = await read(() => invoke<boolean>('unlock_app', { password }), { loading: false })
    if (ok === undefined) return false // the failure's text is in `error`
    if (ok) await fetchStatus()
    else error.value = 'Incorrect password'
    return ok
  }

  // Password changes read the status again; a failure is kept for the
  // settings screen and passed on to it.
  async function change(command: CommandName, args: Record<string, unknown> = {}): Promise<void> {
    await action(() => invoke(command, args), { loading: false })
    await fetchStatus()
  }

  const enable = (password: string, hint?: string | null) => change('enable_app_password', { password, hint: hint || null })
  const disable = (password: string) => change('disable_app_password', { password })
  const changePassword = (oldPassword: string, newPassword: string, hint?: string | null) =>
    change('change_app_password', { oldPassword, newPassword, hint: hint || null })

  async function lock(): Promise<void> {
    await read(() => change('lock_app'), { loading: false })
  }

  return {
    status,
    loading,
    error,
    isEnabled,
    isAuthenticated,
    isLocked,
    hint,
    fetchStatus,
    unlock,
    enable,
    disable,
    changePassword,
    lock,
  }
})
