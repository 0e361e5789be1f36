#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the UI's unit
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
# .clang-format and on clang-tidy's findings in the .cpp files the last
# commit changed (scripts/check-style.sh).
# At its end (passed or not) it prints each phase's seconds and the total.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/machine.sh

phases=()
run_start=$SECONDS
report() {
  local status=$?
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
phase configure ./scripts/build.sh --configure -DCORVANTA_BUILD_BENCH=OFF -DCORVANTA_UNIT_TESTS=UNSANITIZED
phase build cmake --build build
phase style ./scripts/check-style.sh
phase suites suites "$@"
phase "sanitized build" ./scripts/build-sanitized.sh corvanta_tests tool_tests corvanta_fuzz
phase "sanitized suites" ./scripts/test-sanitized.sh
phase tsan ./scripts/test-tsan.sh
phase fuzz ./scripts/fuzz.sh
