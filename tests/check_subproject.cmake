cmake_minimum_required(VERSION 3.25)
# Builds an application that adds this source tree with add_subdirectory, as
# FetchContent does, with GoogleTest, nlohmann-json and Google Benchmark out
# of reach: the library alone is built, under the installed package's target
# name, and the application runs.
# Usage: cmake -DSOURCE_DIR=<source tree> -DWORK_DIR=<scratch>
#              [-DCXX_FLAGS=<flags>] [-DLINKER_FLAGS=<flags>] -P check_subproject.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(WRITE ${WORK_DIR}/app/CMakeLists.txt "\
cmake_minimum_required(VERSION 3.25)
project(app LANGUAGES CXX)
add_subdirectory(\"${SOURCE_DIR}\" KTWIParasolidKernel)
add_executable(app app.cpp)
target_link_libraries(app PRIVATE KTWIParasolidKernel::KTWIParasolidKernel)
")
file(WRITE ${WORK_DIR}/app/app.cpp [=[
#include <cstdio>

#include "ktwi_version.h"
#include "ps_mi_attributes.h"

int main() {
    double diameter = 0.0;
    const bool found = Ps_MiAttributes::GetAttHoleDiameter(0, diameter);
    std::printf("KTWIParasolidKernel %s: %s\n", KTWI_VERSION_STRING, found ? "found" : "nothing");
    return found ? 1 : 0;
}
]=])

include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

set(jobs $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
if(NOT jobs)
    set(jobs 2)
endif()
run(${CMAKE_COMMAND} -S ${WORK_DIR}/app -B ${WORK_DIR}/build -G Ninja -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
    "-DCMAKE_SHARED_LINKER_FLAGS=${LINKER_FLAGS}"
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build --parallel ${jobs})
foreach(target ktwi_core ktwi_tests pmi-tool ktwi_bench)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build --target ${target}
        RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(rc EQUAL 0)
        message(FATAL_ERROR "a subproject build defines ${target}")
    endif()
endforeach()
run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${WORK_DIR}/build/app)
message(STATUS "the library builds alone inside an application")
