/** A column head of a list table: its label, a class (`num` for figures) its head takes, and whether only a screen reader says it. */
export interface ListColumn {
  label: string
  class?: string
  hidden?: boolean
}

/** Where a list the back end pages stands, for its pager. */
export interface ListPaging {
  page: number
  pageSize: number
  total: number
  noun: string
}

/** A column of figures: its head and cells set right. */
export const numeric = (label: string): ListColumn => ({ label, class: 'num' })
