import { defineConfig } from '@playwright/test'
import { availableParallelism } from 'node:os'
import { createRequire } from 'node:module'

// The suite's one timeout setting lives beside the tests, which are CommonJS.
const require = createRequire(import.meta.url)
const { timeouts } = require('../tests/e2e/timeouts.ts') as typeof import('../tests/e2e/timeouts')
const { launchOptions } = require('../tests/e2e/browser.ts') as typeof import('../tests/e2e/browser')

// End-to-end tests: Debian's Chromium against corvanta-serve (the real
// dispatcher behind the built UI). Never downloads a browser.
export default defineConfig({
  testDir: '../tests/e2e',
  testMatch: '*.spec.ts',
  outputDir: './test-results',
  fullyParallel: false,
  // Sized by scripts/machine.sh (half the cores, as the rest of the suite
  // runs beside it); half this machine's cores when run on its own.
  workers: Number(process.env.CORVANTA_E2E_WORKERS) || Math.max(1, Math.ceil(availableParallelism() / 2)),
  forbidOnly: !!process.env.CI,
  // A test that passes only when run again fails the run: no retries hide it.
  retries: 0,
  timeout: timeouts.test,
  expect: { timeout: timeouts.expect },
  reporter: [['list']],
  use: {
    viewport: { width: 1280, height: 800 },
    launchOptions,
    actionTimeout: timeouts.action,
    navigationTimeout: timeouts.action,
    trace: 'off',
    screenshot: 'only-on-failure',
  },
})
