cmake_minimum_required(VERSION 3.25)
# Installs the components an application of the report library needs
# (Runtime, Development, SimulatedKernel, PmiReport) of the build BUILD_DIR
# into a fresh prefix, builds report_app/ against it with find_package and
# runs it with no library path set.
# Usage: cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch> [-DTOOLCHAIN=<file>]
#              [-DEMULATOR=<list>] [-DCXX_FLAGS=<flags>] [-DLINKER_FLAGS=<flags>]
#              -P check_report_package.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(build ${WORK_DIR}/build)
include(${CMAKE_CURRENT_LIST_DIR}/../run_step.cmake)
foreach(component Runtime Development SimulatedKernel PmiReport)
    run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component ${component})
endforeach()
set(configure ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/report_app -B ${build} -G Ninja
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${prefix}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
if(TOOLCHAIN)
    list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_FIND_ROOT_PATH=${prefix})
endif()
run(${configure})
run(${CMAKE_COMMAND} --build ${build})
file(GLOB program ${build}/report_app ${build}/report_app.exe)
run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH --unset=WINEPATH ${EMULATOR} ${program})
foreach(file include/KTWIParasolidKernel/ktwi_pmi_report.h)
    if(NOT EXISTS ${prefix}/${file})
        message(FATAL_ERROR "${file} is not installed")
    endif()
endforeach()
message(STATUS "the report library's application builds and runs against the installed package")
