import { availableParallelism } from 'node:os'
import { resolve } from 'node:path'
import { fileURLToPath, URL } from 'node:url'
import vue from '@vitejs/plugin-vue'
import { defineConfig } from 'vitest/config'

function generatedDir(): string {
  return resolve(fileURLToPath(new URL('.', import.meta.url)), process.env.CORVANTA_UI_GENERATED ?? '../build/ui-generated')
}

// `vite dev` can talk to a running corvanta-serve: set CORVANTA_BACKEND to the
// address it printed (http://127.0.0.1:PORT/?token=...).
function backendProxy() {
  const address = process.env.CORVANTA_BACKEND
  if (!address) return undefined
  const url = new URL(address)
  return {
    '/__corvanta': {
      target: url.origin,
      // corvanta-serve answers only requests addressed to its own host from its own origin.
      changeOrigin: true,
      headers: { 'x-corvanta-token': url.searchParams.get('token') ?? '', origin: url.origin },
    },
  }
}

export default defineConfig({
  plugins: [vue()],
  resolve: {
    // The generated record types and command names are built into the build
    // folder (CORVANTA_UI_GENERATED, set by CMake); ../build/ui-generated
    // is where ./scripts/build.sh puts them.
    alias: [
      { find: /^@\/generated\//, replacement: generatedDir() + '/' },
      { find: /^@\//, replacement: fileURLToPath(new URL('./src/', import.meta.url)) },
    ],
  },
  build: {
    target: 'es2022',
    // Everything is served from the executable; inlining small assets as
    // data: addresses saves nothing and hides them from the asset table.
    assetsInlineLimit: 0,
  },
  server: { proxy: backendProxy() },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.ts'],
    clearMocks: true,
    restoreMocks: true,
    unstubGlobals: true,
    // Mounting a whole screen and paging through 200 rows took 28 s on two
    // busy cores; a test that hangs still fails.
    testTimeout: 60000,
    // One test file a core (CORVANTA_CORES, scripts/machine.sh). Vitest's
    // default keeps a core free, which on two cores runs the files one at a
    // time, though a file spends most of its time making its page and
    // importing, not testing.
    maxWorkers: Number(process.env.CORVANTA_CORES) || availableParallelism(),
  },
})
