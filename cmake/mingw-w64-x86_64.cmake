# The project's Windows build: cross-compiled with MinGW-w64
# (mingw-w64-x86_64-consumer.cmake, also installed for MinGW applications),
# its programs run under Wine.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64-consumer.cmake)

# ctest runs the .exe files through Wine, headless, in a Wine prefix of the
# build directory (created on first use).
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
