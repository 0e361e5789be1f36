import type { Ref } from 'vue'

export interface SaveTexts {
  /** The alert of a failed save; the form keeps what the user typed. */
  failed: string
  /** The alert of a successful one, when the save has one. */
  saved?: string
}

/** Every save of the settings screen: a busy flag while it runs, then an alert. */
export async function saveWith(busy: Ref<boolean>, save: () => Promise<void>, texts: SaveTexts): Promise<void> {
  busy.value = true
  try {
    await save()
    if (texts.saved) window.alert(texts.saved)
  } catch {
    window.alert(texts.failed)
  } finally {
    busy.value = false
  }
}
