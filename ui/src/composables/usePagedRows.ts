import { computed, onScopeDispose, ref, watch, type Ref } from 'vue'

/**
 * A long list drawn a page at a time: the first `pageSize` rows, and more
 * each time the marker after them scrolls into view (or its button is
 * pressed). A new list starts again at the first page.
 */
export function usePagedRows<T>(rows: Ref<readonly T[]>, pageSize = 200) {
  const shown = ref(pageSize)
  const visible = computed(() => rows.value.slice(0, shown.value))
  const remaining = computed(() => Math.max(0, rows.value.length - shown.value))
  const marker = ref<HTMLElement | null>(null)

  function showMore() {
    shown.value += pageSize
  }

  watch(rows, () => (shown.value = pageSize))

  let observer: IntersectionObserver | null = null
  watch(marker, (el) => {
    observer?.disconnect()
    if (!el || typeof IntersectionObserver === 'undefined') return
    observer = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting)) showMore()
    })
    observer.observe(el)
  })
  onScopeDispose(() => observer?.disconnect())

  return { visible, remaining, marker, showMore }
}
