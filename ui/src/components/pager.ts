/** Where a page of `pageSize` rows stands among `total`: its rows (from 1) and the last page. */
export function pageSpan(page: number, pageSize: number, total: number) {
  const last = Math.max(1, Math.ceil(total / pageSize))
  const at = Math.min(Math.max(1, page), last)
  const first = total === 0 ? 0 : (at - 1) * pageSize + 1
  return { page: at, last, first, through: Math.min(total, at * pageSize) }
}

const count = new Intl.NumberFormat('en-US')

/** "Showing 201–400 of 100,000 bills", "No bills". */
export function pageText(page: number, pageSize: number, total: number, noun: string): string {
  const s = pageSpan(page, pageSize, total)
  if (total === 0) return `No ${noun}`
  return `Showing ${count.format(s.first)}–${count.format(s.through)} of ${count.format(total)} ${noun}`
}
