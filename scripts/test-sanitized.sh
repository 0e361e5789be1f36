#!/usr/bin/env bash
# Builds the back end's GoogleTest suite with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ and runs it. Any sanitizer
# report stops the test it happens in, which fails the run. The UI is not
# rebuilt: whatever build/ has built of it is embedded.
set -euo pipefail
cd "$(dirname "$0")/.."

# -O1 and line tables only: quicker to build, and enough for the reports' stacks.
cmake -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DCORVANTA_SANITIZE=ON -DCORVANTA_BUILD_UI=OFF -DCORVANTA_BUILD_BENCH=OFF \
  -DCORVANTA_UI_DIST="$PWD/build/ui-dist" >/dev/null
cmake --build build-asan --target corvanta_tests tool_tests

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
cd build-asan
# The GoogleTest cases only: the UI, end-to-end and desktop checks run in build/.
# The damaged-workbook test is left out here: libfreexl itself (not our
# code) reads before a stack buffer on some mutated XLS files, which the
# sanitizer reports inside the library. It runs in the ordinary build.
# So does corvanta-serve's descriptor-exhaustion test: with every
# descriptor used up, the sanitizer runtime cannot make its own checks (it
# tests memory through a pipe), takes the server's virtual calls for calls
# on invalid objects and stops the server.
ctest --output-on-failure -j "$(nproc)" \
  -E '^(desktop_smoke|ui_unit|ui_e2e|TaxFileFuzz\.TruncatedAndMutatedRealFiles|ServeAlone\.RunningOutOfDescriptorsIsWaitedOutNotSpunOn)$' "$@"
