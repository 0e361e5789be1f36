#!/usr/bin/env bash
# Configures and builds everything (the UI included) into build/.
#   build.sh [--configure] [CMAKE_SETTING...]
# Further arguments are CMake settings. The benchmarks and every GoogleTest
# case are built unless one says -DCORVANTA_BUILD_BENCH=OFF or
# -DCORVANTA_UNIT_TESTS=UNSANITIZED (as scripts/test.sh does): the defaults
# are given explicitly, as the CMake cache would otherwise keep whatever the
# last build chose. --configure stops after configuring.
set -euo pipefail
cd "$(dirname "$0")/.."
configure_only=0
if [ "${1:-}" = "--configure" ]; then
  configure_only=1
  shift
fi
cmake -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANTA_BUILD_BENCH=ON -DCORVANTA_UNIT_TESTS=ALL \
  -DCORVANTA_UNFUZZED_OPT= "$@"
[ "$configure_only" -eq 1 ] || cmake --build build
