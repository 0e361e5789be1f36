import { onBeforeUnmount, readonly, ref, type Ref } from 'vue'

/** The window narrower than 1000 pixels, where the frame gives the content room. */
export const NARROW_WINDOW = '(max-width: 999.98px)'

/** Whether the media query matches now, kept up to date while the component lives. */
export function useMediaQuery(query: string): Readonly<Ref<boolean>> {
  const list = typeof window.matchMedia === 'function' ? window.matchMedia(query) : null
  const matches = ref(list?.matches ?? false)
  const update = (event: MediaQueryListEvent) => (matches.value = event.matches)
  list?.addEventListener('change', update)
  onBeforeUnmount(() => list?.removeEventListener('change', update))
  return readonly(matches)
}
