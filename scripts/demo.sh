#!/usr/bin/env bash
# Builds the library and runs its demonstration.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target hello_attributes
./build/default/examples/hello_attributes
