import type { RouteComponent, RouteRecordRaw } from 'vue-router'

type Lazy = () => Promise<RouteComponent | { default: RouteComponent }>

export interface RecordFamily {
  /** The list path, such as "/invoices". */
  base: string
  /** The list's route name, such as "invoices"; the others use `singular`. */
  name: string
  singular: string
  list: Lazy
  form: Lazy
  detail: Lazy
  titles: { list: string; new: string; edit: string; detail: string }
}

/**
 * The four routes of a record kind: list, new, detail and edit. "new" comes
 * before ":id", though the router ranks fixed segments first anyway.
 */
export function recordRoutes(f: RecordFamily): RouteRecordRaw[] {
  return [
    { path: f.base, name: f.name, component: f.list, meta: { title: f.titles.list } },
    { path: `${f.base}/new`, name: `${f.singular}-new`, component: f.form, meta: { title: f.titles.new } },
    { path: `${f.base}/:id`, name: `${f.singular}-detail`, component: f.detail, meta: { title: f.titles.detail } },
    { path: `${f.base}/:id/edit`, name: `${f.singular}-edit`, component: f.form, meta: { title: f.titles.edit } },
  ]
}
