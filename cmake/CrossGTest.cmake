# GoogleTest for the target of a cross build, built once per build directory
# at configure time from the sources that Debian's libgtest-dev ships, with
# the same toolchain file, and installed into the build directory.
set(KTWI_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to cross-build")
set(_gtest_build ${CMAKE_BINARY_DIR}/_deps/googletest-build)
set(_gtest_prefix ${CMAKE_BINARY_DIR}/_deps/googletest)
if(NOT EXISTS ${_gtest_prefix}/lib/cmake/GTest/GTestConfig.cmake)
    if(NOT EXISTS ${KTWI_GTEST_SOURCE_DIR}/CMakeLists.txt)
        message(FATAL_ERROR "GoogleTest sources not found in ${KTWI_GTEST_SOURCE_DIR} "
                            "(Debian package libgtest-dev)")
    endif()
    message(STATUS "Building GoogleTest for ${CMAKE_SYSTEM_NAME} from ${KTWI_GTEST_SOURCE_DIR}")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S ${KTWI_GTEST_SOURCE_DIR} -B ${_gtest_build} -G ${CMAKE_GENERATOR}
                -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
                -DCMAKE_INSTALL_PREFIX=${_gtest_prefix} -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
        OUTPUT_QUIET RESULT_VARIABLE _rc)
    if(_rc EQUAL 0)
        execute_process(COMMAND ${CMAKE_COMMAND} --build ${_gtest_build} --target install
                        OUTPUT_QUIET RESULT_VARIABLE _rc)
    endif()
    if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "GoogleTest could not be built for the target")
    endif()
endif()
set(GTest_DIR ${_gtest_prefix}/lib/cmake/GTest CACHE PATH "GoogleTest of the target" FORCE)
