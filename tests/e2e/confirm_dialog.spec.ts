import { answerConfirm, collectDialogs, expect, test, type Server } from './fixtures'

async function vehicle(server: Server, name: string): Promise<void> {
  const [status, body] = await server.call('create_vehicle', { vehicle: { name } })
  expect(status, body).toBe(200)
}

async function vehicleNames(server: Server): Promise<string[]> {
  const [, body] = await server.call('get_vehicles', { filter: {} })
  return (JSON.parse(body) as { name: string }[]).map((v) => v.name).sort()
}

test('a delete asks in the app’s own dialog: Escape keeps the record, the named button deletes it', async ({ shell, server }) => {
  const { page } = shell
  const native = collectDialogs(page)
  await vehicle(server, 'Kept Van')
  await vehicle(server, 'Gone Sedan')
  await shell.open('/mileage/vehicles')
  const row = (name: string) => page.getByTestId('vehicle-row').filter({ hasText: name })
  const confirm = page.getByTestId('confirm-dialog')

  // Escape: nothing deleted, and the keyboard is back on the button that asked.
  const keep = row('Kept Van').getByRole('button', { name: 'Delete' })
  await keep.click()
  await expect(confirm).toBeVisible()
  await expect(confirm.getByTestId('confirm-question')).toHaveText('Delete this vehicle? This cannot be undone.')
  await expect(confirm.getByRole('button', { name: 'Cancel' })).toBeFocused()
  await page.keyboard.press('Escape')
  await expect(confirm).toHaveCount(0)
  await expect(keep).toBeFocused()
  await expect(row('Kept Van')).toBeVisible()
  expect(await vehicleNames(server)).toEqual(['Gone Sedan', 'Kept Van'])

  // Tab stays inside while it is open.
  await row('Gone Sedan').getByRole('button', { name: 'Delete' }).click()
  await expect(confirm.getByRole('button', { name: 'Cancel' })).toBeFocused()
  await page.keyboard.press('Tab')
  await expect(confirm.getByRole('button', { name: 'Delete Vehicle' })).toBeFocused()
  await page.keyboard.press('Tab')
  await expect(confirm.getByRole('button', { name: 'Close' })).toBeFocused()

  // The action named on its button deletes.
  await answerConfirm(page, 'Delete Vehicle')
  await expect(row('Gone Sedan')).toHaveCount(0)
  await expect(row('Kept Van')).toBeVisible()
  expect(await vehicleNames(server)).toEqual(['Kept Van'])
  expect(native).toEqual([])
})
