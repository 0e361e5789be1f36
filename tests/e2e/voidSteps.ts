// The steps a void with a refund date and its check in the journal take on the page.
import { expect, type Page } from '@playwright/test'
import type { Shell } from './fixtures'

/** Types the refund date (MM/DD/YYYY) in the open void dialog and voids the invoice. */
export async function voidWithRefundOn(page: Page, date: string) {
  const voiding = page.getByTestId('void-dialog')
  const field = voiding.getByTestId('refund-date').locator('input')
  await field.fill(date)
  await field.press('Tab')
  await voiding.getByTestId('void-confirm').click()
  await expect(voiding).toHaveCount(0)
  await expect(page.getByTestId('invoice-status')).toHaveText('Void')
}

/** The journal's rows dated from `from` to `to` (MM/DD/YYYY), as the filters show them. */
export async function journalBetween(shell: Shell, from: string, to: string) {
  const { page } = shell
  await shell.open('/ledger/journal-entries')
  await page.locator('#je-from').fill(from)
  await page.locator('#je-to').fill(to)
  await page.locator('#je-to').press('Tab')
  await page.getByRole('button', { name: 'Apply Filters' }).click()
  return page.getByTestId('journal-row')
}
