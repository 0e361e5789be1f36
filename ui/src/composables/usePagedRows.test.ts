import { describe, expect, it } from 'vitest'
import { effectScope, nextTick, ref } from 'vue'
import { usePagedRows } from './usePagedRows'

describe('usePagedRows', () => {
  it('shows a page, more on request, and starts over with a new list', async () => {
    const scope = effectScope()
    await scope.run(async () => {
      const rows = ref(Array.from({ length: 450 }, (_, i) => i))
      const paged = usePagedRows(rows, 200)
      expect([paged.visible.value.length, paged.remaining.value]).toEqual([200, 250])
      paged.showMore()
      paged.showMore()
      expect([paged.visible.value.length, paged.remaining.value]).toEqual([450, 0])
      rows.value = rows.value.slice(0, 300)
      await nextTick()
      expect([paged.visible.value.length, paged.remaining.value]).toEqual([200, 100])
    })
    scope.stop()
  })
})
