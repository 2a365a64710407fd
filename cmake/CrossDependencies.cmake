# Dependencies of the tests and tools in a cross build, made for the target
# inside the build directory from what Debian ships for the build machine.

# ---- GoogleTest -------------------------------------------------------------
# Built once per build directory at configure time from the sources of
# Debian's libgtest-dev, with the same toolchain file.
set(KTWI_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to cross-build")
if(KTWI_BUILD_TESTS)
    set(_gtest_build ${CMAKE_BINARY_DIR}/_deps/googletest-build)
    set(_gtest_prefix ${CMAKE_BINARY_DIR}/_deps/googletest)
    if(NOT EXISTS ${_gtest_prefix}/lib/cmake/GTest/GTestConfig.cmake)
        if(NOT EXISTS ${KTWI_GTEST_SOURCE_DIR}/CMakeLists.txt)
            message(FATAL_ERROR "GoogleTest sources not found in ${KTWI_GTEST_SOURCE_DIR} "
                                "(Debian package libgtest-dev)")
        endif()
        message(STATUS "Building GoogleTest for ${CMAKE_SYSTEM_NAME} from ${KTWI_GTEST_SOURCE_DIR}")
        execute_process(
            COMMAND ${CMAKE_COMMAND} -S ${KTWI_GTEST_SOURCE_DIR} -B ${_gtest_build}
                    -G ${CMAKE_GENERATOR}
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
endif()

# ---- Header-only packages: nlohmann-json, CLI11 -------------------------------
# The build machine's headers serve the target. They are copied into the build
# directory, since the build machine's include directory itself (/usr/include)
# would hand its C library headers to the cross compiler; a package
# configuration of the copy names its imported target.
#   ktwi_copy_header_package(<package> <minimum version> <target> <header directory>)
function(ktwi_copy_header_package package version target headers)
    find_package(${package} ${version} QUIET)
    set(config /usr/share/cmake/${package}/${package}ConfigVersion.cmake)
    if(${package}_FOUND OR NOT EXISTS /usr/include/${headers} OR NOT EXISTS ${config})
        return()
    endif()
    set(copy ${CMAKE_BINARY_DIR}/_deps/${package})
    file(COPY /usr/include/${headers} DESTINATION ${copy}/include)
    file(COPY ${config} DESTINATION ${copy})
    file(WRITE ${copy}/${package}Config.cmake "\
if(NOT TARGET ${target})
    add_library(${target} INTERFACE IMPORTED)
    set_target_properties(${target} PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES \"${copy}/include\")
endif()
")
    set(${package}_DIR ${copy} CACHE PATH "${package} for the target" FORCE)
endfunction()

ktwi_copy_header_package(nlohmann_json 3.2 nlohmann_json::nlohmann_json nlohmann)  # pmi-tool
ktwi_copy_header_package(CLI11 2.0 CLI11::CLI11 CLI)                                # pmi-tool
