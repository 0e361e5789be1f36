import type { Ref } from 'vue'
import { reportProblem } from '@/services/failures'

export interface SaveTexts {
  /** What a failed save tells on the error surface; the form keeps what the user typed. */
  failed: string
  /** The alert of a successful one, when the save has one. */
  saved?: string
}

/** Every save of the settings screen: a busy flag while it runs; a success announced, a failure told on the error surface. */
export async function saveWith(busy: Ref<boolean>, save: () => Promise<void>, texts: SaveTexts): Promise<void> {
  busy.value = true
  try {
    await save()
    if (texts.saved) window.alert(texts.saved)
  } catch (err) {
    reportProblem(texts.failed, err)
  } finally {
    busy.value = false
  }
}
