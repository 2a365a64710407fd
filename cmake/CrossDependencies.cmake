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

# ---- nlohmann-json ------------------------------------------------------------
# Header-only: the build machine's headers serve the target. They are copied
# into the build directory, since the build machine's include directory
# itself (/usr/include) would hand its C library headers to the cross compiler.
find_package(nlohmann_json 3.2 QUIET)
if(NOT nlohmann_json_FOUND AND EXISTS /usr/include/nlohmann/json.hpp
   AND EXISTS /usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake)
    set(_json ${CMAKE_BINARY_DIR}/_deps/nlohmann_json)
    file(COPY /usr/include/nlohmann DESTINATION ${_json}/include)
    file(COPY /usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake
         DESTINATION ${_json})
    file(WRITE ${_json}/nlohmann_jsonConfig.cmake "\
if(NOT TARGET nlohmann_json::nlohmann_json)
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
    set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES \"${_json}/include\")
endif()
")
    set(nlohmann_json_DIR ${_json} CACHE PATH "nlohmann-json for the target" FORCE)
endif()

# ---- CLI11 ----------------------------------------------------------------------
# Header-only too (pmi-tool): copied in the same way.
find_package(CLI11 2.0 QUIET)
if(NOT CLI11_FOUND AND EXISTS /usr/include/CLI/CLI.hpp
   AND EXISTS /usr/share/cmake/CLI11/CLI11ConfigVersion.cmake)
    set(_cli11 ${CMAKE_BINARY_DIR}/_deps/CLI11)
    file(COPY /usr/include/CLI DESTINATION ${_cli11}/include)
    file(COPY /usr/share/cmake/CLI11/CLI11ConfigVersion.cmake DESTINATION ${_cli11})
    file(WRITE ${_cli11}/CLI11Config.cmake "\
if(NOT TARGET CLI11::CLI11)
    add_library(CLI11::CLI11 INTERFACE IMPORTED)
    set_target_properties(CLI11::CLI11 PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES \"${_cli11}/include\")
endif()
")
    set(CLI11_DIR ${_cli11} CACHE PATH "CLI11 for the target" FORCE)
endif()
