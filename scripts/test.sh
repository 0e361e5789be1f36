#!/usr/bin/env bash
# Installs what is missing, builds (the library a second time as Release),
# and runs every test: the UI's unit
# tests, the end-to-end tests in headless Chromium, the desktop window's
# smoke test under Xvfb and the tools' tests; then the back end's GoogleTest
# suite and the tools' tests built with the address and undefined-behaviour
# sanitizers, the dispatcher's and the database lock's tests under
# ThreadSanitizer, and each fuzz target for a while. Any failure, sanitizer
# report or fuzz finding fails the whole run. Arguments go to the first ctest.
# The GoogleTest cases run once, sanitized; the ordinary build builds and
# runs only those the sanitizers change (CORVANTA_UNIT_TESTS=UNSANITIZED,
# tests/CMakeLists.txt), so the suite is compiled once.
# The style check fails the run on any C++ file that drifts from
# .clang-format and on clang-tidy's findings in the .cpp files the change
# touches, tests included (scripts/check-style.sh).
# The sanitized build compiles beside the style check and the suites, at
# the lowest priority but for one job: the end-to-end tests, which take
# most of the suites' time, keep about half of two cores busy, and the
# build takes the rest. Its own time is printed beside the time the run
# waited for it after the suites.
# At its end (passed or not) it prints each phase's seconds and the total.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/machine.sh

phases=()
run_start=$SECONDS
sanitized_pid="" sanitized_own=0 raiser_pid=""
report() {
  local status=$?
  # A failed phase ends the run; a build still going beside it goes too.
  if [ -n "$raiser_pid" ]; then kill "$raiser_pid" 2>/dev/null || true; fi
  if [ -n "$sanitized_pid" ]; then stop_sanitized; fi
  echo
  echo "Phase times (${CORVANTA_CORES} cores):"
  local p
  for p in "${phases[@]}"; do echo "  $p"; done
  echo "  total $((SECONDS - run_start)) s"
  exit "$status"
}
trap report EXIT
# phase NAME COMMAND...: runs the command and records how long it took.
phase() {
  local name="$1" start=$SECONDS status=0
  shift
  "$@" || status=$?
  phases+=("$(printf '%-22s %5d s%s' "$name" $((SECONDS - start)) "$([ $status -eq 0 ] || echo ' (failed)')")")
  return $status
}

suites() { (cd build && ctest --output-on-failure -j "$ctest_jobs" "$@"); }

phase install ./scripts/install-deps.sh
# What no fuzz target reaches is compiled unoptimised here and in the
# sanitized build (CORVANTA_UNFUZZED_OPT, CMakeLists.txt says why).
phase configure ./scripts/build.sh --configure -DCORVANTA_BUILD_BENCH=OFF -DCORVANTA_UNIT_TESTS=UNSANITIZED \
  -DCORVANTA_UNFUZZED_OPT=-O0
phase build cmake --build build -j "$build_jobs"
# The optimiser's warnings (GCC's -Wrestrict, -Warray-bounds, ...) come only
# from an optimised build, so the library and the tools are built once as
# Release too, warnings as errors, into a folder of its own; the compiler
# cache makes it cheap after the first run.
release_library() {
  cmake -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANTA_BUILD_UI=OFF -DCORVANTA_BUILD_TESTS=OFF \
    -DCORVANTA_BUILD_BENCH=OFF >/dev/null &&
    cmake --build build-release -j "$build_jobs" --target corvanta_lib corvanta-call corvanta-serve
}
phase "release library" release_library

# The sanitized build needs of build/ only the UI it embeds. It is
# configured here, at the normal priority: at the lowest, beside other busy
# work, its configure alone outlasted the suites.
phase "sanitized configure" ./scripts/build-sanitized.sh
# Its output goes to a log, shown when it fails. It stays in this run's
# session: where the kernel shares the processor out by session
# (autogroup), a session of its own would take an equal share beside the
# suites, whatever its priority.
sanitized_log=build/sanitized-build.log
# When it ended, written by the build's job itself: it can end well before
# the run waits for it.
sanitized_end=build/sanitized-build.end
sanitized_start=$(date +%s)
# start_sanitized [nice ARGS...]: starts the build in the background.
start_sanitized() {
  {
    status=0
    "$@" cmake --build build-sanitized -j "$build_jobs" --target corvanta_tests tool_tests corvanta corvanta_fuzz \
      >>"$sanitized_log" 2>&1 || status=$?
    date +%s >"$sanitized_end"
    exit "$status"
  } &
  sanitized_pid=$!
}
# process_tree PID: the process and its descendants, each parent before
# its children. ninja puts each compiler in a process group of its own, so
# they are found by parent.
process_tree() {
  local pids=("$1") i=0 kids
  while ((i < ${#pids[@]})); do
    kids="$(pgrep -P "${pids[i]}" | tr '\n' ' ')" || true
    # shellcheck disable=SC2206 # one word a process
    pids+=($kids)
    i=$((i + 1))
  done
  echo "${pids[@]}"
}
sanitized_tree() { process_tree "$sanitized_pid"; }
stop_sanitized() {
  # shellcheck disable=SC2046 # one argument a process
  kill -TERM $(sanitized_tree) 2>/dev/null || true
}
# raise_sanitized: back to the normal priority, or fails when that is not
# allowed. Twice over the tree: a compiler ninja started while the first
# pass went through has the lowest priority it was started with.
raise_sanitized() {
  local _
  for _ in 1 2; do
    # shellcheck disable=SC2046 # one argument a process
    raise_processes $(sanitized_tree) || return 1
  done
}
# raise_processes PID...: back to the normal priority, or fails when that is
# not allowed. A process that ended meanwhile is no refusal.
raise_processes() {
  local pid
  for pid; do
    renice -n 0 -p "$pid" >/dev/null 2>&1 || ! kill -0 "$pid" 2>/dev/null || return 1
  done
}
: >"$sanitized_log"
rm -f "$sanitized_end"
start_sanitized nice -n 19
# wait_sanitized: waits for the build begun above and records its own time.
# Once the suites are done, what is left of the build must not stay at the
# lowest priority: on a machine busy with other work it would get almost
# nothing. Raising a priority back needs the right to; without it the
# build is stopped and goes on at the normal one from what it has compiled.
wait_sanitized() {
  local status=0
  if ! raise_sanitized; then
    stop_sanitized
    wait "$sanitized_pid" 2>/dev/null || true
    echo "(the build goes on at the normal priority)" >>"$sanitized_log"
    start_sanitized
  fi
  wait "$sanitized_pid" || status=$?
  sanitized_pid=""
  sanitized_own=$(($(cat "$sanitized_end") - sanitized_start))
  if [ $status -ne 0 ]; then
    tail -n 100 "$sanitized_log" >&2
    return $status
  fi
  tail -n 1 "$sanitized_log"
}

# raise_oldest_job: while the suites run, the oldest of the build's jobs
# runs at the normal priority and the others stay at the lowest. Beside
# other busy work the lowest priority gets almost nothing; one job at the
# normal one takes from the suites no more than one process's share. Where
# raising a priority is not allowed, the build stays at the lowest.
raise_oldest_job() {
  local pid ninja job
  while sleep 2; do
    ninja=""
    for pid in $(sanitized_tree); do
      if [ "$(ps -o comm= -p "$pid" 2>/dev/null)" = ninja ]; then ninja=$pid && break; fi
    done
    [ -n "$ninja" ] || continue
    job="$(pgrep -o -P "$ninja")" || continue
    # Its compiler may start after its first pass, so each pass raises all of it.
    # shellcheck disable=SC2046 # one argument a process
    raise_processes $(process_tree "$job") || return 0
  done
}

phase style ./scripts/check-style.sh
raise_oldest_job &
raiser_pid=$!
phase suites suites "$@"
# It may have ended already, where raising was not allowed.
kill "$raiser_pid" 2>/dev/null || true
raiser_pid=""
phase "sanitized build" wait_sanitized
phases+=("$(printf '%-22s %5d s' "  its own time" "$sanitized_own") (begun after its configure)")
phase "sanitized suites" ./scripts/test-sanitized.sh
phase tsan ./scripts/test-tsan.sh
phase fuzz ./scripts/fuzz.sh
