#!/usr/bin/env bash
# Builds and runs every test: the plain build, then the sanitizer build, then
# the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset default
cmake --workflow --preset asan
bash scripts/windows-tests.sh
