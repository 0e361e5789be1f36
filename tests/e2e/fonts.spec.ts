import type { Page } from '@playwright/test'
import { expect, test } from './fixtures'

/** The faces Chromium drew the element's text with (a shipped face marked "(shipped)"), and how many glyphs each. */
async function facesOf(page: Page, selector: string): Promise<Record<string, number>> {
  const cdp = await page.context().newCDPSession(page)
  await cdp.send('DOM.enable')
  await cdp.send('CSS.enable')
  const { root } = await cdp.send('DOM.getDocument')
  const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector })
  const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId })
  await cdp.detach()
  return Object.fromEntries(fonts.map((f) => [f.familyName + (f.isCustomFont ? ' (shipped)' : ''), f.glyphCount]))
}

// A customer's name beyond Latin-1 draws in one face, the shipped one, and a
// script it lacks in a face that has it rather than as boxes.
test('names beyond Latin-1 draw in the shipped face, Japanese in a face that has it', async ({ shell }) => {
  const { page } = shell
  await shell.open('/customers')
  await page.evaluate(async () => {
    for (const [id, text] of [
      ['name-latin', 'Łódź Żółć Ђорђе Αθηνά Nguyễn'],
      ['name-japanese', '東京商事株式会社'],
    ]) {
      const el = document.createElement('span')
      el.id = id
      el.textContent = text
      document.querySelector('main')?.append(el)
      await document.fonts.load(`16px "Inter Variable"`, text)
    }
    await document.fonts.ready
  })
  expect(await facesOf(page, '#name-latin')).toEqual({ 'Inter (shipped)': [...'Łódź Żółć Ђорђе Αθηνά Nguyễn'].length })
  const japanese = await facesOf(page, '#name-japanese')
  expect(Object.keys(japanese)).toEqual([expect.stringMatching(/^Noto Sans CJK/)])
})
