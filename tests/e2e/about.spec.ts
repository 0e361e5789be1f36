import { expect, test } from './fixtures'

test('the About screen shows the version the back end reports', async ({ shell }) => {
  await shell.open('/settings/about')
  await expect(shell.page.getByRole('heading', { name: 'About Corvanta' })).toBeVisible()
  await expect(shell.page.getByTestId('about-version')).toHaveText('Version 1.0.4')
})
