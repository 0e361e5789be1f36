/*
 * The one timeout setting of the end-to-end suite. Every wait is on a state
 * the page shows; these bound how long such a state may take to come. A slow
 * or busy machine stretches all of them at once with
 * CORVANTA_E2E_TIMEOUT_SCALE (2 doubles every limit), not test by test.
 */
const scale = Number(process.env.CORVANTA_E2E_TIMEOUT_SCALE) || 1

/** A limit in milliseconds, stretched by the machine's scale. */
export function scaled(ms: number): number {
  return Math.round(ms * scale)
}

export const timeouts = {
  /** One test, its fixtures included. */
  test: scaled(60_000),
  /** A test that walks through several screens, or seeds a book of hundreds of postings first. */
  longWalk: scaled(150_000),
  /** One `expect` waiting for the page to show something. */
  expect: scaled(10_000),
  /** A click, a fill, a page load. */
  action: scaled(15_000),
  /** A new corvanta-serve printing its address: a fresh company file is made and seeded first. */
  serverStart: scaled(30_000),
  /** The first frame of a fresh company file. */
  firstFrame: scaled(30_000),
}
