# Sourced by the test scripts: how much of this machine the suites use, so
# that a 2-core machine is not oversubscribed and an 8-core one is used.
#   CORVANTA_CORES      cores to plan for (default: nproc)
cores="${CORVANTA_CORES:-$(nproc)}"
export CORVANTA_CORES="$cores"
# ctest runs this many tests side by side.
ctest_jobs="$cores"
# Compile jobs: ninja's own default is two more than the cores, but only 3
# on 2 cores. Beside other busy work each job is one share of the processor,
# so 2 cores get 4 too.
build_jobs=$((cores + 2))
# The sanitized run's GoogleTest processes (tests/CMakeLists.txt): two a
# core, so that a shard that drew the slow cases does not end the run alone.
test_shards=$((2 * cores))
# The sanitized tests side by side: one a core, but 4 at least. On 2 cores
# beside other busy work each process is one share of the processor; from
# 4 cores up the shard that drew the slow cases must not share its core
# (on 8 cores they took 276 s with one a shard, 196 s with one a core).
sanitized_test_jobs=$((cores > 4 ? cores : 4))
# Playwright's workers: each drives a Chromium and a server of its own, and
# the rest of the suite runs beside them, so half the cores; but two from 2
# cores up: a worker spends most of its time waiting on the page (one kept
# 55 % of a core busy), and a second one nearly halves the run.
e2e_workers=$(((cores + 1) / 2))
if ((cores >= 2 && e2e_workers < 2)); then e2e_workers=2; fi
export CORVANTA_E2E_WORKERS="${CORVANTA_E2E_WORKERS:-$e2e_workers}"
# The end-to-end tests wait on what the page shows, each wait bounded by one
# shared setting (tests/e2e/timeouts.ts); a slow machine stretches them all
# with CORVANTA_E2E_TIMEOUT_SCALE (2 doubles every limit; default 1).
export CORVANTA_E2E_TIMEOUT_SCALE="${CORVANTA_E2E_TIMEOUT_SCALE:-1}"
