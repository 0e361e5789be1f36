// Runs the unit tests (`npm run test:unit [FILE...]`) and runs again the test
// files whose worker process did not start in time.
//
// Vitest gives a new worker process 60 s to answer at start (90 s in all)
// and has no setting for it. On a freshly booted two-core machine, with cold
// disk caches and a build compiling beside it, a start once took longer: two
// files never ran and the run failed, though every test that ran passed. A
// file that never started is run again, up to twice, in a run of its own; a
// test that fails, or any other error, still fails the run.
import { createVitest } from 'vitest/node'

const START_FAILURE = /^\[vitest-pool\]: (Failed to start|Timeout starting) \w+ (worker|runner)/
const RETRIES = 2

async function run(filters) {
  const vitest = await createVitest('test', { watch: false })
  try {
    const { testModules, unhandledErrors } = await vitest.start(filters)
    const wanted = (await vitest.globTestSpecifications(filters)).map((s) => s.moduleId)
    const ran = new Set(testModules.filter((m) => m.state() !== 'queued').map((m) => m.moduleId))
    const otherErrors = unhandledErrors.filter((e) => !START_FAILURE.test(String(e?.message ?? e)))
    return {
      passed: testModules.every((m) => m.state() === 'queued' || m.ok()) && otherErrors.length === 0,
      notStarted: wanted.filter((id) => !ran.has(id)),
      startFailures: unhandledErrors.length - otherErrors.length,
    }
  } finally {
    await vitest.close()
  }
}

let filters = process.argv.slice(2)
let status = 1
for (let attempt = 0; ; attempt++) {
  const result = await run(filters)
  if (!result.passed) break
  if (result.notStarted.length === 0 && result.startFailures === 0) {
    status = 0
    break
  }
  if (attempt === RETRIES || result.notStarted.length === 0) break
  console.log(`\n${result.notStarted.length} test file(s) did not start in time; running them again:\n  ` + result.notStarted.join('\n  '))
  filters = result.notStarted
}
process.exit(status)
