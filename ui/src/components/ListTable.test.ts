import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import { defineComponent, h, ref } from 'vue'
import ListTable from './ListTable.vue'

interface Row {
  id: number
  name: string
}

const ROWS: Row[] = [
  { id: 1, name: 'Acme' },
  { id: 2, name: 'Bolt' },
]

function table(props: Record<string, unknown>) {
  return mount(ListTable<Row>, {
    props: { columns: ['Name', { label: 'Total', class: 'num' }], rows: ROWS, rowKey: (r: Row) => r.id, ...props },
    slots: {
      row: ({ row }: { row: Row }) => [h('td', row.name), h('td', { class: 'num' }, [h('button', { type: 'button' }, 'Edit')])],
      failure: () => h('p', { class: 'error-box' }, 'Error loading rows: gone'),
    },
  })
}

describe('ListTable', () => {
  it('draws the heads with their classes and a row for each record', () => {
    const w = table({ testId: 'the-table', rowAttrs: (r: Row) => ({ 'data-testid': `row-${r.id}` }) })
    expect(w.findAll('th').map((th) => [th.text(), th.classes()])).toEqual([
      ['Name', []],
      ['Total', ['num']],
    ])
    expect(w.get('[data-testid=the-table]').classes()).toEqual(['table'])
    expect(w.findAll('tbody tr').map((tr) => tr.attributes('data-testid'))).toEqual(['row-1', 'row-2'])
    // Rows that open nothing are no Tab stops.
    expect(w.get('tbody tr').attributes('tabindex')).toBeUndefined()

    const hidden = table({ columns: ['Name', { label: 'Form', hidden: true }] })
    expect(hidden.findAll('th')[1]!.get('.sr-only').text()).toBe('Form')
  })

  it.each([
    // state, heads kept: what shows
    [{ loading: true, emptyText: 'No rows' }, false, 'Loading rows...', false],
    [{ rows: [], emptyText: 'No rows' }, false, 'No rows', false],
    [{ loading: true, emptyText: 'No rows' }, true, 'Loading rows...', true],
    [{ rows: [], emptyText: 'No rows' }, true, 'No rows', true],
  ])('shows the note of %o (heads kept: %s)', (state, keepHead, text, withHeads) => {
    const w = table({ ...state, keepHead, loadingText: 'Loading rows...' })
    expect(w.get('.list-table__message').text()).toBe(text)
    expect(w.find('th').exists()).toBe(withHeads)
    expect(w.findAll('tbody tr')).toHaveLength(withHeads ? 1 : 0)
    if (withHeads) expect(w.get('td').attributes('colspan')).toBe('2')
  })

  it('shows nothing for an empty list without a note, and the failure in the table’s place', () => {
    expect(table({ rows: [] }).html()).not.toContain('<table')
    const failed = table({ failed: true, emptyText: 'No rows' })
    expect(failed.get('.error-box').text()).toBe('Error loading rows: gone')
    expect(failed.find('table').exists()).toBe(false)
    expect(failed.text()).not.toContain('No rows')
  })

  it('opens a row by click, Enter and Space, and leaves its controls theirs', async () => {
    const opened: string[] = []
    const w = table({ open: (r: Row) => opened.push(r.name), rowAttrs: () => ({ class: 'is-void' }) })
    const bolt = w.findAll('tbody tr')[1]!
    expect(bolt.attributes('tabindex')).toBe('0')
    expect(bolt.classes()).toEqual(['is-clickable', 'is-void'])
    await bolt.trigger('click')
    await bolt.trigger('keydown', { key: 'Enter' })
    await bolt.trigger('keydown', { key: ' ' })
    await bolt.get('button').trigger('click')
    expect(opened).toEqual(['Bolt', 'Bolt', 'Bolt'])
  })

  it('gives its own elements the scope of the screen that draws it', () => {
    const Screen = {
      __scopeId: 'data-v-screen',
      render: () =>
        h(
          ListTable<Row>,
          { columns: ['Name'], rows: ROWS, rowKey: (r: Row) => r.id },
          { row: ({ row }: { row: Row }) => h('td', row.name) },
        ),
    }
    const w = mount(Screen)
    for (const el of ['.table-scroll', 'table', 'thead tr', 'th', 'tbody tr'])
      expect(w.get(el).attributes()).toHaveProperty('data-v-screen')
  })

  it('pages a paged list and passes the page asked for', async () => {
    const asked = ref<number[]>([])
    const Host = defineComponent({
      setup: () => () =>
        h(
          ListTable<Row>,
          {
            columns: ['Name'],
            rows: ROWS,
            rowKey: (r: Row) => r.id,
            paging: { page: 1, pageSize: 2, total: 5, noun: 'rows' },
            onGo: (page: number) => asked.value.push(page),
          },
          { row: ({ row }: { row: Row }) => h('td', row.name) },
        ),
    })
    const w = mount(Host)
    expect(w.get('[data-testid=pager-text]').text()).toBe('Showing 1–2 of 5 rows')
    await w
      .findAll('[data-testid=list-pager] button')
      .find((b) => b.text() === 'Last')!
      .trigger('click')
    expect(asked.value).toEqual([3])
    expect(
      table({ rows: [], emptyText: 'No rows', paging: { page: 1, pageSize: 2, total: 0, noun: 'rows' } })
        .find('nav')
        .exists(),
    ).toBe(false)
  })
})
