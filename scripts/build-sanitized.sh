#!/usr/bin/env bash
#   build-sanitized.sh [TARGET...]
# Configures build-sanitized/ and builds the targets given: clang-19 with
# the address and undefined behaviour sanitizers and libFuzzer's coverage. One library build serves
# both the sanitized GoogleTest run (test-sanitized.sh) and the fuzz
# targets (fuzz.sh), so the back end is compiled once for the two.
# -O1 and line tables only: quicker to build, and enough for the reports' stacks.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/machine.sh
cmake -B build-sanitized -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
  -DCORVANTA_UNFUZZED_OPT=-O0 -DCORVANTA_SANITIZE=ON -DCORVANTA_BUILD_FUZZ=ON -DCORVANTA_BUILD_UI=OFF -DCORVANTA_BUILD_BENCH=OFF \
  -DCORVANTA_TEST_SHARDS="$test_shards" -DCORVANTA_UI_DIST="$PWD/build/ui-dist" >/dev/null
if (($#)); then cmake --build build-sanitized -j "$build_jobs" --target "$@"; fi
