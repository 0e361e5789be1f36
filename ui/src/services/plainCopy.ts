/**
 * A plain-data copy of a value through JSON, as the back end sends and reads
 * it. The stores hand out reactive proxies, which structuredClone and the
 * desktop bridge refuse; a copy also lets a form edit a record without
 * touching the store's.
 */
export function plainCopy<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T
}
