# Sourced by the measuring scripts: the pmi-tool they measure.
#   ktwi_measured_pmi_tool <build directory>
# sets `tool` to $PMI_TOOL when that is set (another pmi-tool, for example one
# built from an earlier commit), else builds pmi-tool optimised (Release) in
# the build directory, without tests or benchmarks, and names that one.
ktwi_measured_pmi_tool() {
    tool=${PMI_TOOL:-}
    if [ -n "$tool" ]; then
        return
    fi
    cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKTWI_BUILD_TESTS=OFF \
        -DKTWI_BUILD_TOOLS=ON -DKTWI_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build "$1" --target pmi-tool >/dev/null
    tool="$PWD/$1/tools/pmi-tool"
}
