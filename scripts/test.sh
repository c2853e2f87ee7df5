#!/usr/bin/env bash
# Sets up, builds and runs every test (data, window, process); the national list is read from
# ../shared/data when it is there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j2 --timeout 600
