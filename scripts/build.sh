#!/usr/bin/env bash
# Configures and builds everything (the UI included) into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
