#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the back end's
# GoogleTest suites, the UI's unit tests, the end-to-end tests in headless
# Chromium and the desktop window's smoke test under Xvfb; then the
# GoogleTest suites again built with the address and undefined-behaviour
# sanitizers, and each fuzz target for a minute. Any failure, sanitizer
# report or fuzz finding fails the whole run. Arguments go to the first ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
(cd build && ctest --output-on-failure -j "$(nproc)" "$@")
./scripts/test-sanitized.sh
./scripts/fuzz.sh
