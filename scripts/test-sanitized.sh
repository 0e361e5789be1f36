#!/usr/bin/env bash
# Builds the back end's GoogleTest suite with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-sanitized/ (clang-19, shared with the
# fuzz targets) and runs it. Any sanitizer report stops the test it happens
# in, which fails the run. The UI is not
# rebuilt: whatever build/ has built of it is embedded.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/machine.sh

./scripts/build-sanitized.sh corvanta_tests tool_tests corvanta

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
# clang-19's debug information needs its own symbolizer for readable reports.
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-19/bin/llvm-symbolizer
cd build-sanitized
# The GoogleTest cases and the window's smoke test (window_smoke: the
# desktop program ended by each signal, where a fault at its shutdown would
# show); the UI, end-to-end and other desktop checks and the layer check run
# in build/. The back end's cases run in their shards (label
# "shard"), not one program a case (label "case").
# corvanta-serve's descriptor-exhaustion test runs in the ordinary build
# only: with every descriptor used up, the sanitizer runtime cannot make its
# own checks (it tests memory through a pipe), takes the server's virtual
# calls for calls on invalid objects and stops the server.
ctest --output-on-failure -j "$sanitized_test_jobs" -LE '^case$' \
  -E '^(desktop_smoke|desktop_link_smoke|install_smoke|ui_unit|ui_e2e|layer_includes|ServeAlone\.RunningOutOfDescriptorsIsWaitedOutNotSpunOn)$' "$@"
