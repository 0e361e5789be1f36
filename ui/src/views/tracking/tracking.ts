import type { ClassListItem } from '@/generated/records'

/** The status choice of the class and location lists. */
export type StatusChoice = 'all' | 'active' | 'inactive'

/** The list filter of a search text and a status choice; empty parts are left out. */
export function listFilter(search: string, status: StatusChoice): { search?: string; is_active?: boolean } {
  const filter: { search?: string; is_active?: boolean } = {}
  if (search) filter.search = search
  if (status !== 'all') filter.is_active = status === 'active'
  return filter
}

/** Four no-break spaces per level of depth. */
export function indentOf(depth: number): string {
  return '\u00a0'.repeat(4 * Math.max(0, depth))
}

/**
 * The parents the class form offers: the active classes of the loaded list;
 * when editing, not the class itself, nor any whose full name holds the
 * name now typed followed by " > ". The back end refuses a cycle whatever
 * is chosen.
 */
export function parentChoices(list: readonly ClassListItem[], editingId: number | null, typedName: string): ClassListItem[] {
  return list.filter((c) => {
    if (!c.is_active) return false
    if (editingId === null) return true
    return c.id !== editingId && !c.full_name.includes(`${typedName} > `)
  })
}

/** Empty or missing text reads "-". */
export function orDash(text: string | null | undefined): string {
  return text ? text : '-'
}
