#!/usr/bin/env bash
# Makes the release packages into build/packages/ (CPack; what each holds:
# cmake/ReleasePackages.cmake and the README):
#   KTWIParasolidKernel-<version>-Linux-x86_64.tar.gz     everything, unpack anywhere
#   libktwiparasolidkernel<soversion>_<version>_amd64.deb the library
#   libktwipmireport<soversion>_<version>_amd64.deb       the report library
#   libktwiparasolidkernel-dev_<version>_amd64.deb        headers, CMake package, pkg-config, docs
#   ktwiparasolidkernel-testkit_<version>_amd64.deb       the simulated kernel and fixture builder
#   ktwiparasolidkernel-tools_<version>_amd64.deb         pmi-tool, schemas, example parts
#   <package>-dbgsym_<version>_amd64.ddeb                 the debug information of each
#   KTWIParasolidKernel-<version>-Windows-x86_64.zip      everything for Windows
# from release builds without the tests (build/release/linux, build/release/windows).
# First installs what is missing of what packaging needs (scripts/dependencies.sh,
# KTWI_PACKAGE_PACKAGES: not the tests' packages). The packages' tests
# (ctest -L package: release_packages, lintian_packages) are part of
# scripts/test-all.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/dependencies.sh
ktwi_setup_machine package.sh package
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
