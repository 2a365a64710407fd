cmake_minimum_required(VERSION 3.25)
# Installs the build into a fresh prefix and builds the README's example
# application against it exactly as the README shows it
# (readme_application.cmake), with CMake and, on Linux, with pkg-config.
# Usage: cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -DREADME=<README.md>
#              [-DTOOLCHAIN=<file>] [-DEMULATOR=<list>] [-DCXX=<compiler>]
#              [-DCXX_FLAGS=<flags>] [-DLINKER_FLAGS=<flags>]
#              -P check_package.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/readme_application.cmake)
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
ktwi_check_readme_application(${prefix} ${WORK_DIR})
message(STATUS "the README's application builds and runs against the installed package")
