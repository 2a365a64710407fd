# Sourced by the scripts that build: the Debian packages each needs, and the
# set-up that installs those missing before a build.
#   ktwi_setup_machine <script name> demo|package|all
# installs the missing packages of the set: as root with apt-get (after
# apt-get update), else through sudo; with neither it prints the one command
# that installs them and exits with 2. Nothing is installed, and apt is not
# called, when nothing is missing. Only bash built-ins besides dpkg-query,
# id, env, apt-get and sudo.

# The LLVM version of clang, its tools and its runtimes (the Windows build's
# MSVC-ABI names, the fuzzers, coverage, the lint suite); the CMake build
# reads it from here (cmake/LlvmVersion.cmake).
KTWI_LLVM_VERSION=14

# pmi-tool and its demonstration: the compiler and build tools, nlohmann-json
# (fixtures and JSON reports), CLI11 (command line).
KTWI_DEMO_PACKAGES=(cmake ninja-build g++ nlohmann-json3-dev libcli11-dev)
# The release packages (scripts/package.sh): the demonstration's, CPack's
# tools for the .deb packages (dpkg-shlibdeps of dpkg-dev, file), and the
# Windows build (MinGW-w64; clang and LLVM's tools for the MSVC-ABI names and
# import libraries, python3 to read clang's parse of the exported headers).
KTWI_PACKAGE_PACKAGES=("${KTWI_DEMO_PACKAGES[@]}" dpkg-dev file g++-mingw-w64-x86-64-posix
    "clang-$KTWI_LLVM_VERSION" "lld-$KTWI_LLVM_VERSION" "llvm-$KTWI_LLVM_VERSION" python3)
# Everything: the release packages' and the tests (GoogleTest, the report
# schema checked with Python's jsonschema, the pkg-config file used, Debian's
# package checker lintian, libabigail's abidiff for the interface), the
# benchmarks, Wine for the Windows tests, the tests of saves from several
# processes (strace records their system calls, util-linux's unshare gives
# them pid namespaces of their own, its setpriv and script run the corpus
# diff as another user and on a terminal), the fuzzers (clang's libFuzzer and
# sanitizer runtimes), the corpus diff's shards (GNU Parallel) and its page
# (headless Chromium), the lint suite (clang-tidy, clang-format).
KTWI_ALL_PACKAGES=("${KTWI_PACKAGE_PACKAGES[@]}" libgtest-dev libgmock-dev libbenchmark-dev
    python3-jsonschema pkgconf lintian abigail-tools wine64 strace util-linux
    "libclang-rt-$KTWI_LLVM_VERSION-dev" parallel chromium
    "clang-tidy-$KTWI_LLVM_VERSION" "clang-format-$KTWI_LLVM_VERSION")

# ktwi_missing_packages <package>...: sets KTWI_MISSING to those not installed.
ktwi_missing_packages() {
    KTWI_MISSING=()
    local package status
    for package in "$@"; do
        status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) || status=
        [[ $status == *"install ok installed"* ]] || KTWI_MISSING+=("$package")
    done
}

ktwi_setup_machine() {
    local script=$1 set=$2
    local -a packages
    case $set in
    demo) packages=("${KTWI_DEMO_PACKAGES[@]}") ;;
    package) packages=("${KTWI_PACKAGE_PACKAGES[@]}") ;;
    all) packages=("${KTWI_ALL_PACKAGES[@]}") ;;
    *)
        echo "$script: unknown package set '$set'" >&2
        exit 2
        ;;
    esac
    if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "$script: not a Debian system (no dpkg-query); needs ${packages[*]}" >&2
        return 0
    fi
    ktwi_missing_packages "${packages[@]}"
    ((${#KTWI_MISSING[@]})) || return 0
    local install=(apt-get install -y --no-install-recommends "${KTWI_MISSING[@]}")
    local -a as_root
    if [[ $(id -u) == 0 ]]; then
        as_root=(env)
    elif command -v sudo >/dev/null 2>&1; then
        as_root=(sudo env)
    else
        echo "$script: missing ${KTWI_MISSING[*]}, and neither root nor sudo to install them;" \
            "as root run:" >&2
        echo "su -c 'apt-get update && ${install[*]}'" >&2
        exit 2
    fi
    echo "$script: installing ${KTWI_MISSING[*]}" >&2
    if ! "${as_root[@]}" apt-get update ||
        ! "${as_root[@]}" DEBIAN_FRONTEND=noninteractive "${install[@]}"; then
        echo "$script: installing ${KTWI_MISSING[*]} failed" >&2
        exit 1
    fi
}
