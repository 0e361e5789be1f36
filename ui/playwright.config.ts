import { defineConfig } from '@playwright/test'
import { availableParallelism } from 'node:os'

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
  // One retry: a test that passes only on its second run is still listed
  // as flaky, but a lone reset connection on a loaded machine fails no run.
  retries: 1,
  timeout: 30_000,
  expect: { timeout: 5_000 },
  reporter: [['list']],
  use: {
    viewport: { width: 1280, height: 800 },
    launchOptions: {
      executablePath: process.env.CORVANTA_CHROMIUM ?? '/usr/bin/chromium',
      args: [
        '--headless',
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    },
    trace: 'off',
    screenshot: 'only-on-failure',
  },
})
