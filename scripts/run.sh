#!/usr/bin/env bash
# Installs what is missing, builds, prints the data folder the program
# works on (the company file and everything beside it) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
# The program's own answer, so it is the folder the program will open.
echo "Data folder: $(./build/corvanta --help | sed -n 's/^Data folder: //p')"
exec ./build/corvanta "$@"
