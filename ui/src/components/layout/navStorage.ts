// The open side-bar group is the one thing the page keeps in local storage.
export const NAV_EXPANDED_KEY = 'corvAn.nav.expanded'

/** The stored open group: undefined when nothing is stored, null for "none open". */
export function readExpandedGroup(): string | null | undefined {
  try {
    const value = window.localStorage.getItem(NAV_EXPANDED_KEY)
    if (value === null) return undefined
    return value === 'null' || value === '' ? null : value
  } catch {
    return undefined
  }
}

export function writeExpandedGroup(groupId: string | null): void {
  try {
    window.localStorage.setItem(NAV_EXPANDED_KEY, groupId ?? 'null')
  } catch {
    // storage may be full or switched off; the side bar works without it
  }
}
