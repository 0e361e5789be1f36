#!/usr/bin/env bash
# Builds the dispatcher's and the database lock's tests with clang-19 and
# ThreadSanitizer into build-tsan/ (those tests and the sources they need,
# nothing else) and runs them. Any data race or lock-order report fails the
# run. -O1 and line tables only, as in the sanitized build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 -DCORVANTA_TSAN=ON >/dev/null
cmake --build build-tsan --target corvanta_tsan_tests

# halt_on_error: the first report ends the program with a failing status.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:exitcode=66"
export TSAN_SYMBOLIZER_PATH=/usr/lib/llvm-19/bin/llvm-symbolizer
build-tsan/corvanta_tsan_tests --gtest_brief=1
