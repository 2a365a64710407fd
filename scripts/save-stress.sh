#!/usr/bin/env bash
# The long stress run of saves from several processes: WRITERS processes (two
# of them, where unshare can make pid namespaces, process 1 of a namespace of
# their own) each save one target SAVES times, with data of up to MAX_BYTES,
# while READERS processes read it whole again and again through the service
# functions. Prints the saves, the spurious failures (any save that did not
# report 0), the torn reads, the files left besides the target, and whether
# the final target is whole; exits non-zero unless all is sound.
#   scripts/save-stress.sh [DIRECTORY [WRITERS SAVES MAX_BYTES READERS]]
# Defaults: a fresh directory on the memory file system (/dev/shm, else
# /tmp), 8 writers x 1,000 saves of up to 4 MiB, 2 readers. Builds the
# helpers optimised (Release) in build/save-stress.
set -euo pipefail
cd "$(dirname "$0")/.."
base=/tmp
[[ -w /dev/shm ]] && base=/dev/shm
directory=${1:-$base/ktwi-save-stress}
shift || true
plan=("$@")
((${#plan[@]})) || plan=(8 1000 4194304 2)
cmake -S . -B build/save-stress -G Ninja -DCMAKE_BUILD_TYPE=Release -DKTWI_BUILD_TESTS=ON \
    -DKTWI_BUILD_TOOLS=OFF -DKTWI_BUILD_BENCHMARKS=OFF -DKTWI_BUILD_PMI_REPORT=OFF >/dev/null
cmake --build build/save-stress --target ktwi_save_stress >/dev/null
status=0
./build/save-stress/tests/ktwi_save_stress "$directory" "${plan[@]}" || status=$?
rm -rf "$directory"
exit $status
