import { describe, expect, it } from 'vitest'
import type { ClassListItem } from '@/generated/records'
import { indentOf, listFilter, parentChoices } from './tracking'

const row = (id: number, full_name: string, is_active = true): ClassListItem => ({
  id,
  name: full_name.split(' > ').pop() ?? '',
  description: null,
  parent_id: null,
  parent_name: null,
  is_active,
  depth: full_name.split(' > ').length - 1,
  full_name,
})

describe('class and location lists', () => {
  it('leaves out an empty search and the All status', () => {
    expect(listFilter('', 'all')).toEqual({})
    expect(listFilter('war', 'active')).toEqual({ search: 'war', is_active: true })
    expect(listFilter('', 'inactive')).toEqual({ is_active: false })
  })

  it('indents four no-break spaces per level', () => {
    expect(indentOf(2)).toBe('\u00a0'.repeat(8))
    expect(indentOf(0)).toBe('')
  })

  it('offers active parents, and when editing not the class nor what lies under the typed name', () => {
    const list = [row(1, 'Ops'), row(2, 'Ops > West'), row(3, 'Ops > West > Retail'), row(4, 'East'), row(5, 'Idle', false)]
    expect(parentChoices(list, null, '').map((c) => c.id)).toEqual([1, 2, 3, 4])
    expect(parentChoices(list, 2, 'West').map((c) => c.id)).toEqual([1, 4])
    expect(parentChoices(list, 2, 'East').map((c) => c.id)).toEqual([1, 3, 4])
  })
})
