#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks, the
# Windows build and the fuzzers need (scripts/dependencies.sh lists them):
# as root, or through sudo. scripts/demo.sh and scripts/test-all.sh do the
# same for what they need.
set -euo pipefail
source "${BASH_SOURCE[0]%/*}/dependencies.sh"
ktwi_setup_machine install-deps.sh all
