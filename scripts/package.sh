#!/usr/bin/env bash
# Makes the release packages into build/packages/ (CPack; what each holds:
# cmake/ReleasePackages.cmake and the README):
#   KTWIParasolidKernel-<version>-Linux-x86_64.tar.gz     everything, unpack anywhere
#   ktwiparasolidkernel_<version>_amd64.deb               the library
#   ktwiparasolidkernel-testkit_<version>_amd64.deb       the simulated kernel and fixture builder
#   ktwiparasolidkernel-tools_<version>_amd64.deb         pmi-tool, schemas, example parts
#   KTWIParasolidKernel-<version>-Windows-x86_64.zip      everything for Windows
# from release builds without the tests (build/release/linux, build/release/windows).
# First installs what is missing (scripts/dependencies.sh). The packages'
# tests (ctest -L package, test release_packages) are part of scripts/test-all.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/dependencies.sh
ktwi_setup_machine package.sh all
out=build/packages
rm -rf "$out"
mkdir -p "$out"
for platform in linux windows; do
    preset=default
    [[ $platform == windows ]] && preset=windows
    build=build/release/$platform
    cmake --preset "$preset" -B "$build" -DKTWI_BUILD_TESTS=OFF -DKTWI_BUILD_BENCHMARKS=OFF
    cmake --build "$build"
    cpack --config "$build/CPackConfig.cmake" -B "$out"
done
rm -rf "$out/_CPack_Packages"
echo "package.sh: release packages in $out:"
ls -1 "$out"
