/** The application-password status as `get_auth_status` answers it. */
export interface AuthStatus {
  is_enabled: boolean
  is_authenticated: boolean
  hint?: string | null
}
