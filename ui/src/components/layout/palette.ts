import { navEntries, type FlatNavEntry } from './navigation'

function inOrder(needle: string, haystack: string): boolean {
  let at = 0
  for (const ch of needle) {
    at = haystack.indexOf(ch, at)
    if (at < 0) return false
    at += ch.length
  }
  return true
}

/** How well an entry answers a query (already trimmed); 0 means no match. */
export function scoreEntry(entry: FlatNavEntry, query: string): number {
  const q = query.toLowerCase()
  const label = entry.label.toLowerCase()
  const group = entry.groupLabel.toLowerCase()
  if (label === q) return 1000
  if (label.startsWith(q)) return 900
  if (label.includes(q)) return 600
  if (group.startsWith(q)) return 400
  if (group.includes(q)) return 300
  if (inOrder(q, label)) return 100
  return 0
}

/** Best matches first, ties in side-bar order; the first 20 entries for no query. */
export function searchEntries(rawQuery: string, entries: readonly FlatNavEntry[] = navEntries): FlatNavEntry[] {
  const query = rawQuery.trim()
  if (!query) return entries.slice(0, 20)
  return entries
    .map((entry, order) => ({ entry, order, score: scoreEntry(entry, query) }))
    .filter((r) => r.score > 0)
    .sort((a, b) => b.score - a.score || a.order - b.order)
    .slice(0, 30)
    .map((r) => r.entry)
}
